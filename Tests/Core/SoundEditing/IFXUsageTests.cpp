/*
 * Checks which of a combi's twelve insert effect slots are in use and could not be given to
 * another sound. The chain tests follow links between slots; the inspect tests then mark whole
 * chains from their entry points, such as timbres, audio inputs, drum kit patches, effect sends
 * and side inputs, with a reason text for each. One timbre is left out because its program is
 * about to be replaced. Whatever cannot be resolved from the record counts as an uncertainty and
 * makes every slot unavailable. Programs are fetched through a callback, which the tests replace
 * with blank records of a chosen mode.
 */
#include "SoundEditing/IFXUsage.h"

#include "Document/CombiEditError.h"
#include "Document/WholeSetMergeError.h"
#include "PCG/PCGEffectCatalog.h"
#include "PCG/SoundEditError.h"
#include "PCG/SoundParameterCatalog.h"
#include "PCG/SoundParameterDefinition.h"
#include "Support/Error.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/SoundRecordFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>

namespace tessaro {
namespace {

namespace Record = test::PCGRecordFixture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::size_t kUsageProgramBytes = 4960;
constexpr std::size_t kUsageCombiBytes = 7810;
// Compared as the whole sentence, so a change of wording in the library has to be made here too.
const std::string kInvalidChain = "Die IFX-Kette enthält ein ungültiges Verbindungsziel.";

// The byte that tells how a program is read here: the tests write 2 for a drum program and 3 for
// an EXi program.
constexpr std::size_t kUsageModeOffset = 2558;

Bytes blankCombi() {
    return Bytes(kUsageCombiBytes, 0);
}

// The slot counts from 0 and the target from 1, so linkIFX(record, 2, 6) leads from slot 2 to slot
// 5.
void linkIFX(Bytes& record, int slot, int target) {
    Record::setEffectRouting(record, slot, {.chained = true, .chainTarget = target});
}

// Status 1 and 2 count as sounding in these tests, while 0, 3 and 4 do not. The bus code counts
// from 1, so bus 2 enters slot 1.
void playOnBus(Bytes& combi, int timbre, int status, int bus) {
    Record::setTimbre(combi, timbre, {.status = status});
    Record::setTimbreBus(combi, timbre, bus);
}

// Gives the same blank program for each timbre. It must have the full record length, since a
// shorter one is refused.
IFXUsage::ProgramSource programsOfMode(int mode = 1) {
    return [mode](int) {
        Bytes program(kUsageProgramBytes, 0);
        program[kUsageModeOffset] = static_cast<std::uint8_t>(mode);
        return program;
    };
}

std::vector<std::string> reasonsOf(const IFXUsageReport& report, int slot) {
    return report.slots.at(static_cast<std::size_t>(slot)).reasons;
}

TEST(IFXUsageChain, FollowsChainFlagsToLaterSlotsAndRefusesEveryOtherTarget) {
    Bytes record = blankCombi();
    linkIFX(record, 2, 6);   // IFX 3 → IFX 6
    linkIFX(record, 5, 11);  // IFX 6 → IFX 11
    linkIFX(record, 10, 3);  // IFX 11 feeds IFX 12 whatever its target says
    // Bus 3 enters slot 2, target 6 leads to slot 5, target 11 to slot 10, and from there it goes
    // on to slot 11.
    EXPECT_THAT(IFXUsage::chain(record, 3), ElementsAre(2, 5, 10, 11));
    EXPECT_THAT(IFXUsage::chain(record, 6), ElementsAre(5, 10, 11));
    // Bus codes outside 1 to 12 enter no insert effect. They give an empty chain and no error,
    // even for values that are no bus at all.
    for (const std::int64_t bus : {0, 13, 25, 26, -1}) {
        EXPECT_THAT(IFXUsage::chain(record, bus), IsEmpty()) << bus;
    }
    // A record of program length is accepted as well. With no chain flag set, the path ends in the
    // slot it entered.
    EXPECT_THAT(IFXUsage::chain(Bytes(kUsageProgramBytes, 0), 1), ElementsAre(0));

    struct Broken {
        int slot;
        int target;
    };
    // In order: no slot, one past the last, the slot itself, an earlier slot, and any link out of
    // IFX 12. The bus is the slot plus 1, so each chain starts right at the broken link.
    for (const Broken broken : {Broken{0, 0}, Broken{0, 13}, Broken{3, 4}, Broken{3, 2}, Broken{11, 12}}) {
        Bytes bad = blankCombi();
        linkIFX(bad, broken.slot, broken.target);
        EXPECT_EQ(test::caughtSentence([&] { IFXUsage::chain(bad, broken.slot + 1); }), kInvalidChain)
            << broken.slot << " → " << broken.target;
    }
    test::expectErrorCase<SoundEditError>([] { IFXUsage::chain(Bytes(100, 0), 1); },
                                          SoundEditError::Case::invalidSettings);
}

TEST(IFXUsageInspect, MarksTheChainsOfSoundingTimbresButNotTheReplacedOrSilentOnes) {
    Bytes combi = blankCombi();
    linkIFX(combi, 1, 4); // IFX 2 → IFX 4
    playOnBus(combi, 0, 1, 2);  // replaced: would use IFX 2
    playOnBus(combi, 1, 1, 2);  // Timbre 2 on IFX 2 → 4
    playOnBus(combi, 2, 2, 4);  // Timbre 3 joins at IFX 4
    playOnBus(combi, 3, 0, 7);  // off
    playOnBus(combi, 4, 3, 8);  // status 3 is not followed
    playOnBus(combi, 5, 4, 9);  // status 4 neither
    playOnBus(combi, 6, 1, 13); // leaves without an insert effect
    // The blocks of the audio inputs lie 6 bytes apart, so 6 * 2 reaches the third one.
    combi[Record::kAudioInputBusOffset + 6 * 2] = 12; // Audioeingang 3 on IFX 12
    Record::setEffectType(combi, 1, 40);
    // The effect catalogue has no name for type 200, so the report shows a fallback text for that
    // slot.
    Record::setEffectType(combi, 11, 200);

    const IFXUsageReport report = IFXUsage::inspect(combi, 0, programsOfMode());

    // Timbre 1 uses the same bus but is the one being replaced, so it is not a reason here.
    EXPECT_THAT(reasonsOf(report, 1), ElementsAre("Timbre 2"));
    EXPECT_THAT(reasonsOf(report, 3), ElementsAre("Timbre 2", "Timbre 3"));
    EXPECT_THAT(reasonsOf(report, 11), ElementsAre("Audioeingang 3"));
    // All slots but 1, 3 and 11, the three that carry a reason.
    EXPECT_THAT(report.available(), ElementsAre(0, 2, 4, 5, 6, 7, 8, 9, 10));
    EXPECT_THAT(report.uncertainties, IsEmpty());
    EXPECT_EQ(report.slots[1].name, std::string(*PCGEffectCatalog::name(40)));
    EXPECT_EQ(report.slots[11].name, "Unbekannter Effekt");
    EXPECT_TRUE(report.slots[3].used());
    EXPECT_FALSE(report.slots[0].used());
}

TEST(IFXUsageInspect, WhatTheRecordCannotResolveBlocksEverySlot) {
    struct Case {
        std::string name;
        std::function<void(Bytes&)> prepare;
        IFXUsage::ProgramSource source;
        std::string uncertainty;
    };
    // Each case holds exactly one obstacle. Bus 26 shows the difference from a plain chain lookup:
    // there it gives an empty chain, here a sounding timbre on it blocks everything.
    const std::vector<Case> cases{
        {"unknown bus", [](Bytes& c) { playOnBus(c, 0, 1, 26); }, programsOfMode(),
         "Unbekannter Signalweg: Timbre 1"},
        {"global audio inputs", [](Bytes& c) { c[Record::kGlobalAudioInputsOffset] = 0x01; }, programsOfMode(),
         "Globale Audioeingänge sind nicht vollständig aus der Combi auflösbar."},
        {"unreadable program", [](Bytes& c) { playOnBus(c, 4, 1, 0); },
         [](int) -> Bytes { throw std::runtime_error("unreadable"); },
         "Klangquelle von Timbre 5 ist nicht vollständig auflösbar."},
        // No table row tells the program's own EXi input, so an input that follows the program is unknown.
        {"EXi input following the program",
         [](Bytes& c) {
             playOnBus(c, 0, 1, 0);
             c[Record::kTimbreBlocksOffset + 187] = 63;
         },
         programsOfMode(3), "EXi-Audio-/Feedback-Verbindung in Timbre 1 benötigt eine gesonderte Zuordnung."},
    };
    for (const Case& testCase : cases) {
        Bytes combi = blankCombi();
        testCase.prepare(combi);
        // Timbre 15 is the one replaced, so the timbres prepared in the cases, 0 and 4, are still
        // looked at.
        const IFXUsageReport report = IFXUsage::inspect(combi, 15, testCase.source);
        EXPECT_THAT(report.uncertainties, ElementsAre(testCase.uncertainty)) << testCase.name;
        EXPECT_THAT(report.available(), IsEmpty()) << testCase.name;
        // Slot 7 stands for a slot that no case touches: it too lists the uncertainty as its
        // reason.
        EXPECT_THAT(reasonsOf(report, 7), ElementsAre(testCase.uncertainty)) << testCase.name;
    }

    // Cancelling while a program is read ends the inspection instead of reading as an unknown path.
    Bytes combi = blankCombi();
    playOnBus(combi, 4, 1, 0);
    // The same callback position as in the unreadable case above, but this exception must pass
    // through and must not be turned into an uncertainty.
    EXPECT_THROW(IFXUsage::inspect(combi, 15, [](int) -> Bytes { throw Cancelled(); }), Cancelled);
}

TEST(IFXUsageInspect, DrumKitPatchesEXiInputsAndEffectSendsMarkTheirChains) {
    Bytes combi = blankCombi();
    const std::size_t drum = Record::kTimbreBlocksOffset + Record::kTimbreBlockBytes * 2;
    playOnBus(combi, 2, 1, 0);
    Record::setTimbreBus(combi, 2, 0, true); // the drum kit's per-key buses
    // Patch values count effects from 1 like bus codes: 5 marks slot 4 and 6 marks slot 5.
    combi[drum + 74] = 5;
    combi[drum + 75] = 5; // the same patch text twice is listed once
    combi[drum + 85] = 6;
    const std::size_t exi = Record::kTimbreBlocksOffset + Record::kTimbreBlockBytes * 3;
    playOnBus(combi, 3, 1, 0);
    combi[exi + 186] = 0; // no EXi input
    Record::setEffectSend(combi, 8, 1); // IFX 9 sends to the FX-control bus
    // The send marks everything after it too, so slot 9 is taken along with slot 8.
    linkIFX(combi, 8, 10);

    const IFXUsageReport report = IFXUsage::inspect(combi, 0, [](int timbre) {
        Bytes program(kUsageProgramBytes, 0);
        // Timbre 2 is read as a drum program, the others as EXi programs. Without mode 2 the patch
        // bytes would not be expected to count.
        program[kUsageModeOffset] = timbre == 2 ? 2 : 3;
        return program;
    });

    EXPECT_THAT(reasonsOf(report, 4), ElementsAre("Drumkit-Patch Timbre 3"));
    EXPECT_THAT(reasonsOf(report, 5), ElementsAre("Drumkit-Patch Timbre 3"));
    EXPECT_THAT(reasonsOf(report, 8), ElementsAre("FX-Control-/REC-Bus"));
    EXPECT_THAT(reasonsOf(report, 9), ElementsAre("FX-Control-/REC-Bus"));
    EXPECT_THAT(report.uncertainties, IsEmpty());
    EXPECT_THAT(report.available(), ElementsAre(0, 1, 2, 3, 6, 7, 10, 11));
}

TEST(IFXUsageInspect, SideInputRowsOfAnEffectMarkItsChain) {
    // A table with a single row replaces the shipped one, so the outcome hangs on this effect's
    // trigger parameter alone.
    const SoundParameterTable table = SoundParameterTable::decode(test::SoundRecordFixture::parameterDocument(
        {{"effect/7", "Gate · Trigger", 0, 2, 0, 3, "Auslöser; 1 = fx control bus 1"}}));
    // Must stay alive until inspect has run. Declared after the table, it is also destroyed before
    // it.
    const SoundParameterCatalog::TableBinding binding(table);
    Bytes combi = blankCombi();
    Record::setEffectType(combi, 4, 7);
    combi[Record::effectTypeOffset(4) - 64] = 1; // the effect's first parameter byte
    // The parameter byte of slot 6 stays 0, so the type alone does not mark a slot. The value has
    // to select the bus.
    Record::setEffectType(combi, 6, 7); // the same effect without a side input

    const IFXUsageReport report = IFXUsage::inspect(combi, 0, programsOfMode());
    EXPECT_THAT(reasonsOf(report, 4), ElementsAre("Sidechain-Eingang"));
    EXPECT_THAT(reasonsOf(report, 6), IsEmpty());
}

TEST(IFXUsageInspect, RefusesInvalidChainsAnywhereAndMalformedArguments) {
    Bytes combi = blankCombi();
    // Each slot's link is checked, not just those on a signal path, because a later change could
    // lead a signal into it.
    linkIFX(combi, 3, 4); // IFX 4 → IFX 4, no signal enters it
    EXPECT_EQ(test::caughtSentence([&] { IFXUsage::inspect(combi, 0, programsOfMode()); }), kInvalidChain);

    test::expectErrorCase<CombiEditError>([] { IFXUsage::inspect(blankCombi(), 16, programsOfMode()); },
                                          CombiEditError::Case::invalidEdit);
    test::expectErrorCase<CombiEditError>([] { IFXUsage::inspect(Bytes(kUsageProgramBytes, 0), 0, programsOfMode()); },
                                          CombiEditError::Case::invalidEdit);
    // Timbre 1 has to sound, or its program would not be asked for. A program of the wrong length
    // is an error, unlike one whose reading throws, which only makes the path uncertain.
    Bytes playing = blankCombi();
    playOnBus(playing, 1, 1, 0);
    test::expectErrorCase<CombiEditError>(
        [&] { IFXUsage::inspect(playing, 0, [](int) { return Bytes(10, 0); }); },
        CombiEditError::Case::invalidEdit);
}

} // namespace
} // namespace tessaro
