/*
 * Runs the writer on real files and compares its output byte for byte with a target that the
 * fixtures patch independently. `TwoSourceScene` builds sources, target and request, plans them,
 * and derives the expected file from the resulting plan. The tests then cover the successful
 * write, refusals when project, source, target or sample files have drifted, changes injected
 * while a write runs, cancellation, and where the destination may lie. After a refusal they check
 * that no output or temporary file remains. Several tests reuse one plan, so each disturbance on
 * disk has to be undone before the next step.
 */
#include "Document/PCGProjectWriteError.h"
#include "Export/PCGProjectWriter.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGDrumPatternReader.h"
#include "PCG/PCGSetListReader.h"
#include "Project/ProjectStore.h"
#include "Samples/FingerprintError.h"
#include "Services/FileStager.h"
#include "Slots/PCGSlotRewrite.h"
#include "Support/AtomicFile.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/Paths.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGSecondaryFixture.h"
#include "Tests/Support/PCGWriterTesting.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/PlacementReportFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <stop_token>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
namespace Record = test::PCGRecordFixture;
namespace Secondary = test::PCGSecondaryFixture;
using test::combi;
using test::PCGFixture;
using test::program;
using Place = PCGFixture::DrumPatternPlace;

constexpr std::size_t kMaximumBytes = PCGChunkReader::kMaximumFileBytes;

PCGSecondaryAddress waveSequenceAt(std::int64_t bank, std::int64_t index) {
    return {PCGSecondaryKind::waveSequence, bank, index};
}

// Copies the view into an owned vector, because spans have no equality operator for the assertions
// to use.
Bytes bytesOf(std::span<const std::uint8_t> span) {
    return Bytes(span.begin(), span.end());
}

Bytes readFile(const fs::path& path) {
    return readWholeFile(path, kMaximumBytes);
}

// Two sources and a target with user drum patterns and a user wave-sequence bank, planned by the placement
// planner into the target slots combi 7/4 and programs 17/9 and 18/2. Source A's combi 7/0 (drum pattern
// 12) takes pattern number 300; source B's program 17/1 plays its wave sequence 1/0, which goes to 1/5 of
// the target. Draft set list "Live" (slots 0 and 1 of A) goes to set list 3, "Zwei" (slot 0 of B at
// position 5, with settings of its own) to set list 4.
struct TwoSourceScene {
    // `target` is declared first and is built from the static `targetFixture`, so it depends on no
    // member that isn't constructed yet. The body then follows a fixed order: fixtures, files,
    // slots, draft names and settings, and storing last.
    explicit TwoSourceScene(Place patterns = Place::afterBanks) : target(targetFixture(patterns)) {
        const Bytes header = test::drumPatternHeader(1);
        const Bytes events = test::drumPatternEvents(2, 1, 5);
        // Kept as a member because the same data is expected twice: under number 12 in source A
        // and under 300 in the written target.
        pattern = {header, events};

        PCGFixture sourceA = test::soundBankFixture({17}, {7});
        sourceA.addDrumPatterns({{12, header, events}}, Place::afterBanks);
        // Makes the combi refer to the pattern just added, so placing the combi has to bring the
        // pattern along and renumber the reference.
        Record::setDrumPattern(sourceA.combiRecord(7, 0), 12, true);
        sourceA.setCombiName(7, 0, "Pad").setProgramName(17, 0, "Lead");
        sourceA.setSlotName(0, 0, "Pad").setSlotControl(0, 0, test::combiSlotControl(7, 0, 100).bytes());
        sourceA.setSlotName(0, 1, "Lead").setSlotControl(0, 1, test::programSlotControl(17, 0, 90).bytes());

        PCGFixture sourceB = test::soundBankFixture({17}, {7});
        sourceB.addWaveSequenceBank(1);
        const std::span<std::uint8_t> sequence = sourceB.waveSequenceRecord(1, 0);
        std::copy_n(test::nameField("Welle").begin(), 24, sequence.begin());
        Secondary::setWaveSequenceStep(sequence, 0, Secondary::kROMBank, 1);
        Record::setZone(sourceB.programRecord(17, 1), 0, 0, 2, Secondary::kROMBank, 150);
        sourceB.setProgramName(17, 1, "Welle");
        sourceB.setSlotName(0, 0, "Welle").setSlotControl(0, 0, test::programSlotControl(17, 1, 80).bytes());

        const SourceVersion a = run.addSource("A", sourceA);
        const SourceVersion b = run.addSource("B", sourceB);
        run.writeTarget(target);
        // The last argument picks the draft set list: both slots of A go to draft 0, the slot of B
        // to draft 1.
        run.addSlot(a, sourceA, 0, 0, 0);
        run.addSlot(a, sourceA, 0, 1, 0);
        run.addSlot(b, sourceB, 0, 0, 1);
        run.project.draftSetlists[0].name = "Live";
        run.project.draftSetlists[1].name = "Zwei";
        // `back()` is the slot added just above, so this has to follow `addSlot`. With a start at
        // set list 3, draft 1 becomes set list 4 and the slot lands at 4/5.
        run.project.draftSetlists[1].slots.back().targetPosition = 5;
        PCGSetlistSettings settings;
        settings.inputTrim = 40;
        settings.bandHalfDB[2] = -6;
        run.project.draftSetlists[1].settings = settings;
        // Stores the project once its names, position and settings are final; a later change would
        // leave the document on disk behind the project that is planned.
        request = run.store({combi(7, 4), program(17, 9), program(18, 2)});
        request.startSetlist = 3;
        // The wave sequence and the drum pattern get explicit targets, so the tests can name the
        // places 1/5 and 300 in advance.
        request.secondaryAddresses = {waveSequenceAt(1, 5)};
        request.drumPatternTargets = {300};
    }

    PCGProjectWritePlan plan(KarmaWaveformPolicy policy = KarmaWaveformPolicy::preserve()) const {
        return test::plannedWrite(request, policy);
    }

    static PCGFixture targetFixture(Place patterns) {
        PCGFixture fixture = test::soundBankFixture({17, 18}, {7});
        fixture.addWaveSequenceBank(1);
        // Pattern 3 already belongs to the target and must survive beside the new one. `patterns`
        // decides whether its chunk lies before or after the banks, so growing it does or doesn't
        // shift the bank offsets.
        fixture.addDrumPatterns({{3, test::drumPatternHeader(9), test::drumPatternEvents(1, 1, 2)}},
                                patterns);
        fixture.setSetlistName(3, "Alt Drei").setSetlistName(4, "Alt Vier");
        // Sixteen distinct bytes make any change to the tail of set list 3 visible; its draft has
        // no settings, so they must stay. Set list 4 gets non-zero bytes at the end, over which
        // the draft's settings are applied.
        fixture.setSetlistTail(3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
        fixture.setSetlistTail(4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0x0D, 0x0E});
        // Both places must be cleared or replaced: 3/0 receives a placed slot, and 4/6 sits next
        // to the placed slot 4/5 and has to become free.
        fixture.setSlotName(3, 0, "Besetzt").setSlotName(4, 6, "Nachbar");
        fixture.setProgramName(18, 2, "Alt");
        return fixture;
    }

    // The target with everything the plan changes, built by the fixture's own writer.
    Bytes expectedOutput(const PCGProjectWritePlan& plan) const {
        PCGFixture expected = target;
        const ProjectPlacementReport& report = plan.report;
        for (const ProjectObjectSnapshot& snapshot : report.objectPreparation.snapshots) {
            const PCGObjectAddress& to = snapshot.placement.targetAddress;
            const int bank = static_cast<int>(to.bankID);
            const int index = static_cast<int>(to.index);
            if (to.kind == PCGObjectKind::combi) {
                Bytes record = *report.objectPreparation.combiPlans.front().preparedCombiBytes;
                // Pattern number 300 is 0x012C, stored low byte first: 0x2C is 44, and 1 times 256
                // plus 44 gives 300.
                record[1292] = 0x2C;
                record[1293] = 0x01;
                std::copy(record.begin(), record.end(), expected.combiRecord(bank, index).begin());
            } else {
                // `at` throws when a placed program has no prepared record, so a gap in the plan
                // shows up here and not as a puzzling byte difference.
                const Bytes& record = report.secondary.preparedPrograms.at(snapshot.id());
                std::copy(record.begin(), record.end(), expected.programRecord(bank, index).begin());
            }
        }
        const Bytes& sequence = report.secondary.copies.at(0).preparedSource;
        std::copy(sequence.begin(), sequence.end(), expected.waveSequenceRecord(1, 5).begin());
        // The written set lists 3 and 4 hold the placed slots; every other place of them is free.
        for (const int setlist : {3, 4}) {
            for (int slot = 0; slot < 128; ++slot) {
                expected.setSlotRecord(setlist, slot, test::freePlaceRecord());
            }
        }
        // Has to come after the loop that frees all places, which would otherwise wipe these
        // records again.
        for (const ProjectSlotPreparation& slot : report.slotPreparations) {
            expected.setSlotRecord(static_cast<int>(slot.targetSetlist), static_cast<int>(slot.targetSlot),
                                   *slot.preparedSlot);
        }
        expected.setSetlistName(3, "Live").setSetlistName(4, "Zwei");
        // The settings are the last 16 bytes of a 69416-byte set-list record, since 69400 plus 16
        // is 69416. They are applied to the bytes already there instead of being written from
        // scratch.
        const std::span<std::uint8_t> tail = expected.setlistRecord(4).subspan(69400, 16);
        const Bytes settled = plan.project.draftSetlists[1].settings->applying(tail);
        std::copy(settled.begin(), settled.end(), tail.begin());
        // The chunk is rebuilt as a whole with the old pattern 3 and the new pattern 300, so its
        // length changes, unlike the records replaced in place above.
        expected.replaceChunk(
            "DPI1", test::drumPatternChunk({{3, test::drumPatternHeader(9), test::drumPatternEvents(1, 1, 2)},
                                            {300, pattern.header, pattern.events}}));
        return expected.bytes();
    }

    PCGFixture target;
    test::PlacementRun run;
    ProjectPlacementRequest request;
    PCGDrumPattern pattern;
};

class PCGProjectWriterTest : public ::testing::Test {
protected:
    // Creates the folder on each call, which does no harm if it exists. It lies in a temporary
    // directory of its own, apart from the scene's folders, because a destination inside a source
    // folder would be refused.
    fs::path outFolder() const {
        fs::create_directories(out.path() / "Set");
        return out.path() / "Set";
    }

    void expectNothingLeft(const fs::path& destination) const {
        // Looks at the link itself without following it, so a dangling symbolic link would count
        // as something left behind.
        EXPECT_FALSE(fs::exists(fs::symlink_status(destination)));
        EXPECT_TRUE(test::leftoverTemporaryFiles(out.path()).empty());
    }

    test::TemporaryDirectory out;
};

TEST_F(PCGProjectWriterTest, WritesTheTargetWithEveryPlacedRecordSlotNameSettingAndPattern) {
    // The two layouts matter because the drum-pattern chunk grows. When it lies before the banks,
    // each bank moves, and offsets taken from the old target no longer fit.
    for (const Place place : {Place::afterBanks, Place::beforeBanks}) {
        SCOPED_TRACE(place == Place::afterBanks ? "patterns after the banks" : "patterns before the banks");
        TwoSourceScene scene(place);
        const PCGProjectWritePlan plan = scene.plan();
        // These counts have to hold before `expectedOutput` runs, as it reads the first combi plan
        // and the first copy without looking for others.
        ASSERT_EQ(plan.setlistNames.size(), 2u);
        ASSERT_EQ(plan.report.slotPreparations.size(), 3u);
        ASSERT_EQ(plan.report.secondary.drumPatterns.size(), 1u);
        ASSERT_EQ(plan.report.secondary.copies.size(), 1u);
        ASSERT_EQ(plan.report.secondary.copies[0].target, waveSequenceAt(1, 5));
        std::vector<PCGObjectAddress> placed;
        for (const ProjectObjectSnapshot& snapshot : plan.report.objectPreparation.snapshots) {
            placed.push_back(snapshot.placement.targetAddress);
        }
        // The order of the snapshots isn't part of what is tested, so the addresses are sorted
        // before the comparison.
        std::sort(placed.begin(), placed.end());
        ASSERT_EQ(placed, (std::vector<PCGObjectAddress>{combi(7, 4), program(17, 9), program(18, 2)}));
        const fs::path destination = outFolder() / (place == Place::afterBanks ? "After.PCG" : "Before.PCG");

        PCGProjectWriter::write(plan, destination);

        const Bytes written = readFile(destination);
        PCGSetListReader::validate(destination);
        EXPECT_EQ(written, scene.expectedOutput(plan));
        // The big-endian length at offset 20 counts what follows the first 28 bytes, so it must
        // have grown along with the pattern chunk.
        EXPECT_EQ(BigEndian::u32(written, 20), written.size() - 28);
        const PCGFile file = PCGChunkReader::read(destination);
        EXPECT_EQ(PCGDrumPatternReader::read(file.data, file.root).at(300), scene.pattern);
        // Looks the combi up again in the written file, because its offset there may differ from
        // the one in the target.
        const PCGRecordLocation placedCombi = PCGProjectWriter::locate(combi(7, 4), file.data, file.root);
        EXPECT_EQ(written[placedCombi.offset + 1292], 0x2C);
        EXPECT_EQ(written[placedCombi.offset + 1293], 0x01);
        const PCGChunk& bank = *file.root.descendants("SBK1").at(0);
        const PCGChunk& directory = *file.root.descendants("SDB1").at(0);
        // "Live" is shorter than the old name "Alt Drei", so the rest of the 24-byte field must be
        // zeroed or the end of the old name would remain.
        const Bytes live = {'L', 'i', 'v', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        // The name is stored twice, in the bank and in the directory, and both must agree. Records
        // start 24 bytes into the chunk, so set list 3 lies at 24 + 3 * 69416 in the bank and at
        // 24 + 3 * 3612 in the directory.
        EXPECT_EQ(bytesOf(ByteView(written).subspan(bank.offset + 24 + 3 * 69416, 24)), live);
        EXPECT_EQ(bytesOf(ByteView(written).subspan(directory.offset + 24 + 3 * 3612, 24)), live);
        EXPECT_EQ(bytesOf(ByteView(written).subspan(bank.offset + 24 + 3 * 69416 + 69400, 16)),
                  bytesOf(scene.target.setlistRecord(3).subspan(69400, 16)))
            << "a set list without settings keeps its tail";
        expectNothingLeft(outFolder() / "Other.PCG");
    }
}

TEST_F(PCGProjectWriterTest, TwoWritesOfOnePlanAgreeAndAnEmptyPlanCopiesTheTarget) {
    TwoSourceScene scene;
    const PCGProjectWritePlan plan = scene.plan();
    PCGProjectWriter::write(plan, outFolder() / "One.PCG");
    PCGProjectWriter::write(plan, outFolder() / "Two.PCG");
    EXPECT_EQ(readFile(outFolder() / "One.PCG"), readFile(outFolder() / "Two.PCG"));

    // The project in this plan still holds its draft set lists. A plain copy comes out all the
    // same, so the writer takes its changes from the report and `setlistNames`, not from the
    // drafts.
    PCGProjectWritePlan empty = plan;
    empty.report = {};
    empty.setlistNames.clear();
    PCGProjectWriter::write(empty, outFolder() / "Copy.PCG");
    EXPECT_EQ(readFile(outFolder() / "Copy.PCG"), readFile(scene.run.targetPCG));
    EXPECT_TRUE(test::leftoverTemporaryFiles(out.path()).empty());
}

// Where the write observer changes something while a write runs.
fs::path touchedDuringWrite;

// Ignores the path it is given and changes the file named by the variable above. The extra newline
// leaves the content of a JSON document as it was, so a comparison of the raw bytes has to notice
// it.
void appendToTouchedFile(const fs::path&) {
    Bytes bytes = readWholeFile(touchedDuringWrite, kMaximumBytes);
    bytes.push_back('\n');
    test::writeFixtureFile(touchedDuringWrite, bytes);
}

// Stands in for another process that creates the destination during a write. The single byte 7
// lets the test recognise this file afterwards and prove that it wasn't overwritten.
void createTheDestination(const fs::path& destination) {
    writeNewFile(destination, Bytes{7});
}

TEST_F(PCGProjectWriterTest, RefusesWhatNoLongerFitsThePlanAndLeavesNothingBehind) {
    TwoSourceScene scene;
    test::PlacementRun& run = scene.run;
    const PCGProjectWritePlan planned = scene.plan();
    const Bytes projectBytes = planned.projectBytes;
    const fs::path targetKSC = run.targetPCG.parent_path() / "Target.KSC";
    // `sources[1]` is source B. Its load script shares the folder and base name of its PCG and
    // doesn't exist at first, so creating it is the change.
    const fs::path sourceKSC = fs::path(*run.project.sources[1].pcgLocationHint).replace_extension("KSC");
    PCGFixture withoutPatterns = scene.target;
    withoutPatterns.removeChunk("DPI1");
    PCGFixture twoPatternSets = scene.target;
    // Adds a second, empty drum-pattern chunk, which leaves no single chunk for the new pattern to
    // go into.
    twoPatternSets.addDrumPatterns({}, Place::beforeBanks);
    PCGFixture drifted = scene.target;
    // Flips one bit in combi 7/4, a record the plan is going to replace, so the old bytes recorded
    // there no longer match.
    drifted.combiRecord(7, 4)[100] ^= 1;
    // Another target file, recorded in the plan with its fingerprint, so that only its bytes can tell.
    const auto replaceTarget = [&](PCGProjectWritePlan& plan, const PCGFixture& fixture) {
        fixture.write(run.targetPCG.parent_path(), "Target.PCG");
        plan.target.metadataFingerprint =
            test::SourceFolderFixture::opened(run.targetPCG).metadataFingerprint;
    };
    // Rows share the target file and the unchanged `planned` fingerprint, so the original has to
    // be back before the next one runs.
    const auto restoreTarget = [&] { scene.target.write(run.targetPCG.parent_path(), "Target.PCG"); };
    const std::string stale =
        "Projekt, Quelle oder Ziel wurde seit der Vorbereitung verändert. Bitte neu planen.";
    const std::string invalid = "Quell- oder Zielbytes passen nicht zum vorbereiteten PCG-Schreibplan.";
    const std::string changed = "Die Quelle hat sich seit dem Öffnen geändert. Bitte PCG erneut öffnen.";
    const std::string targetChanged = "Die Ziel-PCG hat sich seit der Vorbereitung geändert.";

    // `change` may alter the plan, the files or both. `restore` needs to undo just the files,
    // since each row works on its own copy of the plan.
    struct Row {
        const char* what;
        std::function<void(PCGProjectWritePlan&)> change;
        std::function<void()> restore;
        std::string sentence;
    };
    const auto nothing = [] {};
    // Drift is produced from either side: some rows change the file on disk, others change the
    // expected bytes in the plan. The two must differ in both cases. A name of one space counts as
    // empty.
    const std::vector<Row> rows{
        {"project.json touched after planning",
         [&](PCGProjectWritePlan&) { test::writeFixtureFile(run.document, "{}"); },
         [&] { test::writeFixtureFile(run.document, projectBytes); }, stale},
        {"a drifted byte in a placed target record",
         [&](PCGProjectWritePlan& plan) { replaceTarget(plan, drifted); }, restoreTarget, invalid},
        {"a drifted byte in a target slot",
         [](PCGProjectWritePlan& plan) { plan.report.slotPreparations.at(2).expectedTarget[30] ^= 1; },
         nothing, invalid},
        {"a drifted set-list name",
         [](PCGProjectWritePlan& plan) { plan.setlistNames.at(1).expectedRawName[0] ^= 1; }, nothing,
         invalid},
        {"an empty set-list name",
         [](PCGProjectWritePlan& plan) { plan.setlistNames.at(0).replacement = " "; }, nothing,
         "Der Setlist-Name darf nicht leer sein."},
        {"a drum pattern numbered 1000",
         [](PCGProjectWritePlan& plan) { plan.report.secondary.drumPatterns.at(0).targetNumber = 1000; },
         nothing, invalid},
        {"the target's load script",
         [&](PCGProjectWritePlan&) { test::SourceFolderFixture::writeText(targetKSC, "#KORG\r\n"); },
         [&] { fs::remove(targetKSC); }, targetChanged},
        {"a source's load script",
         [&](PCGProjectWritePlan&) { test::SourceFolderFixture::writeText(sourceKSC, "#KORG\r\n"); },
         [&] { fs::remove(sourceKSC); }, changed},
        {"a target without drum patterns",
         [&](PCGProjectWritePlan& plan) { replaceTarget(plan, withoutPatterns); }, restoreTarget, invalid},
        {"a target with a second drum-pattern chunk",
         [&](PCGProjectWritePlan& plan) { replaceTarget(plan, twoPatternSets); }, restoreTarget, invalid},
    };
    const fs::path destination = outFolder() / "Live.PCG";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PCGProjectWritePlan plan = planned;
        row.change(plan);
        // Catches the common base type, because the rows end in different error classes; the exact
        // sentence tells them apart.
        try {
            PCGProjectWriter::write(plan, destination);
            ADD_FAILURE() << "written";
        } catch (const Error& error) {
            EXPECT_EQ(error.what(), row.sentence);
        }
        row.restore();
        expectNothingLeft(destination);
    }

    // The same checks once more after the file was read back, before it is moved into place.
    touchedDuringWrite = run.document;
    // The observer is process-wide state, so the previous one is kept and put back once the write
    // has failed. Otherwise later writes would run it as well.
    auto previous = PCGSlotRewrite::replaceVerifiedCopyObserver(appendToTouchedFile);
    test::expectErrorCase<PCGProjectWriteError>([&] { PCGProjectWriter::write(planned, destination); },
                                                PCGProjectWriteError::Case::stalePlan);
    PCGSlotRewrite::replaceVerifiedCopyObserver(previous);
    expectNothingLeft(destination);
    test::writeFixtureFile(run.document, projectBytes);

    previous = PCGSlotRewrite::replaceVerifiedCopyObserver(createTheDestination);
    test::expectErrorCase<PCGProjectWriteError>([&] { PCGProjectWriter::write(planned, destination); },
                                                PCGProjectWriteError::Case::destinationExists);
    PCGSlotRewrite::replaceVerifiedCopyObserver(previous);
    // The foreign file keeps its content, so the final move into place must not replace a file
    // that appeared in the meantime.
    EXPECT_EQ(readFile(destination), Bytes{7});
    EXPECT_TRUE(test::leftoverTemporaryFiles(out.path()).empty());
    fs::remove(destination);

    std::stop_source stop;
    // The stop is requested before the write begins, so the call has to notice it from the scope
    // without any timing involved.
    stop.request_stop();
    {
        // The inner block ends the cancellation here. Without it the concluding write would be
        // cancelled as well.
        const CancellationScope cancelled(stop.get_token());
        EXPECT_THROW(PCGProjectWriter::write(planned, destination), Cancelled);
    }
    expectNothingLeft(destination);
    // The same plan succeeds after all these failures, which shows that the refusals left it
    // usable and that each disturbance was undone.
    PCGProjectWriter::write(planned, destination);
    EXPECT_EQ(readFile(destination), scene.expectedOutput(planned));
}

TEST_F(PCGProjectWriterTest, ReusedSampleBankFilesMustStillBeWhereAndWhatTheyWere) {
    TwoSourceScene scene;
    PCGProjectWritePlan plan = scene.plan();
    const SourceVersion& sourceA = scene.run.project.sources[0];
    const fs::path sourcePCG(*sourceA.pcgLocationHint);
    fs::create_directories(sourcePCG.parent_path() / "Bank01");
    // Stores the resolved path, so a symbolic link further up in the temporary directory can't
    // cause the refusal that the next step expects from "Link".
    const fs::path sample =
        Paths::resolved(test::writeFixtureFile(sourcePCG.parent_path() / "Bank01" / "A.KSF", "RIFF"));
    fs::create_symlink(sample.parent_path(), sourcePCG.parent_path() / "Link");
    SamplePackageBank bank;
    bank.source = sourceA;
    bank.pcgURL = sourcePCG;
    // Records the hash of the current content; the writer must find the same content at the same
    // path when it runs.
    bank.files = {{sample, "Bank01/A.KSF", FileStager::hashFile(sample)}};
    plan.report.programReuseBanks = {bank};
    const fs::path destination = outFolder() / "Live.PCG";

    // The content reached through the link is identical, so just the path differs here, and that
    // alone makes the plan stale.
    plan.report.programReuseBanks[0].files[0].sourceURL = sourcePCG.parent_path() / "Link" / "A.KSF";
    test::expectErrorCase<PCGProjectWriteError>([&] { PCGProjectWriter::write(plan, destination); },
                                                PCGProjectWriteError::Case::stalePlan);
    plan.report.programReuseBanks = {bank};
    // "RIFX" is as long as "RIFF", so the file size can't reveal the change and the content has to
    // be compared.
    test::writeFixtureFile(sample, "RIFX");
    test::expectErrorCase<PCGProjectWriteError>([&] { PCGProjectWriter::write(plan, destination); },
                                                PCGProjectWriteError::Case::stalePlan);
    expectNothingLeft(destination);
    // Putting the old content back is enough for the write to succeed with the same plan.
    test::writeFixtureFile(sample, "RIFF");
    PCGProjectWriter::write(plan, destination);
    EXPECT_TRUE(fs::exists(destination));
}

// A plan that writes nothing over the target at `targetURL`.
PCGProjectWritePlan emptyPlan(const fs::path& targetURL, const fs::path& projectFolder) {
    PCGProjectWritePlan plan;
    // Writes the plan's own default project first and then reads it back, so the check against the
    // stored document passes and a refusal must have another cause.
    plan.projectURL = test::ProjectFixture::writeDocument(plan.project, projectFolder);
    plan.projectBytes = readWholeFile(plan.projectURL, ProjectStore::maximumDocumentBytes);
    plan.targetURL = targetURL;
    plan.target = test::SourceFolderFixture::opened(targetURL);
    return plan;
}

TEST_F(PCGProjectWriterTest, TheDestinationLiesOutsideEverySourceFolderAndIsNew) {
    const fs::path sets = out.path() / "Sets";
    const fs::path destination = sets / "Out" / "Live.PCG";
    struct Row {
        fs::path targetFolder;
        bool written;
    };
    // The destination is Sets/Out/Live.PCG. A target in Sets/Out or in its parent Sets encloses it
    // and is refused. Sets/Out2 merely begins with the same letters, so paths must be compared by
    // component and not as text. A target in Sets/Out/Sub lies below the destination's folder and
    // doesn't enclose it.
    for (const Row& row : {Row{sets / "Out", false}, Row{sets, false}, Row{sets / "Out2", true},
                           Row{sets / "Out" / "Sub", true}}) {
        SCOPED_TRACE(row.targetFolder.string());
        fs::create_directories(row.targetFolder);
        fs::create_directories(destination.parent_path());
        const fs::path targetURL =
            PCGFixture::minimal().setSetlistName(0, "Ziel").write(row.targetFolder, "Target.PCG");
        // Keeps the project document out of the Sets tree, so its location plays no part in the
        // result.
        const test::TemporaryDirectory projectFolder;
        const PCGProjectWritePlan plan = emptyPlan(targetURL, projectFolder.path());
        if (row.written) {
            PCGProjectWriter::write(plan, destination);
            EXPECT_EQ(readFile(destination), readFile(targetURL));
            // The next row needs a new destination again, or it would meet the error for an
            // existing file.
            fs::remove(destination);
        } else {
            test::expectErrorCase<PCGProjectWriteError>([&] { PCGProjectWriter::write(plan, destination); },
                                                        PCGProjectWriteError::Case::unsafeDestination);
            expectNothingLeft(destination);
        }
        fs::remove(targetURL);
    }

    const fs::path targetURL = PCGFixture::minimal().write(sets / "Out2", "Target.PCG");
    const test::TemporaryDirectory projectFolder;
    PCGProjectWritePlan plan = emptyPlan(targetURL, projectFolder.path());
    // The target exists and also lies in its own folder. The location is reported, so that check
    // comes before the one for an existing file.
    test::expectErrorCase<PCGProjectWriteError>([&] { PCGProjectWriter::write(plan, targetURL); },
                                                PCGProjectWriteError::Case::unsafeDestination);

    const fs::path sourceURL = PCGFixture::minimal().write(sets / "Out", "Quelle.PCG");
    // Adds the source to the plan alone. The stored document is compared by its bytes, so this
    // doesn't make the plan stale, and the refusal comes from the source's folder.
    plan.project.sources = {test::SourceFolderFixture::opened(sourceURL)};
    test::expectErrorCase<PCGProjectWriteError>([&] { PCGProjectWriter::write(plan, destination); },
                                                PCGProjectWriteError::Case::unsafeDestination);
    plan.project.sources.front().pcgLocationHint.reset();
    PCGProjectWriter::write(plan, destination);
    EXPECT_EQ(readFile(destination), readFile(targetURL)) << "a source without a location takes no part";

    // The file from the previous write is still there, so the second write is refused instead of
    // replacing it.
    test::expectErrorCase<PCGProjectWriteError>([&] { PCGProjectWriter::write(plan, destination); },
                                                PCGProjectWriteError::Case::destinationExists);
    fs::remove(destination);
    // The link points to nothing, so a check that follows links would find the destination free.
    // It must count as taken, and the link must still be there afterwards.
    fs::create_symlink(out.path() / "nowhere", destination);
    test::expectErrorCase<PCGProjectWriteError>([&] { PCGProjectWriter::write(plan, destination); },
                                                PCGProjectWriteError::Case::destinationExists);
    EXPECT_TRUE(fs::is_symlink(destination));
}

} // namespace
} // namespace tessaro
