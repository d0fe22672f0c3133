/*
 * Checks the two halves of freezing the controls that select a sound source in a program or a
 * combi's timbre. Inspecting a record gives the byte offsets of those controls, a German label for
 * each, a verdict whether switching them off keeps the sound, and the reason. Applying takes
 * offsets back in two lists, frozen ones that need a safe verdict and forced ones that do not, and
 * returns the record with those bytes set to 0. A timbre is inspected as its own block, but
 * applied through offsets into the whole combi record.
 */
#include "Document/ToneSelectionFreeze.h"
#include "PCG/SoundEditError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/SoundEditExpectations.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fixture = test::PCGRecordFixture;

using test::PCGLayout::kCombiRecordBytes;
constexpr std::string_view kSafeReason =
    "Alle Auswahlregler stehen nachweislich auf PROG oder Aus. Die ursprünglichen Program-Klangquellen "
    "bleiben erhalten.";
// This reason comes with a filled list of offsets, so the controls can still be named for a forced
// freeze although the verdict is unsafe.
constexpr std::string_view kUnclearReason =
    "Der aktive Klangzustand ist nicht eindeutig belegt. Numerische Auswahlwerte können den Klang "
    "überschreiben; einfaches Abschalten wäre keine sichere Übernahme.";

// Switch 1 selects OSC 1's source and is switched on to PROG.
Bytes programWithProgSwitch() {
    Bytes program = fixture::blankProgram();
    // The last two bytes are the value the switch takes when on: 0xFF, 0xFF is labelled PROG, the
    // program's own source, whereas the 3, 0 used further down is labelled as the number 3.
    fixture::setProgramToneAdjust(program, fixture::kToneAdjustSwitch1, fixture::assignment(53), 0xFF, 0xFF);
    return program;
}

TEST(ToneSelectionFreeze, ProgramSwitchOnProgIsASafeFreezeThatAppliesOnce) {
    const Bytes program = programWithProgSwitch();
    // The third argument tells whether the bytes are a combi's timbre block (true) or a program
    // record (false); bytes of the other kind are turned down.
    const auto found = ToneSelectionFreeze::inspect(program, PCGProgramEngine::hd1, false, std::nullopt);
    EXPECT_TRUE(found.safe);
    EXPECT_EQ(found.offsets, std::vector<std::int64_t>{2602});
    EXPECT_EQ(found.labels,
              std::vector<std::string>{
                  "Schalter 1 · OSC 1 · Klangquelle auswählen · PROG · ursprüngliche Program-Klangquelle"});
    EXPECT_EQ(found.reason, kSafeReason);

    const std::vector<std::int64_t> frozen{2602};
    const Bytes once = ToneSelectionFreeze::apply(frozen, {}, program);
    // Just the assignment byte is cleared. Comparing the whole record shows that the switch's
    // value bytes keep their 0xFF.
    Bytes expected = program;
    expected[2602] = 0;
    EXPECT_EQ(once, expected);
    // Applying a list to its own result must change nothing, although the control it names is
    // already 0 there, so a repeated freeze is not an error.
    EXPECT_EQ(ToneSelectionFreeze::apply(frozen, {}, once), once);
    // With nothing listed the record's length does not matter: ten bytes pass through unchanged,
    // while a listed offset in a record of 100 bytes is refused in the last test.
    EXPECT_EQ(ToneSelectionFreeze::apply({}, {}, Bytes(10, 1)), Bytes(10, 1));
}

TEST(ToneSelectionFreeze, InspectionTellsWhatSpoilsSafety) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
        bool safe;
        std::vector<std::int64_t> offsets;
        std::string_view reason;
    };
    // Each row adds or replaces one control of the safe program. The knob is itself a selector and
    // is listed at 2586, ahead of the switch at 2602. The unknown parameter is not listed, yet it
    // spoils the verdict, because its effect on the sound cannot be ruled out.
    const std::vector<Case> cases{
        {"a knob also selecting the source",
         [](Bytes& p) { fixture::setProgramToneAdjust(p, 0, fixture::assignment(53)); },
         false,
         {2586, 2602},
         kUnclearReason},
        {"an unknown parameter elsewhere",
         [](Bytes& p) { fixture::setProgramToneAdjust(p, 24, fixture::assignment(40)); },
         false,
         {2602},
         kUnclearReason},
        {"a switch on a numeric source",
         [](Bytes& p) {
             // This overwrites the PROG switch in place, so the offset stays 2602 and the verdict
             // alone changes.
             fixture::setProgramToneAdjust(p, fixture::kToneAdjustSwitch1, fixture::assignment(53, 1), 3, 0);
         },
         false,
         {2602},
         kUnclearReason},
        {"only a bank selector",
         [](Bytes& p) {
             // Switch 1 is replaced here too, so no source selector is left. A bank selector is
             // reported as a control, but even with the PROG value it does not earn a safe
             // verdict.
             fixture::setProgramToneAdjust(p, fixture::kToneAdjustSwitch1, fixture::assignment(55), 0xFF,
                                           0xFF);
         },
         false,
         {2602},
         kUnclearReason},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes program = programWithProgSwitch();
        c.change(program);
        const auto found = ToneSelectionFreeze::inspect(program, PCGProgramEngine::hd1, false, std::nullopt);
        EXPECT_EQ(found.safe, c.safe);
        EXPECT_EQ(found.offsets, c.offsets);
        EXPECT_EQ(found.reason, c.reason);
    }
    Bytes knob = programWithProgSwitch();
    fixture::setProgramToneAdjust(knob, 0, fixture::assignment(53));
    // The knob has the lower offset, so its label comes before that of the switch.
    EXPECT_EQ(ToneSelectionFreeze::inspect(knob, PCGProgramEngine::hd1, false, std::nullopt).labels[0],
              "Regler 1 · OSC 1 · Klangquelle auswählen · Wert nicht im Program gespeichert");
    Bytes numeric = fixture::blankProgram();
    // Fixture indexes count from 0 and labels from 1, so switch 1 plus 2 is Schalter 3, and the 1
    // in the assignment is OSC 2. A program does not store whether the switch is on, so the value
    // 3 may or may not be in force.
    fixture::setProgramToneAdjust(numeric, fixture::kToneAdjustSwitch1 + 2, fixture::assignment(53, 1), 3, 0);
    EXPECT_EQ(
        ToneSelectionFreeze::inspect(numeric, PCGProgramEngine::hd1, false, std::nullopt).labels[0],
        "Schalter 3 · OSC 2 · Klangquelle auswählen · Einschaltwert 3 · Schaltzustand nicht gespeichert");

    Bytes combi(kCombiRecordBytes, 0);
    // The block is a view into the combi: writes through it change the combi, which must outlive
    // it.
    const auto block = fixture::timbreBlock(combi, 2);
    // Unlike a program, a timbre stores the switch state, here the second value, and 0 is off. The
    // on value 3 is therefore not in force and the verdict is safe, where the same 3 in a program
    // is unclear.
    fixture::setTimbreToneAdjust(block, fixture::kToneAdjustSwitch1 + 1, {fixture::assignment(53), 0, 3, 0});
    const auto timbre = ToneSelectionFreeze::inspect(block, PCGProgramEngine::hd1, true, std::nullopt);
    EXPECT_TRUE(timbre.safe);
    EXPECT_EQ(
        timbre.labels,
        std::vector<std::string>{
            "Schalter 2 · OSC 1 · Klangquelle auswählen · Aus · Einschaltwert 3 · kein Auswahlwechsel"});

    // Each flag is paired with the other kind's record. The result has no offsets, so there is
    // nothing a caller could pass on to be frozen.
    for (const bool combiFlag : {true, false}) {
        const auto wrongSize = ToneSelectionFreeze::inspect(combiFlag ? fixture::blankProgram()
                                                                      : Bytes(block.begin(), block.end()),
                                                            PCGProgramEngine::hd1, combiFlag, std::nullopt);
        EXPECT_FALSE(wrongSize.safe);
        EXPECT_TRUE(wrongSize.offsets.empty());
        EXPECT_EQ(wrongSize.reason, "Für diese Engine ist die sichere Übernahme noch nicht belegt.");
    }
    // These are the program bytes found safe above; the engine argument alone turns the verdict.
    const auto exi =
        ToneSelectionFreeze::inspect(programWithProgSwitch(), PCGProgramEngine::exi, false, std::nullopt);
    EXPECT_FALSE(exi.safe);
    EXPECT_TRUE(exi.offsets.empty());
    EXPECT_TRUE(exi.reason.starts_with("Die Klangquellenregler dieser EXi-Fassung"));
}

TEST(ToneSelectionFreeze, ListsMustNameAllReportedControlsOfEveryContextTheyTouch) {
    // Switch entries lie four bytes apart, so the second switch is at 2602 + 4 = 2606.
    Bytes twoSwitches = programWithProgSwitch();
    fixture::setProgramToneAdjust(twoSwitches, fixture::kToneAdjustSwitch1 + 1, fixture::assignment(53), 0xFF,
                                  0xFF);
    Bytes numeric = fixture::blankProgram();
    fixture::setProgramToneAdjust(numeric, fixture::kToneAdjustSwitch1, fixture::assignment(53), 3, 0);
    Bytes combi(kCombiRecordBytes, 0);
    for (const int timbre : {0, 1}) {
        fixture::setTimbreToneAdjust(fixture::timbreBlock(combi, timbre), fixture::kToneAdjustSwitch1,
                                     {fixture::assignment(53), 1, 0xFF, 0xFF});
    }
    // Counted from the start of the combi record, this is 4802 + 86 = 4888 for timbre 0 and, 188
    // bytes further on, 5076 for timbre 1.
    const std::int64_t timbre0 = 4802 + 86;
    const std::int64_t timbre1 = 4802 + 188 + 86;
    Bytes wideTimbre = combi; // timbre 0 has a second switch on the source
    fixture::setTimbreToneAdjust(fixture::timbreBlock(wideTimbre, 0), fixture::kToneAdjustSwitch1 + 1,
                                 {fixture::assignment(53), 1, 0xFF, 0xFF});
    struct Case {
        const char* name;
        Bytes record; // a copy: one case builds its record in place
        std::vector<std::int64_t> frozen;
        std::vector<std::int64_t> forced;
    };
    // In the third row timbre 1 is named whole and timbre 0 is not, and the one incomplete timbre
    // has the entire call refused. In the fifth, 2602 and 2606 are complete, so the stray 100
    // causes the refusal.
    const std::vector<Case> refused{
        {"a subset of the reported controls", twoSwitches, {2602}, {}},
        {"frozen where it is not safe", numeric, {2602}, {}},
        {"a subset of one timbre's controls beside another timbre", wideTimbre, {timbre0, timbre1}, {}},
        {"one offset frozen and forced", twoSwitches, {2602, 2606}, {2602, 2606}},
        {"an offset that is no control", twoSwitches, {2602, 2606, 100}, {}},
        {"a record of another length", Bytes(100, 0), {2602}, {}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        test::expectInvalidSettings([&] { ToneSelectionFreeze::apply(c.frozen, c.forced, c.record); });
    }
    // The counterpart of the first refused row: with both switches named, the same record is
    // accepted. The next line does the same for the second row, forcing the numeric switch that
    // could not be frozen.
    EXPECT_EQ(ToneSelectionFreeze::apply(std::vector<std::int64_t>{2602, 2606}, {}, twoSwitches)[2606], 0);
    EXPECT_EQ(ToneSelectionFreeze::apply({}, std::vector<std::int64_t>{2602}, numeric)[2602], 0);
    // Naming timbre 1 alone is enough, as completeness is judged for each timbre by itself; timbre
    // 0 keeps its assignment.
    const Bytes frozenTimbre = ToneSelectionFreeze::apply(std::vector<std::int64_t>{timbre1}, {}, combi);
    EXPECT_EQ(frozenTimbre[timbre1], 0);
    EXPECT_EQ(frozenTimbre[timbre0], fixture::assignment(53));
    // Two timbres of one combi each named whole, as the review stores two decisions for one owner.
    const std::vector<std::int64_t> bothTimbres{timbre0, timbre1};
    const Bytes frozenBoth = ToneSelectionFreeze::apply(bothTimbres, {}, combi);
    EXPECT_EQ(frozenBoth[timbre0], 0);
    EXPECT_EQ(frozenBoth[timbre1], 0);
    EXPECT_EQ(ToneSelectionFreeze::apply(bothTimbres, {}, frozenBoth), frozenBoth);
}

} // namespace
} // namespace tessaro
