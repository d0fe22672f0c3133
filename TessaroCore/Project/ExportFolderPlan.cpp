#include "Project/ExportFolderPlan.h"

#include "Support/Files.h"
#include "Support/JSONCoding.h"
#include "Support/SafePath.h"

#include <string_view>

namespace tessaro::ExportFolderPlan {

namespace {

// The documents of an export folder are small; anything near this size is not one.
constexpr std::size_t kMaximumPlanBytes = std::size_t{64} * 1024 * 1024;

} // namespace

nlohmann::json read(const std::filesystem::path& directory) {
    return readDocument(directory, "VerificationPlan.json");
}

nlohmann::json readDocument(const std::filesystem::path& directory, std::string_view name) {
    const Bytes bytes = readWholeFile(SafePath::relativeURL(name, directory), kMaximumPlanBytes);
    return JSONCoding::decodeDocument(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

const nlohmann::json& placements(const nlohmann::json& plan) {
    return JSONCoding::required(plan, "placements");
}

PCGObjectAddress placedTarget(const nlohmann::json& placement) {
    return {JSONCoding::requiredValue<PCGObjectKind>(placement, "kind"),
            JSONCoding::requiredInteger(placement, "toBank"),
            JSONCoding::requiredInteger(placement, "toIndex")};
}

} // namespace tessaro::ExportFolderPlan
