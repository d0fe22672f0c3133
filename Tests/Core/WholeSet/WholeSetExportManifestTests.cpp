/*
 * Checks which JSON keys of the export manifest and its merge part may be missing or null, and
 * which must be there with the right type. The tests encode a valid value, edit the JSON and
 * decode it again, and a fault has to surface as a nlohmann::json exception. Decoding judges only
 * the shape: the one-letter digests used here pass.
 */
#include "Support/UUID.h"
#include "Tests/Support/PCGFixture.h"
#include "WholeSet/WholeSetExportManifest.h"

#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tessaro {
namespace {

using test::prg;

nlohmann::json mergeWithRequiredKeysOnly() {
    WholeSetMergeManifest merge;
    merge.directory = "Set/UserBanks";
    merge.placements = {{UUID::random(), prg(0, 1), prg(17, 2)}};
    return nlohmann::json(merge);
}

TEST(WholeSetMergeManifest, OptionalKeysMayBeMissingOrNullAndRequiredOnesMustBeThere) {
    const nlohmann::json minimal = mergeWithRequiredKeysOnly();
    EXPECT_FALSE(minimal.contains("retainedRAMBank"));
    EXPECT_FALSE(minimal.contains("assumedEXs"));
    EXPECT_EQ(nlohmann::json(minimal.get<WholeSetMergeManifest>()), minimal);

    nlohmann::json withNull = minimal;
    withNull["retainedRAMBank"] = nullptr;
    withNull["kgeSHA256"] = nullptr;
    EXPECT_FALSE(withNull.get<WholeSetMergeManifest>().retainedRAMBank);

    // Every edit is applied to a fresh copy of the minimal document and breaks one thing, so a
    // failure can be traced to the named entry.
    const std::vector<std::pair<std::string, std::function<void(nlohmann::json&)>>> broken{
        {"no patches", [](nlohmann::json& json) { json.erase("patches"); }},
        {"no policy", [](nlohmann::json& json) { json.erase("karmaWaveformPolicy"); }},
        {"unknown policy", [](nlohmann::json& json) { json["karmaWaveformPolicy"] = "keep"; }},
        {"placement without target", [](nlohmann::json& json) { json["placements"][0].erase("target"); }},
        {"placement source id no UUID",
         [](nlohmann::json& json) { json["placements"][0]["sourceID"] = "X"; }},
    };
    for (const auto& [name, breaking] : broken) {
        nlohmann::json json = minimal;
        breaking(json);
        EXPECT_THROW(json.get<WholeSetMergeManifest>(), nlohmann::json::exception) << name;
    }
}

TEST(WholeSetExportManifest, ChangesKeepTheirOriginalLengthOnlyWhereGivenAndNeedTheirFourKeys) {
    WholeSetExportManifest manifest;
    manifest.pcg = "Set.PCG";
    manifest.baseSHA256 = std::string(64, 'a');
    // The second range is 8 bytes long and gives 6 as its original length. The first gives none,
    // and its key must be left out of the document, not written as null.
    manifest.changes = {{20, 4, "b", "a", std::nullopt}, {100, 8, "c", "d", 6}};
    const std::string document = manifest.encodeDocument();
    EXPECT_EQ(WholeSetExportManifest::decodeDocument(document), manifest);
    EXPECT_EQ(document.find("null"), std::string::npos);

    nlohmann::json json = nlohmann::json::parse(document);
    json["merge"] = nullptr;
    json["changes"][1]["originalLength"] = nullptr;
    const WholeSetExportManifest decoded = json.get<WholeSetExportManifest>();
    EXPECT_FALSE(decoded.merge);
    EXPECT_FALSE(decoded.changes[1].originalLength);
    json["changes"][0].erase("afterSHA256");
    EXPECT_THROW(json.get<WholeSetExportManifest>(), nlohmann::json::exception);
    // Parsing again restores the erased key, so the number 0 in place of a boolean is the only
    // fault left.
    json = nlohmann::json::parse(document);
    json["instrumentReady"] = 0;
    EXPECT_THROW(json.get<WholeSetExportManifest>(), nlohmann::json::exception);
}

} // namespace
} // namespace tessaro
