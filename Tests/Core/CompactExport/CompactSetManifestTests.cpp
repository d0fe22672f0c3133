/*
 * Checks the JSON form of CompactSetManifest in both directions: what is written, what may be
 * missing and what decoding refuses. Two builders supply the data, a bare manifest with empty
 * lists and absent optionals, and a full one that extends it. The round trip compares whole
 * manifests, while the other tests edit the JSON of a valid manifest and decode it again through
 * decodedManifest.
 */
#include "CompactExport/CompactSetManifest.h"
#include "Support/JSONCoding.h"
#include "Tests/Support/HostileDocuments.h"

#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tessaro {
namespace {

// 64 characters, the length of a SHA-256 written in hexadecimal.
const std::string kDigest(64, 'a');

// The two digests differ, 'a' against 'b', so a mapping that swaps them on the way through JSON no
// longer compares equal. The values are positional and have to follow the field order of the
// struct.
CompactFileMapping sampleFileMapping() {
    return {"Samples/B0000000/D0000000.KSF",
            "Live/Kick.KSF",
            CompactFileKind::sample,
            12,
            0,
            kDigest,
            std::string(64, 'b')};
}

// A set without local samples, KGE or assumed EXs libraries: the optionals the writer leaves out absent.
CompactSetManifest bareManifest() {
    // The random IDs make two calls unequal, so a test has to keep one manifest and compare
    // against that. Combis, banks and patches stay empty here.
    CompactSetManifest manifest;
    manifest.projectID = UUID::random();
    manifest.exportID = UUID::random();
    manifest.programs = {{PCGObjectKind::program, 17, 3}};
    manifest.slots = {{0, 5}};
    manifest.invariantPCGSHA256 = kDigest;
    manifest.sourceFingerprints = {{UUID::random(), kDigest}};
    manifest.reviewSHA256 = kDigest;
    manifest.emptyTarget = false;
    manifest.programUsageVersion = 1;
    manifest.karmaWaveformPolicy = KarmaWaveformPolicy::preserve();
    manifest.destinationStem = "Live";
    return manifest;
}

// Every record and every optional filled.
CompactSetManifest fullManifest() {
    CompactSetManifest manifest = bareManifest();
    manifest.combis = {{PCGObjectKind::combi, 7, 0}};
    manifest.banks = {{UUID::random(),
                       "5f0c1a2b3c4d4e5f8a6b7c8d9e0f1a2c",
                       "5f0c1a2b3c4d4e5f8a6b7c8d9e0f1a2c",
                       "0123456789ab4def8123456789abcdee",
                       "B0000000",
                       {{5, 0}, {9, 1}},
                       {{12, 2}},
                       {sampleFileMapping()},
                       {"D0000000.KSF"}}};
    manifest.patches = {{"program/17/3", 8 * 1000, 8 * 1017, 16, "5f0c1a2b3c4d4e5f8a6b7c8d9e0f1a2d", 9,
                         "0123456789ab4def8123456789abcdef", 1, false}};
    manifest.externalRequirements = {
        {"project/externalBank/x", std::nullopt, ExportRequirementFamily::externalBank, "x", false, "Text"}};
    manifest.kgeSHA256 = kDigest;
    // Replaces the preserve policy of the bare manifest, so the round trip over both manifests
    // covers both policies.
    manifest.karmaWaveformPolicy = KarmaWaveformPolicy::omitWaveformChanges();
    manifest.assumedEXs = {{UUID::random(), kDigest, "0123456789abcdef0123456789abcdee", 3, {"#>uuid:x"}}};
    return manifest;
}

CompactSetManifest decodedManifest(const nlohmann::json& json) {
    return json.get<CompactSetManifest>();
}

TEST(CompactSetManifest, RoundTripsEveryRecordByFieldName) {
    for (const CompactSetManifest& manifest : {bareManifest(), fullManifest()}) {
        const std::string text = JSONCoding::encodeDocument(manifest);
        EXPECT_EQ(decodedManifest(JSONCoding::decodeDocument(text)), manifest) << text;
    }
    // A round trip also succeeds when writer and reader share a wrong key, so the keys and the
    // spelling of the values are pinned separately here.
    const nlohmann::json file = sampleFileMapping();
    EXPECT_EQ(file.at("kind"), "sample");
    EXPECT_EQ(file.at("invariantSHA256"), std::string(64, 'b'));
    const CompactSetManifest manifest = fullManifest();
    const nlohmann::json full = manifest;
    EXPECT_EQ(full.at("karmaWaveformPolicy"), "omitWaveformChanges");
    EXPECT_EQ(full.at("slots"), nlohmann::json::parse(R"([{"setlist": 0, "slot": 5}])"));
    EXPECT_EQ(full.at("patches").at(0).at("targetBankUUID"), "0123456789ab4def8123456789abcdef");
    // Fingerprints are written as an object keyed by the UUID's text. Comparing the first entries
    // works because there is exactly one; with more, the two containers could order them
    // differently.
    EXPECT_EQ(full.at("sourceFingerprints").begin().key(),
              manifest.sourceFingerprints.begin()->first.toString());
}

TEST(CompactSetManifest, WritesEmptyListsAndLeavesAbsentOptionalsOut) {
    const nlohmann::json json = bareManifest();
    // Empty lists have to appear as [], because decoding refuses a missing programs key and a null
    // banks value.
    EXPECT_EQ(json.at("banks"), nlohmann::json::array());
    EXPECT_EQ(json.at("patches"), nlohmann::json::array());
    EXPECT_EQ(json.at("combis"), nlohmann::json::array());
    EXPECT_FALSE(json.contains("kgeSHA256"));
    EXPECT_FALSE(json.contains("assumedEXs"));
    // bareManifest sets neither of these two, so they are the defaults of the struct.
    EXPECT_EQ(json.at("schemaVersion"), 1);
    EXPECT_EQ(json.at("instrumentReady"), false);
}

// A value nested past the depth at which describing it once crashed the optimised build.
nlohmann::json deepValue() {
    return test::deeplyNestedValue(test::kHostileNestingLevels[1]);
}

TEST(CompactSetManifest, DecodingRequiresEveryKeyThatIsNotOptional) {
    // Starts from the full manifest because the changes below reach into the first bank, its first
    // file and the first patch, which a bare manifest does not have.
    const nlohmann::json valid = fullManifest();
    const std::vector<std::pair<std::string, std::function<void(nlohmann::json&)>>> broken{
        {"schemaVersion", [](nlohmann::json& json) { json.erase("schemaVersion"); }},
        {"programs", [](nlohmann::json& json) { json.erase("programs"); }},
        {"instrumentReady", [](nlohmann::json& json) { json.erase("instrumentReady"); }},
        {"null banks", [](nlohmann::json& json) { json["banks"] = nullptr; }},
        {"file invariantSHA256",
         [](nlohmann::json& json) { json["banks"][0]["files"][0].erase("invariantSHA256"); }},
        {"file kind", [](nlohmann::json& json) { json["banks"][0]["files"][0]["kind"] = "drum"; }},
        {"bank directSamples", [](nlohmann::json& json) { json["banks"][0].erase("directSamples"); }},
        {"patch drum", [](nlohmann::json& json) { json["patches"][0].erase("drum"); }},
        {"fingerprint key",
         [](nlohmann::json& json) {
             // The nested braces build the object {"Live": "x"}, whose key is not a UUID.
             json["sourceFingerprints"] = {{"Live", "x"}};
         }},
        {"policy", [](nlohmann::json& json) { json["karmaWaveformPolicy"] = "keep"; }},
        // Refusing these once described the value by its whole text, one recursion per level.
        {"policy nested deeply", [](nlohmann::json& json) { json["karmaWaveformPolicy"] = deepValue(); }},
        {"schema nested deeply", [](nlohmann::json& json) { json["schemaVersion"] = deepValue(); }},
        {"file kind nested deeply",
         [](nlohmann::json& json) { json["banks"][0]["files"][0]["kind"] = deepValue(); }},
    };
    for (const auto& [name, change] : broken) {
        // Each case breaks a fresh copy, so a failure belongs to that one change.
        nlohmann::json json = valid;
        change(json);
        // This is the base class of the JSON library's exceptions, so a missing key and a wrong
        // type both pass, while an exception from outside the library fails the test.
        EXPECT_THROW(decodedManifest(json), nlohmann::json::exception) << name;
    }
}

TEST(CompactSetManifest, DecodesWithoutTheOptionalKeys) {
    const CompactSetManifest full = fullManifest();
    nlohmann::json json = full;
    for (const char* key : {"reviewSHA256", "destinationStem", "emptyTarget", "kgeSHA256",
                            "programUsageVersion", "karmaWaveformPolicy", "assumedEXs"}) {
        json.erase(key);
    }
    // An unknown key is ignored, and a null stem reads the same as an absent one.
    json["unknownKey"] = 1;
    json["destinationStem"] = nullptr;
    const CompactSetManifest manifest = decodedManifest(json);
    EXPECT_EQ(manifest.reviewSHA256, std::nullopt);
    EXPECT_EQ(manifest.destinationStem, std::nullopt);
    EXPECT_EQ(manifest.karmaWaveformPolicy, std::nullopt);
    EXPECT_EQ(manifest.assumedEXs, std::nullopt);
    // The required records still arrive unchanged when the optional keys are gone.
    EXPECT_EQ(manifest.banks, full.banks);
}

} // namespace
} // namespace tessaro
