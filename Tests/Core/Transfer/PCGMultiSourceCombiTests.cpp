/*
 * Runs the combi planner and writer on small fixture files in a temporary directory and compares
 * what they write, byte for byte, with banks kept in memory. A test first prepares a plan, which
 * records the source and target bytes it relies on, then may alter the plan, the files or the
 * destination, and hands the plan to the writer. Refusals are checked by error type and case, and
 * refused writes by the absence of leftovers. Observers installed in the production code change
 * files in the middle of an operation; they share state with their tests through variables at
 * namespace scope.
 */
#include "PCG/PCGSetListReader.h"
#include "PCG/TargetPlanError.h"
#include "Samples/FingerprintError.h"
#include "Services/FileStager.h"
#include "Slots/PCGSlotRewrite.h"
#include "Support/AtomicFile.h"
#include "Support/Files.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/MultiSourceFixture.h"
#include "Tests/Support/PCGWriterTesting.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Transfer/PCGMultiSourceCombiPlanner.h"
#include "Transfer/PCGMultiSourceCombiWriter.h"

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
using PlanCase = PCGMultiSourceCombiPlanError::Case;
using WriteCase = PCGMultiSourceCombiError::Case;

using test::bytesOf;
using test::kMaximumRead;
using test::slotPlaying;

// Holds three banks in memory, their files on disk and the versions opened from them. The base
// supplies the file to build on, "One" the combi, and "Two" only direct program slots. A plan is
// valid just as long as files and versions agree, so a test that changes a bank has to write and
// open it again.
class PCGMultiSourceCombiTest : public ::testing::Test {
protected:
    void SetUp() override { writeFiles(); }

    // Kept apart from SetUp so that a test can replace a bank and call it again. Writing comes
    // before opening because a version describes the file as it is at that moment.
    void writeFiles() {
        files = test::MultiSourceFixture::write(folder.path(), baseBank, oneBank, twoBank);
        base = test::SourceFolderFixture::opened(files.base);
        one = test::SourceFolderFixture::opened(files.one);
        two = test::SourceFolderFixture::opened(files.two);
    }
    // Takes the base and "One" as they are now, so a caller varies just the slots, the target
    // combi and the program map. Set lists and slots count from 0, and a refusal reaches the
    // caller as an exception.
    PCGMultiSourceCombiPlan plan(int sourceSetlist, int sourceSlot, int targetSetlist, int targetSlot,
                                 const PCGObjectAddress& targetCombi, const Mapping& programs) {
        return PCGMultiSourceCombiPlanner::prepare(base, files.base, one, files.one, sourceSetlist,
                                                   sourceSlot, targetSetlist, targetSlot, targetCombi,
                                                   programs);
    }
    // "Pad" of "One" (combi 7:0: P17:5 on timbres 0 and 5, P19:2 on timbre 1) onto base slot 1/0 as combi
    // 7:10, P17:5 to P17:20 and P19:2 to P19:21.
    PCGMultiSourceCombiPlan padPlan() {
        return plan(0, 0, 1, 0, combi(7, 10),
                    {{program(17, 5), program(17, 20)}, {program(19, 2), program(19, 21)}});
    }
    // Slot 0/`slot` of `from`, playing program `bank`:`index`, onto base slot 1/`target`, its program to
    // index `copyIndex`.
    PCGMultiSourceProgramSlotCopy direct(const SourceVersion& version, const fs::path& url, PCGFixture& from,
                                         int slot, int bank, int index, int target, int copyIndex) {
        // The expected records come from the banks in memory, not from the files. `version`, `url`
        // and `from` must therefore describe the same source, or the planned bytes will not match
        // what the writer reads. One `bank` serves both addresses, so the copy stays in its bank:
        // bank 18, index 3 and copyIndex 40 give P18:3 to P18:40.
        PCGMultiSourceProgramCopy copy{version,
                                       url,
                                       program(bank, index),
                                       bytesOf(from.programRecord(bank, index)),
                                       program(bank, copyIndex),
                                       bytesOf(baseBank.programRecord(bank, copyIndex))};
        // The source slot carries the source's id and the target slot the base's id; the writer
        // uses these ids to tell which file a slot record belongs to.
        return {copy, from.draftSlot(version.id, 0, slot), baseBank.draftSlot(base.id, 1, target)};
    }
    // Without `directs` the combi is written alone. The files to read come from the plan, so a
    // test can alter the plan and leave everything else as it was.
    void write(const PCGMultiSourceCombiPlan& plan,
               const std::vector<PCGMultiSourceProgramSlotCopy>& directs = {}) {
        PCGMultiSourceCombiWriter::write(plan, destination, directs);
    }
    // "One" written again with a change, its version re-opened under the same id, and the plan told of
    // the new fingerprint: only the planned bytes are stale.
    void editSource(PCGMultiSourceCombiPlan& stale, const std::function<void(PCGFixture&)>& change) {
        // The change goes into a copy, so `oneBank` still holds the planned state and can be
        // written back later.
        PCGFixture changed = oneBank;
        change(changed);
        changed.write(folder / "src", "One.PCG");
        const std::string fingerprint = test::SourceFolderFixture::opened(files.one).metadataFingerprint;
        // The plan's source and each of its program copies hold a fingerprint of their own. Both
        // places need the new one, or the write would stop at the fingerprint and never reach the
        // comparison of planned bytes that the test is after.
        stale.source.metadataFingerprint = fingerprint;
        for (PCGMultiSourceProgramCopy& copy : stale.programs) {
            copy.source.metadataFingerprint = fingerprint;
        }
    }
    // Describes the state after a refused write: no result and no temporary. A test that puts its
    // own file at the destination has to remove it before calling this.
    void expectNothingLeft() {
        EXPECT_FALSE(fs::exists(destination));
        EXPECT_TRUE(test::leftoverTemporaryFiles(folder.path()).empty());
    }

    // Declared ahead of `destination`, whose initializer reads it; members are initialized in the
    // order of their declaration.
    test::TemporaryDirectory folder;
    // The banks in memory are the reference for expected bytes. Tests build a wanted result by
    // copying records between them, then compare it with the file.
    PCGFixture baseBank = test::MultiSourceFixture::bank("B");
    PCGFixture oneBank = test::MultiSourceFixture::bank("S");
    PCGFixture twoBank = test::MultiSourceFixture::bank("T");
    test::MultiSourceFixture::Files files;
    SourceVersion base;
    SourceVersion one;
    SourceVersion two;
    // Lies outside the folders of the base and of "One", since a destination inside those is
    // refused. The name begins with "src", the folder of "One", so a check that compared paths as
    // plain text would take it for a place inside that folder.
    fs::path destination = folder / "src2" / "Out.PCG";
};

// Three active timbres share two programs, so the plan must hold two copies but three remaps. It
// must also keep the present bytes of everything it reads or replaces, because the writer compares
// them with the files later.
TEST_F(PCGMultiSourceCombiTest, APlanCopiesEachProgramOnceAndRemapsEveryActiveTimbre) {
    const PCGMultiSourceCombiPlan planned = padPlan();

    // An assertion that ends the test, because the lines below index into the list.
    ASSERT_EQ(planned.programs.size(), 2u);
    EXPECT_EQ(planned.programs[0].sourceAddress, program(17, 5));
    EXPECT_EQ(planned.programs[0].targetAddress, program(17, 20));
    EXPECT_EQ(planned.programs[0].expectedSource, bytesOf(oneBank.programRecord(17, 5)));
    EXPECT_EQ(planned.programs[0].expectedTarget, bytesOf(baseBank.programRecord(17, 20)));
    EXPECT_EQ(planned.programs[1].sourceAddress, program(19, 2));
    EXPECT_EQ(planned.programs[1].source.id, one.id);
    // Remaps follow the timbre order 0, 1, 5. Timbre 5 points at the same target as timbre 0,
    // P17:20, as both play P17:5.
    const std::vector<PCGCombiProgramRemap> remaps{{0, program(17, 5), program(17, 20)},
                                                   {1, program(19, 2), program(19, 21)},
                                                   {5, program(17, 5), program(17, 20)}};
    EXPECT_EQ(planned.remaps, remaps);
    EXPECT_EQ(planned.sourceCombi, combi(7, 0));
    EXPECT_EQ(planned.expectedSourceCombi, bytesOf(oneBank.combiRecord(7, 0)));
    EXPECT_EQ(planned.expectedTargetCombi, bytesOf(baseBank.combiRecord(7, 10)));
    EXPECT_EQ(planned.sourceSlot.sourceID, one.id);
    EXPECT_EQ(planned.sourceSlot.rawSlot, bytesOf(oneBank.slotRecord(0, 0)));
    // The slot to be replaced belongs to the base, so it carries the base's id even though the
    // slot that replaces it comes from "One".
    EXPECT_EQ(planned.expectedTargetSlot.sourceID, base.id);
    EXPECT_EQ(planned.expectedTargetSlot.sourceSetlist, 1);
    EXPECT_EQ(planned.expectedTargetSlot.sourceSlot, 0);
    EXPECT_EQ(planned.expectedTargetSlot.rawSlot, bytesOf(baseBank.slotRecord(1, 0)));
}

// Each row asks for a plan with something wrong and names the error case it must give. The cases
// also show an order: slot numbers are judged before files are read, and a combi's references
// before the program map is compared with them.
TEST_F(PCGMultiSourceCombiTest, ThePlannerRefusesWhatCannotBeCopied) {
    // The right map for slot 0/0. A row that passes it on unchanged is refused for some other
    // reason than the map.
    const Mapping pad{{program(17, 5), program(17, 20)}, {program(19, 2), program(19, 21)}};
    struct Row {
        const char* name;
        std::function<void()> prepare;
        PlanCase expected;
    };
    // No file has this name. Getting invalidSlot instead of a read error shows that the versions
    // and slot numbers are checked before a file is opened.
    const fs::path missing = folder / "src" / "Missing.PCG";
    const std::vector<Row> rows = {
        {"one version as base and source",
         [&] {
             PCGMultiSourceCombiPlanner::prepare(one, missing, one, missing, 0, 0, 1, 0, combi(7, 10), pad);
         },
         PlanCase::invalidSlot},
        {"slot 128",
         [&] {
             // A set list has slots 0 to 127, so 128 is the first number past the end.
             PCGMultiSourceCombiPlanner::prepare(base, missing, one, missing, 0, 128, 1, 0, combi(7, 10),
                                                 pad);
         },
         PlanCase::invalidSlot},
        {"set list -1",
         [&] {
             PCGMultiSourceCombiPlanner::prepare(base, missing, one, missing, 0, 0, -1, 0, combi(7, 10), pad);
         },
         PlanCase::invalidSlot},
        {"a program slot", [&] { plan(0, 1, 1, 0, combi(7, 10), pad); }, PlanCase::invalidCombi},
        {"an internal combi",
         [&] {
             plan(0, 3, 1, 0, combi(0, 10), {{program(17, 5), program(17, 20)}});
         },
         PlanCase::invalidCombi},
        {"a target combi in another bank", [&] { plan(0, 0, 1, 0, combi(8, 10), pad); },
         PlanCase::invalidCombi},
        {"a target combi in an internal bank", [&] { plan(0, 0, 1, 0, combi(0, 10), pad); },
         PlanCase::invalidCombi},
        {"no active timbre", [&] { plan(0, 5, 1, 0, combi(7, 10), {}); },
         PlanCase::unsupportedProgramReference},
        {"an internal program among user ones",
         [&] {
             // The map has an entry for the internal program 0:3 as well, so it is the reference
             // itself that is refused and not a missing key.
             plan(0, 4, 1, 0, combi(7, 10),
                  {{program(17, 9), program(17, 20)}, {program(0, 3), program(17, 21)}});
         },
         PlanCase::unsupportedProgramReference},
        {"a key too few",
         [&] {
             // Timbre 1 plays P19:2, which has no target here. Copying anyway would leave that
             // timbre without a program to point at.
             plan(0, 0, 1, 0, combi(7, 10), {{program(17, 5), program(17, 20)}});
         },
         PlanCase::incompleteProgramMap},
        {"a key too many",
         [&] {
             // The combi does not play P17:6. The map's keys must be exactly the programs in use,
             // so a spare entry is refused like a missing one.
             Mapping more = pad;
             more.emplace(program(17, 6), program(17, 22));
             plan(0, 0, 1, 0, combi(7, 10), more);
         },
         PlanCase::incompleteProgramMap},
        {"a target in another bank",
         [&] {
             // A copy has to stay in its bank: P17:5 may go to P17:20 but not to P18:20. This is
             // reported as an incomplete map, not as an incompatible bank.
             plan(0, 0, 1, 0, combi(7, 10),
                  {{program(17, 5), program(18, 20)}, {program(19, 2), program(19, 21)}});
         },
         PlanCase::incompleteProgramMap},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::expectErrorCase<PCGMultiSourceCombiPlanError>(row.prepare, row.expected);
    }

    // The base is built anew with banks 17 and 19 singled out, the two banks that the "Pad" plan
    // copies into. The same request that succeeds elsewhere must now fail.
    baseBank = test::MultiSourceFixture::bank("B", {17, 19});
    // The planner reads from disk, so the changed bank has no effect until it is written and its
    // version opened again.
    writeFiles();
    test::expectErrorCase<PCGMultiSourceCombiPlanError>([&] { padPlan(); }, PlanCase::incompatibleBank);
    EXPECT_TRUE(test::leftoverTemporaryFiles(folder.path()).empty());
}

// The source's side file and base, for the observer that touches the one while the other is hashed again.
fs::path sideFile;
fs::path observedBase;
// Set once the side file has been read for the first time. The second flag limits the change to a
// single time and lets the test see that it happened.
bool sideFileHashed = false;
bool sideFileTouched = false;

// Finds the second check by the order of reads. A read of the base before the side file was seen
// does nothing. Once the side file has been read, the next read of the base means that hashing has
// begun again, and the side file is changed at that point. Changing it sooner would alter what the
// first check sees.
void touchSideFileOnTheSecondCheck(const fs::path& file, std::size_t) {
    if (file == sideFile) {
        sideFileHashed = true;
    } else if (file == observedBase && sideFileHashed && !sideFileTouched) {
        sideFileTouched = true;
        test::writeFixtureFile(sideFile, "#KORG Script Version 1.0\nchanged\n");
    }
}

TEST_F(PCGMultiSourceCombiTest, ASideFileTouchedBetweenTheChecksFailsThePlan) {
    // The side file has to exist before "One" is opened again below, so that the version's
    // fingerprint already covers it and only the later change can make it differ.
    sideFile = test::writeFixtureFile(folder / "src" / "One.KSC", "#KORG Script Version 1.0\n");
    observedBase = files.base;
    one = test::SourceFolderFixture::opened(files.one);
    const auto previous = FileStager::replaceChunkReadObserver(touchSideFileOnTheSecondCheck);
    test::expectErrorCase<FingerprintError>([&] { padPlan(); }, FingerprintError::Case::sourceChanged);
    // The observer is shared by the whole process, so the previous one goes back before other
    // tests run.
    FileStager::replaceChunkReadObserver(previous);
    // Shows that the observer found its moment and that the error belongs to its change.
    EXPECT_TRUE(sideFileTouched);
}

// Combines a plan with two direct slots, one from a further source and one that uses a program
// copy the plan already makes. The result must equal the base with just these records replaced.
TEST_F(PCGMultiSourceCombiTest, TheWriterCopiesTheCombiItsProgramsAndDirectSlots) {
    PCGMultiSourceCombiPlan planned = padPlan();
    // A copy of the plan may name its source through a link.
    fs::create_directories(folder / "links");
    // Now one plan names the same source by two paths, the file itself for its first program and
    // the link for its second. The writer must treat both as one source.
    fs::create_symlink(files.one, folder / "links" / "One.PCG");
    planned.programs[1].sourceURL = folder / "links" / "One.PCG";
    // "Keys" of "Two" brings a program of its own; "Lead" of "One" plays the plan's copy of P17:5.
    write(planned, {direct(two, files.two, twoBank, 6, 18, 3, 1, 40),
                    direct(one, files.one, oneBank, 1, 17, 5, 2, 20)});

    // Starts from the base and applies three programs, one combi and three slots. P17:20 is filled
    // once, although both the combi and the direct slot 1/2 play it.
    PCGFixture expected = baseBank;
    std::ranges::copy(oneBank.programRecord(17, 5), expected.programRecord(17, 20).begin());
    std::ranges::copy(oneBank.programRecord(19, 2), expected.programRecord(19, 21).begin());
    std::ranges::copy(twoBank.programRecord(18, 3), expected.programRecord(18, 40).begin());
    // The combi is the source's record with its timbres pointed at the copies: timbres 0 and 5 at
    // P17:20, then timbre 1 at P19:21.
    Bytes combiRecord = test::withTimbresPlaying(oneBank.combiRecord(7, 0), {0, 5}, program(17, 20));
    combiRecord = test::withTimbresPlaying(combiRecord, {1}, program(19, 21));
    std::ranges::copy(combiRecord, expected.combiRecord(7, 10).begin());
    expected.setSlotRecord(1, 0, slotPlaying(oneBank, 0, 0, combi(7, 10)));
    expected.setSlotRecord(1, 1, slotPlaying(twoBank, 0, 6, program(18, 40)));
    expected.setSlotRecord(1, 2, slotPlaying(oneBank, 0, 1, program(17, 20)));
    // The fixture renews every bank's checksum, so every touched checksum is valid.
    EXPECT_EQ(readWholeFile(destination, kMaximumRead), expected.bytes());

    // Spelled out: only bytes 0–1 of the remapped timbre blocks differ from the source combi, and the
    // target slot differs from the source slot only in byte 26.
    const auto source = oneBank.combiRecord(7, 0);
    std::set<std::size_t> differing;
    for (std::size_t offset = 0; offset < kCombiRecordBytes; ++offset) {
        if (combiRecord[offset] != source[offset]) {
            differing.insert(offset);
        }
    }
    // Timbre 1's program bytes are at 4,802 + 188 = 4,990 and 4,991, and timbre 5's at 4,802 + 940
    // = 5,742 and 5,743.
    const std::size_t blocks = 4802; // timbre t's block at 4,802 + 188 × t; its bytes 0–1 name the program
    const std::set<std::size_t> remappedBytes{blocks,       blocks + 1,       blocks + 188,
                                              blocks + 189, blocks + 5 * 188, blocks + 5 * 188 + 1};
    // An empty set would pass the check below, so it is ruled out first. That check asks for a
    // subset and not for equality, because a byte may keep its value: P17:5 to P17:20 changes the
    // index but not the bank.
    EXPECT_FALSE(differing.empty());
    EXPECT_TRUE(
        std::includes(remappedBytes.begin(), remappedBytes.end(), differing.begin(), differing.end()));
    const auto slot = expected.slotRecord(1, 0);
    const auto original = oneBank.slotRecord(0, 0);
    // Source and target combi are both in bank 7, so the index is enough to tell 7:0 from 7:10 and
    // the bank byte stays as it was.
    for (std::size_t offset = 0; offset < kSlotRecordBytes; ++offset) {
        if (offset != kSlotIndexByte) {
            EXPECT_EQ(slot[offset], original[offset]) << "slot byte " << offset;
        }
    }
    // The reader's list runs through the set lists in order with 128 slots each, so slot 1/0 is
    // entry 1 × 128 + 0 = 128.
    EXPECT_EQ(PCGSetListReader::read(destination)[128].name, "Pad");
    EXPECT_EQ(test::folderEntries(files.destinations), std::set<std::string>{"Out.PCG"});
    EXPECT_TRUE(test::leftoverTemporaryFiles(folder.path()).empty());
}

// Each row breaks one thing in a plan or a direct slot that would otherwise be written, and names
// the case the writer must report. The writer may not rely on the planner having checked its
// input.
TEST_F(PCGMultiSourceCombiTest, TheWriterRefusesPlansAndDirectSlotsThatDoNotHold) {
    const PCGMultiSourceCombiPlan good = padPlan();
    const PCGMultiSourceProgramSlotCopy keys = direct(two, files.two, twoBank, 6, 18, 3, 1, 40);
    struct Row {
        const char* name;
        std::function<void(PCGMultiSourceCombiPlan&, std::vector<PCGMultiSourceProgramSlotCopy>&)> change;
        WriteCase expected;
    };
    // Flipping a bit with ^= 1 alters the planned bytes while the files stay as they are, which
    // looks to the writer like a file edited since planning. Setting the lowest control bit makes
    // the slot play a program instead of a combi. Remap 2 is timbre 5: its program is copied to
    // P17:20, so pointing it at P17:21 breaks the link between remap and copy.
    const std::vector<Row> rows = {
        {"no programs", [](auto& p, auto&) { p.programs.clear(); }, WriteCase::invalidPlan},
        {"source slot plays a program", [](auto& p, auto&) { p.sourceSlot.rawSlot[kSlotControlOffset] |= 1; },
         WriteCase::invalidPlan},
        {"target combi in another bank", [](auto& p, auto&) { p.targetCombi = combi(8, 10); },
         WriteCase::invalidPlan},
        {"target combi internal", [](auto& p, auto&) { p.targetCombi = combi(0, 10); },
         WriteCase::invalidPlan},
        {"a program of another source", [](auto& p, auto&) { p.programs[0].source.id = UUID::random(); },
         WriteCase::invalidPlan},
        {"a direct slot into an internal bank",
         [&](auto&, auto& d) {
             PCGMultiSourceProgramSlotCopy internal = keys;
             internal.program.targetAddress = program(0, 3);
             d.push_back(internal);
         },
         WriteCase::invalidPlan},
        {"a direct slot on the combi's target slot",
         [&](auto&, auto& d) {
             // The program copy to P18:40 is still valid; the clash is over slot 1/0, which the
             // plan itself fills.
             PCGMultiSourceProgramSlotCopy onCombiSlot = keys;
             onCombiSlot.expectedTarget = baseBank.draftSlot(base.id, 1, 0);
             d.push_back(onCombiSlot);
         },
         WriteCase::duplicateTargetSlot},
        {"another program for the plan's place",
         [&](auto&, auto& d) { d.push_back(direct(two, files.two, twoBank, 1, 17, 5, 2, 20)); },
         WriteCase::conflictingTargetProgram},
        {"a changed source slot", [](auto& p, auto&) { p.sourceSlot.rawSlot[kSlotCommentOffset] ^= 1; },
         WriteCase::sourceChanged},
        {"a changed target slot",
         [](auto& p, auto&) { p.expectedTargetSlot.rawSlot[kSlotCommentOffset] ^= 1; },
         WriteCase::targetChanged},
        {"a changed target combi", [](auto& p, auto&) { p.expectedTargetCombi[0] ^= 1; },
         WriteCase::targetChanged},
        {"a remap too few", [](auto& p, auto&) { p.remaps.pop_back(); }, WriteCase::invalidRemap},
        {"a remap off its copy", [](auto& p, auto&) { p.remaps[2].targetProgram = program(17, 21); },
         WriteCase::invalidRemap},
        {"a changed direct target slot",
         [&](auto&, auto& d) {
             // The slot is altered after it was added, so `keys` stays intact for other rows.
             d.push_back(keys);
             d.back().expectedTarget.rawSlot[kSlotCommentOffset] ^= 1;
         },
         WriteCase::targetChanged},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy for each row, so that one row's damage does not reach the next.
        PCGMultiSourceCombiPlan broken = good;
        std::vector<PCGMultiSourceProgramSlotCopy> directs;
        row.change(broken, directs);
        test::expectErrorCase<PCGMultiSourceCombiError>([&] { write(broken, directs); }, row.expected);
        expectNothingLeft();
    }
}

// Covers two kinds of edit. A further timbre has no remap, while a timbre that plays another
// program leaves the list of timbres as planned and shows up as changed source bytes.
TEST_F(PCGMultiSourceCombiTest, ACombiEditedSincePlanningIsRefused) {
    PCGMultiSourceCombiPlan oneMore = padPlan();
    // Timbre 2 now plays P17:7. The plan has remaps for timbres 0, 1 and 5 only, so the combi read
    // from disk no longer fits them.
    editSource(oneMore, [](PCGFixture& f) { test::setCombiTimbres(f, 7, 0, {{2, 1, 17, 7}}); });
    test::expectErrorCase<PCGMultiSourceCombiError>([&] { write(oneMore); }, WriteCase::invalidRemap);
    expectNothingLeft();

    // `editSource` changed only its own copy, so this puts back the file that `one` was opened
    // from and a new plan can be made.
    oneBank.write(folder / "src", "One.PCG"); // as planned again
    PCGMultiSourceCombiPlan another = padPlan();
    // Timbre 5 goes from P17:5 to P17:6. It still has a remap, but that remap names P17:5 as its
    // source.
    editSource(another, [](PCGFixture& f) { test::setCombiTimbres(f, 7, 0, {{5, 1, 17, 6}}); });
    test::expectErrorCase<PCGMultiSourceCombiError>([&] { write(another); }, WriteCase::sourceChanged);
    expectNothingLeft();
}

// What the observer saw and did while a write ran.
std::set<std::string> combiSeenWhileWriting;
// An empty path here or in `touchedAt` switches that action off, so the same observer can serve
// several steps of one test.
fs::path combiAppearingAt;
fs::path touchedAt;
int verifiedCopies = 0;

// Runs inside a write, after the copy was verified and before it is moved into place. It counts
// each call, then does whatever the two paths ask for.
void observeTheMove(const fs::path& destination) {
    ++verifiedCopies;
    if (destination == combiAppearingAt) {
        // The folder is listed before the new file is put there; the other way round the list
        // would contain that file too.
        combiSeenWhileWriting = test::folderEntries(destination.parent_path());
        writeNewFile(destination, Bytes{7});
    }
    if (!touchedAt.empty()) {
        test::writeFixtureFile(touchedAt, "#KORG Script Version 1.0\nchanged\n");
    }
}

// One plan is used throughout, as the earlier refusals leave the base and the source untouched.
// The last step changes a file beside the base and so has to come at the end.
TEST_F(PCGMultiSourceCombiTest, NothingIsLeftBehindWhateverStopsTheWrite) {
    const PCGMultiSourceCombiPlan planned = padPlan();
    const auto previous = PCGSlotRewrite::replaceVerifiedCopyObserver(observeTheMove);

    // The first two paths are existing files, yet the answer is that they are inside a source's
    // folder. That check therefore comes before the one for an existing destination.
    for (const fs::path& inside :
         {files.base, files.one, folder / "src" / "Out.PCG", folder / "base" / "Out.PCG"}) {
        SCOPED_TRACE(inside.string());
        test::expectErrorCase<PCGMultiSourceProgramError>(
            [&] { PCGMultiSourceCombiWriter::write(planned, inside, {}); },
            PCGMultiSourceProgramError::Case::destinationInsideSourceFolder);
    }
    // An existing destination is refused before anything is built.
    writeNewFile(destination, Bytes{1});
    verifiedCopies = 0;
    test::expectErrorCase<PCGMultiSourceCombiError>([&] { write(planned); }, WriteCase::destinationExists);
    // The observer was not called, so no copy had been built and verified when the write was
    // refused.
    EXPECT_EQ(verifiedCopies, 0);
    fs::remove(destination);

    // One that appears while the file is built is kept.
    combiAppearingAt = destination;
    test::expectErrorCase<PCGMultiSourceCombiError>([&] { write(planned); }, WriteCase::destinationExists);
    // Two temporaries are present just before the move. Both names start with a dot and end in
    // .tmp, so a listing never shows a half-finished file as a .PCG.
    EXPECT_EQ(combiSeenWhileWriting.size(), 2u);
    for (const std::string& name : combiSeenWhileWriting) {
        EXPECT_TRUE(name.starts_with(".") && name.ends_with(".tmp")) << name;
    }
    // The single byte 7 put there by the observer is still the whole content, so the move did not
    // replace the file.
    EXPECT_EQ(readWholeFile(destination, kMaximumRead), Bytes{7});
    fs::remove(destination);
    // Without this the observer would put its file there again and the next write would fail for
    // the wrong reason.
    combiAppearingAt.clear();

    // A side file of the base touched before the move.
    touchedAt = folder / "base" / "Base.KSC";
    test::expectErrorCase<FingerprintError>([&] { write(planned); }, FingerprintError::Case::sourceChanged);
    touchedAt.clear();
    // The write is over, so the observer can go before the leftovers are checked.
    PCGSlotRewrite::replaceVerifiedCopyObserver(previous);
    expectNothingLeft();
}

} // namespace
} // namespace tessaro
