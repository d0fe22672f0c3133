/*
 * Tests the writers that carry out linked copy plans: PCGLinkedCopyWriter for one plan and
 * PCGLinkedBatchWriter for several. Each success test builds the expected bank by hand from the
 * untouched fixture and compares it with the written file byte for byte. The refusal tests cover
 * inconsistent plans, batches that clash, bad destinations and a source that changed after
 * planning, and they check that nothing is left behind. Plans have to be made before the source is
 * changed, since they carry the bytes that the writer checks against. One test hooks into the
 * write itself through an observer.
 */
#include "PCG/PCGSetListReader.h"
#include "Slots/PCGSlotRewrite.h"
#include "Support/AtomicFile.h"
#include "Support/Files.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGWriterTesting.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Transfer/PCGLinkedCopyWriter.h"
#include "Transfer/PCGObjectCopyWriter.h"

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
using test::combi;
using test::PCGFixture;
using test::program;
using namespace test::PCGLayout;
using Mapping = std::map<PCGObjectAddress, PCGObjectAddress>;

using test::kMaximumRead;
using test::slotPlaying;

class PCGLinkedCopyWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory bytes after a name are no copy of anything: a linked copy must leave them alone.
        std::ranges::fill(fixture.directorySlotTail(1, 0), std::uint8_t{0xA5});
        // Written after the fill above, so the marker bytes are part of the source file.
        source = test::writeSourceBankBesideSibling(folder.path(), fixture);
    }

    PCGLinkedCopyPlan plan(int sourceSetlist, int sourceSlot, int targetSetlist, int targetSlot,
                           const PCGObjectAddress& combiTarget, const Mapping& programs) {
        // Reads the file anew on each call, so a plan holds the bytes that are on disk at that
        // moment.
        return PCGLinkedCopyPlanner::prepare(source, sourceID, sourceSetlist, sourceSlot, targetSetlist,
                                             targetSlot, combiTarget, programs);
    }
    // Slot 0/0 ("Pad", combi 7:0) to slot 1/0 as combi 7:10 with P17:5 copied to P17:20.
    PCGLinkedCopyPlan padPlan() {
        return plan(0, 0, 1, 0, combi(7, 10), {{program(17, 5), program(17, 20)}});
    }
    // Slot 0/4 ("Keys", combi 7:1) to slot 1/1 as combi 7:11 with P17:5 to P17:20 and P17:9 to P17:21.
    PCGLinkedCopyPlan keysPlan() {
        // The first pair repeats the one in padPlan on purpose: a batch of both has one program
        // copy in common.
        return plan(0, 4, 1, 1, combi(7, 11),
                    {{program(17, 5), program(17, 20)}, {program(17, 9), program(17, 21)}});
    }
    // The source written again with a change, as if someone edited it after planning.
    void changeSource(const std::function<void(PCGFixture&)>& change) {
        // Works on a copy, so fixture keeps describing the bank as planned and successive changes
        // do not add up.
        PCGFixture changed = fixture;
        change(changed);
        changed.write(folder / "src", "Bank.PCG");
    }
    void expectNothingLeft() { EXPECT_TRUE(test::leftoverTemporaryFiles(folder.path()).empty()); }
    Bytes written() { return readWholeFile(destination, kMaximumRead); }

    test::TemporaryDirectory folder;
    PCGFixture fixture = test::linkedCopyFixture();
    UUID sourceID = UUID::random();
    fs::path source;
    // Lies in a sibling of the source's folder because the writers refuse destinations inside src.
    // The path is built from folder, which must therefore be declared earlier.
    fs::path destination = folder / "src2" / "Linked.PCG";
};

TEST_F(PCGLinkedCopyWriterTest, TheTargetSlotPlaysTheCopiedCombiWithTheSourceSlotsRecord) {
    PCGLinkedCopyWriter::write(source, destination, padPlan());

    PCGFixture expected = fixture;
    std::ranges::copy(fixture.programRecord(17, 5), expected.programRecord(17, 20).begin());
    // Timbres 0 and 4 are the ones in combi 7:0 that take part and play 17:5; the rest of the
    // record is copied as it is.
    std::ranges::copy(test::withTimbresPlaying(fixture.combiRecord(7, 0), {0, 4}, program(17, 20)),
                      expected.combiRecord(7, 10).begin());
    expected.setSlotRecord(1, 0, slotPlaying(fixture, 0, 0, combi(7, 10)));
    const Bytes result = written();
    // An assertion rather than an expectation: the checks that follow look into expected and say
    // something about the written file only if the two are equal.
    ASSERT_EQ(result, expected.bytes());

    // Spelled out: the slot record differs from the source slot's only in byte 26 (byte 25's bank bits are
    // the same bank, its upper bits the source's transpose); its directory entry mirrors the name and
    // keeps its last four bytes.
    const auto target = expected.slotRecord(1, 0);
    const auto original = fixture.slotRecord(0, 0);
    for (std::size_t offset = 0; offset < kSlotRecordBytes; ++offset) {
        if (offset != kSlotIndexByte) {
            EXPECT_EQ(target[offset], original[offset]) << "slot byte " << offset;
        }
    }
    // The combi moved from 7:0 to 7:10, so the index byte holds 10.
    EXPECT_EQ(target[kSlotIndexByte], 10);
    // The source's upper three bits are not zero. Without this the loop above could not show that
    // they survive the change of combi.
    EXPECT_NE(original[kSlotBankByte] & 0xE0, 0);
    EXPECT_TRUE(std::ranges::all_of(expected.directorySlotTail(1, 0),
                                    [](std::uint8_t byte) { return byte == 0xA5; }));
    // The reader returns the slots of all set lists in one row, so slot 1/0 is entry 1 * 128 + 0 =
    // 128.
    const std::vector<PCGSlotSummary> slots = PCGSetListReader::read(destination);
    EXPECT_EQ(slots[128].name, "Pad");
    EXPECT_EQ(slots[128].comment, "Layer");
    EXPECT_EQ(readWholeFile(source, kMaximumRead), fixture.bytes());
    expectNothingLeft();
}

TEST_F(PCGLinkedCopyWriterTest, ASlotCanPlayItsCombiRewrittenInPlace) {
    // Source and target are the same slot and the same combi. Only the program copy and timbre 6
    // change; the slot record stays, because it still plays 7:0.
    PCGLinkedCopyWriter::write(source, destination,
                               plan(0, 0, 0, 0, combi(7, 0), {{program(18, 2), program(18, 3)}}));

    PCGFixture expected = fixture;
    std::ranges::copy(fixture.programRecord(18, 2), expected.programRecord(18, 3).begin());
    std::ranges::copy(test::withTimbresPlaying(fixture.combiRecord(7, 0), {6}, program(18, 3)),
                      expected.combiRecord(7, 0).begin());
    EXPECT_EQ(written(), expected.bytes());
    expectNothingLeft();
}

TEST_F(PCGLinkedCopyWriterTest, ABatchCopiesSlotsAsTheyWereAndWritesSharedCopiesOnce) {
    // The first plan overwrites slot 0/4, which the second plan copies: it copies the slot as it was.
    PCGLinkedCopyPlan pad = plan(0, 0, 0, 4, combi(7, 10), {{program(17, 5), program(17, 20)}});
    // Both plans copy 17:5 to 17:20. The same source at the same target is no conflict, unlike two
    // different programs sent to one place.
    PCGLinkedBatchWriter::write(source, destination, {pad, keysPlan()});

    PCGFixture expected = fixture;
    std::ranges::copy(fixture.programRecord(17, 5), expected.programRecord(17, 20).begin());
    std::ranges::copy(fixture.programRecord(17, 9), expected.programRecord(17, 21).begin());
    std::ranges::copy(test::withTimbresPlaying(fixture.combiRecord(7, 0), {0, 4}, program(17, 20)),
                      expected.combiRecord(7, 10).begin());
    // The helper sets one program per call, so the combi is built in two steps: timbre 0 to 17:20,
    // then timbre 1 to 17:21.
    Bytes keys = test::withTimbresPlaying(fixture.combiRecord(7, 1), {0}, program(17, 20));
    std::ranges::copy(test::withTimbresPlaying(keys, {1}, program(17, 21)),
                      expected.combiRecord(7, 11).begin());
    expected.setSlotRecord(0, 4, slotPlaying(fixture, 0, 0, combi(7, 10)));
    // Slot 0/4 is taken from fixture, not from expected, where the line above has already replaced
    // it. The writer likewise has to use the slot as it was before the batch.
    expected.setSlotRecord(1, 1, slotPlaying(fixture, 0, 4, combi(7, 11)));
    EXPECT_EQ(written(), expected.bytes());
    expectNothingLeft();
}

TEST_F(PCGLinkedCopyWriterTest, RefusesChainsThatDoNotHoldBeforeAnyFile) {
    // The file is absent, so a writer that opened the source before checking the plan would report
    // something other than invalidChain.
    const fs::path missing = folder / "src" / "Missing.PCG";
    const PCGLinkedCopyPlan good = padPlan();
    const PCGLinkedCopyPlan keys = keysPlan();
    struct Row {
        const char* name;
        std::function<void(PCGLinkedCopyPlan&)> change;
    };
    // A plan is a chain: the slot must play the combi that is copied, and the combi must be
    // remapped to the programs that are copied. The rows break one link, or an address, kind or
    // record size, at a time. For example, index byte 1 makes the slot play 7:1 while the plan
    // copies 7:0.
    const std::vector<Row> rows = {
        {"combi copy without remap", [](PCGLinkedCopyPlan& p) { p.combi.combiProgramRemaps.clear(); }},
        {"slot plays a program", [](PCGLinkedCopyPlan& p) { p.sourceSlot.rawSlot[kSlotControlOffset] |= 1; }},
        {"slot plays another bank", [](PCGLinkedCopyPlan& p) { p.sourceSlot.rawSlot[kSlotBankByte] ^= 1; }},
        {"slot plays another index", [](PCGLinkedCopyPlan& p) { p.sourceSlot.rawSlot[kSlotIndexByte] = 1; }},
        {"combi target bank 32", [](PCGLinkedCopyPlan& p) { p.combi.target.bankID = 32; }},
        {"combi target a program",
         [](PCGLinkedCopyPlan& p) { p.combi.target.kind = PCGObjectKind::program; }},
        {"program copy of a combi",
         [](PCGLinkedCopyPlan& p) { p.programs[0].source.kind = PCGObjectKind::combi; }},
        {"slots of two sources", [](PCGLinkedCopyPlan& p) { p.expectedTarget.sourceID = UUID::random(); }},
        {"target slot 128", [](PCGLinkedCopyPlan& p) { p.expectedTarget.sourceSlot = 128; }},
        {"direct object",
         [](PCGLinkedCopyPlan& p) { p.sourceSlot.sourceSetlist = p.sourceSlot.sourceSlot = -1; }},
        {"short slot record", [](PCGLinkedCopyPlan& p) { p.sourceSlot.rawSlot.pop_back(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new copy for each row, so that one change does not carry over into the next.
        PCGLinkedCopyPlan broken = good;
        row.change(broken);
        test::expectErrorCase<PCGLinkedCopyError>(
            [&] { PCGLinkedCopyWriter::write(missing, destination, broken); },
            PCGLinkedCopyError::Case::invalidChain);
        test::expectErrorCase<PCGLinkedBatchError>(
            [&] {
                // The broken plan comes second, after a good one, so checking only the first plan
                // of a batch would not be enough.
                PCGLinkedBatchWriter::write(missing, destination, {keys, broken});
            },
            PCGLinkedBatchError::Case::invalidChain);
    }
    // The refusal comes before any output: neither a destination nor a temporary file may appear.
    EXPECT_TRUE(test::folderEntries(folder / "src2").empty());
}

TEST_F(PCGLinkedCopyWriterTest, RefusesBatchesThatDoNotFitTogetherBeforeAnyFile) {
    using Case = PCGLinkedBatchError::Case;
    const fs::path missing = folder / "src" / "Missing.PCG";
    const PCGLinkedCopyPlan pad = padPlan();
    PCGLinkedCopyPlan otherSource = keysPlan();
    // Both IDs change together, which keeps this plan consistent in itself. The mismatch with the
    // other plan is then the only reason to refuse it.
    otherSource.sourceSlot.sourceID = otherSource.expectedTarget.sourceID = UUID::random();
    // P17:9 onto the place the pad plan gives P17:5.
    const PCGLinkedCopyPlan conflicting = plan(0, 4, 1, 1, combi(7, 11), {{program(17, 9), program(17, 20)}});
    PCGLinkedCopyPlan sameSlot = keysPlan();
    // Only the target slot is taken from the other plan; the combi and program copies still go to
    // their own places, so no object conflict can hide the slot conflict.
    sameSlot.expectedTarget = pad.expectedTarget;
    struct Row {
        const char* name;
        std::vector<PCGLinkedCopyPlan> plans;
        Case expected;
    };
    // Repeating a plan is refused for its target slot, since its object copies are identical and
    // could be shared. The last row has separate slots and combis, but sends 17:5 and 17:9 to
    // 17:20.
    const std::vector<Row> rows = {
        {"no plans", {}, Case::emptyPlans},
        {"two sources", {pad, otherSource}, Case::invalidChain},
        {"one plan twice", {pad, pad}, Case::duplicateTargetSlot},
        {"two plans, one target slot", {pad, sameSlot}, Case::duplicateTargetSlot},
        {"two programs onto one place", {pad, conflicting}, Case::conflictingTargetObject},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::expectErrorCase<PCGLinkedBatchError>(
            [&] { PCGLinkedBatchWriter::write(missing, destination, row.plans); }, row.expected);
    }
    EXPECT_TRUE(test::folderEntries(folder / "src2").empty());
}

TEST_F(PCGLinkedCopyWriterTest, RefusesDestinationsInTheSourceFolderOrInUse) {
    const PCGLinkedCopyPlan pad = padPlan();
    fs::create_directories(folder / "src" / "deeper");
    // The source file itself, a new file beside it and one in a subfolder: the rule covers the
    // whole tree below the source's folder.
    for (const fs::path& inside :
         {source, folder / "src" / "Linked.PCG", folder / "src" / "deeper" / "Linked.PCG"}) {
        SCOPED_TRACE(inside.string());
        test::expectErrorCase<PCGLinkedCopyError>([&] { PCGLinkedCopyWriter::write(source, inside, pad); },
                                                  PCGLinkedCopyError::Case::destinationInsideSourceFolder);
        test::expectErrorCase<PCGLinkedBatchError>(
            [&] { PCGLinkedBatchWriter::write(source, inside, {pad}); },
            PCGLinkedBatchError::Case::destinationInsideSourceFolder);
    }
    // One recognizable byte, checked again below to prove that an existing file is not
    // overwritten.
    writeNewFile(destination, Bytes{1});
    test::expectErrorCase<PCGLinkedCopyError>([&] { PCGLinkedCopyWriter::write(source, destination, pad); },
                                              PCGLinkedCopyError::Case::destinationExists);
    test::expectErrorCase<PCGLinkedBatchError>(
        [&] { PCGLinkedBatchWriter::write(source, destination, {pad}); },
        PCGLinkedBatchError::Case::destinationExists);
    EXPECT_EQ(written(), Bytes{1});
    expectNothingLeft();
}

TEST_F(PCGLinkedCopyWriterTest, ASourceChangedSincePlanningLeavesNothingBehind) {
    // An empty single and batch mean that the change concerns a program or combi record. Those are
    // checked by the object copy step, whose own error then comes through both writers.
    struct Row {
        const char* name;
        std::function<void(PCGFixture&)> change;
        std::optional<PCGLinkedCopyError::Case> single;
        std::optional<PCGLinkedBatchError::Case> batch;
    };
    // The rows touch what the keys plan uses: source slot 0/4, target slot 1/1, program 17:9 and
    // combi 7:11. The pad plan uses none of these, so in a batch the second plan causes the
    // failure.
    const std::vector<Row> rows = {
        {"source slot", [](PCGFixture& f) { f.setSlotComment(0, 4, "Changed"); },
         PCGLinkedCopyError::Case::slotSnapshotChanged, PCGLinkedBatchError::Case::slotSnapshotChanged},
        {"target slot", [](PCGFixture& f) { f.setSlotName(1, 1, "Taken"); },
         PCGLinkedCopyError::Case::slotSnapshotChanged, PCGLinkedBatchError::Case::slotSnapshotChanged},
        {"copied program", [](PCGFixture& f) { f.setProgramName(17, 9, "Edited"); }, std::nullopt,
         std::nullopt},
        {"combi target", [](PCGFixture& f) { f.setCombiName(7, 11, "Taken"); }, std::nullopt, std::nullopt},
    };
    // Planned once, ahead of the loop, so the snapshots show the unchanged bank while the file on
    // disk differs from them in each round.
    const std::vector<PCGLinkedCopyPlan> plans{padPlan(), keysPlan()};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        changeSource(row.change);
        if (row.single) {
            test::expectErrorCase<PCGLinkedCopyError>(
                [&] { PCGLinkedCopyWriter::write(source, destination, plans[1]); }, *row.single);
            test::expectErrorCase<PCGLinkedBatchError>(
                [&] { PCGLinkedBatchWriter::write(source, destination, plans); }, *row.batch);
        } else {
            test::expectErrorCase<PCGObjectCopyError>(
                [&] { PCGLinkedCopyWriter::write(source, destination, plans[1]); },
                PCGObjectCopyError::Case::invalidSnapshot);
            test::expectErrorCase<PCGObjectCopyError>(
                [&] { PCGLinkedBatchWriter::write(source, destination, plans); },
                PCGObjectCopyError::Case::invalidSnapshot);
        }
        // The object copy may fail after work has begun, so both the destination folder and the
        // temporary files are checked.
        EXPECT_TRUE(test::folderEntries(folder / "src2").empty());
        expectNothingLeft();
    }
}

// What the observer saw in the destination's folder, and where it put something.
std::set<std::string> linkedSeenWhileWriting;
// The observer is a plain function without captures, so the test passes the path in and gets the
// listing back through variables at namespace scope.
fs::path linkedAppearingAt;

void putSomethingAtTheLinkedDestination(const fs::path& destination) {
    // Reacts to the one path under test and ignores calls for other files.
    if (destination == linkedAppearingAt) {
        // Listed before the new file is created, so the listing holds only what the writer itself
        // had put there.
        linkedSeenWhileWriting = test::folderEntries(destination.parent_path());
        writeNewFile(destination, Bytes{7});
    }
}

TEST_F(PCGLinkedCopyWriterTest, ADestinationThatAppearsDuringTheWriteIsKeptAndNoPCGIsEverListed) {
    // The previous observer is kept and put back at the end; otherwise later tests in the same
    // process would run with this one.
    const auto previous = PCGSlotRewrite::replaceVerifiedCopyObserver(putSomethingAtTheLinkedDestination);
    const std::vector<std::function<void()>> writes = {
        [&] {
            test::expectErrorCase<PCGLinkedCopyError>(
                [&] { PCGLinkedCopyWriter::write(source, destination, padPlan()); },
                PCGLinkedCopyError::Case::destinationExists);
        },
        [&] {
            test::expectErrorCase<PCGLinkedBatchError>(
                [&] {
                    PCGLinkedBatchWriter::write(source, destination, {padPlan(), keysPlan()});
                },
                PCGLinkedBatchError::Case::destinationExists);
        },
    };
    for (const auto& write : writes) {
        // Set anew for each writer, and the old listing is cleared, so the second round cannot
        // pass on what the first one saw.
        linkedAppearingAt = destination;
        linkedSeenWhileWriting.clear();
        write();
        // The objects file and the slot temporary were there, and both were hidden temporaries.
        EXPECT_EQ(linkedSeenWhileWriting.size(), 2u);
        for (const std::string& name : linkedSeenWhileWriting) {
            EXPECT_TRUE(name.starts_with(".") && name.ends_with(".tmp")) << name;
        }
        // The file that appeared in between keeps its content: the last step must not replace a
        // destination, even though it was free when the write began.
        EXPECT_EQ(written(), Bytes{7});
        EXPECT_EQ(test::folderEntries(folder / "src2"), std::set<std::string>{"Linked.PCG"});
        // Clears the destination for the next writer, which would otherwise be refused at the
        // start and not reach the observer.
        fs::remove(destination);
    }
    PCGSlotRewrite::replaceVerifiedCopyObserver(previous);
    expectNothingLeft();
}

} // namespace
} // namespace tessaro
