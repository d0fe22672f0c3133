/*
 * Builds the plan JSON in memory and writes it, beside an optional PCG, into a folder that the
 * export checks can be pointed at.
 */
#include "Tests/Support/ExportFolderFixture.h"

#include "Support/JSONCoding.h"
#include "Tests/Support/TemporaryDirectory.h"

namespace tessaro::test {

nlohmann::json ExportFolderPlanFixture::document() const {
    nlohmann::json document = nlohmann::json::object();
    document["startSetlist"] = startSetlist;
    // Unset, the key is absent altogether rather than null.
    if (karmaWaveformPolicy) {
        document["karmaWaveformPolicy"] = *karmaWaveformPolicy;
    }
    nlohmann::json entries = nlohmann::json::array();
    for (const ExportFolderPlacement& placement : placements) {
        entries.push_back({{"sourceID", placement.sourceID},
                           {"kind", placement.from.kind},
                           {"fromBank", placement.from.bankID},
                           {"fromIndex", placement.from.index},
                           {"toBank", placement.to.bankID},
                           {"toIndex", placement.to.index}});
    }
    document["placements"] = entries;
    // A JSON merge patch goes through objects key by key but replaces lists whole: an `extra` of
    // {"placements": []} empties the list instead of adding to it.
    document.merge_patch(extra);
    return document;
}

std::filesystem::path writeExportFolder(const std::filesystem::path& folder,
                                        const ExportFolderPlanFixture& plan, const PCGFixture* candidate) {
    std::filesystem::create_directories(folder);
    // With no candidate, a "Candidate.PCG" already in the folder stays there.
    if (candidate != nullptr) {
        candidate->write(folder, "Candidate.PCG");
    }
    const std::string text = JSONCoding::encodeDocument(plan.document());
    writeFixtureFile(folder / "VerificationPlan.json", Bytes(text.begin(), text.end()));
    return folder;
}

} // namespace tessaro::test
