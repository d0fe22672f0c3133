/*
 * Checks how release texts become addresses of wave sequences and drum kits, drum pattern numbers
 * and GE numbers, and which sentence a refused text raises. Wave sequences, drum kits and GEs are
 * written as bank label and slots, drum patterns as bare numbers. The first three results keep the
 * order of the text, while GE numbers come back as a sorted set. Refusals are compared by their
 * full sentence, including the entry quoted in it.
 */
#include "PCG/TargetPlanError.h"
#include "Target/SecondaryTargetAllowlist.h"
#include "Target/TargetAllowlist.h"
#include "Tests/Support/ErrorExpectations.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace tessaro {
namespace {

using test::caughtSentence;
namespace Allowlist = SecondaryTargetAllowlist;

// The entry must be given as the parser quotes it, which can differ from the input: "i-a:3" is
// quoted as "I-A:3".
std::string invalid(const std::string& entry) {
    return "Ungültige Zielfreigabe: " + entry + ". Beispiel: U-FF:100-127 (Nummern 000–127).";
}

const std::string kDuplicate = "Ein Zielplatz wurde mehrfach freigegeben.";
const std::string kEmpty = "Bitte mindestens einen Zielplatz freigeben.";
const std::string kBadPlace = "Die Zielfreigabe enthält ungültige oder doppelte Bankplätze.";

TEST(SecondaryTargetAllowlist, WaveSequencesAndDrumKitsUseTheProgramSlotNotationOfTheUserBanks) {
    const std::vector<PCGSecondaryAddress> waves =
        Allowlist::resources("u-gg:31, U-A:000-001\r\nU-AA:7", PCGSecondaryKind::waveSequence);
    const auto wave = PCGSecondaryKind::waveSequence;
    // Bank numbers follow the labels: U-A is 1, U-G is 7, U-AA is 8 and U-GG is 14.
    EXPECT_EQ(waves,
              (std::vector<PCGSecondaryAddress>{{wave, 14, 31}, {wave, 1, 0}, {wave, 1, 1}, {wave, 8, 7}}));
    EXPECT_EQ(Allowlist::resources("U-G:015", PCGSecondaryKind::drumKit),
              (std::vector<PCGSecondaryAddress>{{PCGSecondaryKind::drumKit, 7, 15}}));
    // Pure white space releases nothing without an error, whereas separators with no entry between
    // them raise kEmpty in the next test.
    EXPECT_TRUE(Allowlist::resources(" \t\n ", PCGSecondaryKind::drumKit).empty());
}

TEST(SecondaryTargetAllowlist, WaveSequenceAndDrumKitFaultsEndTheWholeText) {
    struct Case {
        std::string text;
        PCGSecondaryKind kind;
        std::string sentence;
    };
    // Wave sequence slots end at 31 and drum kit slots at 15. A range that runs past the end fails
    // as a whole, so 000-016 does not release its first sixteen slots.
    const std::vector<Case> cases = {
        {"U-A:032", PCGSecondaryKind::waveSequence, kBadPlace},
        {"U-A:000-016", PCGSecondaryKind::drumKit, kBadPlace},
        {"U-A:1, U-A:1", PCGSecondaryKind::drumKit, kDuplicate},
        {" , ,", PCGSecondaryKind::waveSequence, kEmpty},
        {"i-a:3", PCGSecondaryKind::waveSequence, invalid("I-A:3")},
    };
    for (const Case& given : cases) {
        EXPECT_EQ(caughtSentence([&] { Allowlist::resources(given.text, given.kind); }), given.sentence)
            << given.text;
    }
}

TEST(SecondaryTargetAllowlist, DrumPatternsAreNumbersAndRangesUpTo999InTheOrderWritten) {
    EXPECT_EQ(Allowlist::patternNumbers(" 902 , 0900-0901\n\n7"),
              (std::vector<std::int64_t>{902, 900, 901, 7}));
    // Here separators alone are accepted and give an empty list, unlike in resources.
    EXPECT_TRUE(Allowlist::patternNumbers(" , \t").empty());
    struct Case {
        std::string text;
        std::string sentence;
    };
    // Reversed ranges and signs are refused. The twenty-digit number exceeds 64 bits and must be
    // reported like any other bad entry instead of wrapping into a valid one.
    const std::vector<Case> cases = {
        {"1000", invalid("1000")},   {" 5-3 ", invalid("5-3")},
        {"1-2-3", invalid("1-2-3")}, {"-4", invalid("-4")},
        {"+4", invalid("+4")},       {"99999999999999999999", invalid("99999999999999999999")},
        {"3, 1-3", kDuplicate},
    };
    for (const Case& given : cases) {
        EXPECT_EQ(caughtSentence([&] { Allowlist::patternNumbers(given.text); }), given.sentence)
            << given.text;
    }
}

TEST(SecondaryTargetAllowlist, GENumbersCountFrom2048BankByBank) {
    // A number is 2048 + 128 * bank + slot, with U-A as bank 0. U-B:000 gives 2048 + 128 = 2176
    // and U-L:127 gives 2048 + 11 * 128 + 127 = 3583. A label with nothing after its colon adds
    // nothing.
    EXPECT_EQ(Allowlist::geNumbers("u-b:000-003, U-L:127\nU-A: "),
              (std::set<std::int64_t>{2176, 2177, 2178, 2179, 3583}));
    EXPECT_TRUE(Allowlist::geNumbers("").empty());
    struct Case {
        std::string text;
        std::string sentence;
    };
    // The quoted part depends on the fault: an unknown bank is quoted with the whole entry as
    // written, a bad number just by itself, trimmed and in upper case.
    const std::vector<Case> cases = {
        {"u-m:1", invalid("u-m:1")}, {"  ", invalid("  ")},         {"U-A:1:2", invalid("U-A:1:2")},
        {"U-A:1-x", invalid("1-X")}, {"U-A: 128 ", invalid("128")}, {"U-A:1, u-a:0-1", kDuplicate},
    };
    for (const Case& given : cases) {
        EXPECT_EQ(caughtSentence([&] { Allowlist::geNumbers(given.text); }), given.sentence) << given.text;
    }
}

} // namespace
} // namespace tessaro
