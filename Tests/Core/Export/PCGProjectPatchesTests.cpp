/*
 * Tests how a write plan becomes a list of byte patches over a target PCG, and how that list is
 * applied. PatchTest builds a target from a fixture, parses it as the writer does and holds a plan
 * that each test fills with snapshots, combi plans, copies, slots or renames. collect() turns the
 * plan into patches; outputOf() applies them to a copy, which is compared with a fixture edited in
 * the same way. A test that adds banks to the fixture must call parse() before it collects. Plans
 * that do not fit the target are expected to throw, mostly with invalidSnapshot.
 */
#include "Document/PCGProjectWriteError.h"
#include "Document/ProjectError.h"
#include "Export/PCGProjectPatches.h"
#include "Export/PCGProjectWriter.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/SoundEditError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SoundRecordFixture.h"

#include <functional>
#include <gtest/gtest.h>

namespace tessaro {
namespace {

namespace Record = test::PCGRecordFixture;
using test::combi;
using test::PCGFixture;
using test::program;
using PCGProjectWriteCase = PCGProjectWriteError::Case;

using test::PCGLayout::kCombiRecordBytes;
using test::PCGLayout::kProgramRecordBytes;

PCGSecondaryAddress ws(std::int64_t bank, std::int64_t index) {
    return {PCGSecondaryKind::waveSequence, bank, index};
}

// A valid target with user program banks 17 and 18, user combi bank 7 and user wave-sequence bank 1, parsed
// as the writer reads it, and a plan over it that tests fill.
class PatchTest : public ::testing::Test {
protected:
    PatchTest() {
        fixture.addWaveSequenceBank(1);
        // Slot 5 is the occupied neighbour of slot 4, so a write that runs beyond its slot is
        // noticed.
        fixture.setSetlistName(3, "Alt").setSlotName(3, 4, "Besetzt").setSlotName(3, 5, "Nachbar");
        // The tail bytes are all different and not zero, so a tail that is lost, shifted or
        // rebuilt from nothing cannot pass for the old one.
        fixture.setSetlistTail(3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
        parse();
    }

    // Has to run again after each change to the fixture: target holds a copy of its bytes, and the
    // chunk offsets in root and chunks belong to that copy.
    void parse() {
        target.data = fixture.bytes();
        target.root = PCGChunkReader::read(target.data);
        chunks = *PCGSlotRewrite::setlistChunks(target.root);
    }

    PCGProjectPatchList collect() const { return PCGProjectPatches::collect(plan, target, chunks); }

    // A copy of the target with the patches in place.
    Bytes outputOf(const PCGProjectPatchList& patches) const {
        // Patches a copy, so target.data stays available as the state before the write.
        Bytes output = target.data;
        patches.applyTo(output);
        return output;
    }

    // Places program `from` of `source` at `to`: `record` as its source record, the target's record there
    // as the expected one.
    ProjectObjectSnapshot& placeProgram(const PCGObjectAddress& from, const PCGObjectAddress& to,
                                        Bytes record) {
        // The expected bytes are read from the fixture, not from target, and match it as long as
        // parse() has run since the last change.
        const auto held = fixture.programRecord(static_cast<int>(to.bankID), static_cast<int>(to.index));
        plan.report.objectPreparation.snapshots.push_back(
            {{UUID::random(), source, from, to}, std::move(record), Bytes(held.begin(), held.end())});
        // Returned by reference so that a test can spoil a field in place. Tests that place
        // several objects and use them later keep copies instead.
        return plan.report.objectPreparation.snapshots.back();
    }

    // Places combi `from` at `to` with `prepared` as its renumbered record.
    ProjectObjectSnapshot& placeCombi(const PCGObjectAddress& from, const PCGObjectAddress& to,
                                      Bytes prepared) {
        const auto held = fixture.combiRecord(static_cast<int>(to.bankID), static_cast<int>(to.index));
        auto& objects = plan.report.objectPreparation;
        // The record is copied here and moved into the combi plan below; the other way round the
        // snapshot would get an emptied one.
        objects.snapshots.push_back(
            {{UUID::random(), source, from, to}, prepared, Bytes(held.begin(), held.end())});
        // The plan carries the id of the snapshot just added, which ties the prepared bytes to
        // this placement.
        objects.combiPlans.push_back({objects.snapshots.back().id(), {}, 0, {}, std::move(prepared)});
        return objects.snapshots.back();
    }

    // The only patch, which must lie at `offset`.
    const Bytes& onlyPatchAt(const PCGProjectPatchList& patches, std::uint64_t offset) const {
        // ASSERT_EQ cannot be used in a function that returns a value. With no patch at the
        // offset, at() throws, so the test fails there as well.
        EXPECT_EQ(patches.patches().size(), 1u);
        return patches.patches().at(offset);
    }

    // Built before the constructor body runs, which adds the wave-sequence bank and the names and
    // then parses.
    PCGFixture fixture = test::soundBankFixture({17, 18}, {7});
    PCGFile target;
    PCGSlotRewrite::SetlistChunks chunks;
    PCGProjectWritePlan plan;
    UUID source = UUID::random();
};

TEST_F(PatchTest, APatchIsAcceptedOnlyWhereTheTargetStillHoldsWhatThePlanExpected) {
    const PCGChunk& bank = *chunks.bank;
    // The name field of set list 3: past the 12 bytes of the bank header and three records of
    // 69416 bytes, thus 208260 bytes into the payload.
    const std::uint64_t name = bank.payloadOffset() + 12 + 3 * 69416;
    const Bytes held(target.data.begin() + static_cast<std::ptrdiff_t>(name),
                     target.data.begin() + static_cast<std::ptrdiff_t>(name) + 24);
    const Bytes other(24, 'x');
    const std::uint64_t elsewhere = chunks.directory->payloadOffset();
    // These are the bytes the target really holds there, so the row that uses them can only be
    // refused for lying outside the given bank.
    const Bytes directoryStart(target.data.begin() + static_cast<std::ptrdiff_t>(elsewhere),
                               target.data.begin() + static_cast<std::ptrdiff_t>(elsewhere) + 4);

    struct Row {
        const char* what;
        std::function<void(PCGProjectPatchList&)> patch;
        bool accepted;
    };
    // A patch names its offset, the bytes expected there, the new bytes and the bank that must
    // contain it. The row past the bank starts two bytes before its end and is four long, so it
    // crosses the end by two.
    const std::vector<Row> rows{
        {"the bytes held", [&](auto& list) { list.patch(name, held, other, bank); }, true},
        {"another length", [&](auto& list) { list.patch(name, held, Bytes(23, 'x'), bank); }, false},
        {"other bytes held", [&](auto& list) { list.patch(name, other, held, bank); }, false},
        {"the chunk header", [&](auto& list) { list.patch(bank.offset + 8, Bytes(4, 0), Bytes(4, 1), bank); },
         false},
        {"past the bank", [&](auto& list) { list.patch(bank.end() - 2, Bytes(4, 0), Bytes(4, 1), bank); },
         false},
        {"another bank's bytes",
         [&](auto& list) { list.patch(elsewhere, directoryStart, Bytes(4, 1), bank); }, false},
        {"twice alike",
         [&](auto& list) {
             // Repeating a patch with the same bytes is harmless and leaves a single entry.
             list.patch(name, held, other, bank);
             list.patch(name, held, other, bank);
         },
         true},
        {"twice at odds",
         [&](auto& list) {
             // The first patch is fine; the second wants other bytes at the same offset and is
             // refused, instead of replacing the first.
             list.patch(name, held, other, bank);
             list.patch(name, held, Bytes(24, 'y'), bank);
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row gets a new list, since a patch accepted in one row would otherwise meet the
        // next one.
        PCGProjectPatchList list(target.data);
        if (row.accepted) {
            row.patch(list);
            // Every accepted row ends with the same bytes at the same offset, so one set of checks
            // serves them all.
            EXPECT_EQ(list.patches().at(name), other);
            EXPECT_EQ(list.touchedBanks().size(), 1u);
            EXPECT_EQ(list.touchedBanks().at(bank.offset), bank);
        } else {
            test::expectErrorCase<PCGProjectWriteError>([&] { row.patch(list); },
                                                        PCGProjectWriteCase::invalidSnapshot);
        }
    }

    PCGProjectPatchList overlapping(target.data);
    overlapping.patch(name, held, other, bank);
    // Covers the last 4 of the 24 bytes patched before. The call itself succeeds, because the
    // expected bytes are compared with the unpatched target and the offset is a new one; the
    // overlap comes out only in requireDisjoint().
    overlapping.patch(name + 20, ByteView(held).subspan(20), Bytes(4, 'z'), bank);
    test::expectErrorCase<PCGProjectWriteError>([&] { overlapping.requireDisjoint(); },
                                                PCGProjectWriteCase::invalidSnapshot);
}

TEST_F(PatchTest, TheOutputRenewsTheChecksumsOfTouchedBanksOnly) {
    const PCGChunk& bank = *chunks.bank;
    const std::uint64_t name = bank.payloadOffset() + 12;
    PCGProjectPatchList list(target.data);
    // Changes the name of set list 0, whose record follows the 12-byte bank header directly.
    list.patch(name, ByteView(target.data).subspan(name, 24), Bytes(24, 'x'), bank);
    list.requireDisjoint();
    const Bytes output = outputOf(list);

    EXPECT_TRUE(list.heldBy(output));
    EXPECT_FALSE(list.heldBy(target.data));
    EXPECT_NO_THROW(PCGChunkReader::read(output));
    // The checksum of a bank stands at byte 11 from the start of its chunk and covers the payload,
    // so it has to be computed after the patch is in place.
    EXPECT_EQ(output[bank.offset + 11], PCGByteChecksum::payloadSum(bank, output));
    EXPECT_NE(output[bank.offset + 11], target.data[bank.offset + 11]);
    // Undoing the name and the one checksum byte must give back the target exactly, which rules
    // out changes in other banks.
    Bytes restored = output;
    std::copy_n(target.data.begin() + static_cast<std::ptrdiff_t>(name), 24,
                restored.begin() + static_cast<std::ptrdiff_t>(name));
    restored[bank.offset + 11] = target.data[bank.offset + 11];
    EXPECT_EQ(restored, target.data) << "nothing else changed";
}

TEST_F(PatchTest, LocatesWritableRecordsInWholeUserBanksOnly) {
    fixture.addProgramBank(24, PCGProgramEngine::exi);
    // One record short of 128: the bank is not whole, so even its record 0 is refused.
    fixture.addChunk("PRG1", test::makeBank("PBK1", 127, kProgramRecordBytes, test::programCode(19)));
    // Has all 128 records, but with 4000 bytes each instead of the size of a program record.
    fixture.addChunk("PRG1", test::makeBank("PBK1", 128, 4000, test::programCode(20)));
    fixture.addChunk("CMB1", test::makeBank("CBK1", 127, kCombiRecordBytes, test::combiCode(8)));
    // A whole bank, yet not a user bank, so program 0/1 below is refused although its record
    // exists.
    fixture.addProgramBank(0);
    parse();
    struct Row {
        PCGObjectAddress address;
        std::optional<std::uint32_t> recordBytes;
    };
    // Index 127 is the last one allowed and 128 the first one refused. Banks 19, 20 and 8 are the
    // malformed ones added above, while no bank 21 is added at all.
    const std::vector<Row> rows{
        {program(17, 0), kProgramRecordBytes}, {program(18, 127), kProgramRecordBytes},
        {program(24, 5), kProgramRecordBytes}, {combi(7, 4), kCombiRecordBytes},
        {program(17, 128), std::nullopt},      {program(0, 1), std::nullopt},
        {program(19, 0), std::nullopt},        {program(20, 0), std::nullopt},
        {program(21, 0), std::nullopt},        {combi(8, 0), std::nullopt},
        {combi(6, 0), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.address.bankID << "/" << row.address.index);
        if (row.recordBytes) {
            const PCGRecordLocation location =
                PCGProjectWriter::locate(row.address, target.data, target.root);
            EXPECT_EQ(location.bytes, *row.recordBytes);
            const PCGBankHeader header = *PCGBankHeader::read(*location.bank, target.data);
            // The expected offset comes from the bank's own header, so the location must agree
            // with the record size and position stated there.
            EXPECT_EQ(location.offset, header.recordOffset(static_cast<std::uint32_t>(row.address.index)));
        } else {
            test::expectErrorCase<PCGProjectWriteError>(
                [&] { PCGProjectWriter::locate(row.address, target.data, target.root); },
                PCGProjectWriteCase::invalidSnapshot);
        }
    }
}

TEST_F(PatchTest, AProgramWithoutAPreparedRecordIsWrittenFromItsSourceAfterItsEditAndTheKarmaPolicy) {
    Bytes record = test::SoundRecordFixture::recordWithSettings(kProgramRecordBytes);
    Record::setKarmaModule(record, 0, 7, true);
    // The edit names the program by its source address 17/3, not by its target 18/2, and carries
    // the record it was made from.
    SoundControlEdit edit{source, program(17, 3), record, SoundCommonSettings::read(record)};
    edit.settings.tempo = 9000;
    plan.project.soundEdits = {edit};
    // The slot plays the program directly, which makes it a performance. Without it the policy
    // would leave the filter bit as it is.
    plan.project.draftSetlists = {{UUID::random(),
                                   "Live",
                                   {test::ProjectFixture::directSlot(source, program(17, 3), record)},
                                   std::nullopt}};
    plan.karmaWaveformPolicy = KarmaWaveformPolicy::omitWaveformChanges();
    placeProgram(program(17, 3), program(18, 2), record);

    const PCGProjectPatchList patches = collect();

    const PCGRecordLocation location = PCGProjectWriter::locate(program(18, 2), target.data, target.root);
    Bytes expected = record;
    // 9000 is 0x2328, so offset 1304 gets 0x28 and offset 1305 gets 0x23.
    expected[1304] = 9000 & 0xFF; // the tempo, low byte first
    expected[1305] = 9000 >> 8;
    expected[1833] &= 0x7F;
    EXPECT_EQ(onlyPatchAt(patches, location.offset), expected);
    EXPECT_EQ(patches.touchedBanks().begin()->second.offset, location.bank->offset);

    // Two edits of the same program are refused even when they are equal.
    plan.project.soundEdits.push_back(edit);
    test::expectErrorCase<SoundEditError>([&] { collect(); }, SoundEditError::Case::invalidSettings);
}

TEST_F(PatchTest, OmittingWaveformChangesClearsTheFilterOfPerformancesOnly) {
    const Bytes filtersOn(kCombiRecordBytes, 0xFF);
    const Bytes programFiltersOn(kProgramRecordBytes, 0xFF);
    // Only program 17/0 is played by a slot. Program 17/1 is placed without one and so counts as
    // played inside combis only.
    plan.project.draftSetlists = {
        {UUID::random(),
         "Live",
         {test::ProjectFixture::sourceSlot(source, "Direkt", 0, 0,
                                           test::ProjectFixture::playing(program(17, 0)))},
         std::nullopt}};
    // Kept as copies, because the placements that follow append to the same list.
    const ProjectObjectSnapshot played = placeProgram(program(17, 0), program(18, 0), programFiltersOn);
    const ProjectObjectSnapshot layered = placeProgram(program(17, 1), program(18, 1), programFiltersOn);
    const ProjectObjectSnapshot pad = placeCombi(combi(7, 0), combi(7, 4), filtersOn);
    const auto recordOf = [&](const PCGProjectPatchList& patches, const ProjectObjectSnapshot& object) {
        const PCGRecordLocation at =
            PCGProjectWriter::locate(object.placement.targetAddress, target.data, target.root);
        return patches.patches().at(at.offset);
    };

    // The policy has not been set yet, and the records come out unchanged.
    const PCGProjectPatchList preserved = collect();
    EXPECT_EQ(recordOf(preserved, played), programFiltersOn);
    EXPECT_EQ(recordOf(preserved, pad), filtersOn);

    plan.karmaWaveformPolicy = KarmaWaveformPolicy::omitWaveformChanges();
    const PCGProjectPatchList omitted = collect();
    Bytes playedRecord = programFiltersOn;
    playedRecord[1833] = 0x7F;
    EXPECT_EQ(recordOf(omitted, played), playedRecord);
    EXPECT_EQ(recordOf(omitted, layered), programFiltersOn) << "played only inside combis";
    Bytes padRecord = filtersOn;
    // One filter byte for each of the four modules, 744 bytes apart. The combi is cleared although
    // no slot of the draft set list plays it.
    for (const std::size_t offset : {1833, 2577, 3321, 4065}) {
        padRecord[offset] = 0x7F;
    }
    EXPECT_EQ(recordOf(omitted, pad), padRecord);
}

TEST_F(PatchTest, PlacedRecordsMustFitWhatThePlanRecorded) {
    struct Row {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Row> rows{
        {"a drifted byte of the target record",
         [&] {
             // Flips one bit of the expected target record, so it no longer matches the file and
             // the write is refused.
             placeProgram(program(17, 0), program(18, 0), Bytes(kProgramRecordBytes, 1)).targetBytes[100] ^=
                 1;
         }},
        {"a prepared record of another length",
         [&] {
             // Prepared programs are found by the id of their snapshot. This one is a byte short,
             // and writing it would leave the last byte of the old record behind.
             const UUID id = placeProgram(program(17, 0), program(18, 0), Bytes(kProgramRecordBytes, 1)).id();
             plan.report.secondary.preparedPrograms.emplace(id, Bytes(kProgramRecordBytes - 1, 1));
         }},
        {"a combi without prepared bytes",
         [&] {
             placeCombi(combi(7, 0), combi(7, 4), Bytes(kCombiRecordBytes, 1));
             // The snapshot still has its source record, but a combi is not written from that when
             // the renumbered one is absent.
             plan.report.objectPreparation.combiPlans.back().preparedCombiBytes.reset();
         }},
        {"a combi without a plan",
         [&] {
             placeCombi(combi(7, 0), combi(7, 4), Bytes(kCombiRecordBytes, 1));
             plan.report.objectPreparation.combiPlans.clear();
         }},
        {"a target bank of 127 records",
         [&] {
             fixture.addChunk("PRG1",
                              test::makeBank("PBK1", 127, kProgramRecordBytes, test::programCode(19)));
             // Needed so that collect() sees the added bank; otherwise the refusal would come from
             // a missing bank, not a short one.
             parse();
             plan.report.objectPreparation.snapshots.push_back(
                 {{UUID::random(), source, program(17, 0), program(19, 0)},
                  Bytes(kProgramRecordBytes),
                  Bytes(kProgramRecordBytes)});
         }},
        {"two objects on one record with other bytes",
         [&] {
             // Both snapshots expect the record the target holds, so each would pass alone. The
             // conflict lies in the two different results for program 18/0.
             placeProgram(program(17, 0), program(18, 0), Bytes(kProgramRecordBytes, 1));
             placeProgram(program(17, 1), program(18, 0), Bytes(kProgramRecordBytes, 2));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Clears what the row before has placed. The fixture is not reset, so bank 19 stays for
        // the last row, which does not use it.
        plan.report = {};
        row.change();
        test::expectErrorCase<PCGProjectWriteError>([&] { collect(); }, PCGProjectWriteCase::invalidSnapshot);
    }
}

TEST_F(PatchTest, AWaveSequenceAlreadyInPlaceAddsNoPatch) {
    const auto held = fixture.waveSequenceRecord(1, 5);
    // The prepared bytes equal those the target holds at 1/5, although the source record differs
    // from them.
    PCGSecondaryCopy copy{source,
                          ws(1, 0),
                          ws(1, 5),
                          Bytes(2216, 1),
                          Bytes(held.begin(), held.end()),
                          Bytes(held.begin(), held.end())};
    plan.report.secondary.copies = {copy};
    const PCGProjectPatchList unchanged = collect();
    EXPECT_TRUE(unchanged.patches().empty());
    // With no patch the bank does not count as touched either.
    EXPECT_TRUE(unchanged.touchedBanks().empty());

    copy.preparedSource = Bytes(2216, 7);
    plan.report.secondary.copies = {copy};
    const PCGProjectPatchList changed = collect();
    // Stops the test when there is no patch, since the next line reads the first entry.
    ASSERT_EQ(changed.patches().size(), 1u);
    EXPECT_EQ(changed.patches().begin()->second, copy.preparedSource);
    EXPECT_EQ(changed.touchedBanks().begin()->second.tag, "WBK1");
}

TEST_F(PatchTest, ASlotChangesItsRecordAndItsDirectoryNameOnly) {
    const auto held = fixture.slotRecord(3, 4);
    Bytes prepared = test::ProjectFixture::slotRecord("Neu", test::ProjectFixture::playing(program(18, 2)));
    plan.report.slotPreparations = {
        {UUID::random(), "Live", "Neu", 3, 4, Bytes(542), Bytes(held.begin(), held.end()), prepared, {}}};
    const PCGProjectPatchList patches = collect();
    const Bytes output = outputOf(patches);

    // The fixture edits its own copy of the file, independently of the patch code. Comparing all
    // bytes also shows that the neighbouring slot is unchanged.
    PCGFixture expected = fixture;
    expected.setSlotRecord(3, 4, prepared);
    EXPECT_EQ(output, expected.bytes());
    // One patch replaces the record in the set list bank, the other the name in the directory.
    EXPECT_EQ(patches.patches().size(), 2u);

    struct Row {
        const char* what;
        std::int64_t setlist;
        std::int64_t slot;
        bool prepared;
    };
    // Set lists and slots both run from 0 to 127, so -1 and 128 are the first values out of range
    // on either side.
    for (const Row& row :
         {Row{"set list -1", -1, 4, true}, Row{"set list 128", 128, 4, true}, Row{"slot 128", 3, 128, true},
          Row{"slot -1", 3, -1, true}, Row{"no prepared record", 3, 4, false}}) {
        SCOPED_TRACE(row.what);
        ProjectSlotPreparation& slot = plan.report.slotPreparations.front();
        slot.targetSetlist = row.setlist;
        slot.targetSlot = row.slot;
        slot.preparedSlot = row.prepared ? std::optional(prepared) : std::nullopt;
        test::expectErrorCase<PCGProjectWriteError>([&] { collect(); }, PCGProjectWriteCase::invalidSnapshot);
    }
}

TEST_F(PatchTest, ARenameWritesTheNameInTheBankAndTheDirectoryAndSettingsIntoTheTail) {
    const auto oldName = test::nameField("Alt");
    plan.project.draftSetlists = {{UUID::random(), "Live", {}, std::nullopt}};
    // The middle field holds the name bytes the target must still have at set list 3; the new name
    // is given as text.
    plan.setlistNames = {{3, Bytes(oldName.begin(), oldName.end()), "Live"}};

    // The draft set list holds no slot: every place of the set list it becomes is a free place.
    PCGFixture expected = fixture;
    expected.setSetlistName(3, "Live");
    for (int slot = 0; slot < 128; ++slot) {
        expected.setSlotRecord(3, slot, test::freePlaceRecord());
    }
    EXPECT_EQ(outputOf(collect()), expected.bytes()) << "the tail stays without settings";
    // Two patches for the set list name and two for each of the 128 slots, its record and its
    // directory name, 258 in all.
    EXPECT_EQ(collect().patches().size(), 2u + 2u * 128u);
    // With the flag off only the name is patched, and slots 4 and 5 keep their contents.
    plan.freesUnplacedSlots = false;
    PCGFixture renamedOnly = fixture;
    renamedOnly.setSetlistName(3, "Live");
    EXPECT_EQ(outputOf(collect()), renamedOnly.bytes()) << "a merge candidate keeps every other place";
    plan.freesUnplacedSlots = true;

    PCGSetlistSettings settings;
    settings.bypass = true;
    settings.slotStyle = 2;
    plan.project.draftSetlists.front().settings = settings;
    // The tail follows the 24-byte name and 128 slots of 542 bytes: 24 + 69376 = 69400. Its 16
    // bytes end the record of 69416.
    const std::span<std::uint8_t> tail = expected.setlistRecord(3).subspan(69400, 16);
    // The settings are laid over the tail the target holds, not over an empty one, so the bits
    // they do not own are kept in the expected file.
    const Bytes settled = settings.applying(tail);
    std::copy(settled.begin(), settled.end(), tail.begin());
    EXPECT_EQ(outputOf(collect()), expected.bytes());
}

TEST_F(PatchTest, EveryRenameIsCheckedAgain) {
    const auto oldName = test::nameField("Alt");
    struct Row {
        const char* what;
        PCGSetlistNameEdit edit;
        std::size_t drafts;
        std::optional<ProjectError::Case> refusal; // otherwise invalidSnapshot
    };
    const Bytes held(oldName.begin(), oldName.end());
    // The first three rows fail on the name itself and throw a ProjectError: a single space counts
    // as empty, and 25 characters are one more than the 24-byte field takes. The others have a
    // good name but do not fit the target or the drafts.
    const std::vector<Row> rows{
        {"an empty name", {3, held, " "}, 1, ProjectError::Case::invalidDraftSetlistName},
        {"25 characters", {3, held, std::string(25, 'x')}, 1, ProjectError::Case::draftSetlistNameTooLong},
        {"a euro sign", {3, held, "5 €"}, 1, ProjectError::Case::draftSetlistNameNotStorable},
        {"set list 128", {128, held, "Live"}, 1, std::nullopt},
        {"set list -1", {-1, held, "Live"}, 1, std::nullopt},
        {"another name held", {3, Bytes(24, 0), "Live"}, 1, std::nullopt},
        {"no draft set list", {3, held, "Live"}, 0, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The draft keeps the valid name "Live" in every row, so the name errors can only stem
        // from the edit. With a count of 0 the edit has no draft set list to belong to.
        plan.project.draftSetlists.assign(row.drafts, DraftSetlist{UUID::random(), "Live", {}, std::nullopt});
        plan.setlistNames = {row.edit};
        if (row.refusal) {
            test::expectErrorCase<ProjectError>([&] { collect(); }, *row.refusal);
        } else {
            test::expectErrorCase<PCGProjectWriteError>([&] { collect(); },
                                                        PCGProjectWriteCase::invalidSnapshot);
        }
    }
}

} // namespace
} // namespace tessaro
