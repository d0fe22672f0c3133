/*
 * Reads the JSON documents that lie directly in an export folder, under a size cap, and builds
 * only the members that a shape keeps. The header's templates go through readDocument and then run
 * their caller's code on the result.
 */
#include "Project/ExportFolderPlan.h"

#include "Support/Files.h"
#include "Support/SafePath.h"

#include <string_view>

namespace tessaro::ExportFolderPlan {

namespace {

// The documents of an export folder are small; anything near this size is not one.
constexpr std::size_t kMaximumPlanBytes = std::size_t{64} * 1024 * 1024;

} // namespace

nlohmann::json readDocument(const std::filesystem::path& directory, std::string_view name,
                            const JSONShape& shape, JSONElementVisitor* visitor) {
    const std::filesystem::path file = SafePath::relativeURL(name, directory);
    const Bytes bytes = readWholeFile(file, kMaximumPlanBytes);
    return namingFile(file, [&] {
        // The text is a view of `bytes`, not a copy, so the buffer has to stay alive until
        // decoding ends.
        return JSONCoding::decodeDocument(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), shape, visitor);
    });
}

const JSONShape& planShape() {
    // Built on the first call and shared from then on; the returned reference stays valid until
    // the program exits.
    static const JSONShape shape =
        JSONShape::record({"project", "base", "output", "startSetlist", "placements", "secondary", "patterns",
                           "geCopies", "samplingRAMBanks", "sampleBanks", "programReuse", "sampleBankRoutes",
                           "sampleNamespaceVersion", "programUsageVersion", "karmaWaveformPolicy"});
    return shape;
}

PCGObjectAddress placedTarget(const nlohmann::json& placement) {
    return {JSONCoding::requiredValue<PCGObjectKind>(placement, "kind"),
            JSONCoding::requiredInteger(placement, "toBank"),
            JSONCoding::requiredInteger(placement, "toIndex")};
}

} // namespace tessaro::ExportFolderPlan
