/*
 * Checks the planning half of a whole-set merge, from a project on disk to a candidate PCG and its
 * manifest, without writing an export. The workspace fixture keeps its state in the project file:
 * open creates it, addSource, addSlot and release each change it, and a test then loads it again
 * and hands it to WholeSetMergePlan. Tests that end in a refusal expect the error type or the
 * exact sentence, and several compare the plan with the allocation snapshot, which must agree on
 * places and errors. Most of these tests also count scratch folders at the end, since planning
 * must clean up on success and failure alike. The closing tests need no project: they cover the
 * bank ids read from load scripts and the repair of bank checksums.
 */
#include "Browser/SoundBrowserInventory.h"
#include "CompactExport/CompactPCGReferences.h"
#include "Document/DraftDependencyError.h"
#include "Document/WholeSetMergeError.h"
#include "PCG/PCGCatalogReader.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGInspectionCache.h"
#include "PCG/PCGSetListReader.h"
#include "Project/ProjectStore.h"
#include "Review/ExportPreparationIssue.h"
#include "Samples/FingerprintError.h"
#include "Samples/KGEBankReader.h"
#include "Target/WholeSetReleases.h"
#include "Tests/Support/EasyExportFixture.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/Printers.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/WholeSetFixture.h"
#include "WholeSet/WholeSetMergePlan.h"
#include "WholeSet/WholeSetMergePreview.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::combi;
using test::program;

// Name prefix of the planner's scratch folders. A count of zero after a call shows that its folder
// was removed, also when the call threw.
constexpr const char* kScratch = "kronos-merge-";

// Finds the name by address in the PCG's own catalogue. An absent address gives "missing" instead
// of an exception, so a failing comparison prints a readable value.
std::string catalogName(ByteView pcg, const PCGObjectAddress& address) {
    for (const PCGCatalogEntry& entry : PCGCatalogReader::entries(PCGChunkReader::read(pcg), pcg)) {
        if (entry.address == address) {
            return entry.name.str();
        }
    }
    return "missing";
}

// The fixture base with a combi bank, as any set the instrument writes has, whose programs' drum tracks
// play a fixed general-MIDI program, so that a copy of it is a source whose sounds can be analysed.
test::PCGFixture mergeBase() {
    test::PCGFixture base = test::wholeSetBase().addCombiBank(7);
    for (int index = 0; index < 128; ++index) {
        test::PCGRecordFixture::setDrumTrackProgram(base.programRecord(17, index), 6, 0);
    }
    return base;
}

// Every program place of bank 17 but 17:5, which a slot of the fixture base plays.
std::vector<PCGObjectAddress> freeUserBankA() {
    std::vector<PCGObjectAddress> released;
    for (int index = 0; index < 128; ++index) {
        // Leaves 127 places in ascending order. The first is 17:0, which is why the tests below
        // expect an addition to land there.
        if (index != 5) {
            released.push_back(program(17, index));
        }
    }
    return released;
}

// A whole-set workspace over a fixture base in a temporary folder of its own, into which sources of other
// files are added slot by slot.
class WholeSetMergePlanTest : public testing::Test {
protected:
    // Has to come first in a test: the other helpers read or change the project at projectURL,
    // which is empty until this call.
    void open(const test::PCGFixture& base) { projectURL = test::openWholeSet(folder.path(), base); }

    // Writes the fixture into a folder of its own and opens it from there, so the returned source
    // describes the folder as it stands now. Side files must be written before this call; one
    // added later makes the source count as changed.
    SourceVersion addSource(const std::string& name, const test::PCGFixture& fixture) {
        fs::create_directories(folder / name);
        const SourceVersion source = test::SourceFolderFixture::opened(fixture.write(folder / name, name + ".PCG"));
        test::changeProject(projectURL, [&](KronosProject& project) { project.sources.push_back(source); });
        return source;
    }

    // Puts slot `slot` of set list 0 of the source at position `position` of the first draft set list.
    DraftSlot addSlot(const SourceVersion& source, test::PCGFixture& fixture, int slot, int position) {
        // The draft is taken from the fixture in memory, not from the file. Both agree as long as
        // the fixture was not altered after addSource.
        DraftSlot draft = fixture.draftSlot(source.id, 0, slot);
        // The position is held twice, in the draft and as its index in the slot list, and the two
        // must match.
        draft.targetPosition = position;
        test::changeProject(projectURL, [&](KronosProject& project) {
            project.draftSetlists[0].slots[static_cast<std::size_t>(position)] = draft;
        });
        return draft;
    }

    // Stores the places the merge may overwrite in the project. The empty second list releases no
    // wave sequence or drum kit, which the missing drum kit test depends on.
    void release(const std::vector<PCGObjectAddress>& released) {
        WholeSetMergeSettings::save(released, {}, projectURL);
    }

    // Loads the file anew on each call. A KronosProject obtained earlier does not see later
    // changes, and one test uses that to restore old slots.
    KronosProject project() const { return ProjectStore::load(projectURL); }

    // Declared ahead of folder, so it is built before the workspace directory and destroyed after
    // it.
    test::TemporaryFolderOverride temporary;
    test::TemporaryDirectory folder;
    fs::path projectURL;
};

// The plain case: slot 0 of source A plays its program 17:3, and the first released place is 17:0.
// So 17:3 becomes 17:0 in the candidate, and the slot at position 10 must follow it there.
TEST_F(WholeSetMergePlanTest, AnAddedProgramLandsOnTheFirstReleasedPlaceWithItsSlotAndRecord) {
    const test::PCGFixture base = mergeBase();
    open(base);
    test::PCGFixture file = test::placementSource("A", {17}, {program(17, 3)});
    const SourceVersion added = addSource("A", file);
    const DraftSlot slot = addSlot(added, file, 0, 10);
    release(freeUserBankA());

    const KronosProject whole = project();
    const WholeSetMergePlan::Plan plan = WholeSetMergePlan::prepare(whole, KarmaWaveformPolicy::preserve());

    EXPECT_EQ(plan.primary, std::vector<PCGObjectAddress>{program(17, 0)});
    ASSERT_EQ(plan.slots.size(), 1u);
    ASSERT_TRUE(plan.slots.contains(slot.id));
    const Bytes& prepared = plan.slots.at(slot.id);
    // In the prepared slot the low five bits of byte 25 hold the bank and byte 26 the program
    // number. The mask keeps the upper three bits out of the comparison. For 17:0 the two values
    // are 17 and 0.
    EXPECT_EQ(prepared[25] & 0x1F, 17);
    EXPECT_EQ(prepared[26], 0) << "the slot plays the program where it landed";
    // The fixture names a program after its source and old address, so "AP17:003" at 17:0 proves
    // that the record moved and not just the reference.
    EXPECT_EQ(catalogName(plan.candidate, program(17, 0)), "AP17:003");
    EXPECT_EQ(catalogName(plan.candidate, program(17, 1)), "Sound") << "an unused released place stays";
    EXPECT_NO_THROW(PCGSetListReader::validate(PCGChunkReader::read(plan.candidate), plan.candidate));
    EXPECT_TRUE(plan.secondary.empty());
    EXPECT_FALSE(plan.patternsChanged);
    EXPECT_FALSE(plan.kge);

    const WholeSetMergeManifest& manifest = plan.manifest;
    // A placeholder folder name used while planning. The exporter's written manifest names a
    // folder below the set instead, such as "LiveSet/UserBanks".
    EXPECT_EQ(manifest.directory, "MergeSamples");
    EXPECT_EQ(manifest.programs, std::vector<PCGObjectAddress>{program(17, 0)});
    EXPECT_TRUE(manifest.combis.empty());
    // The pair is set list 0 and slot position 10, the target position and not the slot's number
    // in the source.
    EXPECT_EQ(manifest.slots, (std::vector<CompactSlotMapping>{{0, 10}}));
    EXPECT_EQ(manifest.placements,
              (std::vector<WholeSetMergePlacement>{{added.id, program(17, 3), program(17, 0)}}));
    // The manifest keeps the full list of 127 released places, not just the one that was used.
    EXPECT_EQ(manifest.released, freeUserBankA());
    ASSERT_TRUE(manifest.sourceFingerprints);
    // One addition, yet two fingerprints, so A's is looked up by its id rather than by position.
    EXPECT_EQ(manifest.sourceFingerprints->size(), 2u);
    EXPECT_EQ(manifest.sourceFingerprints->at(added.id.toString()), added.metadataFingerprint);
    EXPECT_EQ(manifest.libraryRoots, std::vector<PCGObjectAddress>{});
    EXPECT_EQ(manifest.secondaryLibraryRoots, std::vector<PCGSecondaryAddress>{});
    EXPECT_FALSE(manifest.assumedEXs);
    EXPECT_EQ(temporary.count(kScratch), 0u);

    // The snapshot plans the same places without writing a candidate, and the sound browser shows the
    // addition at its planned place.
    const WholeSetAllocationSnapshot snapshot = WholeSetMergePlan::allocationSnapshot(whole);
    EXPECT_EQ(snapshot.primary, manifest.placements);
    EXPECT_TRUE(snapshot.secondary.empty());
    EXPECT_EQ(temporary.count(kScratch), 0u);
    PCGInspectionCache cache{PCGInspectionCache::kSharedMaximumBytes};
    // The inventory is given the snapshot function and calls it for the target addresses, which
    // links the browser's rows to the same planning as the export.
    const SoundBrowserInventory inventory =
        SoundBrowserInventory::project(whole, cache, WholeSetMergePlan::allocationSnapshot);
    for (const std::string& issue : inventory.issues) {
        // An issue with this opening says that the target addresses cannot be fully planned yet.
        // Other issues are tolerated here.
        EXPECT_FALSE(issue.starts_with("Zieladressen noch nicht vollständig planbar")) << issue;
    }
    // The row is searched by where the sound will lie in the target, 17:0, and not by its address
    // 17:3 in the source.
    const auto landed = std::find_if(inventory.rows.begin(), inventory.rows.end(), [](const SoundBrowserRow& row) {
        return row.physicalAddress == program(17, 0);
    });
    // An assertion that stops the test, because the next line dereferences the iterator.
    ASSERT_NE(landed, inventory.rows.end());
    EXPECT_EQ(landed->sourceID, added.id);

    const WholeSetMergePreview preview = WholeSetMergePreview::prepare(whole, KarmaWaveformPolicy::preserve());
    EXPECT_EQ(preview.placements, manifest.placements);
    // One program record is the whole addition: it brings no combi, no further resource and no
    // sample bank, so the PCM size stays 0.
    EXPECT_EQ(preview.addedPrograms, 1);
    EXPECT_EQ(preview.addedCombis, 0);
    EXPECT_EQ(preview.addedResources, 0);
    EXPECT_EQ(preview.additionalPCMBytes, 0);
    EXPECT_TRUE(preview.sampleBanks.empty());
    EXPECT_EQ(temporary.count(kScratch), 0u);
}

// A library entry carries its own target, so 17:7 is used although 17:0 is released as well and
// comes first. No set-list slot is involved.
TEST_F(WholeSetMergePlanTest, ALibrarySoundAloneIsMergedAtItsEntrysPlace) {
    open(mergeBase());
    test::PCGFixture file = test::placementSource("A", {17}, {program(17, 3)});
    const SourceVersion added = addSource("A", file);
    test::changeProject(projectURL, [&](KronosProject& project) {
        // The draft slot serves here to describe the sound; it is not placed in a set list. The
        // address beside it is the target.
        project.libraryEntries.push_back({file.draftSlot(added.id, 0, 0), program(17, 7)});
    });
    release(freeUserBankA());

    const WholeSetMergePlan::Plan plan = WholeSetMergePlan::prepare(project(), KarmaWaveformPolicy::preserve());
    EXPECT_EQ(plan.primary, std::vector<PCGObjectAddress>{program(17, 7)});
    // Slots are prepared for set-list additions, and this project has none.
    EXPECT_TRUE(plan.slots.empty());
    EXPECT_EQ(catalogName(plan.candidate, program(17, 7)), "AP17:003");
    EXPECT_EQ(plan.manifest.libraryRoots, std::vector<PCGObjectAddress>{program(17, 7)});
    // Choosing a target for a library entry counts as permission to replace what lies there, so
    // the entry's place appears in both lists.
    EXPECT_EQ(plan.manifest.authorizedReplacements, plan.manifest.libraryRoots);
    EXPECT_EQ(plan.manifest.placements,
              (std::vector<WholeSetMergePlacement>{{added.id, program(17, 3), program(17, 7)}}));
    EXPECT_EQ(temporary.count(kScratch), 0u);
}

// Planning looks for an equal record in the base before it takes a free place. The source asks for
// its 17:9 and is served by the base's 17:0, so the match goes by content and not by address.
TEST_F(WholeSetMergePlanTest, ADemandAnIdenticalBaseProgramServesIsReservedAndNeverOffered) {
    const test::PCGFixture base = mergeBase();
    open(base);
    // A copy of the base as another source: its programs equal the base's byte for byte.
    test::PCGFixture copy = mergeBase();
    // Set before the file is written, so that the copy on disk and the draft taken from the
    // fixture both play 17:9.
    copy.setSlotControl(0, 0, test::ProjectFixture::playing(program(17, 9)).bytes());
    const SourceVersion same = addSource("Copy", copy);
    const DraftSlot slot = addSlot(same, copy, 0, 3);
    // Only the place the identical base program holds is released: were it offered, the planning would
    // put the addition there and change it.
    release({program(17, 0)});

    const KronosProject whole = project();
    const WholeSetMergePlan::Plan plan = WholeSetMergePlan::prepare(whole, KarmaWaveformPolicy::preserve());
    // Reuse writes no record, hence no changed place and no added program, although the slot
    // itself is still prepared.
    EXPECT_TRUE(plan.primary.empty());
    EXPECT_TRUE(plan.manifest.programs.empty());
    const Bytes& prepared = plan.slots.at(slot.id);
    EXPECT_EQ(prepared[25] & 0x1F, 17);
    EXPECT_EQ(prepared[26], 0) << "the slot plays the base program that serves it";
    const PCGChunk baseRoot = PCGChunkReader::read(base.bytes());
    const PCGChunk candidateRoot = PCGChunkReader::read(plan.candidate);
    const Bytes baseBytes = base.bytes();
    // Each file is searched through its own chunk tree, because a record's offset belongs to the
    // file it was located in.
    const auto record = [](ByteView data, const PCGChunk& root) {
        const PCGRecordLocation at = CompactPCGReferences::locate(program(17, 0), data, root);
        return Bytes(at.record(data).begin(), at.record(data).end());
    };
    EXPECT_EQ(record(plan.candidate, candidateRoot), record(baseBytes, baseRoot));
    EXPECT_TRUE(WholeSetMergePlan::allocationSnapshot(whole).secondary.empty());
}

// Places are counted per engine. Three HD-1 programs are needed and three places are released, but
// 17:0 is the one HD-1 place among them; 18:0 and 18:1 are EXi. The sentence therefore reports 3
// needed and 1 free against 0 needed and 2 free.
TEST_F(WholeSetMergePlanTest, TooFewPlacesAreToldPerKindAndEngineAndLeaveNoScratchFolder) {
    test::PCGFixture base = mergeBase().addProgramBank(18, PCGProgramEngine::exi);
    for (int index = 0; index < 128; ++index) {
        base.setProgramName(18, index, "Sound");
    }
    open(base);
    // Keeps the project from before the additions, so that the second half of the test can put the
    // original slots back.
    const KronosProject opened = project();
    test::PCGFixture programs = test::placementSource("A", {17}, {program(17, 1), program(17, 2), program(17, 3)});
    test::PCGFixture combis = test::placementSource("B", {17}, {});
    // Makes slot 0 of source B play combi 7:0, so this source asks for a combi place.
    combis.setSlotControl(0, 0, test::ProjectFixture::playing(combi(7, 0)).bytes());
    const SourceVersion a = addSource("A", programs);
    // Source slots 0, 1 and 2 go to positions 10, 11 and 12, one program each.
    for (int slot = 0; slot < 3; ++slot) {
        addSlot(a, programs, slot, 10 + slot);
    }
    release({program(17, 0), program(18, 0), program(18, 1)});

    const std::string programText =
        "Program-Zielplätze reichen für die benötigten Banktypen nicht aus. HD-1: 3 benötigt, 1 frei · EXi: 0 "
        "benötigt, 2 frei. HD-1 und EXi benötigen jeweils passende Banken.";
    EXPECT_EQ(test::caughtSentence([&] { WholeSetMergePlan::prepare(project(), KarmaWaveformPolicy::preserve()); }),
              programText);
    // The snapshot has to fail with the same sentence as the plan, or the browser and the export
    // would tell the user different things.
    EXPECT_EQ(test::caughtSentence([&] { WholeSetMergePlan::allocationSnapshot(project()); }), programText);
    EXPECT_EQ(temporary.count(kScratch), 0u);

    // A new combi with no combi place released.
    test::changeProject(projectURL, [&](KronosProject& project) {
        // Undoes positions 10 to 12, otherwise the shortage of program places would be raised
        // again. Source A stays in the project without a slot that uses it.
        for (std::size_t slot = 10; slot < 13; ++slot) {
            project.draftSetlists[0].slots[slot] = opened.draftSetlists[0].slots[slot];
        }
    });
    const SourceVersion b = addSource("B", combis);
    addSlot(b, combis, 0, 10);
    const std::string combiText = WholeSetMergeError::capacity(PCGObjectKind::combi).description();
    // The wording is pinned to the literal text here; the calls below are then compared with this
    // string.
    EXPECT_EQ(combiText, "Für neue Combis fehlen freie Zielplätze. Markiere rechts in der Bibliothek unbenutzte "
                         "USER-Plätze als frei. Passende vorhandene Programs werden automatisch wiederverwendet.");
    EXPECT_EQ(test::caughtSentence([&] { WholeSetMergePlan::prepare(project(), KarmaWaveformPolicy::preserve()); }),
              combiText);
    EXPECT_EQ(test::caughtSentence([&] { WholeSetMergePlan::allocationSnapshot(project()); }), combiText);
    EXPECT_EQ(temporary.count(kScratch), 0u);
}

// Two additions that need different things: "Drum Slot" plays a user drum kit the base holds other bytes
// for, with no drum-kit place released; "Pad Slot" plays only a multisample of its source's own bank. The
// blocked merge lays the missing kit on the drum slot alone, so that leaving it out keeps the pad.
TEST_F(WholeSetMergePlanTest, AMissingDrumKitConcernsOnlyTheAdditionThatPlaysIt) {
    // The base gets a drum-kit bank, so there is a place for the kit, but it is not released.
    open(mergeBase().addDrumKitBank(1));
    test::PCGFixture file = test::drumAndPadSource();
    fs::create_directories(folder / "Live");
    test::oneSecondBank().writeBank(folder / "Live"); // before the source is opened with its side files
    const SourceVersion added = addSource("Live", file);
    // The returned draft is kept for its name, which the expected issue list is built from.
    const DraftSlot drums = addSlot(added, file, 0, 10);
    addSlot(added, file, 1, 11);
    release(freeUserBankA());

    // One inner list per issue, holding the names of the slots that need it. The expected value
    // has one issue with one name, so a second issue or a mention of the pad fails the test.
    std::vector<std::vector<std::string>> slotsPerIssue;
    try {
        WholeSetMergePreview::prepare(project(), KarmaWaveformPolicy::preserve());
        // Records a failure without leaving the test. The comparison after the catch then fails
        // too, since the list is still empty.
        ADD_FAILURE() << "the merge needs a released drum-kit place";
    } catch (const ExportPreparationBlocked& blocked) {
        for (const ExportPreparationIssue& issue : blocked.issues()) {
            std::vector<std::string> names;
            for (const ExportIssueUse& use : issue.uses) {
                names.push_back(use.slot.name);
            }
            slotsPerIssue.push_back(names);
            EXPECT_EQ(issue.requirement.family, ExportRequirementFamily::drumKit) << issue.requirement.detail;
        }
    }
    EXPECT_EQ(slotsPerIssue, (std::vector<std::vector<std::string>>{{drums.name}}));
}

// The added slots are analysed side by side, each source's first slot ahead of the others; the plan still
// ends with the error of the first failing slot in set-list order. Source B gained a side file since it was
// opened; one slot of A claims a sound its source slot no longer plays.
TEST_F(WholeSetMergePlanTest, TheFirstFailingAdditionInOrderEndsThePlanWhateverFailsAfterIt) {
    open(mergeBase());
    test::PCGFixture fileA = test::placementSource("A", {17}, {program(17, 1), program(17, 2)});
    test::PCGFixture fileB = test::placementSource("B", {17}, {program(17, 3)});
    const SourceVersion a = addSource("A", fileA);
    const SourceVersion b = addSource("B", fileB);
    release(freeUserBankA());
    // Changes a copy in memory: its slot 1 plays 17:9, while A's file on disk still plays 17:2
    // there. A draft taken from the copy therefore disagrees with its source.
    test::PCGFixture claimed = fileA;
    claimed.setSlotControl(0, 1, test::ProjectFixture::playing(program(17, 9)).bytes());
    // Written after B was opened, so B's folder no longer matches the state the project recorded.
    test::writeFixtureFile(folder / "B" / "B.KSC", Bytes{'x'});

    // Puts a sound slot of A at position 10, the mismatching slot of A at `changed` and B's slot
    // at `sourceB`. The second call swaps positions 11 and 12 and so overwrites both slots of the
    // first.
    const auto placeAt = [&](int changed, int sourceB) {
        addSlot(a, fileA, 0, 10);
        DraftSlot wrong = claimed.draftSlot(a.id, 0, 1);
        wrong.targetPosition = changed;
        test::changeProject(projectURL, [&](KronosProject& project) {
            project.draftSetlists[0].slots[static_cast<std::size_t>(changed)] = wrong;
        });
        addSlot(b, fileB, 0, sourceB);
    };
    // B at 11 precedes the wrong slot at 12, so the changed source is reported.
    placeAt(12, 11);
    test::expectErrorCase<FingerprintError>(
        [&] { WholeSetMergePlan::prepare(project(), KarmaWaveformPolicy::preserve()); },
        FingerprintError::Case::sourceChanged);
    // Now the wrong slot at 11 precedes B at 12, so the changed reference is reported, although B
    // still fails as well.
    placeAt(11, 12);
    test::expectErrorCase<DraftDependencyError>(
        [&] { WholeSetMergePlan::prepare(project(), KarmaWaveformPolicy::preserve()); },
        DraftDependencyError::Case::changedReference);
    EXPECT_EQ(temporary.count(kScratch), 0u);
}

TEST_F(WholeSetMergePlanTest, AMalformedBaseKGEEndsThePlanInsteadOfCountingAsEmpty) {
    fs::create_directories(folder / "Base");
    // Written before the base is opened, so that it belongs to the base's recorded folder. The
    // text begins with "KORG" but is no GE bank, so the reader has to reject it on more than its
    // first bytes.
    test::writeFixtureFile(folder / "Base" / "BASE.KGE", std::string_view("KORG not a GE bank"));
    open(mergeBase());
    test::PCGFixture file = test::placementSource("A", {17}, {program(17, 3)});
    const SourceVersion added = addSource("A", file);
    // Without an addition the planner would return early and not read the KGE at all.
    addSlot(added, file, 0, 10);
    release(freeUserBankA());

    EXPECT_THROW(WholeSetMergePlan::prepare(project(), KarmaWaveformPolicy::preserve()), KGEReadError);
    EXPECT_THROW(WholeSetMergePlan::allocationSnapshot(project()), KGEReadError);
    EXPECT_EQ(temporary.count(kScratch), 0u);
}

TEST_F(WholeSetMergePlanTest, WithoutAdditionsNothingIsPlannedAndNoFileIsRead) {
    // A base that does not exist would fail any planning that read it.
    KronosProject missing;
    // A random id that matches no source in the empty project. The call still returns the default
    // snapshot, so the lack of additions is noticed before the base is looked up.
    missing.fullSetBaseSourceID = UUID::random();
    EXPECT_EQ(WholeSetMergePlan::allocationSnapshot(missing), WholeSetAllocationSnapshot{});

    open(mergeBase());
    EXPECT_EQ(WholeSetMergePreview::prepare(project(), KarmaWaveformPolicy::preserve()), WholeSetMergePreview{});
    EXPECT_EQ(temporary.count(kScratch), 0u);
}

TEST(WholeSetMergeBaseline, LoadScriptsAnywhereBelowTheBaseDeclareItsUserBanks) {
    test::TemporaryDirectory folder;
    // Two levels deep and below a hidden folder: the search must descend into both.
    fs::create_directories(folder / ".hidden" / "deeper");
    // The expected form of an id is 32 lower-case digits without dashes. The script below writes
    // this one with dashes and in capitals.
    const std::string user = "0123456789abcdef0123456789abcdee";
    // The script names this bank with a last digit of 1, its stereo id. The canonical form clears
    // that lowest bit, so ...3211 is expected as ...3210.
    const std::string other = "fedcba9876543210fedcba9876543210";
    // The PCG's content plays no part; its location tells where the scripts are searched.
    test::writeFixtureFile(folder / "BASE.PCG", std::string_view("not read"));
    // The second line has the right prefix but no valid id and must be skipped without an error.
    test::writeFixtureFile(folder / "BASE.KSC", "#KORG Script Version 1.0\r\n#UUID:01234567-89AB-CDEF-0123-456789ABCDEE.KMP\r\n"
                                               "#uuid:not-an-id\r\n");
    // The prefixes in any letter case, a stereo id under its canonical (mono) form, line ends of every
    // kind; ROM ids and other extensions are passed over.
    test::writeFixtureFile(folder / ".hidden" / "deeper" / "more.ksc",
                           "#>UuId:fedcba9876543210fedcba9876543211.x\x0b#uuid:4b4f524700000000000000004d530002.KMP\n");
    // A well-formed line in a file with the wrong extension. If it were read, a third id would
    // appear in the result.
    test::writeFixtureFile(folder / "notes.txt", "#uuid:11111111111111111111111111111111\n");

    SourceVersion base;
    EXPECT_TRUE(WholeSetMergePlan::baselineUUIDs({}, base).empty()) << "without a PCG location";
    base.pcgLocationHint = (folder / "BASE.PCG").string();
    EXPECT_EQ(WholeSetMergePlan::baselineUUIDs({}, base), (std::set<std::string>{user, other}));
}

TEST(WholeSetMergeChecksums, EveryBankKindButTheGlobalChunkGetsItsPayloadSum) {
    test::PCGFixture fixture = test::PCGFixture::full();
    // One byte is changed in each of a program, a combi and a set-list bank. XOR with a nonzero
    // value always alters the byte.
    fixture.programRecord(17, 1)[100] ^= 0x5A;
    fixture.combiRecord(7, 2)[200] ^= 0x5A;
    fixture.setlistRecord(3)[50] ^= 0x5A;
    Bytes changed = fixture.bytes();
    // fixture.bytes() repairs the sums; undo that by writing the untouched file's sums back.
    Bytes stale = test::PCGFixture::full().bytes();
    // The tree read from `changed` also fits `stale`: the edits replace bytes in place, so both
    // files have the same chunk offsets.
    const PCGChunk root = PCGChunkReader::read(changed);
    for (const std::string_view tag : {"PBK1", "CBK1", "SBK1", "GLB1"}) {
        for (const PCGChunk* chunk : root.descendants(tag)) {
            // The checksum lies 11 bytes after the chunk's offset. XOR with 0x00 copies the old
            // sum unchanged; for GLB1 the 0x01 flips one bit and makes it wrong on purpose.
            changed[chunk->offset + 11] = stale[chunk->offset + 11] ^ (tag == "GLB1" ? 0x01 : 0x00);
        }
    }
    // Remembers the wrong GLB1 sum, so that the test can tell whether the update touched it.
    const std::uint8_t global = changed[root.descendants("GLB1").front()->offset + 11];
    EXPECT_ANY_THROW(PCGSetListReader::validate(PCGChunkReader::read(changed), changed));

    WholeSetMergePlan::updateChecksums(changed);
    EXPECT_EQ(changed[root.descendants("GLB1").front()->offset + 11], global) << "GLB1 is left alone";
    // Flipping the same bit again restores the correct GLB1 sum. Validation can then pass only if
    // the update has repaired the other banks.
    changed[root.descendants("GLB1").front()->offset + 11] ^= 0x01;
    EXPECT_NO_THROW(PCGSetListReader::validate(PCGChunkReader::read(changed), changed));
}

} // namespace
} // namespace tessaro
