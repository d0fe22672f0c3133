/*
 * Holds the stored JSON form of the export settings against a handwritten document, in both
 * directions. One settings value and one document describe the same content; the tests compare
 * them as they are, then damage a copy of the document key by key and expect decoding to throw.
 * Changing a stored key or the shape of a value therefore means changing both.
 */
#include "Document/ProjectExportSettings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tessaro {
namespace {

using nlohmann::json;

// Lists are filled in an order a sort would change, such as patterns {999, 0}, so a round trip
// that sorts them fails the comparison. The archive path of the base source stays unset, and the
// document below has no key for it.
ProjectExportSettings liveSettings() {
    ProjectExportSettings settings;
    settings.baseSource.id = *UUID::fromString("0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3");
    settings.baseSource.metadataFingerprint = "ab12";
    settings.baseSource.locationHint = "/sets/Live";
    settings.baseSource.pcgLocationHint = "/sets/Live/Live.PCG";
    settings.basePCGRelativePath = "ExportBase/Live.PCG";
    settings.availableAddresses = {{PCGObjectKind::program, 17, 5}, {PCGObjectKind::combi, 7, 0}};
    settings.startSetlist = 12;
    settings.secondaryAddresses = {{PCGSecondaryKind::drumKit, 1, 3},
                                   {PCGSecondaryKind::waveSequence, 14, 31}};
    settings.drumPatternTargets = {999, 0};
    settings.geTargets = {2048, 3583};
    settings.preserveBaseSetlistSettings = true;
    return settings;
}

// Written by hand and not produced by the encoder, so a renamed key fails even if reading and
// writing are changed together. It is const; tests damage copies of it.
const json liveDocument = json::parse(R"({
    "baseSource": {"id": "0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3", "metadataFingerprint": "ab12",
                   "locationHint": "/sets/Live", "pcgLocationHint": "/sets/Live/Live.PCG"},
    "basePCGRelativePath": "ExportBase/Live.PCG",
    "availableAddresses": [{"kind": "program", "bankID": 17, "index": 5},
                           {"kind": "combi", "bankID": 7, "index": 0}],
    "startSetlist": 12,
    "secondaryAddresses": [{"kind": "drumKit", "bank": 1, "index": 3},
                           {"kind": "waveSequence", "bank": 14, "index": 31}],
    "drumPatternTargets": [999, 0],
    "geTargets": [2048, 3583],
    "preserveBaseSetlistSettings": true})");

TEST(ProjectExportSettings, StoresAllEightKeysAndReadsThemBackInOrder) {
    const json stored = liveSettings();
    EXPECT_EQ(stored, liveDocument);
    EXPECT_EQ(stored.get<ProjectExportSettings>(), liveSettings());

    json withUnknown = liveDocument;
    // An extra key is ignored on reading and leaves no trace in the decoded value.
    withUnknown["schemaHint"] = 3;
    EXPECT_EQ(withUnknown.get<ProjectExportSettings>(), liveSettings());
}

TEST(ProjectExportSettings, EmptyListsAreWrittenAsEmptyArrays) {
    ProjectExportSettings settings = liveSettings();
    settings.availableAddresses.clear();
    settings.secondaryAddresses.clear();
    settings.drumPatternTargets.clear();
    settings.geTargets.clear();
    const json stored = settings;
    for (const char* key : {"availableAddresses", "secondaryAddresses", "drumPatternTargets", "geTargets"}) {
        // Empty lists must be written as [] and not left out or stored as null, because the reader
        // treats both of those as an error.
        EXPECT_EQ(stored.at(key), json::array()) << key;
    }
    EXPECT_EQ(stored.get<ProjectExportSettings>(), settings);
}

TEST(ProjectExportSettings, EveryKeyIsRequiredAndNullCountsAsMissing) {
    // Walks the keys of the document itself, so a key added there is covered without touching this
    // test. Each pass starts from a full copy and has exactly one fault.
    for (const auto& [key, value] : liveDocument.items()) {
        json missing = liveDocument;
        missing.erase(key);
        EXPECT_THROW(missing.get<ProjectExportSettings>(), json::exception) << "without " << key;
        json null = liveDocument;
        // The key is present but null, which must fail just like a missing one, even for the
        // lists.
        null[key] = nullptr;
        EXPECT_THROW(null.get<ProjectExportSettings>(), json::exception) << "null " << key;
    }
}

TEST(ProjectExportSettings, ValuesOfTheWrongTypeFailToDecode) {
    // By default nlohmann::json turns 1.5 into an integer by dropping the fraction, so the
    // fractional rows need a stricter reader. The last three rows have the right outer type and
    // fail further in: an address without a kind, an unknown kind and a base source without an id.
    const std::vector<std::pair<const char*, json>> rows = {
        {"startSetlist", 1.5},
        {"startSetlist", "12"},
        {"geTargets", json::array({2048.5})},
        {"drumPatternTargets", "0-999"},
        {"preserveBaseSetlistSettings", 1},
        {"basePCGRelativePath", json::array()},
        {"availableAddresses", json::array({{{"bankID", 17}, {"index", 5}}})},
        {"secondaryAddresses", json::array({{{"kind", "kit"}, {"bank", 1}, {"index", 3}}})},
        {"baseSource", json::object({{"metadataFingerprint", "ab12"}, {"locationHint", "/sets"}})},
    };
    for (const auto& [key, value] : rows) {
        // Replaces one value in an otherwise valid document, so the exception can be put down to
        // that row.
        json damaged = liveDocument;
        damaged[key] = value;
        EXPECT_THROW(damaged.get<ProjectExportSettings>(), json::exception) << key << " = " << value.dump();
    }
}

TEST(ProjectExportSettings, EqualityIsOrderSensitiveAndComparesTheWholeBaseSource) {
    ProjectExportSettings reordered = liveSettings();
    // The same two addresses in another order are different settings, so code that compares
    // settings must not reorder the lists first.
    std::swap(reordered.availableAddresses[0], reordered.availableAddresses[1]);
    EXPECT_NE(reordered, liveSettings());

    ProjectExportSettings moved = liveSettings();
    // The id and the fingerprint stay the same; a changed location hint alone makes the settings
    // unequal.
    moved.baseSource.locationHint = "/elsewhere/Live";
    EXPECT_NE(moved, liveSettings());
}

} // namespace
} // namespace tessaro
