/*
 * Builds one PCG file record by record, opens it as a snapshot and checks the SoundDetail made for
 * single addresses in it. GoogleTest creates the fixture anew for each test, so SetUp writes the
 * whole file first and the tests then just read. Their expected values rest on the records set
 * there, so a change to one zone, mode or timbre can shift the results of several tests.
 */
#include "PCG/PCGErrors.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "Tessaro/Workspace/SoundDetail.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

namespace Record = tessaro::test::PCGRecordFixture;
using tessaro::test::PCGFixture;
using tessaro::test::TemporaryDirectory;

constexpr const char* kBankHex = "00000000000000000000000000000001";

using tessaro::test::combi;
using tessaro::test::program;

// HD-1 bank 0 and EXi bank 1, combi bank 0: program 0/0 "Piano", 0/1 and 0/2 with active zones, 0/4 and
// 0/5 drum kits by their mode byte, combi 0/0 with a timbre on a bank the file lacks.
class SoundDetailRecordTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the snapshot goes before the directory that holds
    // its file.
    TemporaryDirectory folder;
    std::filesystem::path file;
    std::unique_ptr<PCGInspectionSnapshot> snapshot;

    void SetUp() override {
        PCGFixture fixture = tessaro::test::soundBankFixture({0}, {0});
        fixture.addProgramBank(1, PCGProgramEngine::exi);
        fixture.setProgramName(0, 0, "Piano");
        // The numbers after the record are oscillator and zone, both from 0, then the kind (1
        // multisample, 2 wave sequence); the last one is the sample number. The next line's 1, 0,
        // 1 and 20 thus show up as "OSC 2 · Zone 1 · Multisample 20".
        Record::setZone(fixture.programRecord(0, 1), 0, 0, 1, kBankHex, 10);
        Record::setZone(fixture.programRecord(0, 1), 1, 0, 1, kBankHex, 20);
        Record::setZone(fixture.programRecord(0, 1), 0, 1, 1, kBankHex, 11);
        Record::setZone(fixture.programRecord(0, 2), 0, 2, 1, kBankHex, 37);
        Record::setZone(fixture.programRecord(0, 2), 1, 7, 2, kBankHex, 12);
        Record::setOscillatorMode(fixture.programRecord(0, 4), 2);
        // 0x0A is binary 1010, and its low three bits 010 give 2, the same mode as program 0/4.
        Record::setOscillatorMode(fixture.programRecord(0, 5), 0x0A); // only the low three bits count
        // Mode 3 is the counterexample: program 0/6 must stay out of the drum programs.
        Record::setOscillatorMode(fixture.programRecord(0, 6), 3);
        Record::FixtureTimbre piano;
        piano.status = 1;
        Record::setTimbre(fixture.combiRecord(0, 0), 0, piano);
        Record::FixtureTimbre missing;
        // The file has program banks 0 and 1, so bank 25 can't be resolved.
        missing.programBankID = 25;
        missing.programIndex = 9;
        missing.status = 2;
        missing.volume = 90;
        Record::setTimbre(fixture.combiRecord(0, 0), 5, missing);
        file = fixture.write(folder.path());
        // Has to come last, since the snapshot opens the file that was just written.
        snapshot = std::make_unique<PCGInspectionSnapshot>(file, PCGInspectionSnapshot::SlotSummaries::omit);
    }

    SoundDetail detail(const PCGObjectAddress& address, std::optional<UUID> slot = std::nullopt) const {
        return SoundDetail::build(*snapshot, address, file, std::nullopt, slot);
    }
};

TEST_F(SoundDetailRecordTest, CombiTimbresNameTheirProgramsOrSayTheyAreUnresolved) {
    const SoundDetail shown = detail(combi(0, 0));

    // Two timbres were set, yet all 16 are listed, so the position in the list is the timbre's
    // number.
    ASSERT_EQ(shown.timbres.size(), 16u);
    EXPECT_EQ(shown.timbres[0].name, QStringLiteral("Piano"));
    EXPECT_EQ(shown.timbres[0].status, 1);
    const DetailTimbre& unresolved = shown.timbres[5];
    EXPECT_EQ(unresolved.id, 5);
    EXPECT_EQ(unresolved.name, QStringLiteral("Nicht aufgelöst"));
    EXPECT_EQ(unresolved.address, program(25, 9));
    EXPECT_EQ(unresolved.status, 2);
    ASSERT_TRUE(unresolved.settings);
    EXPECT_EQ(unresolved.settings->volume, 90);
    // An unresolved program costs the timbre just its name; settings and raw record are still
    // there.
    EXPECT_EQ(unresolved.originalRecord.size(), 188u);
    EXPECT_TRUE(shown.lines.empty());
    // Two program banks of 128 programs each make 256, starting with bank 0.
    ASSERT_EQ(shown.programs.size(), 256u);
    EXPECT_EQ(shown.programs.front().address, program(0, 0));
    EXPECT_EQ(shown.originalRecord->size(), 7810u);
}

TEST_F(SoundDetailRecordTest, ProgramLinesListActiveZonesOrTheEngine) {
    struct Case {
        PCGObjectAddress address;
        std::vector<QString> lines;
    };
    // Lines are sorted by oscillator, then zone: SetUp sets oscillator 2 of program 0/1 before the
    // second zone of oscillator 1, but it is listed last. Program 0/3 has no zone set and gives no
    // lines.
    const std::vector<Case> cases{
        {program(0, 1),
         {QStringLiteral("OSC 1 · Zone 1 · Multisample 10"),
          QStringLiteral("OSC 1 · Zone 2 · Multisample 11"),
          QStringLiteral("OSC 2 · Zone 1 · Multisample 20")}},
        {program(0, 2),
         {QStringLiteral("OSC 1 · Zone 3 · Multisample 37"),
          QStringLiteral("OSC 2 · Zone 8 · WaveSequence 12")}},
        {program(0, 3), {}},
        {program(1, 0), {QStringLiteral("EXi-Program · Details unterscheiden sich je Engine.")}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.address.index);
        const SoundDetail shown = detail(test.address);
        EXPECT_EQ(shown.lines, test.lines);
        EXPECT_TRUE(shown.timbres.empty());
        EXPECT_TRUE(shown.programs.empty());
        EXPECT_EQ(shown.originalRecord->size(), 4960u);
    }
}

TEST_F(SoundDetailRecordTest, DrumProgramsAreTheHD1ProgramsInDrumMode) {
    EXPECT_EQ(detail(program(0, 0)).drumPrograms, (std::set<PCGObjectAddress>{program(0, 4), program(0, 5)}));
}

TEST_F(SoundDetailRecordTest, AnAddressOutsideTheCatalogMakesNoDetail) {
    EXPECT_THROW(detail(program(3, 0)), PCGSetListError);
}

TEST_F(SoundDetailRecordTest, TheSameSoundHasOneIdentityWhereverItWasOpened) {
    const SoundDetail fromSource = detail(program(0, 1));
    // The slot is kept in draftSlotID but doesn't enter id(), so both details count as the same
    // sound.
    const SoundDetail fromSlot = detail(program(0, 1), UUID::random());
    EXPECT_EQ(fromSource.id(), fromSlot.id());
    EXPECT_NE(fromSource.id(), detail(program(0, 2)).id());
    EXPECT_NE(fromSource.draftSlotID, fromSlot.draftSlotID);
}

} // namespace
} // namespace tessaro::app
