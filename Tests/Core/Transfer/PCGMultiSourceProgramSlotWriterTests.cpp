/*
 * Tests two writers that copy a set list slot together with the program it plays, one for a single
 * slot and one for a batch. Both take the same chain of records: a program copy, the source slot
 * that plays it and the base slot to be replaced. Most refusals are therefore tried on both
 * writers, with error types of their own. Successful writes are compared byte for byte with a bank
 * put together in memory. Observers called just before the result moves into place create files at
 * that moment, steered by variables at namespace scope.
 */
#include "PCG/PCGSetListReader.h"
#include "Samples/FingerprintError.h"
#include "Slots/PCGSlotRewrite.h"
#include "Support/AtomicFile.h"
#include "Support/Files.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/MultiSourceFixture.h"
#include "Tests/Support/PCGWriterTesting.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Transfer/PCGMultiSourceProgramSlotWriter.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::PCGFixture;
using test::program;
using namespace test::PCGLayout;
using BatchCase = PCGMultiSourceProgramSlotBatchError::Case;
using SingleCase = PCGMultiSourceProgramSlotError::Case;

using test::bytesOf;
using test::kMaximumRead;

// Keeps the base and two sources in memory and on disk. The helpers build chains that hold, and a
// test then damages one link or combines several of them.
class PCGMultiSourceProgramSlotWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory bytes after a name are no copy of anything: a slot copy must leave them alone.
        std::ranges::fill(baseBank.directorySlotTail(1, 0), std::uint8_t{0xA5});
        // Comes after the fill, so the file on disk and the expected banks later copied from
        // `baseBank` contain the same marked bytes.
        files = test::MultiSourceFixture::write(folder.path(), baseBank, oneBank, twoBank);
        base = test::SourceFolderFixture::opened(files.base);
        one = test::SourceFolderFixture::opened(files.one);
        two = test::SourceFolderFixture::opened(files.two);
    }

    // Slot `slot` of set list 0 of `from`, playing program `index` of `bank`, onto base slot 1/`target`
    // with its program copied to index `copyIndex` of the same bank.
    PCGMultiSourceProgramSlotCopy slotCopy(const SourceVersion& version, const fs::path& url,
                                           PCGFixture& from, int slot, int bank, int index, int target,
                                           int copyIndex) {
        // Expected records are taken from memory at the time of the call. `version`, `url` and
        // `from` must belong to the same source, or the chain names one file and quotes another.
        PCGMultiSourceProgramCopy copy{version,
                                       url,
                                       program(bank, index),
                                       bytesOf(from.programRecord(bank, index)),
                                       program(bank, copyIndex),
                                       bytesOf(baseBank.programRecord(bank, copyIndex))};
        // The ids tie each slot to its file: the source slot to `version`, the target slot to the
        // base. A chain with a foreign id is refused.
        return {copy, from.draftSlot(version.id, 0, slot), baseBank.draftSlot(base.id, 1, target)};
    }
    // "Lead" (P17:5) of "One" onto base slot 1/`target`, P17:5 copied to P17:`copyIndex`.
    PCGMultiSourceProgramSlotCopy lead(int target = 0, int copyIndex = 20) {
        // The defaults fill slot 1/0 and P17:20. Calling it with another target but the same index
        // gives two slots that share one program copy.
        return slotCopy(one, files.one, oneBank, 1, 17, 5, target, copyIndex);
    }
    // "Keys" (P18:3) of "Two" onto base slot 1/`target`, P18:3 copied to P18:40.
    PCGMultiSourceProgramSlotCopy keys(int target = 1) {
        // Defaults to slot 1/1, so `lead()` and `keys()` fit into one batch without a clash.
        return slotCopy(two, files.two, twoBank, 6, 18, 3, target, 40);
    }
    // Hands the three links of the chain over one by one, as the single writer takes them; the
    // batch writer takes them as a whole.
    void writeOne(const PCGMultiSourceProgramSlotCopy& copy) {
        PCGMultiSourceProgramSlotWriter::write(base, files.base, destination, copy.program, copy.sourceSlot,
                                               copy.expectedTarget);
    }
    void writeBatch(const std::vector<PCGMultiSourceProgramSlotCopy>& copies) {
        PCGMultiSourceProgramSlotBatchWriter::write(base, files.base, destination, copies);
    }
    // The source slot's record pointed at `copy`.
    static Bytes slotPlaying(PCGFixture& from, int setlist, int slot, const PCGObjectAddress& copy) {
        // The bank sits in the low five bits of its byte, and the upper three belong to something
        // else and must survive. For bank 18 a byte 0x71 becomes 0x60 | 0x12 = 0x72. A bank of 32
        // or more would spill into the upper bits.
        Bytes bytes = bytesOf(from.slotRecord(setlist, slot));
        bytes[kSlotBankByte] = static_cast<std::uint8_t>((bytes[kSlotBankByte] & 0xE0) | copy.bankID);
        bytes[kSlotIndexByte] = static_cast<std::uint8_t>(copy.index);
        return bytes;
    }
    // For use after a refused write. A file placed at the destination by the test itself has to be
    // removed first.
    void expectNothingLeft() {
        EXPECT_FALSE(fs::exists(destination));
        EXPECT_TRUE(test::leftoverTemporaryFiles(folder.path()).empty());
    }
    Bytes written() { return readWholeFile(destination, kMaximumRead); }

    // Comes before `destination`, which is built from it during construction.
    test::TemporaryDirectory folder;
    PCGFixture baseBank = test::MultiSourceFixture::bank("B");
    PCGFixture oneBank = test::MultiSourceFixture::bank("S");
    PCGFixture twoBank = test::MultiSourceFixture::bank("T");
    test::MultiSourceFixture::Files files;
    SourceVersion base;
    SourceVersion one;
    SourceVersion two;
    // Outside the source folders, where a write would be refused. "src2" merely begins like "src",
    // the folder of "One", and must not be mistaken for part of it.
    fs::path destination = folder / "src2" / "Out.PCG";
};

// The smallest successful write: one program and one slot change, and the rest of the base must
// come through untouched.
TEST_F(PCGMultiSourceProgramSlotWriterTest, TheWrittenSlotIsTheSourceSlotPlayingTheCopiedProgram) {
    writeOne(lead());

    // Built from the base with one program record and one slot record replaced, so the comparison
    // below also covers every byte that should not change.
    PCGFixture expected = baseBank;
    std::ranges::copy(oneBank.programRecord(17, 5), expected.programRecord(17, 20).begin());
    expected.setSlotRecord(1, 0, slotPlaying(oneBank, 0, 1, program(17, 20)));
    EXPECT_EQ(written(), expected.bytes());
    // Spelled out: only byte 26 differs from the source slot (byte 25's bank bits name the same bank); the
    // directory entry mirrors the name and keeps its last four bytes.
    const auto target = expected.slotRecord(1, 0);
    const auto original = oneBank.slotRecord(0, 1);
    // The target is slot 0/1 of "One" apart from its index. P17:5 and P17:20 share a bank, so the
    // bank byte comes out the same.
    for (std::size_t offset = 0; offset < kSlotRecordBytes; ++offset) {
        if (offset != kSlotIndexByte) {
            EXPECT_EQ(target[offset], original[offset]) << "slot byte " << offset;
        }
    }
    EXPECT_EQ(target[kSlotIndexByte], 20);
    // Looks at `expected` instead of the file, which is enough because the two were found equal
    // above.
    EXPECT_TRUE(std::ranges::all_of(expected.directorySlotTail(1, 0),
                                    [](std::uint8_t byte) { return byte == 0xA5; }));
    // Entry 128 is slot 1/0, as set list 0 takes up entries 0 to 127.
    EXPECT_EQ(PCGSetListReader::read(destination)[128].name, "Lead");
    // The base is only read; the result is a new file.
    EXPECT_EQ(readWholeFile(files.base, kMaximumRead), baseBank.bytes());
    EXPECT_EQ(test::folderEntries(files.destinations), std::set<std::string>{"Out.PCG"});
    EXPECT_TRUE(test::leftoverTemporaryFiles(folder.path()).empty());
}

// Four slots need just three program copies here, since two of them play the same one. A shared
// target is allowed when the source program is the same, unlike the conflict tested further down.
TEST_F(PCGMultiSourceProgramSlotWriterTest, ABatchWritesSharedProgramsOnceAndTakesProgramsOfTheBase) {
    // The second slot names the same copy through another spelling of its file; the third brings a program
    // of the base itself, which only a batch may.
    PCGMultiSourceProgramSlotCopy sameCopy = lead(2);
    // The path leads out of the folder and back in, so it differs as text but names the same file.
    // Taking it for another source would turn the shared copy into a conflict.
    sameCopy.program.sourceURL = folder / "src" / ".." / "src" / "One.PCG";
    // Copies P18:3 of the base to P18:41. "Keys" copies the P18:3 of "Two" to P18:40, so the same
    // source address stands for two different records.
    PCGMultiSourceProgramSlotCopy own = slotCopy(base, files.base, baseBank, 6, 18, 3, 3, 41);
    writeBatch({lead(0), keys(1), sameCopy, own});

    // P17:20 is filled once for slots 1/0 and 1/2. The other two slots each bring a program of
    // their own.
    PCGFixture expected = baseBank;
    std::ranges::copy(oneBank.programRecord(17, 5), expected.programRecord(17, 20).begin());
    std::ranges::copy(twoBank.programRecord(18, 3), expected.programRecord(18, 40).begin());
    std::ranges::copy(baseBank.programRecord(18, 3), expected.programRecord(18, 41).begin());
    expected.setSlotRecord(1, 0, slotPlaying(oneBank, 0, 1, program(17, 20)));
    expected.setSlotRecord(1, 1, slotPlaying(twoBank, 0, 6, program(18, 40)));
    expected.setSlotRecord(1, 2, slotPlaying(oneBank, 0, 1, program(17, 20)));
    expected.setSlotRecord(1, 3, slotPlaying(baseBank, 0, 6, program(18, 41)));
    EXPECT_EQ(written(), expected.bytes());
    EXPECT_TRUE(test::leftoverTemporaryFiles(folder.path()).empty());

    // The single writer would otherwise stop at the existing file and not get as far as the chain.
    fs::remove(destination);
    test::expectErrorCase<PCGMultiSourceProgramSlotError>([&] { writeOne(own); }, SingleCase::invalidChain);
    expectNothingLeft();
}

// Each row breaks one link between program copy, source slot and target slot. Both writers must
// notice from the records alone, before a file is opened.
TEST_F(PCGMultiSourceProgramSlotWriterTest, RefusesChainsThatDoNotHoldBeforeAnyFile) {
    // No such file exists, so a writer that opened the base first would fail with a different
    // error.
    const fs::path missingBase = folder / "base" / "Missing.PCG";
    struct Row {
        const char* name;
        std::function<void(PCGMultiSourceProgramSlotCopy&)> change;
    };
    // Clearing the low two control bits makes the slot play a combi. Flipping the lowest bank bit
    // turns bank 17 into 16, and index 6 stands against the program's 5. Bank 32 no longer fits
    // the slot's five bank bits. A set list and slot of -1 mark an object that was not taken from
    // a slot, and a record one byte short cannot be written over a full one.
    const std::vector<Row> rows = {
        {"slot plays a combi", [](auto& c) { c.sourceSlot.rawSlot[kSlotControlOffset] &= 0xFC; }},
        {"slot plays another bank", [](auto& c) { c.sourceSlot.rawSlot[kSlotBankByte] ^= 1; }},
        {"slot plays another index", [](auto& c) { c.sourceSlot.rawSlot[kSlotIndexByte] = 6; }},
        {"target bank 32", [](auto& c) { c.program.targetAddress.bankID = 32; }},
        {"target a combi", [](auto& c) { c.program.targetAddress.kind = PCGObjectKind::combi; }},
        {"source slot of another source", [](auto& c) { c.sourceSlot.sourceID = UUID::random(); }},
        {"target slot of another file", [](auto& c) { c.expectedTarget.sourceID = UUID::random(); }},
        {"target slot 128", [](auto& c) { c.expectedTarget.sourceSlot = 128; }},
        {"direct object", [](auto& c) { c.sourceSlot.sourceSetlist = c.sourceSlot.sourceSlot = -1; }},
        {"short slot record", [](auto& c) { c.expectedTarget.rawSlot.pop_back(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new chain for each row, so the damage does not add up.
        PCGMultiSourceProgramSlotCopy broken = lead();
        row.change(broken);
        test::expectErrorCase<PCGMultiSourceProgramSlotError>(
            [&] {
                PCGMultiSourceProgramSlotWriter::write(base, missingBase, destination, broken.program,
                                                       broken.sourceSlot, broken.expectedTarget);
            },
            SingleCase::invalidChain);
        // The broken chain comes second, after one that holds. One bad member is enough to refuse
        // the whole batch.
        test::expectErrorCase<PCGMultiSourceProgramSlotBatchError>(
            [&] {
                PCGMultiSourceProgramSlotBatchWriter::write(base, missingBase, destination, {keys(), broken});
            },
            BatchCase::invalidChain);
    }
    // A target bank that fits the slot but is no user bank is the program stage's to refuse.
    PCGMultiSourceProgramSlotCopy internal = lead();
    // Bank 5 is below 32 and source and target agree, so the address passes the check of the chain
    // and reaches the later stage.
    internal.program.sourceAddress = internal.program.targetAddress = program(5, 3);
    // The slot has to play 5:3 as well. If it still named P17:5, the write would already stop at
    // invalidChain and the later check would go untested.
    internal.sourceSlot.rawSlot[kSlotBankByte] =
        static_cast<std::uint8_t>((internal.sourceSlot.rawSlot[kSlotBankByte] & 0xE0) | 5);
    internal.sourceSlot.rawSlot[kSlotIndexByte] = 3;
    test::expectErrorCase<PCGMultiSourceProgramError>([&] { writeOne(internal); },
                                                      PCGMultiSourceProgramError::Case::invalidAddress);
    // Covers the rows above too, since none of them should have created anything.
    expectNothingLeft();
}

// Each chain here holds on its own; it is the combination that fails, or the lack of any member.
TEST_F(PCGMultiSourceProgramSlotWriterTest, RefusesBatchesThatDoNotFitTogetherBeforeAnyFile) {
    const fs::path missingBase = folder / "base" / "Missing.PCG";
    // Another record for P17:20, which "Lead" fills.
    const PCGMultiSourceProgramSlotCopy otherProgram = slotCopy(two, files.two, twoBank, 1, 17, 5, 3, 20);
    struct Row {
        const char* name;
        std::vector<PCGMultiSourceProgramSlotCopy> copies;
        BatchCase expected;
    };
    // The same chain given twice is refused too, although both would write the same bytes. In the
    // last row the slots 1/0 and 1/3 differ, but P17:20 would have to take two different programs,
    // one from "One" and one from "Two".
    const std::vector<Row> rows = {
        {"no copies", {}, BatchCase::emptyCopies},
        {"one copy twice", {lead(), lead()}, BatchCase::duplicateTargetSlot},
        {"two copies, one base slot", {lead(0), keys(0)}, BatchCase::duplicateTargetSlot},
        {"two programs for one place", {lead(0), otherProgram}, BatchCase::conflictingTargetProgram},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::expectErrorCase<PCGMultiSourceProgramSlotBatchError>(
            [&] { PCGMultiSourceProgramSlotBatchWriter::write(base, missingBase, destination, row.copies); },
            row.expected);
    }
    expectNothingLeft();
}

// The destination is judged ahead of the other inputs: first whether it lies inside a source's
// folder, then whether it exists.
TEST_F(PCGMultiSourceProgramSlotWriterTest, RefusesTheDestinationFirstAndLeavesNothingBehind) {
    const fs::path missingBase = folder / "base" / "Missing.PCG";
    const PCGMultiSourceProgramSlotCopy copy = lead();
    // The base and "One" exist as files, but the location is reported and not their existence.
    // Overwriting either would destroy an input.
    for (const fs::path& inside : {files.base, files.one, folder / "src" / "Out.PCG"}) {
        SCOPED_TRACE(inside.string());
        test::expectErrorCase<PCGMultiSourceProgramError>(
            [&] {
                PCGMultiSourceProgramSlotWriter::write(base, files.base, inside, copy.program,
                                                       copy.sourceSlot, copy.expectedTarget);
            },
            PCGMultiSourceProgramError::Case::destinationInsideSourceFolder);
        // The error type is the same for both writers here, while an existing destination is
        // reported through each writer's own type.
        test::expectErrorCase<PCGMultiSourceProgramError>(
            [&] { PCGMultiSourceProgramSlotBatchWriter::write(base, files.base, inside, {copy}); },
            PCGMultiSourceProgramError::Case::destinationInsideSourceFolder);
    }
    // An existing destination is refused before the base is even looked for.
    writeNewFile(destination, Bytes{1});
    test::expectErrorCase<PCGMultiSourceProgramSlotError>(
        [&] {
            PCGMultiSourceProgramSlotWriter::write(base, missingBase, destination, copy.program,
                                                   copy.sourceSlot, copy.expectedTarget);
        },
        SingleCase::destinationExists);
    test::expectErrorCase<PCGMultiSourceProgramSlotBatchError>(
        [&] { PCGMultiSourceProgramSlotBatchWriter::write(base, missingBase, destination, {copy}); },
        BatchCase::destinationExists);
    // The test's own byte is still there, so neither attempt wrote to the file.
    EXPECT_EQ(written(), Bytes{1});
    EXPECT_TRUE(test::leftoverTemporaryFiles(folder.path()).empty());
}

// The records in memory are stale while the chain still holds, so the difference only shows when
// the slots are compared with the files.
TEST_F(PCGMultiSourceProgramSlotWriterTest, SlotsChangedSincePlanningLeaveNothingBehind) {
    struct Row {
        const char* name;
        std::function<void(PCGMultiSourceProgramSlotCopy&)> change;
        SingleCase single;
        BatchCase batch;
    };
    // One flipped bit in the slot's comment leaves bank, index and kind alone. The chain check
    // passes and the comparison with the file has to find it.
    const std::vector<Row> rows = {
        {"source slot", [](auto& c) { c.sourceSlot.rawSlot[kSlotCommentOffset] ^= 1; },
         SingleCase::sourceSlotChanged, BatchCase::sourceSlotChanged},
        {"target slot", [](auto& c) { c.expectedTarget.rawSlot[kSlotCommentOffset] ^= 1; },
         SingleCase::targetSlotChanged, BatchCase::targetSlotChanged},
    };
    // Both writers get the same stale chain, and each must leave the folder as it was before the
    // next one runs.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PCGMultiSourceProgramSlotCopy stale = lead();
        row.change(stale);
        test::expectErrorCase<PCGMultiSourceProgramSlotError>([&] { writeOne(stale); }, row.single);
        test::expectErrorCase<PCGMultiSourceProgramSlotBatchError>(
            [&] {
                // "Keys" is up to date, but nothing of it may be written either: a batch succeeds
                // or fails as a whole.
                writeBatch({keys(), stale});
            },
            row.batch);
        expectNothingLeft();
    }
}

// What the observer saw in the destination's folder, and where it put something.
std::set<std::string> slotSeenWhileWriting;
// Limits the observer to one destination, so a call for another path changes nothing.
fs::path slotAppearingAt;

// Acts in the gap between the verified copy and the move, when the writer has already found the
// destination free. The listing comes first, so that it does not include the file added here.
void putSomethingAtTheSlotDestination(const fs::path& destination) {
    if (destination == slotAppearingAt) {
        slotSeenWhileWriting = test::folderEntries(destination.parent_path());
        writeNewFile(destination, Bytes{7});
    }
}

// The check at the start cannot see a file that turns up later, so the move itself must refuse to
// replace one.
TEST_F(PCGMultiSourceProgramSlotWriterTest, ADestinationThatAppearsDuringTheWriteIsKeptAndNoPCGIsListed) {
    const auto previous = PCGSlotRewrite::replaceVerifiedCopyObserver(putSomethingAtTheSlotDestination);
    // Each entry runs one writer together with the error it must give; the loop below then makes
    // the same checks for both.
    const std::vector<std::function<void()>> writes = {
        [&] {
            test::expectErrorCase<PCGMultiSourceProgramSlotError>([&] { writeOne(lead()); },
                                                                  SingleCase::destinationExists);
        },
        [&] {
            test::expectErrorCase<PCGMultiSourceProgramSlotBatchError>(
                [&] {
                    writeBatch({lead(), keys()});
                },
                BatchCase::destinationExists);
        },
    };
    for (const auto& write : writes) {
        slotAppearingAt = destination;
        // Emptied so that a writer which never reaches the observer fails the count below and does
        // not pass on the names seen for the one before it.
        slotSeenWhileWriting.clear();
        write();
        // Only the slot temporary was there, a hidden temporary: the programs are not written to a file
        // of their own first.
        EXPECT_EQ(slotSeenWhileWriting.size(), 1u);
        for (const std::string& name : slotSeenWhileWriting) {
            EXPECT_TRUE(name.starts_with(".") && name.ends_with(".tmp")) << name;
        }
        // The observer's byte 7 is the whole content, so the finished copy did not replace it.
        EXPECT_EQ(written(), Bytes{7});
        EXPECT_EQ(test::folderEntries(files.destinations), std::set<std::string>{"Out.PCG"});
        // Frees the destination for the second writer, which would otherwise be refused at the
        // start and never reach the observer.
        fs::remove(destination);
    }
    PCGSlotRewrite::replaceVerifiedCopyObserver(previous);
    EXPECT_TRUE(test::leftoverTemporaryFiles(folder.path()).empty());
}

// Where the observer changes a source's folder while a write runs, and with which file.
fs::path sourceChangingAt;
fs::path sourceChange;

// Writes a side file next to a source once the copy has been verified. The source's own bytes stay
// the same; it is the fingerprint that must bring the change to light.
void changeASourceWhileWriting(const fs::path& destination) {
    if (destination == sourceChangingAt) {
        test::writeFixtureFile(sourceChange, "#KORG Script Version 1.0\n");
    }
}

TEST_F(PCGMultiSourceProgramSlotWriterTest, ASourceChangedAfterItWasReadStopsTheWriteBeforeTheMove) {
    // The programs and the slots are written and read back together, and the sources proved unchanged once
    // more before the result moves into place: a change after they were read still stops both writers.
    const auto previous = PCGSlotRewrite::replaceVerifiedCopyObserver(changeASourceWhileWriting);
    sourceChangingAt = destination;
    // For the batch the change concerns "Two", the source of its second member, so looking at the
    // first source again would not be enough.
    sourceChange = folder / "other" / "Two.KSC";
    test::expectErrorCase<FingerprintError>(
        [&] {
            writeBatch({lead(), keys()});
        },
        FingerprintError::Case::sourceChanged);
    expectNothingLeft();
    // The side file of "Two" stays where it is. That does not affect this write, which reads only
    // the base and "One", so the error has to come from the new side file here.
    sourceChange = folder / "src" / "One.KSC";
    test::expectErrorCase<FingerprintError>([&] { writeOne(lead()); }, FingerprintError::Case::sourceChanged);
    expectNothingLeft();
    // Put back after both writes, because each of them needs the observer to make its change.
    PCGSlotRewrite::replaceVerifiedCopyObserver(previous);
}

} // namespace
} // namespace tessaro
