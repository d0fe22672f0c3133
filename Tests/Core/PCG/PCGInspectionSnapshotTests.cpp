/*
 * Checks a snapshot that reads and validates a bank file when it is constructed and then answers
 * from those bytes: whole records, catalog entries, timbres, zones and the secondary addresses
 * that programs use. Tests edit a fixture in memory, write it to a temporary folder, open a
 * snapshot and compare the answers with the fixture's records, so edits have to come before the
 * write. An address that the file does not hold gives an empty entry or a null pointer in a
 * lookup, and an error when its record is asked for.
 */
#include "PCG/PCGInspectionSnapshot.h"
#include "PCG/TargetPlanError.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <limits>
#include <unordered_set>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::PCGFixture;
using test::TemporaryDirectory;
namespace RecordFixture = test::PCGRecordFixture;

using Slots = PCGInspectionSnapshot::SlotSummaries;

// The two addresses differ in bank and index as well as in kind, so asking for one with the kind
// of the other finds nothing.
constexpr PCGObjectAddress kProgram{PCGObjectKind::program, 17, 5};
constexpr PCGObjectAddress kCombi{PCGObjectKind::combi, 7, 3};

Bytes copyOf(std::span<const std::uint8_t> bytes) {
    // Spans have no comparison operator, so the tests compare copies.
    return Bytes(bytes.begin(), bytes.end());
}

// Every byte after the name differs from its neighbours, so that a record sliced one byte off shows.
void fillRecord(std::span<std::uint8_t> record, std::uint8_t seed) {
    for (std::size_t offset = test::PCGLayout::kNameBytes; offset < record.size(); ++offset) {
        // Seven is odd, so a value repeats only after 256 bytes. With seed 3, offset 100 gives
        // 703, stored as 191, and offset 101 gives 198.
        record[offset] = static_cast<std::uint8_t>(offset * 7 + seed);
    }
}

// One HD-1 program bank (17) and one combi bank (7), with the program and combi under test filled.
PCGFixture smallBank() {
    PCGFixture fixture = PCGFixture::minimal();
    fixture.addProgramBank(17).addCombiBank(7);
    // Different seeds keep the two records apart, so one cannot pass for the other.
    fillRecord(fixture.programRecord(kProgram.bankID, kProgram.index), 3);
    fillRecord(fixture.combiRecord(kCombi.bankID, kCombi.index), 5);
    fixture.setProgramName(kProgram.bankID, kProgram.index, "Grand");
    fixture.setCombiName(kCombi.bankID, kCombi.index, "Layer");
    return fixture;
}

class PCGInspectionSnapshotTest : public ::testing::Test {
protected:
    // Built anew for each test, which may therefore edit it freely.
    PCGFixture fixture = smallBank();
    TemporaryDirectory folder;
};

TEST_F(PCGInspectionSnapshotTest, RecordsAreTheWholeProgramAndCombiRecordsOfTheFile) {
    const PCGInspectionSnapshot snapshot(fixture.write(folder.path()), Slots::materialize);

    EXPECT_EQ(snapshot.record(kProgram), copyOf(fixture.programRecord(kProgram.bankID, kProgram.index)));
    const Bytes combi = snapshot.record(kCombi);
    EXPECT_EQ(combi.size(), 7810u);
    EXPECT_EQ(combi, copyOf(fixture.combiRecord(kCombi.bankID, kCombi.index)));
    // The timbre blocks begin 4802 bytes into a combi record, and 16 blocks of 188 bytes fill the
    // rest: 4802 + 3008 = 7810. Going back 4802 from the first block must therefore give the start
    // of the record in the file.
    const std::uint64_t firstBlock = snapshot.timbres(kCombi.bankID, kCombi.index).front().offset;
    EXPECT_EQ(combi, copyOf(snapshot.data().subspan(firstBlock - 4802, 7810)));
    for (const PCGObjectAddress& address : {kProgram, kCombi}) {
        const ByteView inPlace = snapshot.recordView(address);
        EXPECT_EQ(copyOf(inPlace), snapshot.record(address));
        // The view must lie within the snapshot's own bytes: it is not a copy, so it must not be
        // used after the snapshot is gone.
        EXPECT_GE(inPlace.data(), snapshot.data().data());
        EXPECT_LE(inPlace.data() + inPlace.size(), snapshot.data().data() + snapshot.data().size());
    }

    EXPECT_EQ(snapshot.entry(kProgram)->name, "Grand");
    EXPECT_EQ(snapshot.entry(kCombi)->name, "Layer");
    EXPECT_EQ(snapshot.byteCount(), fixture.bytes().size());
}

TEST_F(PCGInspectionSnapshotTest, AnAddressTheFileDoesNotHoldIsATargetPlanningError) {
    const PCGInspectionSnapshot snapshot(fixture.write(folder.path()), Slots::omit);
    const std::vector<PCGObjectAddress> absent{
        {PCGObjectKind::program, 18, 0}, // a bank the file lacks
        {PCGObjectKind::program, 17, 128}, {PCGObjectKind::program, 17, -1},
        {PCGObjectKind::combi, 17, 5},  // a program's bank and index asked for as a combi
        {PCGObjectKind::program, 7, 3}, // and the other way round
    };
    for (const PCGObjectAddress& address : absent) {
        // A lookup reports an absent address as an empty result, while asking for its record is an
        // error.
        EXPECT_FALSE(snapshot.entry(address).has_value()) << address.bankID << ":" << address.index;
        try {
            snapshot.record(address);
            ADD_FAILURE() << address.bankID << ":" << address.index << " gave a record";
        } catch (const TargetPlanError& error) {
            EXPECT_EQ(error.errorCase(), TargetPlanError::Case::invalidSourceAddress);
            EXPECT_STREQ(error.what(), "Die Zielplanung enthält widersprüchliche oder nicht unterstützte "
                                       "Objektadressen. Bitte Quellen und Freigaben prüfen.");
        }
        // The view in place has to refuse the same addresses with the same error case as the
        // copying call.
        try {
            snapshot.recordView(address);
            ADD_FAILURE() << address.bankID << ":" << address.index << " gave a record in place";
        } catch (const TargetPlanError& error) {
            EXPECT_EQ(error.errorCase(), TargetPlanError::Case::invalidSourceAddress);
        }
    }
}

// Addresses far outside every bank and index the file lists are found nowhere, not wrapped into a listed one.
TEST_F(PCGInspectionSnapshotTest, AddressesFarOutsideTheListedBanksAreAbsent) {
    const PCGInspectionSnapshot snapshot(fixture.write(folder.path()), Slots::omit);
    constexpr std::int64_t kFar = std::numeric_limits<std::int64_t>::max();
    // Computed as bank * 128 + index, two of these meet real objects: -11 * 128 + 2307 = 899 is
    // combi 7, 3 and 16 * 128 + 133 = 2181 is program 17, 5. Bank and index must each be checked
    // on their own. The rows with kFar would overflow such a sum.
    const std::vector<PCGObjectAddress> absent{
        {PCGObjectKind::program, -1, 5},       {PCGObjectKind::combi, -11, 3 + 18 * 128},
        {PCGObjectKind::program, kFar, 5},     {PCGObjectKind::combi, 7, kFar},
        {PCGObjectKind::program, 16, 128 + 5}, // one bank before the program's, one bank's indices on
    };
    for (const PCGObjectAddress& address : absent) {
        EXPECT_EQ(snapshot.findEntry(address), nullptr) << address.bankID << ":" << address.index;
        EXPECT_THROW(snapshot.recordView(address), TargetPlanError);
    }
    // Absent addresses are passed over here and raise no error.
    EXPECT_TRUE(snapshot.secondaryAddressesUsed(absent).empty());
}

TEST_F(PCGInspectionSnapshotTest, WithoutSlotsTheFileIsValidatedAndListedAlike) {
    const fs::path path = fixture.write(folder.path());
    const PCGInspectionSnapshot withSlots(path, Slots::materialize);
    const PCGInspectionSnapshot withoutSlots(path, Slots::omit);

    EXPECT_EQ(withSlots.slots().size(), 16'384u);
    EXPECT_TRUE(withoutSlots.slots().empty());
    EXPECT_EQ(withoutSlots.catalog(), withSlots.catalog());
    // 128 programs of bank 17 and 128 combis of bank 7.
    EXPECT_EQ(withoutSlots.catalog().size(), 256u);
    EXPECT_TRUE(withoutSlots.hasSameValidatedBytes(withSlots));

    fixture.setProgramName(17, 0, "Other");
    // Written under a second name, so the file behind the first two snapshots stays as it was.
    const PCGInspectionSnapshot other(fixture.write(folder.path(), "Other.PCG"), Slots::omit);
    EXPECT_FALSE(other.hasSameValidatedBytes(withSlots));
}

TEST_F(PCGInspectionSnapshotTest, AFileThatFailsTheValidationGivesNoSnapshot) {
    fixture.corruptChecksum("PBK1");
    const fs::path path = fixture.write(folder.path());
    // Leaving out the slot summaries must not leave out the validation.
    for (const Slots slots : {Slots::materialize, Slots::omit}) {
        EXPECT_THROW(PCGInspectionSnapshot(path, slots), PCGSetListError);
    }
}

TEST_F(PCGInspectionSnapshotTest, RecordLevelReadsSliceTheSnapshotsBytes) {
    RecordFixture::FixtureTimbre timbre;
    timbre.programBankID = 17;
    timbre.programIndex = 5;
    timbre.status = 1;
    RecordFixture::setTimbre(fixture.combiRecord(kCombi.bankID, kCombi.index), 2, timbre);
    RecordFixture::setDrumTrackProgram(fixture.programRecord(kProgram.bankID, kProgram.index), 20, 9);
    // The zone written with 1 and 0 is expected at place 1 * 8 + 0 = 8 of the 16 listed below.
    RecordFixture::setZone(fixture.programRecord(kProgram.bankID, kProgram.index), 1, 0, 1,
                           "4b4f524700000000000000004d530002", 42);
    const PCGInspectionSnapshot snapshot(fixture.write(folder.path()), Slots::omit);

    const std::vector<PCGTimbreReference> timbres = snapshot.timbres(kCombi.bankID, kCombi.index);
    // ASSERT, because the lines below index into the list.
    ASSERT_EQ(timbres.size(), 16u);
    EXPECT_EQ(timbres[2].programIndex, 5);
    EXPECT_EQ(timbres[2].statusCode, 1);
    EXPECT_EQ(snapshot.timbreBytes(timbres[2]),
              copyOf(RecordFixture::timbreBlock(fixture.combiRecord(kCombi.bankID, kCombi.index), 2)));

    // The extra parentheses keep the commas within the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(snapshot.drumTrackProgram(kProgram), (PCGObjectAddress{PCGObjectKind::program, 20, 9}));
    const std::vector<PCGZoneReference> zones = snapshot.zones(kProgram.bankID, kProgram.index);
    ASSERT_EQ(zones.size(), 16u);
    EXPECT_EQ(zones[8].multisampleIndexCandidate, 42);
}

TEST_F(PCGInspectionSnapshotTest, ATimbreBlockOutsideTheFileIsRefused) {
    const PCGInspectionSnapshot snapshot(fixture.write(folder.path()), Slots::omit);
    // A genuine reference in which just the offset is altered, so a refusal can only come from the
    // range check.
    PCGTimbreReference reference = snapshot.timbres(kCombi.bankID, kCombi.index).back();
    // A block has 188 bytes. The first offset leaves 187, the second none, and for the third
    // offset + 188 wraps round to 177, which a plain comparison of the sum with the file size
    // would let through.
    for (const std::uint64_t offset :
         {std::uint64_t{snapshot.byteCount() - 187}, std::uint64_t{snapshot.byteCount()},
          std::numeric_limits<std::uint64_t>::max() - 10}) {
        reference.offset = offset;
        EXPECT_THROW(snapshot.timbreBytes(reference), PCGSetListError) << offset;
    }
    // The last offset at which a whole block fits.
    reference.offset = snapshot.byteCount() - 188;
    EXPECT_EQ(snapshot.timbreBytes(reference).size(), 188u);
}

TEST(PCGInspectionSnapshotSecondary, ListsWhatTheHeldProgramsReferAndPassesOverTheOthers) {
    TemporaryDirectory folder;
    PCGFixture fixture = PCGFixture::minimal().addProgramBank(17);
    RecordFixture::setZone(fixture.programRecord(17, 1), 0, 0, 2, "0123456789abcdef0fedcba987654320", 151);
    const PCGInspectionSnapshot snapshot(fixture.write(folder.path()), Slots::omit);

    // Of the three addresses the file holds only program 17, 1; the other two must add nothing and
    // raise no error.
    const std::unordered_set<PCGSecondaryAddress> used = snapshot.secondaryAddressesUsed(
        {{PCGObjectKind::program, 18, 0}, {PCGObjectKind::program, 17, 1}, {PCGObjectKind::combi, 7, 0}});
    // Compared as a whole set, so the zones left unset must not add an address either.
    EXPECT_EQ(used, (std::unordered_set<PCGSecondaryAddress>{{PCGSecondaryKind::waveSequence, 1, 1}}));
}

} // namespace
} // namespace tessaro
