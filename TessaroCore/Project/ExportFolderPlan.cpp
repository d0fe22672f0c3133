#include "Project/ExportFolderPlan.h"

#include "Support/Files.h"
#include "Support/JSONCoding.h"
#include "Support/SafePath.h"

#include <string_view>

namespace tessaro::ExportFolderPlan {

namespace {

// The plan of an export folder is a small document; anything near this size is not one.
constexpr std::size_t kMaximumPlanBytes = std::size_t{64} * 1024 * 1024;

} // namespace

nlohmann::json read(const std::filesystem::path& directory) {
    const Bytes bytes =
        readWholeFile(SafePath::relativeURL("VerificationPlan.json", directory), kMaximumPlanBytes);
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
