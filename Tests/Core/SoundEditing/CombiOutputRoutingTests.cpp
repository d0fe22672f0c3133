/*
 * Checks how a timbre's signal is followed from its bus code to a physical output. Each test
 * writes routing bytes into an otherwise zero combi record and reads the resulting path: the
 * output, its label and the insert effects passed on the way. Bus codes and chain targets count
 * effects from 1, while the effect lists in a path count slots from 0. Records or chains that make
 * no sense are expected to raise invalidEdit.
 */
#include "Document/CombiEditError.h"
#include "SoundEditing/CombiOutputRouting.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGRecordFixture.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

namespace Record = test::PCGRecordFixture;

// A zero combi record whose timbre 0 has bus code `bus` and pan `pan`.
Bytes routedCombi(int bus, int pan = 64, bool drumKitBus = false) {
    // The reader accepts this length only up to the exact byte: a record of 7809 bytes is refused
    // further down.
    Bytes record(7810, 0);
    Record::setTimbre(record, 0, {.pan = pan});
    Record::setTimbreBus(record, 0, bus, drumKitBus);
    return record;
}

TEST(CombiOutputRouting, DirectRoutesEndInTheBusCodesOutput) {
    struct Case {
        int bus;
        int pan;
        std::optional<CombiOutput> output;
        const char* label;
    };
    // Pan matters only on bus 0, where 1 is hard left, 127 hard right, and both 64 and 0 give the
    // stereo pair. Codes without a known output, such as 17 and 31, still get a label but no
    // output value.
    const std::vector<Case> cases = {
        {0, 1, CombiOutput::left, "L"},       {0, 127, CombiOutput::right, "R"},
        {0, 64, CombiOutput::stereo, "L/R"},  {0, 0, CombiOutput::stereo, "L/R"},
        {13, 1, CombiOutput::one, "1"},       {16, 64, CombiOutput::four, "4"},
        {21, 64, CombiOutput::pair12, "1/2"}, {22, 64, CombiOutput::pair34, "3/4"},
        {25, 64, std::nullopt, "Off"},        {17, 64, std::nullopt, "Bus 17"},
        {31, 64, std::nullopt, "Bus 31"},
    };
    for (const Case& c : cases) {
        const CombiOutputPath path = CombiOutputRouting::read(routedCombi(c.bus, c.pan), 0, false);
        EXPECT_EQ(path.output, c.output) << c.bus << "/" << c.pan;
        EXPECT_EQ(path.label, c.label) << c.bus << "/" << c.pan;
        EXPECT_TRUE(path.effects.empty());
        EXPECT_FALSE(path.terminalEffect());
        EXPECT_EQ(path.description(), "Direkt");
    }
}

TEST(CombiOutputRouting, ARouteThroughInsertEffectsEndsInTheLastEffectsOutput) {
    // Bus code 3 enters IFX 3, which is slot 2. Its output code 9 counts as bus code 9 + 12 = 21,
    // the pair 1/2.
    Bytes record = routedCombi(3);
    Record::setEffectRouting(record, 2, {.outputCode = 9, .pan = 0});
    CombiOutputPath path = CombiOutputRouting::read(record, 0, false);
    EXPECT_EQ(path, (CombiOutputPath{CombiOutput::pair12, "1/2", {2}, false}));
    EXPECT_EQ(path.terminalEffect(), 2);
    EXPECT_EQ(path.description(), "IFX3");

    // An effect's hard left is pan 0, not 1 as for a timbre.
    Record::setEffectRouting(record, 2, {.outputCode = 0, .pan = 0});
    EXPECT_EQ(CombiOutputRouting::read(record, 0, false).output, CombiOutput::left);
    Record::setEffectRouting(record, 2, {.outputCode = 0, .pan = 1});
    EXPECT_EQ(CombiOutputRouting::read(record, 0, false).output, CombiOutput::stereo);

    // Effect output codes count as bus codes 12 higher.
    for (const auto& [code, label] :
         std::vector<std::pair<int, std::string>>{{13, "Off"}, {5, "Bus 17"}, {11, "Bus 23"}, {4, "4"}}) {
        // Code 13 gives 25 (Off), 5 gives 17, 11 gives 23 and 4 gives 16, which is output 4.
        Record::setEffectRouting(record, 2, {.outputCode = code});
        EXPECT_EQ(CombiOutputRouting::read(record, 0, false).label, label) << code;
    }

    Bytes chain = routedCombi(1);
    // The target 5 means IFX 5, so the path goes from slot 0 to slot 4. Output code 1 there counts
    // as 13, single output 1.
    Record::setEffectRouting(chain, 0, {.chained = true, .chainTarget = 5});
    Record::setEffectRouting(chain, 4, {.outputCode = 1});
    path = CombiOutputRouting::read(chain, 0, false);
    EXPECT_EQ(path.effects, (std::vector<int>{0, 4}));
    EXPECT_EQ(path.output, CombiOutput::one);
    EXPECT_EQ(path.description(), "IFX1 → IFX5");
}

TEST(CombiOutputRouting, IFX11AlwaysFeedsIFX12AndChainsOnlyRunForward) {
    Bytes record = routedCombi(11);
    // The target 3 points backwards and would be refused on another slot. On IFX 11 a set chain
    // flag leads to IFX 12 whatever the target says.
    Record::setEffectRouting(record, 10, {.chained = true, .chainTarget = 3});
    Record::setEffectRouting(record, 11, {.outputCode = 2});
    const CombiOutputPath path = CombiOutputRouting::read(record, 0, false);
    EXPECT_EQ(path.effects, (std::vector<int>{10, 11}));
    EXPECT_EQ(path.output, CombiOutput::two);

    // Nothing follows IFX 12, so a chain flag there is an error and not an end of the path.
    Record::setEffectRouting(record, 11, {.chained = true, .chainTarget = 12});
    test::expectErrorCase<CombiEditError>([&] { CombiOutputRouting::read(record, 0, false); },
                                          CombiEditError::Case::invalidEdit);
    // For IFX 4 the valid targets are 5 to 12. The values tried are no slot at all, an earlier
    // slot, the slot itself and one past the last. Forward-only chains also guarantee that
    // following them ends.
    for (const int target : {0, 2, 4, 13}) {
        Bytes backwards = routedCombi(4);
        Record::setEffectRouting(backwards, 3, {.chained = true, .chainTarget = target});
        test::expectErrorCase<CombiEditError>([&] { CombiOutputRouting::read(backwards, 0, false); },
                                              CombiEditError::Case::invalidEdit);
    }
}

TEST(CombiOutputRouting, TheDrumKitSwitchCountsOnlyForADrumProgram) {
    // The record holds both bus 3 and the drum kit flag, and the last argument of read decides
    // which counts. For another kind of program the flag is ignored and the path goes through slot
    // 2.
    const Bytes record = routedCombi(3, 64, true);
    const CombiOutputPath drum = CombiOutputRouting::read(record, 0, true);
    EXPECT_EQ(drum, (CombiOutputPath{std::nullopt, "Drumkit", {}, true}));
    EXPECT_EQ(drum.description(), "Drumkit · Ausgänge je Taste");
    EXPECT_EQ(CombiOutputRouting::read(record, 0, false).effects, (std::vector<int>{2}));
}

TEST(CombiOutputRouting, ARecordOrTimbreOutOfShapeIsRefused) {
    const Bytes record = routedCombi(0);
    for (const auto& shape :
         std::vector<std::pair<Bytes, std::int64_t>>{{Bytes(7809, 0), 0}, {record, 16}, {record, -1}}) {
        test::expectErrorCase<CombiEditError>(
            [&] { CombiOutputRouting::read(shape.first, shape.second, false); },
            CombiEditError::Case::invalidEdit);
    }
    // Timbres run from 0 to 15, so this is the highest index accepted.
    EXPECT_NO_THROW(CombiOutputRouting::read(record, 15, false));
}

TEST(CombiOutputRouting, RawTextsAreExact) {
    // The round trip covers each listed output, so a text that parses back to a different value
    // shows up here.
    for (const CombiOutput output : kCombiOutputs) {
        EXPECT_EQ(combiOutputFromString(toString(output)), output);
    }
    EXPECT_EQ(combiOutputFromString("3/4"), CombiOutput::pair34);
    // Parsing neither folds case nor trims blanks.
    EXPECT_FALSE(combiOutputFromString("l/r"));
    EXPECT_FALSE(combiOutputFromString(" L/R"));
}

} // namespace
} // namespace tessaro
