/*
 * Checks the profile that records which EXs libraries and piano types are confirmed for one target
 * instrument. Lists are sorted on construction, but decoding takes them as stored, and the limits
 * are enforced separately by validate. The confirm functions answer yes if the number is listed
 * and the given fingerprint is the profile's own. parseNumbers turns typed text into a sorted
 * list, or refuses the text as a whole.
 */
#include "Document/ExternalLibraryProfile.h"
#include "PCG/SoundEditError.h"
#include "Tests/Support/ErrorExpectations.h"

#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tessaro {
namespace {

using nlohmann::json;
using Numbers = std::vector<std::int64_t>;

ExternalLibraryProfile validProfile() {
    return {"3f2a", "Bühne", {2, 7}, Numbers{0, 12}};
}

// Repeats whole pieces, which may be several bytes long: 80 times "Ä" gives 160 bytes in UTF-8. A
// count of zero gives an empty string.
std::string repeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

TEST(ExternalLibraryProfile, CreationSortsTheListsButKeepsDuplicates) {
    const ExternalLibraryProfile sorted("f", "Kronos", {7, 2, 5, 5}, Numbers{88, 3});
    // Duplicates survive construction so that validate can refuse them later; removing them here
    // would hide the mistake.
    EXPECT_EQ(sorted.installedEXs, (Numbers{2, 5, 5, 7}));
    EXPECT_EQ(sorted.confirmedPianoTypes, (Numbers{3, 88}));

    const ExternalLibraryProfile withoutPianos("f", "Kronos", {});
    EXPECT_EQ(withoutPianos.confirmedPianoTypes, std::nullopt);
    // An absent piano list and an empty one are different states, and equality has to tell them
    // apart.
    EXPECT_NE(withoutPianos, ExternalLibraryProfile("f", "Kronos", {}, Numbers{}));
}

TEST(ExternalLibraryProfile, StoresEveryFieldUnderItsKey) {
    const ExternalLibraryProfile profile = validProfile();
    const json stored = profile;
    EXPECT_EQ(stored, json::parse(R"({"targetFingerprint": "3f2a", "instrumentName": "Bühne",
                                      "installedEXs": [2, 7], "confirmedPianoTypes": [0, 12]})"));
    EXPECT_EQ(stored.get<ExternalLibraryProfile>(), profile);
}

TEST(ExternalLibraryProfile, AbsentPianoTypesAreLeftOutAndNullReadsAsAbsent) {
    const ExternalLibraryProfile profile("3f2a", "Bühne", {2});
    // The key is left out altogether when there is no piano list, so null does not appear in
    // stored JSON.
    EXPECT_EQ(json(profile), json::parse(R"({"targetFingerprint": "3f2a", "instrumentName": "Bühne",
                                             "installedEXs": [2]})"));

    const json withNull = json::parse(R"({"targetFingerprint": "3f2a", "instrumentName": "Bühne",
                                          "installedEXs": [2], "confirmedPianoTypes": null, "extra": 1})");
    EXPECT_EQ(withNull.get<ExternalLibraryProfile>(), profile);

    const json withEmpty = json::parse(R"({"targetFingerprint": "3f2a", "instrumentName": "Bühne",
                                           "installedEXs": [2], "confirmedPianoTypes": []})");
    EXPECT_EQ(withEmpty.get<ExternalLibraryProfile>().confirmedPianoTypes, Numbers{});
}

TEST(ExternalLibraryProfile, DecodingKeepsStoredListsUnsortedAndUnchecked) {
    // The empty fingerprint, the 0, the repeated 9 and the 300 would each fail validate, yet
    // decoding accepts them. Code that needs the limits has to call validate after reading.
    const json stored = json::parse(R"({"targetFingerprint": "", "instrumentName": "x",
                                        "installedEXs": [9, 0, 9], "confirmedPianoTypes": [300, 1]})");
    const auto profile = stored.get<ExternalLibraryProfile>();
    EXPECT_EQ(profile.installedEXs, (Numbers{9, 0, 9}));
    EXPECT_EQ(profile.confirmedPianoTypes, (Numbers{300, 1}));
    // Writing the profile again gives the same JSON, so loading and saving does not reorder the
    // lists.
    EXPECT_EQ(json(profile), stored);
}

TEST(ExternalLibraryProfile, DecodingRefusesMissingKeysAndWrongTypes) {
    const json complete = validProfile();
    struct Row {
        const char* label;
        std::function<void(json&)> damage;
    };
    // The fractional row matters because the JSON library by itself converts 2.5 to the integer 2
    // without an error; the decoder has to check for whole numbers.
    const std::vector<Row> rows = {
        {"no fingerprint", [](json& j) { j.erase("targetFingerprint"); }},
        {"null name", [](json& j) { j["instrumentName"] = nullptr; }},
        {"no EXs list", [](json& j) { j.erase("installedEXs"); }},
        {"EXs as text", [](json& j) { j["installedEXs"] = "2,7"; }},
        {"fractional EXs", [](json& j) { j["installedEXs"] = json::array({2.5}); }},
        {"piano types as object", [](json& j) { j["confirmedPianoTypes"] = json::object(); }},
        {"piano type as text", [](json& j) { j["confirmedPianoTypes"] = json::array({"1"}); }},
        {"fingerprint as number", [](json& j) { j["targetFingerprint"] = 5; }},
    };
    for (const Row& row : rows) {
        json damaged = complete;
        row.damage(damaged);
        EXPECT_THROW(damaged.get<ExternalLibraryProfile>(), json::exception) << row.label;
    }
}

TEST(ExternalLibraryProfile, ValidateAcceptsTheEdgesOfEveryRange) {
    // The accepted edges are 1 and 9999 for EXs, 0 and 255 for piano types, and 80 characters for
    // the name. Blanks around a name are allowed.
    const std::vector<ExternalLibraryProfile> valid = {
        validProfile(),
        {"f", "Kronos", {}},
        {"f", "Kronos", {1, 9999}, Numbers{0, 255}},
        {"f", repeated("x", 80), {}},
        // Multi-byte and combined characters count once each: 80 umlauts, 80 e + combining accent.
        {"f", repeated("Ä", 80), {}},
        {"f", repeated("e\u0301", 80), {}},
        {"f", " \tKronos\n", {}},
    };
    for (const ExternalLibraryProfile& profile : valid) {
        EXPECT_NO_THROW(profile.validate()) << profile.instrumentName;
    }
}

TEST(ExternalLibraryProfile, ValidateRefusesEachBrokenRule) {
    struct Row {
        const char* label;
        ExternalLibraryProfile profile;
    };
    // Each row breaks one rule. The name's length is taken with its surrounding blanks, so 79
    // letters and two blanks make 81 and are refused. A no-break space counts as blank, so a name
    // made of such characters is as bad as an empty one.
    const std::vector<Row> rows = {
        {"piano type twice", {"f", "Kronos", {}, Numbers{4, 4}}},
        {"piano type 256", {"f", "Kronos", {}, Numbers{256}}},
        {"piano type -1", {"f", "Kronos", {}, Numbers{-1}}},
        {"empty fingerprint", {"", "Kronos", {}}},
        {"empty name", {"f", "", {}}},
        {"name of blanks", {"f", " \u00A0\t ", {}}},
        {"name of blanks and a line break", {"f", "  \n\r\n ", {}}},
        {"name of 81 characters", {"f", repeated("x", 81), {}}},
        {"79 characters and two surrounding blanks", {"f", " " + repeated("x", 79) + " ", {}}},
        {"EXs twice", {"f", "Kronos", {5, 5}}},
        {"EXs 0", {"f", "Kronos", {0}}},
        {"EXs 10000", {"f", "Kronos", {10000}}},
    };
    for (const Row& row : rows) {
        // Names the row in the failure message, since all rows expect the same error.
        SCOPED_TRACE(row.label);
        test::expectErrorCase<SoundEditError>([&] { row.profile.validate(); },
                                              SoundEditError::Case::invalidSettings);
    }
}

} // namespace
} // namespace tessaro

namespace tessaro {
namespace {

TEST(ExternalLibraryProfileTest, ConfirmsAPianoTypeOnlyForItsOwnTarget) {
    // The list is given out of order, and the constructor turns it into 1, 3.
    const ExternalLibraryProfile confirmed("fingerprint", "Mein Kronos", {}, std::vector<std::int64_t>{3, 1});
    const ExternalLibraryProfile withoutList("fingerprint", "Mein Kronos", {});
    struct Row {
        const char* name;
        const ExternalLibraryProfile& profile;
        std::int64_t pianoType;
        std::optional<std::string> fingerprint;
        bool expected;
    };
    // Each refused row changes one thing from the first: the type, the target, a missing
    // fingerprint or a missing list. Without a list no piano type is confirmed, rather than all of
    // them.
    const std::vector<Row> rows{
        {"listed type, same target", confirmed, 3, "fingerprint", true},
        {"unlisted type", confirmed, 2, "fingerprint", false},
        {"another target", confirmed, 3, "other", false},
        {"no target fingerprint", confirmed, 3, std::nullopt, false},
        {"absent list", withoutList, 3, "fingerprint", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.profile.confirmsPiano(row.pianoType, row.fingerprint), row.expected) << row.name;
    }
}

TEST(ExternalLibraryProfileTest, ConfirmsAnEXsLibraryOnlyForItsOwnTarget) {
    const ExternalLibraryProfile profile("fingerprint", "Mein Kronos", {7, 2});
    EXPECT_TRUE(profile.confirms(2, "fingerprint"));
    EXPECT_FALSE(profile.confirms(3, "fingerprint"));
    EXPECT_FALSE(profile.confirms(2, "other"));
    // An unknown target confirms nothing, even for a library that is listed.
    EXPECT_FALSE(profile.confirms(2, std::nullopt));
}

TEST(ExternalLibraryProfileTest, ParsesTypedEXsNumbersOrRefusesTheWholeText) {
    // Blank text means an empty list and is not an error.
    EXPECT_EQ(ExternalLibraryProfile::parseNumbers(" \n\t "), std::vector<std::int64_t>{});
    EXPECT_EQ(ExternalLibraryProfile::parseNumbers("12, 3"), (std::vector<std::int64_t>{3, 12}));
    // A leading plus sign and white space around a number, line breaks included, are accepted.
    EXPECT_EQ(ExternalLibraryProfile::parseNumbers(" +9999 ,\n1"), (std::vector<std::int64_t>{1, 9999}));
    // One bad entry refuses the whole text, so "3,,4" does not yield 3 and 4. Empty entries,
    // duplicates, other separators and numbers outside 1 to 9999 are errors. The last text does
    // not fit into 64 bits and has to be refused, not wrapped or cut to a valid number.
    for (const char* refused : {"3, 3", "3,", "3,,4", ",3", "0", "10000", "-2", "x", "3;4", "3 4", "+-3",
                                "2.0", "99999999999999999999"}) {
        SCOPED_TRACE(refused);
        test::expectErrorCase<SoundEditError>([&] { ExternalLibraryProfile::parseNumbers(refused); },
                                              SoundEditError::Case::invalidSettings);
    }
}

} // namespace
} // namespace tessaro
