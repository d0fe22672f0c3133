#include "PCG/PCGProgramSecondaryUses.h"
#include "Samples/SampleReadError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGSecondaryFixture.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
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

} // namespace
} // namespace tessaro
