/*
 * Checks the JSON form of SingleBankSetManifest: one filled sample goes to JSON and back
 * unchanged, and a document with a key missing or a negative byte count is refused. Both tests
 * start from sampleManifest(), which leaves the three optional values unset, so its JSON doubles
 * as the list of required keys.
 */
#include "CompactExport/SingleBankSetManifest.h"
#include "Support/JSONCoding.h"

#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace tessaro {
namespace {

SingleBankSetManifest sampleManifest() {
    SingleBankSetManifest manifest;
    manifest.stem = "Live";
    manifest.bankUUID = "00112233445566778899aabbccddeea0";
    manifest.routes = {{"5eed0001000040008000000000000020", "Live.KSC", 0, 0},
                       {"5eed0002000040008000000000000020", "A/Bank.KSC", 6, 10}};
    manifest.scripts = {{"Live.KSC", "Verification/SourceBank-0.bin", std::string(64, 'a')}};
    manifest.files = {{"A/Bank/MS001.KMP",
                       "Live/M0000007.KMP",
                       "5eed0002000040008000000000000020",
                       1,
                       7,
                       std::string(64, 'b'),
                       {{24, {0, 0, 0, 1}, {0, 0, 0, 7}}}}};
    manifest.pcgPatches = {{"program/17/3", 100, 228, 16, "5eed0002000040008000000000000021", 3,
                            "00112233445566778899aabbccddeea1", 9, false}};
    manifest.companions = {{"Live.KGE", std::string(64, 'c')}};
    // The largest 64-bit value has no exact double, so the round trip fails if the number passes
    // through floating point on the way.
    manifest.pcmBytes = std::numeric_limits<std::uint64_t>::max();
    manifest.kscSHA256 = std::string(64, 'd');
    manifest.beforePCGSHA256 = std::string(64, 'e');
    return manifest;
}

TEST(SingleBankSetManifest, RoundTripsAndLeavesAbsentOptionalsOut) {
    const SingleBankSetManifest manifest = sampleManifest();
    const nlohmann::json json = manifest;
    for (const char* key : {"reviewSHA256", "assumedEXs", "baselinePCGSHA256"}) {
        EXPECT_FALSE(json.contains(key)) << key;
    }
    // The patch's four bytes 0, 0, 0, 7 travel as Base64 text, not as an array of numbers.
    EXPECT_EQ(json.at("files").at(0).at("patches").at(0).at("after"), "AAAABw==");
    EXPECT_EQ(JSONCoding::decodeDocument(JSONCoding::encodeDocument(json)).get<SingleBankSetManifest>(),
              manifest);

    SingleBankSetManifest full = manifest;
    full.reviewSHA256 = std::string(64, 'f');
    // An empty list differs from an unset optional and has to come back as an empty list.
    full.assumedEXs = std::vector<AssumedEXsBank>{};
    full.baselinePCGSHA256 = std::string(64, '0');
    EXPECT_EQ(nlohmann::json(full).get<SingleBankSetManifest>(), full);
}

TEST(SingleBankSetManifest, RequiresEveryOtherKey) {
    const nlohmann::json json = sampleManifest();
    for (const auto& [key, value] : json.items()) {
        SCOPED_TRACE(key);
        // Each pass erases one key from a fresh copy, so the exception comes from that key alone.
        nlohmann::json without = json;
        without.erase(key);
        EXPECT_THROW(without.get<SingleBankSetManifest>(), nlohmann::json::exception);
    }
    for (const char* nested : {"routes", "scripts", "files"}) {
        for (const auto& [key, value] : json.at(nested).at(0).items()) {
            SCOPED_TRACE(std::string(nested) + "." + key);
            nlohmann::json without = json;
            without[nested][0].erase(key);
            EXPECT_THROW(without.get<SingleBankSetManifest>(), nlohmann::json::exception);
        }
    }
    nlohmann::json negative = json;
    // nlohmann's plain conversion to an unsigned type would wrap -1 into a huge count without an
    // error, so reading has to look at the sign itself.
    negative["pcmBytes"] = -1;
    EXPECT_THROW(negative.get<SingleBankSetManifest>(), nlohmann::json::exception);
}

} // namespace
} // namespace tessaro
