/*
 * Checks how tone-adjust assignments that select PCM data are found in EXi programs and switched
 * off. inspect reads the assignments from a program record or from a combi's timbre block, and
 * uses the program's instruments to decide which parameter numbers count. An EXiToneDisable keeps
 * such offsets together with the records they were taken from. apply writes zero at the offsets,
 * provided that the target still matches those records.
 */
#include "Document/EXiToneDisable.h"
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

// EXi 1 is STR-1 (type 4), EXi 2 MOD-7 (type 7).
Bytes exiProgram() {
    Bytes program = fixture::blankProgram();
    fixture::setOscillatorMode(program, 3);
    fixture::setEXiInstrument(program, 0, 4);
    fixture::setEXiInstrument(program, 1, 7);
    return program;
}

TEST(EXiToneDisable, InspectionNamesThePCMSelectingAssignments) {
    Bytes program = exiProgram();
    fixture::setProgramToneAdjust(program, 0, fixture::assignment(56)); // knob 1, EXi 1: bank
    fixture::setProgramToneAdjust(program, 1, fixture::assignment(59)); // knob 2, EXi 1: not STR-1's
    fixture::setProgramToneAdjust(program, fixture::kToneAdjustSwitch1,
                                  fixture::assignment(59, 1));           // switch 1, EXi 2: MOD-7's
    fixture::setProgramToneAdjust(program, 24, fixture::assignment(12)); // slider 1: no PCM
    const auto found = EXiToneDisable::inspect(program, program, false);
    // Parameter 59 counts on EXi 2 but not on EXi 1, since its meaning depends on the instrument
    // type. Offsets and labels run in parallel.
    EXPECT_EQ(found.offsets, (std::vector<std::int64_t>{2586, 2602}));
    EXPECT_EQ(found.labels, (std::vector<std::string>{"Regler 1 · EXi 1 · STR-1 · PCM-Samplebank",
                                                      "Schalter 1 · EXi 2 · MOD-7 · Größte PCM-Nummer"}));
    const auto freeze =
        ToneSelectionFreeze::inspect(program, PCGProgramEngine::exi, false, ByteView(program));
    // Both inspections have to agree on the offsets, and a program with such assignments is not
    // reported as safe.
    EXPECT_EQ(freeze.offsets, found.offsets);
    EXPECT_FALSE(freeze.safe);

    Bytes combi(kCombiRecordBytes, 0);
    const auto block = fixture::timbreBlock(combi, 15);
    fixture::setTimbreToneAdjust(block, 32, {fixture::assignment(55), 0, 0, 0});
    // For a timbre, offsets count from the start of its block. Assignments begin at 54 and take
    // four bytes each, so number 32 lies at 54 + 32 * 4 = 182.
    EXPECT_EQ(EXiToneDisable::inspect(block, program, true).offsets, std::vector<std::int64_t>{182});

    // With type 1 or 10 as EXi 2, an assignment aimed at it makes inspect throw instead of
    // returning a list without it.
    for (const std::uint8_t type : {1, 10}) {
        Bytes unsupported = exiProgram();
        fixture::setEXiInstrument(unsupported, 1, type);
        fixture::setProgramToneAdjust(unsupported, 2, fixture::assignment(3, 1));
        test::expectInvalidSettings([&] { EXiToneDisable::inspect(unsupported, unsupported, false); });
    }
    test::expectInvalidSettings([&] { EXiToneDisable::inspect(program, fixture::blankProgram(), false); });
    // The flag has to fit the record: a timbre block announced as a program is refused.
    test::expectInvalidSettings(
        [&] { EXiToneDisable::inspect(Bytes(block.begin(), block.end()), program, false); });
}

// The program is passed twice because it is both the sound and the record that holds the
// assignments. For a combi the second record is the timbre block.
EXiToneDisable programDisable(const Bytes& program) {
    return EXiToneDisable{
        std::nullopt, PCGObjectAddress{PCGObjectKind::program, 17, 4}, program, program, {2586}};
}

TEST(EXiToneDisable, AppliesOnceToTheRecordItWasMadeAgainst) {
    Bytes program = exiProgram();
    fixture::setProgramToneAdjust(program, 0, fixture::assignment(56));
    const EXiToneDisable disable = programDisable(program);
    EXPECT_NO_THROW(disable.validate(false));
    const Bytes once = EXiToneDisable::apply(std::vector{disable}, program);
    Bytes expected = program;
    expected[2586] = 0;
    EXPECT_EQ(once, expected);
    // The first run changed the record, so it no longer equals the stored one and a repeat is
    // refused.
    test::expectErrorCase<SoundEditError>([&] { EXiToneDisable::apply(std::vector{disable}, once); },
                                          SoundEditError::Case::changedSource);
    // Without disables the record comes back as it is, whatever its length. The 100-byte record at
    // the end is refused because there is a disable to apply.
    EXPECT_EQ(EXiToneDisable::apply({}, Bytes(3, 9)), Bytes(3, 9));

    Bytes otherEXi2 = program;
    // The byte at 2586 is untouched here; a different EXi 2 type is enough to count as a changed
    // source.
    fixture::setEXiInstrument(otherEXi2, 1, 0);
    test::expectErrorCase<SoundEditError>([&] { EXiToneDisable::apply(std::vector{disable}, otherEXi2); },
                                          SoundEditError::Case::changedSource);

    EXiToneDisable withTimbre = disable;
    withTimbre.timbre = 0;
    EXiToneDisable unsorted = disable;
    unsorted.offsets = {2602, 2586};
    EXiToneDisable combiProgram = disable;
    combiProgram.program.kind = PCGObjectKind::combi;
    const std::vector<std::pair<const char*, std::vector<EXiToneDisable>>> refused{
        {"a timbre on a program", {withTimbre}},
        {"two disables of the program", {disable, disable}},
        {"offsets out of order", {unsorted}},
        {"a combi address", {combiProgram}},
    };
    for (const auto& [name, disables] : refused) {
        SCOPED_TRACE(name);
        test::expectInvalidSettings([&, &disables = disables] { EXiToneDisable::apply(disables, program); });
    }
    test::expectInvalidSettings([&] { EXiToneDisable::apply(std::vector{disable}, Bytes(100, 0)); });
}

TEST(EXiToneDisable, CombiTimbresAreKeyedByTimbre) {
    Bytes program = exiProgram();
    Bytes combi(kCombiRecordBytes, 0);
    const auto block = fixture::timbreBlock(combi, 15);
    fixture::setTimbreToneAdjust(block, 0, {fixture::assignment(57), 0, 0, 0});
    // In a disable the offset counts from the start of the combi record: 4802 + 188 * 15 + 54 =
    // 7676. A block-relative offset from inspect therefore needs the start of the block added.
    EXiToneDisable disable{15,
                           PCGObjectAddress{PCGObjectKind::program, 17, 4},
                           program,
                           Bytes(block.begin(), block.end()),
                           {4802 + 188 * 15 + 54}};
    EXPECT_NO_THROW(disable.validate(true));
    // A timbre number belongs to a combi and is refused for a program. Number 15 passes, 16 does
    // not.
    test::expectInvalidSettings([&] { disable.validate(false); });
    EXiToneDisable sixteen = disable;
    sixteen.timbre = 16;
    test::expectInvalidSettings([&] { sixteen.validate(true); });
    EXPECT_EQ(EXiToneDisable::apply(std::vector{disable}, combi)[4802 + 188 * 15 + 54], 0);
    test::expectInvalidSettings([&] { EXiToneDisable::apply(std::vector{disable, disable}, combi); });
}

} // namespace
} // namespace tessaro
