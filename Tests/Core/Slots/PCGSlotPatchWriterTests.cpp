/*
 * Runs PCGSlotPatchWriter::write on a small bank file and checks the result byte for byte. The
 * writer gets a source path, a destination path, the slot as it was taken from the source and the
 * edited slot. The first test compares the output with a fixture that received the same edit; the
 * second goes through refusals and checks after each one that the source is unchanged, the
 * destination is as it was and no temporary file remains.
 */
#include "PCG/PCGSetListReader.h"
#include "Slots/PCGSlotPatchWriter.h"
#include "Support/Files.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGWriterTesting.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::FixtureSlotControl;
using test::PCGFixture;
using namespace test::PCGLayout;

constexpr int kSetlist = 2;
constexpr int kSlot = 7;

// The slot after kSlot gets a name of its own, so a test can point at a neighbour whose record
// differs from the one it holds.
PCGFixture patchBank() {
    const FixtureSlotControl control = test::programSlotControl(17, 4, 90);
    PCGFixture fixture = PCGFixture::minimal();
    fixture.addProgramBank(17)
        .setProgramName(17, 4, "Grand Piano")
        .setSetlistName(kSetlist, "Live")
        .setSlotName(kSetlist, kSlot, "Piano")
        .setSlotControl(kSetlist, kSlot, control.bytes())
        .setSlotComment(kSetlist, kSlot, "Warm")
        .setSlotName(kSetlist, kSlot + 1, "Next");
    return fixture;
}

class PCGSlotPatchWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        source = test::writeSourceBank(folder, fixture);
        original = fixture.draftSlot(UUID::random(), kSetlist, kSlot);
    }

    void expectNothingLeft() { EXPECT_TRUE(test::leftoverTemporaryFiles(folder.path()).empty()); }

    test::TemporaryDirectory folder;
    PCGFixture fixture = patchBank();
    fs::path source;
    DraftSlot original;
};

TEST_F(PCGSlotPatchWriterTest, ChangesOnlyTheSlotItsDirectoryNameAndTheTwoChecksums) {
    DraftSlot edited = original;
    test::setSlotName(edited, "Grand", "Grand");
    edited.rawSlot[kSlotVolumeByte] = 64;
    const fs::path destination = folder / "Out" / "Edited.PCG";

    PCGSlotPatchWriter::write(source, destination, original, edited);

    // The fixture renews every checksum itself, so its bytes are exactly what the writer must produce.
    PCGFixture expected = fixture;
    expected.setSlotName(kSetlist, kSlot, "Grand");
    expected.slotRecord(kSetlist, kSlot)[kSlotVolumeByte] = 64;
    EXPECT_EQ(readWholeFile(destination, 64 << 20), expected.bytes());
    EXPECT_EQ(readWholeFile(source, 64 << 20), fixture.bytes());
    const auto slots = PCGSetListReader::read(destination);
    // The reader returns the slots of all set lists in one sequence, 128 to a set list, so slot 7
    // of set list 2 is entry 2 * 128 + 7 = 263.
    EXPECT_EQ(slots[kSetlist * 128 + kSlot].name, "Grand");
    EXPECT_EQ(slots[kSetlist * 128 + kSlot].settings.volume, 64);
    expectNothingLeft();
}

TEST_F(PCGSlotPatchWriterTest, RefusesAndLeavesNothingBehind) {
    struct Row {
        const char* name;
        std::function<fs::path()> destination;              // may prepare the folder
        std::function<void(DraftSlot&, DraftSlot&)> change; // of original and edited
        PCGSlotPatchError::Case expected;
    };
    const auto out = [this] { return folder / "Out" / "Edited.PCG"; };
    const auto keep = [](DraftSlot&, DraftSlot&) {};
    const std::vector<Row> rows = {
        {"destination beside the source", [this] { return folder / "Source" / "Edited.PCG"; }, keep,
         PCGSlotPatchError::Case::destinationInsideSourceFolder},
        {"destination below the source's folder",
         [this] {
             fs::create_directories(folder / "Source" / "Exports");
             return folder / "Source" / "Exports" / "Edited.PCG";
         },
         keep, PCGSlotPatchError::Case::destinationInsideSourceFolder},
        {"destination linked to the source",
         [this] {
             // The link lies outside the source folder and also exists already, yet the expected
             // case is destinationIsSource: being the same file has to be noticed before the plain
             // check for an existing destination.
             fs::create_symlink(source, folder / "Out" / "Link.PCG");
             return folder / "Out" / "Link.PCG";
         },
         keep, PCGSlotPatchError::Case::destinationIsSource},
        {"existing destination",
         [this] {
             test::PCGFixture::minimal().write(folder / "Out", "Existing.PCG");
             return folder / "Out" / "Existing.PCG";
         },
         keep, PCGSlotPatchError::Case::destinationExists},
        {"dangling link at the destination",
         [this] {
             // The link's target does not exist, so a check that follows links would call this
             // path free. The link itself has to count as an existing destination.
             fs::create_symlink(folder / "Nowhere.PCG", folder / "Out" / "Dangling.PCG");
             return folder / "Out" / "Dangling.PCG";
         },
         keep, PCGSlotPatchError::Case::destinationExists},
        {"object index edited", out,
         [](DraftSlot&, DraftSlot& edited) { edited.rawSlot[kSlotIndexByte] = 5; },
         PCGSlotPatchError::Case::unsupportedEdit},
        {"slots with different ids", out, [](DraftSlot&, DraftSlot& edited) { edited.id = UUID::random(); },
         PCGSlotPatchError::Case::invalidSlot},
        {"direct slots", out,
         [](DraftSlot& original, DraftSlot& edited) {
             // The object agrees with the record and both slots carry it, so the pair is
             // consistent in itself. It is refused because this writer patches a slot inside a
             // file, which a direct slot does not stand for.
             original.directObject = DirectSlotObject{{PCGObjectKind::program, 17, 4}, Bytes(4960, 0)};
             edited.directObject = original.directObject;
         },
         PCGSlotPatchError::Case::invalidSlot},
        {"slot changed in the file since it was taken", out,
         [](DraftSlot& original, DraftSlot& edited) {
             // The file holds volume 90 and both slots say 91, so there is no edit between them.
             // Only a comparison of the original with the file can find the difference.
             original.rawSlot[kSlotVolumeByte] = 91;
             edited.rawSlot[kSlotVolumeByte] = 91;
         },
         PCGSlotPatchError::Case::sourceChanged},
        {"other slot than the file holds there", out,
         [](DraftSlot& original, DraftSlot& edited) {
             // Both slots claim position 8, where the file holds "Next", while their record is
             // still that of "Piano".
             original.sourceSlot = kSlot + 1;
             edited.sourceSlot = kSlot + 1;
         },
         PCGSlotPatchError::Case::sourceChanged},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Rows start from fresh copies of the slot but share one folder and one source file, so
        // links and files made by earlier rows stay there. New rows need a file name of their own
        // if they prepare a destination.
        DraftSlot before = original;
        DraftSlot edited = original;
        row.change(before, edited);
        const fs::path destination = row.destination();
        // Taken after row.destination(), which may create the file or link, and before the write.
        // symlink_status does not follow links, so the dangling one counts as present and must
        // still be there afterwards.
        const bool existed = fs::exists(fs::symlink_status(destination));
        test::expectErrorCase<PCGSlotPatchError>(
            [&] { PCGSlotPatchWriter::write(source, destination, before, edited); }, row.expected);
        EXPECT_EQ(fs::exists(fs::symlink_status(destination)), existed);
        EXPECT_EQ(readWholeFile(source, 64 << 20), fixture.bytes());
        expectNothingLeft();
    }
}

} // namespace
} // namespace tessaro
