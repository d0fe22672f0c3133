/*
 * Checks TargetAllowlist::parse, which turns one text of program places and one of combi places
 * into a single list, programs first, or throws a TargetAllowlistError. Accepted texts are
 * compared as whole lists, so order counts. Refused texts go through a helper that turns the
 * exception into an optional, whose case and entry are then compared. The last test goes back and
 * forth between bank labels and bank IDs.
 */
#include "Target/TargetAllowlist.h"
#include "Tests/Support/Printers.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tessaro {

// Internal linkage: readable failure messages without claiming the name for the whole test program.
namespace {

using TargetAllowlistCase = TargetAllowlistError::Case;
constexpr auto kProgram = PCGObjectKind::program;
constexpr auto kCombi = PCGObjectKind::combi;

// Both ends are included, so 100 to 127 gives 28 addresses. A last index below the first gives an
// empty list.
std::vector<PCGObjectAddress> range(PCGObjectKind kind, std::int64_t bankID, std::int64_t first,
                                    std::int64_t last) {
    std::vector<PCGObjectAddress> addresses;
    for (std::int64_t index = first; index <= last; ++index) {
        addresses.push_back({kind, bankID, index});
    }
    return addresses;
}

// Returns nullopt when the text was accepted and drops the parsed addresses. Exceptions of other
// types pass through and fail the test.
std::optional<TargetAllowlistError> parseError(std::string_view programs, std::string_view combis) {
    try {
        TargetAllowlist::parse(programs, combis);
    } catch (const TargetAllowlistError& error) {
        return error;
    }
    return std::nullopt;
}

std::string shown(std::string_view programs, std::string_view combis) {
    return "programs \"" + std::string(programs) + "\", combis \"" + std::string(combis) + "\"";
}

TEST(TargetAllowlist, ParsesAcceptedForms) {
    struct Row {
        std::string programs;
        std::string combis;
        std::vector<PCGObjectAddress> expected;
    };
    // The same label stands for different banks: U-A is 17 for programs and 7 for combis, which is
    // why U-A:5 in both texts is no duplicate. White space may surround the label and the number
    // part. Long runs of leading zeros do not count as overflow, and empty entries between
    // separators are skipped.
    const std::vector<Row> rows = {
        {"U-FF:100-127", "", range(kProgram, 29, 100, 127)},
        {"  u-ff : 100-127  ", "", range(kProgram, 29, 100, 127)},
        {"\t\u00a0u-Ff\u2003:\u3000100-127\u00a0", "", range(kProgram, 29, 100, 127)},
        {"U-A:5", "U-A:5", {{kProgram, 17, 5}, {kCombi, 7, 5}}},
        {"", "U-G:0-1", range(kCombi, 13, 0, 1)},
        {"U-A:007", "", {{kProgram, 17, 7}}},
        {"U-A:0000000000000000000000000000005", "", {{kProgram, 17, 5}}},
        {"U-A:0-127", "", range(kProgram, 17, 0, 127)},
        {"U-A:5-5", "", {{kProgram, 17, 5}}},
        {"U-A: 5", "", {{kProgram, 17, 5}}},
        {"U-A:1\r\nU-A:2", "", {{kProgram, 17, 1}, {kProgram, 17, 2}}},
        // Entries stay in text order, not bank order.
        {"U-GG:127, U-B:1, U-A:0", "", {{kProgram, 30, 127}, {kProgram, 18, 1}, {kProgram, 17, 0}}},
        {",,\n U-A:3 ,\r\n,", "\u2029U-B:3,", {{kProgram, 17, 3}, {kCombi, 8, 3}}},
        {"U-A:1,U-A:2\nU-A:3\vU-A:4\fU-A:5\rU-A:6\u0085U-A:7\u2028U-A:8\u2029U-A:9", "",
         range(kProgram, 17, 1, 9)},
    };
    for (const Row& row : rows) {
        // Adds both input texts to every failure message within this pass of the loop.
        SCOPED_TRACE(shown(row.programs, row.combis));
        EXPECT_EQ(TargetAllowlist::parse(row.programs, row.combis), row.expected);
    }
}

TEST(TargetAllowlist, RefusesMalformedEntriesWithTheTrimmedUpperCasedEntry) {
    struct Row {
        std::string programs;
        std::string combis;
        // The entry as the error must quote it: outer white space removed and letters in upper
        // case, but inner spacing kept.
        std::string entry;
    };
    // The range "100 - 127" fails although spaces around the colon are fine. 9223372036854775807
    // still fits 64 bits and the next number does not; both must end in the same error, so neither
    // the range check nor the digit conversion may overflow. Digits of other scripts are refused
    // too.
    const std::vector<Row> rows = {
        {"", " u-ff:100-127 ", "U-FF:100-127"}, // a kProgram-only bank as kCombi text
        {"U-A:128", "", "U-A:128"},
        {"U-A:127-100", "", "U-A:127-100"},
        {"U-A:100-128", "", "U-A:100-128"},
        {"U-A:+5", "", "U-A:+5"},
        {"U-A:-5", "", "U-A:-5"},
        {"U-A:5-", "", "U-A:5-"},
        {"U-A:1-2-3", "", "U-A:1-2-3"},
        {"U-A:-", "", "U-A:-"},
        {"U-A:", "", "U-A:"},
        {"U-A", "", "U-A"},
        {":5", "", ":5"},
        {"U-A:5:6", "", "U-A:5:6"},
        {"U-A:100 - 127", "", "U-A:100 - 127"},
        {"U-A:1 -2", "", "U-A:1 -2"},
        {"U-A:1 2", "", "U-A:1 2"},
        {"U-A:0x5", "", "U-A:0X5"},
        {"U-A:5.0", "", "U-A:5.0"},
        {"U-A:\u0665", "", "U-A:\u0665"}, // Arabic-Indic digit five
        {"U-A:\uff15", "", "U-A:\uff15"}, // full-width digit five
        {"U-A:9223372036854775807", "", "U-A:9223372036854775807"},
        {"U-A:9223372036854775808", "", "U-A:9223372036854775808"},
        {"U-A:0-99999999999999999999", "", "U-A:0-99999999999999999999"},
        {"U-A:1;U-A:2", "", "U-A:1;U-A:2"},
        {"U-A:1\tU-A:2", "", "U-A:1\tU-A:2"},
        {"U-A:1 U-A:2", "", "U-A:1 U-A:2"},
        {"u-zz:5", "", "U-ZZ:5"},
        {"U-H:5", "", "U-H:5"},
        {"UA:5", "", "UA:5"},
        {"U- A:5", "", "U- A:5"},
        {"U-A\u200b:5", "", "U-A\u200b:5"}, // zero-width space is no space separator
        {"stra\u00dfe:1", "", "STRASSE:1"}, // full upper-casing, not character by character
        // The first bad entry wins, programs before combis, before any later duplicate.
        {"U-A:1, U-Q:2, U-R:3", "", "U-Q:2"},
        {"U-A:1, U-X:1, U-A:1", "", "U-X:1"},
        {"U-Q:1", "U-R:1", "U-Q:1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(shown(row.programs, row.combis));
        const std::optional<TargetAllowlistError> error = parseError(row.programs, row.combis);
        // An ASSERT, because the optional is dereferenced right after it.
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->errorCase(), TargetAllowlistCase::invalidEntry);
        EXPECT_EQ(error->entry(), row.entry);
    }
}

TEST(TargetAllowlist, RefusesAnAddressReleasedTwice) {
    struct Row {
        std::string programs;
        std::string combis;
    };
    // Repeats are found among the parsed addresses, not the texts: "u-a:005" repeats "U-A:5". In
    // the last row 3 is released first, the range 1-5 reaches it again, and the error comes before
    // the unknown bank U-Q is looked at.
    const std::vector<Row> rows = {
        {"U-A:1-5, U-A:3", ""},
        {"U-A:3, U-A:1-5", ""},
        {"U-A:5\r\nu-a:005", ""},
        {"", "U-G:0, U-G:0-3"},
        {"U-FF:100-127, U-FF:127", "U-A:1"},
        // Reported at the repeat, before a bad entry further on.
        {"U-A:3, U-A:1-5, U-Q:1", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(shown(row.programs, row.combis));
        // An empty optional is unequal to any error, so a text that was wrongly accepted fails
        // here as well.
        EXPECT_EQ(parseError(row.programs, row.combis), TargetAllowlistError::duplicateAddress());
    }
}

TEST(TargetAllowlist, RefusesTextsThatReleaseNothing) {
    struct Row {
        std::string programs;
        std::string combis;
    };
    // Both texts have to be without entries. One empty text is fine as long as the other releases
    // something, as the accepted rows show.
    const std::vector<Row> rows = {
        {"", ""},
        {" , ,, ", ","},
        {"\r\n\u2028\u0085", "\t \u00a0"},
        {"", "  "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(shown(row.programs, row.combis));
        EXPECT_EQ(parseError(row.programs, row.combis), TargetAllowlistError::empty());
    }
}

TEST(TargetAllowlist, ErrorsCarryTheirSentencesAndCompareByCaseAndEntry) {
    const std::optional<TargetAllowlistError> invalid = parseError("u-zz:5", "");
    ASSERT_TRUE(invalid.has_value());
    EXPECT_EQ(invalid->description(),
              "Ungültige Zielfreigabe: U-ZZ:5. Beispiel: U-FF:100-127 (Nummern 000–127).");
    EXPECT_STREQ(invalid->what(), invalid->description().c_str());
    EXPECT_EQ(TargetAllowlistError::duplicateAddress().description(),
              "Ein Zielplatz wurde mehrfach freigegeben.");
    EXPECT_EQ(TargetAllowlistError::empty().description(), "Bitte mindestens einen Zielplatz freigeben.");
    // The temporary error lives until the end of this full expression, so the pointer from what()
    // is still valid while it is compared.
    EXPECT_STREQ(TargetAllowlistError::empty().what(), "Bitte mindestens einen Zielplatz freigeben.");

    EXPECT_EQ(*invalid, TargetAllowlistError::invalidEntry("U-ZZ:5"));
    EXPECT_FALSE(*invalid == TargetAllowlistError::invalidEntry("U-ZZ:6"));
    EXPECT_FALSE(TargetAllowlistError::empty() == TargetAllowlistError::duplicateAddress());
    // An invalid entry with no text must stay distinct from the empty case, so comparing entries
    // alone would not do.
    EXPECT_FALSE(TargetAllowlistError::invalidEntry("") == TargetAllowlistError::empty());
}

TEST(TargetAllowlist, EveryLabelNamesItsUserBankBothWays) {
    // Seven single-letter labels, U-A to U-G, are followed by seven double-letter ones, so index 7
    // is the first of these. The sizes are asserted before the list is indexed.
    ASSERT_EQ(TargetAllowlist::programBankLabels().size(), 14u);
    ASSERT_EQ(TargetAllowlist::combiBankLabels().size(), 7u);
    EXPECT_EQ(TargetAllowlist::programBankLabels()[7], "U-AA");
    // Each label is parsed with the full slot range, and the bank ID found that way must lead back
    // to the same label.
    for (const PCGObjectKind kind : {kProgram, kCombi}) {
        for (const std::string_view label : TargetAllowlist::bankLabels(kind)) {
            SCOPED_TRACE(std::string(toString(kind)) + " " + std::string(label));
            const std::string entry = std::string(label) + ":0-127";
            const auto addresses =
                kind == kProgram ? TargetAllowlist::parse(entry, "") : TargetAllowlist::parse("", entry);
            // Stops on a wrong count, since front() below must not be called on an empty list.
            ASSERT_EQ(addresses.size(), 128u);
            for (const PCGObjectAddress& address : addresses) {
                EXPECT_TRUE(address.isSupportedTarget());
            }
            EXPECT_EQ(TargetAllowlist::bankLabel(kind, addresses.front().bankID), label);
        }
    }
    // Fixed pairs are needed besides the loop: a table with two labels swapped would still lead
    // back to itself.
    EXPECT_EQ(TargetAllowlist::bankLabel(kProgram, 17), "U-A");
    EXPECT_EQ(TargetAllowlist::bankLabel(kProgram, 30), "U-GG");
    EXPECT_EQ(TargetAllowlist::bankLabel(kCombi, 13), "U-G");
    // 16 and 31 lie just outside the program banks 17 to 30. The 64-bit extremes catch an index
    // computed by a subtraction that overflows.
    for (const std::int64_t bankID :
         {INT64_MIN, std::int64_t{-1}, std::int64_t{5}, std::int64_t{16}, std::int64_t{31}, INT64_MAX}) {
        EXPECT_EQ(TargetAllowlist::bankLabel(kProgram, bankID), std::nullopt) << bankID;
    }
    // 6 and 14 border the combi banks 7 to 13, and 24 is a bank ID for programs but not for
    // combis.
    for (const std::int64_t bankID : {INT64_MIN, std::int64_t{6}, std::int64_t{14}, std::int64_t{24}}) {
        EXPECT_EQ(TargetAllowlist::bankLabel(kCombi, bankID), std::nullopt) << bankID;
    }
}

} // namespace
} // namespace tessaro
