/*
 * Checks how script lines are read as evidence for an assumed EXs user bank, and which stored
 * records built on such lines are accepted. The first test parses single lines into
 * AssumedEXsEvidence, or into nothing when they do not fit. The second starts from one valid
 * record, damages copies of it and finally sends the intact record through JSON.
 */
#include "Samples/AssumedEXsBank.h"
#include "Samples/CompactExportError.h"
#include "Tests/Support/ErrorExpectations.h"

#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tessaro {
namespace {

// The stereo bit is the lowest bit of the UUID: a final e is binary 1110, while the same UUID
// ending in f, 1111, is refused below.
const std::string kAssumedUserBank = "0123456789abcdef0123456789abcdee"; // stereo bit clear
const std::string kBankLine = "#>uuid:" + kAssumedUserBank + ".12.40.EXs3 Concert Grand";
const std::string kSampleLine = "#>>uuid:" + kAssumedUserBank + ".MS17.1.0.Grand C4";

// Evidence from a bank line carries a library number and leaves both sample fields empty; a sample
// line does the reverse.
std::optional<AssumedEXsEvidence> library(std::int64_t number) {
    return AssumedEXsEvidence{kAssumedUserBank, number, std::nullopt, std::nullopt};
}

std::optional<AssumedEXsEvidence> sample(bool drum, std::int64_t number) {
    return AssumedEXsEvidence{kAssumedUserBank, std::nullopt, drum, number};
}

TEST(AssumedEXsBankTest, ReadsBankAndSampleLinesAsTheGrammarAllows) {
    const std::string id = "#>uuid:" + kAssumedUserBank + ".1.2.";
    const std::string sampleID = "#>>uuid:" + kAssumedUserBank + ".";
    // The rows pin the limits. "exs  0012" gives 12, so case, blanks and leading zeros do not
    // matter, but EXs0 and five digits fail. Multisample 16382 is the last number accepted. A
    // dashed upper-case UUID comes back as plain lower-case digits, which lets it equal the
    // constant.
    const std::vector<std::pair<std::string, std::optional<AssumedEXsEvidence>>> table{
        {id + "EXs7 Grand Piano", library(7)},
        {id + "exs  0012", library(12)},
        {id + "EXs3.Strings", library(3)},
        {id + "EXs12345", std::nullopt},
        {id + "EXs0", std::nullopt},
        {id + "My EXs3", std::nullopt},
        {id + "EXs", std::nullopt},
        {"#>uuid:" + kAssumedUserBank + ".65536.2.EXs3", std::nullopt},
        {"#>uuid:" + kAssumedUserBank + "..2.EXs3", std::nullopt},
        {"#>uuid:" + kAssumedUserBank + ".1.2", std::nullopt},
        {sampleID + "MS16382.1.0.x", sample(false, 16382)},
        {sampleID + "MS16383.1.0.x", std::nullopt},
        {sampleID + "DS0.1.0.x", sample(true, 0)},
        {sampleID + "MS.1.0.x", std::nullopt},
        {sampleID + "MS1.2.0.x", std::nullopt},
        {"#>>uuid:01234567-89AB-CDEF-0123-456789ABCDEE.MS1.1.0.x", sample(false, 1)},
        {"#>>uuid:0123456789abcdef0123456789abcdef.MS1.1.0.x", std::nullopt}, // stereo bit
        {"#>>uuid:4b4f524700000000000000004d530004.MS1.1.0.x", std::nullopt}, // built-in EXs
        {"#>>uuid:00000000000000000000000000000000.MS1.1.0.x", std::nullopt},
        {" " + kSampleLine, std::nullopt},
        {"#KORG Script Version 1.0", std::nullopt},
    };
    for (const auto& [line, expected] : table) {
        EXPECT_EQ(AssumedEXsBank::parsed(line), expected) << line;
    }
}

TEST(AssumedEXsBankTest, ValidateRefusesEveryInconsistentRecord) {
    // Evidence lines must be in ascending order without repeats. The sample line comes first
    // because its third character, ">", sorts before the "u" of the bank line. Library 3 has to
    // agree with "EXs3" in that bank line.
    const AssumedEXsBank valid{
        UUID::random(), std::string(64, 'a'), kAssumedUserBank, 3, {kSampleLine, kBankLine}};
    EXPECT_NO_THROW(valid.validate());
    // The sample line names MS17, so multisample 17 is covered and drum sample 17 is not.
    EXPECT_TRUE(AssumedEXsBank::covers({valid}, kAssumedUserBank, false, 17));
    EXPECT_FALSE(AssumedEXsBank::covers({valid}, kAssumedUserBank, true, 17));

    const std::vector<std::pair<std::string, std::function<void(AssumedEXsBank&)>>> broken{
        {"out of order", [](AssumedEXsBank& r) { std::swap(r.evidenceLines[0], r.evidenceLines[1]); }},
        {"repeated", [](AssumedEXsBank& r) { r.evidenceLines.push_back(r.evidenceLines.back()); }},
        {"short fingerprint", [](AssumedEXsBank& r) { r.sourceFingerprint.pop_back(); }},
        {"upper-case bank", [](AssumedEXsBank& r) { r.bankUUID = "0123456789ABCDEF0123456789ABCDEE"; }},
        {"bank lines only", [](AssumedEXsBank& r) { r.evidenceLines = {kBankLine}; }},
        {"other library", [](AssumedEXsBank& r) { r.libraryNumber = 4; }},
        {"no evidence", [](AssumedEXsBank& r) { r.evidenceLines.clear(); }},
    };
    for (const auto& [name, breakIt] : broken) {
        // A fresh copy per row keeps one damage from hiding the next.
        AssumedEXsBank record = valid;
        breakIt(record);
        EXPECT_EQ(test::caughtErrorCase<CompactExportError>([&] { record.validate(); }),
                  CompactExportError::Case::invalidOutput)
            << name;
    }
    EXPECT_EQ(nlohmann::json(valid).get<AssumedEXsBank>(), valid);
}

} // namespace
} // namespace tessaro
