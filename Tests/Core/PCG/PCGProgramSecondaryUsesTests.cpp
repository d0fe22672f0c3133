#include "PCG/PCGProgramSecondaryUses.h"
#include "Samples/SampleReadError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGSecondaryFixture.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tessaro {
namespace {

namespace ProgramRecord = test::PCGRecordFixture;
using test::PCGSecondaryFixture::kUserBank;

PCGSecondaryAddress ws(std::int64_t bank, std::int64_t index) {
    return {PCGSecondaryKind::waveSequence, bank, index};
}
PCGSecondaryAddress dk(std::int64_t bank, std::int64_t index) {
    return {PCGSecondaryKind::drumKit, bank, index};
}

TEST(PCGProgramSecondaryUsesTest, ListsWaveSequenceZonesAndDrumKitsByOscillatorMode) {
    struct Row {
        std::string name;
        int mode;
        std::vector<PCGSecondaryUse> expected;
    };
    const std::vector<Row> rows{
        // Zone modes: only wave-sequence zones (type 2) count, and oscillator 1 only in double mode.
        {"single", 0, {{ws(0, 7), 2774 + 22 * 1 + 18}}},
        {"double", 1, {{ws(0, 7), 2774 + 22 * 1 + 18}, {ws(1, 10), 2774 + 466 + 22 * 3 + 18}}},
        // Drum modes: the first zone of each oscillator names a kit, whatever its type byte says.
        {"drums", 2, {{dk(0, 1), 2792}}},
        {"double drums", 5, {{dk(0, 1), 2792}, {dk(1, 1), 2792 + 466}}},
    };
    for (const Row& row : rows) {
        Bytes record = ProgramRecord::blankProgram();
        ProgramRecord::setOscillatorMode(record, row.mode);
        ProgramRecord::setZone(record, 0, 0, 0, kUserBank, 1);   // off: a kit number in drum modes
        ProgramRecord::setZone(record, 0, 1, 2, kUserBank, 7);   // a wave sequence
        ProgramRecord::setZone(record, 0, 2, 1, kUserBank, 9);   // a multisample
        ProgramRecord::setZone(record, 1, 0, 3, kUserBank, 41);  // mode 3: a kit number in drum modes
        ProgramRecord::setZone(record, 1, 3, 2, kUserBank, 160); // wave sequence 160 = user bank 1, index 10
        EXPECT_EQ(SecondaryLibraryEditor::programUses(record), row.expected) << row.name;
    }
}

TEST(PCGProgramSecondaryUsesTest, RefusesOtherLengthsModesAndNumbersOutsideTheProfile) {
    struct Row {
        std::string name;
        Bytes record;
        SampleReadError::Case expected;
    };
    Bytes shortRecord(4959);
    Bytes modeThree = ProgramRecord::blankProgram();
    ProgramRecord::setOscillatorMode(modeThree, 3);
    Bytes sequence598 = ProgramRecord::blankProgram();
    ProgramRecord::setZone(sequence598, 0, 4, 2, kUserBank, 598);
    Bytes kit264 = ProgramRecord::blankProgram();
    ProgramRecord::setOscillatorMode(kit264, 2);
    ProgramRecord::setZone(kit264, 0, 0, 0, kUserBank, 264);
    const std::vector<Row> rows{
        {"4,959 bytes", shortRecord, SampleReadError::Case::unsupportedLayout},
        {"oscillator mode 3", modeThree, SampleReadError::Case::unsupportedLayout},
        {"wave sequence 598", sequence598, SampleReadError::Case::invalidReference},
        {"drum kit 264", kit264, SampleReadError::Case::invalidReference},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::expectErrorCase<SampleReadError>([&] { SecondaryLibraryEditor::programUses(row.record); },
                                               row.expected);
    }
}

// Programs of HD-1 bank 17 (U-A), each with the zones its row gives, and one EXi program 24:0 whose zone
// bytes would name a wave sequence if it were read as HD-1.
TEST(PCGProgramSecondaryUsesTest, ListsTheReferencesOfProgramsOfAFileOnceEach) {
    test::PCGFixture fixture =
        test::PCGFixture::minimal().addProgramBank(17).addProgramBank(24, PCGProgramEngine::exi);
    const auto program = [&](int index) { return fixture.programRecord(17, index); };
    for (int zone = 0; zone < 8; ++zone) {
        ProgramRecord::setZone(program(0), 0, zone, 2, kUserBank, 597); // eight equal zones
    }
    ProgramRecord::setOscillatorMode(program(1), 2);
    ProgramRecord::setZone(program(1), 0, 0, 0, kUserBank, 39);
    ProgramRecord::setOscillatorMode(program(2), 2);
    ProgramRecord::setZone(program(2), 0, 0, 0, kUserBank, 40);
    ProgramRecord::setZone(program(3), 0, 0, 2, kUserBank, 598);
    ProgramRecord::setZone(fixture.programRecord(24, 0), 0, 0, 2, kUserBank, 700);
    const Bytes data = fixture.bytes();
    using Set = std::unordered_set<PCGSecondaryAddress>;
    const auto references = [&](std::vector<PCGObjectAddress> programs) {
        return WholeSetMergePlan::secondaryReferences(programs, data);
    };

    EXPECT_EQ(references({test::prg(17, 0)}), (Set{ws(14, 31)}));
    EXPECT_EQ(references({test::prg(17, 1), test::prg(17, 2), test::prg(17, 0), test::prg(17, 1)}),
              (Set{dk(0, 39), dk(1, 0), ws(14, 31)}));
    EXPECT_EQ(references({test::prg(24, 0), test::prg(17, 4)}), Set{}); // EXi, and a program of no zones
    EXPECT_EQ(references({}), Set{});

    test::expectErrorCase<SampleReadError>(
        [&] {
            references({test::prg(17, 0), test::prg(17, 3)});
        },
        SampleReadError::Case::invalidReference);
    // Not a program of the file: bank 18 is missing, and a combi is no program.
    test::expectErrorCase<SampleReadError>([&] { references({test::prg(18, 0)}); },
                                           SampleReadError::Case::unsupportedLayout);
    test::expectErrorCase<SampleReadError>([&] { references({test::cmb(7, 0)}); },
                                           SampleReadError::Case::invalidReference);
}

} // namespace
} // namespace tessaro
