/*
 * Checks the writer that copies slot records and renames set lists from a source bank into a new
 * file. Each operation carries snapshots of what the caller believes the source holds, and the
 * writer refuses when the file disagrees. The tests build the expected bank from the same fixture
 * and compare whole files, then make sure that the source is intact and no temporary file remains.
 * The last test uses the optional callback, which runs after the temporary file is written and
 * before it takes its final name.
 */
#include "Slots/PCGSlotCopyWriter.h"
#include "Support/AtomicFile.h"
#include "Support/Files.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGWriterTesting.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::FixtureSlotControl;
using test::PCGFixture;
using namespace test::PCGLayout;
using PCGSlotCopyCase = PCGSlotCopyError::Case;

// 64 MiB, an upper limit for reading a bank back whole.
constexpr std::size_t kCopyMaximumRead = 64 << 20;

FixtureSlotControl program(int index) {
    return test::programSlotControl(17, index, 100);
}

// Set list 0 has three different programs, so a record that lands in the wrong slot is visible.
// Its tail counts from 1 to 16, so shifted or overwritten bytes show up as well.
PCGFixture copyBank() {
    PCGFixture fixture = PCGFixture::minimal();
    fixture.addProgramBank(17)
        .setSetlistName(0, "Live")
        .setSetlistName(1, "Rehearsal")
        .setSlotName(0, 0, "Piano")
        .setSlotControl(0, 0, program(4).bytes())
        .setSlotComment(0, 0, "Intro")
        .setSlotName(0, 1, "Organ")
        .setSlotControl(0, 1, program(5).bytes())
        .setSlotName(0, 2, "Strings")
        .setSlotControl(0, 2, program(6).bytes())
        .setSlotName(1, 3, "Spare")
        .setSetlistTail(0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    return fixture;
}

// Gives the name as the fixed-length field stored in the file, because a rename states the old
// name as raw bytes and not as text.
Bytes rawName(std::string_view latin1Name) {
    const auto field = test::nameField(latin1Name);
    return Bytes(field.begin(), field.end());
}

// Works on a copy that keeps the slot's id. An edited slot needs the id of its original, or the
// writer refuses the operation.
DraftSlot renamed(DraftSlot slot, std::string_view name) {
    test::setSlotName(slot, name, name);
    return slot;
}

class PCGSlotCopyWriterTest : public ::testing::Test {
protected:
    void SetUp() override { source = test::writeSourceBank(folder, fixture); }

    // Reads from the fixture in memory, which matches the source file as long as a test leaves
    // both alone.
    DraftSlot slot(int setlist, int index) { return fixture.draftSlot(sourceID, setlist, index); }
    void expectNothingLeft() { EXPECT_TRUE(test::leftoverTemporaryFiles(folder.path()).empty()); }

    test::TemporaryDirectory folder;
    PCGFixture fixture = copyBank();
    UUID sourceID = UUID::random();
    fs::path source;
    fs::path destination = folder / "Out" / "Copy.PCG";
};

TEST_F(PCGSlotCopyWriterTest, CopiesEditsAndRenamesAgainstTheUnchangedSource) {
    DraftSlot organ = slot(0, 1);
    DraftSlot organEdited = renamed(organ, "Organ 2");
    organEdited.rawSlot[kSlotHoldByte] = 30;
    DraftSlot strings = slot(0, 2);
    DraftSlot stringsEdited = strings;
    stringsEdited.rawSlot[kSlotVolumeByte] = 10;
    // With two arguments an operation has source and target; with three it has source, edited
    // source and target. The first operation copies slot (0, 0) and the second overwrites it, so
    // reading from the output in progress could give a wrong record.
    const std::vector<PCGSlotCopyOperation> operations = {
        PCGSlotCopyOperation(slot(0, 0), slot(1, 3)),          // piano to the spare slot
        PCGSlotCopyOperation(organ, organEdited, slot(0, 0)),  // over the piano's old place
        PCGSlotCopyOperation(strings, stringsEdited, strings), // in place
    };
    // The 24-letter name fills the field exactly; one more letter is refused in the table further
    // down. The leading blank of " Opener" has to be kept.
    const std::vector<PCGSetlistNameEdit> renames = {
        {1, rawName("Rehearsal"), "Encore"},
        {0, rawName("Live"), " Opener"},
        {5, rawName(""), "ABCDEFGHIJKLMNOPQRSTUVWX"},
    };

    PCGSlotCopyWriter::write(source, destination, operations, renames);

    PCGFixture expected = fixture;
    // The spare slot gets the piano as it was in the source, although the organ now stands in the
    // piano's old place.
    expected.setSlotRecord(1, 3, slot(0, 0).rawSlot);
    expected.setSlotRecord(0, 0, organEdited.rawSlot);
    expected.setSlotRecord(0, 2, stringsEdited.rawSlot);
    expected.setSetlistName(1, "Encore")
        .setSetlistName(0, " Opener")
        .setSetlistName(5, "ABCDEFGHIJKLMNOPQRSTUVWX");
    EXPECT_EQ(readWholeFile(destination, kCopyMaximumRead), expected.bytes());
    EXPECT_EQ(readWholeFile(source, kCopyMaximumRead), fixture.bytes());
    expectNothingLeft();
}

TEST_F(PCGSlotCopyWriterTest, RenamesAloneAndSingleCopiesAreWritten) {
    // Renames without any operation are enough; it takes both lists empty to be refused.
    PCGSlotCopyWriter::write(source, destination, {}, {{1, rawName("Rehearsal"), "Encore"}});
    PCGFixture expected = fixture;
    expected.setSetlistName(1, "Encore");
    EXPECT_EQ(readWholeFile(destination, kCopyMaximumRead), expected.bytes());

    const fs::path single = folder / "Out" / "Single.PCG";
    // This form takes one source and one target directly, without lists.
    PCGSlotCopyWriter::write(source, single, slot(0, 1), slot(1, 3));
    // Back to the unchanged fixture: the second write starts from the source again, so the rename
    // above must not appear in its output.
    expected = fixture;
    expected.setSlotRecord(1, 3, slot(0, 1).rawSlot);
    EXPECT_EQ(readWholeFile(single, kCopyMaximumRead), expected.bytes());
    expectNothingLeft();
}

TEST_F(PCGSlotCopyWriterTest, RefusesAndLeavesNothingBehind) {
    struct Row {
        const char* name;
        std::vector<PCGSlotCopyOperation> operations;
        std::vector<PCGSetlistNameEdit> renames;
        PCGSlotCopyCase expected;
    };
    // Takes a std::string so that a name with a zero character inside arrives at full length.
    const auto renameTo = [](std::string replacement) {
        return std::vector<PCGSetlistNameEdit>{{1, rawName("Rehearsal"), std::move(replacement)}};
    };
    DraftSlot foreignTarget = slot(1, 3);
    foreignTarget.sourceID = UUID::random();
    // A snapshot with the right size, place and source but one different byte. It is valid in
    // itself and fails when compared with the file, hence sourceChanged and not invalidSnapshot.
    DraftSlot staleTarget = slot(1, 3);
    staleTarget.rawSlot[kSlotVolumeByte] = 1;
    DraftSlot staleSource = slot(0, 0);
    staleSource.rawSlot[kSlotVolumeByte] = 1;
    const DraftSlot piano = slot(0, 0);
    DraftSlot otherProgram = piano;
    // The bank's piano uses index 4. Volume, hold time and name may be edited, but an edit that
    // makes the slot play another object is refused.
    otherProgram.rawSlot[kSlotIndexByte] = 9;
    DraftSlot shortTarget = slot(1, 3);
    shortTarget.rawSlot.pop_back();
    // Every row has one thing wrong. The id row calls slot(0, 0) again instead of copying piano,
    // which gives the edited slot a different id. Two operations on slot (1, 3), or two renames of
    // set list 1, are refused because the result would depend on their order. Set lists run from 0
    // to 127, so 128 is out of range. The old name must be a complete field of 24 bytes, so 23 are
    // refused before any comparison with the file.
    const std::vector<Row> rows = {
        {"nothing to do", {}, {}, PCGSlotCopyCase::invalidSnapshot},
        {"target of another source",
         {PCGSlotCopyOperation(slot(0, 0), foreignTarget)},
         {},
         PCGSlotCopyCase::invalidSnapshot},
        {"edited slot with another id",
         {PCGSlotCopyOperation(piano, slot(0, 0), slot(1, 3))},
         {},
         PCGSlotCopyCase::invalidSnapshot},
        {"target record of 541 bytes",
         {PCGSlotCopyOperation(slot(0, 0), shortTarget)},
         {},
         PCGSlotCopyCase::invalidSnapshot},
        {"two operations to one target",
         {PCGSlotCopyOperation(slot(0, 0), slot(1, 3)), PCGSlotCopyOperation(slot(0, 1), slot(1, 3))},
         {},
         PCGSlotCopyCase::duplicateTarget},
        {"two renames of one set list",
         {},
         {{1, rawName("Rehearsal"), "A"}, {1, rawName("Rehearsal"), "B"}},
         PCGSlotCopyCase::duplicateSetlist},
        {"target changed in the file",
         {PCGSlotCopyOperation(slot(0, 0), staleTarget)},
         {},
         PCGSlotCopyCase::sourceChanged},
        {"source changed in the file",
         {PCGSlotCopyOperation(staleSource, slot(1, 3))},
         {},
         PCGSlotCopyCase::sourceChanged},
        {"set-list name changed in the file",
         {},
         {{1, rawName("Practice"), "Encore"}},
         PCGSlotCopyCase::sourceChanged},
        {"edit of the object played",
         {PCGSlotCopyOperation(piano, otherProgram, slot(1, 3))},
         {},
         PCGSlotCopyCase::unsupportedEdit},
        {"25 characters", {}, renameTo("ABCDEFGHIJKLMNOPQRSTUVWXY"), PCGSlotCopyCase::invalidSetlistName},
        {"character outside Latin-1",
         {},
         renameTo("\xE2\x82\xAC"
                  "uro"),
         PCGSlotCopyCase::invalidSetlistName},
        {"zero character", {}, renameTo(std::string("A\0B", 3)), PCGSlotCopyCase::invalidSetlistName},
        {"empty name", {}, renameTo(""), PCGSlotCopyCase::invalidSetlistName},
        {"blanks only", {}, renameTo("   "), PCGSlotCopyCase::invalidSetlistName},
        {"line breaks only", {}, renameTo("\n\r\t"), PCGSlotCopyCase::invalidSetlistName},
        {"set list 128", {}, {{128, rawName("Rehearsal"), "Encore"}}, PCGSlotCopyCase::invalidSetlistName},
        {"expected name of 23 bytes", {}, {{1, Bytes(23, 0), "Encore"}}, PCGSlotCopyCase::invalidSetlistName},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::expectErrorCase<PCGSlotCopyError>(
            [&] { PCGSlotCopyWriter::write(source, destination, row.operations, row.renames); },
            row.expected);
        // Also keeps the rows independent: the destination is free again for the next one.
        EXPECT_FALSE(fs::exists(destination));
        expectNothingLeft();
    }
    // Checked once after all rows, as a write to the source in any of them would still be visible
    // here.
    EXPECT_EQ(readWholeFile(source, kCopyMaximumRead), fixture.bytes());
}

TEST_F(PCGSlotCopyWriterTest, RefusesDestinationsBesideTheSource) {
    // A valid operation, so the refusals below can come from the destination alone.
    const auto operations = std::vector{PCGSlotCopyOperation(slot(0, 0), slot(1, 3))};
    for (const fs::path& inside : {source, folder / "Source" / "Copy.PCG"}) {
        test::expectErrorCase<PCGSlotCopyError>(
            [&] { PCGSlotCopyWriter::write(source, inside, operations, {}); },
            PCGSlotCopyCase::destinationInsideSourceFolder);
    }
    // Now the folder is allowed but the file is taken. The writer must not replace it, which the
    // three bytes prove.
    writeNewFile(destination, Bytes{1, 2, 3});
    test::expectErrorCase<PCGSlotCopyError>(
        [&] { PCGSlotCopyWriter::write(source, destination, operations, {}); },
        PCGSlotCopyCase::destinationExists);
    EXPECT_EQ(readWholeFile(destination, kCopyMaximumRead), (Bytes{1, 2, 3}));
    EXPECT_EQ(readWholeFile(source, kCopyMaximumRead), fixture.bytes());
    expectNothingLeft();
}

TEST_F(PCGSlotCopyWriterTest, FailureAfterTheTemporaryWasWrittenRemovesIt) {
    const auto operations = std::vector{PCGSlotCopyOperation(slot(0, 0), slot(1, 3))};
    // Something appears at the destination while the copy is verified: it is kept, the copy is dropped.
    test::expectErrorCase<PCGSlotCopyError>(
        [&] {
            // The destination is free when the write starts, so a check at the start would pass.
            // The callback then creates the file, and the writer has to notice it at the final
            // step without overwriting it.
            PCGSlotCopyWriter::write(source, destination, operations, {},
                                     [&] { writeNewFile(destination, Bytes{7}); });
        },
        PCGSlotCopyCase::destinationExists);
    EXPECT_EQ(readWholeFile(destination, kCopyMaximumRead), Bytes{7});
    expectNothingLeft();

    // A new path is needed because the destination now holds the file from the first half.
    const fs::path other = folder / "Out" / "Other.PCG";
    // An exception from the callback reaches the caller with its own type, and the temporary file
    // still has to be removed on the way out.
    EXPECT_THROW(PCGSlotCopyWriter::write(source, other, operations, {},
                                          [] { throw std::runtime_error("last check failed"); }),
                 std::runtime_error);
    EXPECT_FALSE(fs::exists(other));
    expectNothingLeft();
}

} // namespace
} // namespace tessaro
