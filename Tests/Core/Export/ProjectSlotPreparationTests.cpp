/*
 * Checks how ProjectSlotPreparation turns the draft slots of a project into slot records for a
 * target PCG. The fixture writes a source and a target file, opens both as versions and fills
 * `objects` with the places where programs and combis end up. prepare() passes these on, and the
 * tests compare the resulting bytes, positions and blockers. Failures fall into two groups: a slot
 * that cannot be completed carries blockers, while a bad set list range or a changed or unknown
 * file throws and stops the whole call.
 */
#include "Document/DraftDependencyError.h"
#include "Document/DraftSlotEditor.h"
#include "Export/ProjectSlotPreparation.h"
#include "Samples/FingerprintError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::PCGFixture;
using Control = std::array<std::uint8_t, 6>;

// Expected where neither a snapshot nor a reference placement fits the object of the slot.
const std::vector<std::string> kUnprepared = {ProjectSlotPreparation::kUnpreparedSlot};

using test::cmb;
using test::prg;

// A source whose set list 0 holds, in slots 0–5: program 17/3 with transpose bits in byte 25 (0xF1),
// combi 7/0, a song, general-MIDI program 8/5, program 17/6 and combi 7/1; and a target whose set list 3,
// slot 5 is "Ziel". Program 17/3 and combi 7/0 are placed as new copies (at 20/9 and 12/2), combi 7/1 is
// already in the target (9/4).
class SlotPreparation : public ::testing::Test {
protected:
    SlotPreparation() : source(PCGFixture::minimal()), target(PCGFixture::minimal()) {
        source.addProgramBank(17).addCombiBank(7);
        // The first three bytes are kind (1 program, 0 combi, 2 song), bank and number. They land
        // at bytes 24 to 26 of the slot record, which is why the tests patch 25 and 26. In the
        // first entry 0xF1 is bank 17 (0x11) with the three upper bits (0xE0) set for the
        // transposition.
        const std::vector<Control> controls = {{0x01, 0xF1, 3, 0, 127, 0}, {0x00, 7, 0, 0, 100, 0},
                                               {0x02, 0, 0, 0, 100, 0},    {0x01, 8, 5, 0, 100, 0},
                                               {0x01, 17, 6, 0, 100, 0},   {0x00, 7, 1, 0, 100, 0}};
        for (std::size_t slot = 0; slot < controls.size(); ++slot) {
            source.setSlotControl(0, static_cast<int>(slot), controls[slot]);
            source.setSlotName(0, static_cast<int>(slot), "Slot " + std::to_string(slot));
        }
        // Opened only after all slots are set and written, since any later change to the files
        // makes the version stale.
        sourceVersion = test::SourceFolderFixture::opened(source.write(sourceFolder.path(), "Live.PCG"));
        target.setSlotName(3, 5, "Ziel");
        targetURL = target.write(targetFolder.path(), "Target.PCG");
        targetVersion = test::SourceFolderFixture::opened(targetURL);

        // The order matters: tests reach the program as snapshots[0] and the combi as
        // snapshots[1]. Combi 7/1 gets a placement but no snapshot, because nothing has to be
        // copied for it.
        objects.snapshots = {snapshot(prg(17, 3), prg(20, 9)), snapshot(cmb(7, 0), cmb(12, 2))};
        objects.referencePlacements = {{UUID::random(), sourceVersion.id, cmb(7, 1), cmb(9, 4)}};
    }

    // The bytes are only zeros, but their number must fit the kind, 4960 for a program and 7810
    // for a combi, or the slot gets a size blocker. A kind other than program is taken as a combi.
    ProjectObjectSnapshot snapshot(const PCGObjectAddress& from, const PCGObjectAddress& to) const {
        const std::size_t size = from.kind == PCGObjectKind::program ? 4960 : 7810;
        return {{UUID::random(), sourceVersion.id, from, to}, Bytes(size), Bytes(size)};
    }

    DraftSlot draft(int slot, std::optional<std::int64_t> position = std::nullopt) {
        DraftSlot result = source.draftSlot(sourceVersion.id, 0, slot);
        result.targetPosition = position;
        return result;
    }

    // The place of a list in `setlists` becomes its distance from the first target set list, so an
    // empty list counts too.
    KronosProject projectWith(std::vector<std::vector<DraftSlot>> setlists) const {
        KronosProject project;
        project.sources = {sourceVersion};
        for (std::size_t index = 0; index < setlists.size(); ++index) {
            project.draftSetlists.push_back(
                {UUID::random(), "Liste " + std::to_string(index), std::move(setlists[index]), std::nullopt});
        }
        return project;
    }

    // Starts at set list 3 by default, so that a draft at position 5 in the first list meets the
    // target slot named "Ziel".
    std::vector<ProjectSlotPreparation> prepare(const KronosProject& project, std::int64_t start = 3) const {
        return ProjectSlotPreparation::prepare(project, targetVersion, targetURL, start, objects);
    }

    Bytes sourceSlot(int slot) {
        const auto record = source.slotRecord(0, slot);
        return Bytes(record.begin(), record.end());
    }

    test::TemporaryDirectory sourceFolder;
    test::TemporaryDirectory targetFolder;
    PCGFixture source;
    PCGFixture target;
    SourceVersion sourceVersion;
    SourceVersion targetVersion;
    fs::path targetURL;
    ProjectObjectPreparation objects;
};

TEST_F(SlotPreparation, ARenumberedSlotKeepsEveryByteOfItsDraftButTheReference) {
    DraftSlot piano = DraftSlotEditor::volume(90, DraftSlotEditor::name("Mein Piano", draft(0, 5)));
    const std::vector<ProjectSlotPreparation> prepared = prepare(projectWith({{piano}}));
    ASSERT_EQ(prepared.size(), 1u);
    const ProjectSlotPreparation& slot = prepared[0];
    EXPECT_EQ(slot.id, piano.id);
    EXPECT_EQ(slot.setlistName, "Liste 0");
    EXPECT_EQ(slot.slotName, "Mein Piano");
    EXPECT_EQ(slot.targetSetlist, 3);
    EXPECT_EQ(slot.targetSlot, 5);
    // This is the record as it stands in the source file, without the new name and volume. The
    // edits show up only in preparedSlot.
    EXPECT_EQ(slot.expectedSource, sourceSlot(0));
    const auto targetRecord = target.slotRecord(3, 5);
    EXPECT_EQ(slot.expectedTarget, Bytes(targetRecord.begin(), targetRecord.end()));
    Bytes expected = piano.rawSlot;
    // 0xF1 keeps its upper bits 0xE0 and gets bank 20 (0x14) in the lower five, which gives 0xF4.
    // Writing a plain 20 would lose the transposition.
    expected[25] = 0xF4; // transpose bits kept, bank 20
    expected[26] = 9;
    EXPECT_EQ(slot.preparedSlot, expected);
    EXPECT_TRUE(slot.blockers.empty());
}

TEST_F(SlotPreparation, EachSlotGetsItsReferenceOrItsBlockers) {
    DraftSlot changedObject = draft(4);
    // The draft now plays 17/3, for which a snapshot exists, but it still comes from slot 4 with
    // 17/6. The placement must not be applied, so the slot stays unprepared.
    changedObject.rawSlot[26] = 3; // plays another program than its origin
    const std::vector<ProjectSlotPreparation> prepared =
        prepare(projectWith({{draft(1), draft(2), draft(3), draft(4), draft(5), changedObject}}));
    ASSERT_EQ(prepared.size(), 6u);

    Bytes combi = draft(1).rawSlot;
    combi[25] = 12;
    combi[26] = 2;
    EXPECT_EQ(prepared[0].preparedSlot, combi) << "a combi without plan keeps its bytes";
    // The reference to 12/2 is already written, so a slot can have prepared bytes and a blocker at
    // once. Bytes alone do not mean that the slot is ready.
    EXPECT_EQ(prepared[0].blockers, std::vector<std::string>{"Combi-Timbre-Plan fehlt"});
    EXPECT_EQ(prepared[1].preparedSlot, std::nullopt) << "a song";
    EXPECT_EQ(prepared[1].blockers, std::vector<std::string>{ProjectSlotPreparation::kSongSlot})
        << "the song's own blocker, with its way out";
    EXPECT_EQ(prepared[2].preparedSlot, prepared[2].expectedSource) << "a general-MIDI program stays";
    EXPECT_TRUE(prepared[2].blockers.empty());
    EXPECT_EQ(prepared[3].preparedSlot, std::nullopt) << "no placement names 17/6";
    EXPECT_EQ(prepared[3].blockers, kUnprepared);
    Bytes reference = draft(5).rawSlot;
    // Combi 7/1 becomes 9/4. It needs no timbre plan, because it is already in the target and is
    // only referred to.
    reference[25] = 9;
    reference[26] = 4;
    EXPECT_EQ(prepared[4].preparedSlot, reference);
    EXPECT_TRUE(prepared[4].blockers.empty());
    EXPECT_EQ(prepared[5].preparedSlot, std::nullopt);
    EXPECT_EQ(prepared[5].blockers, kUnprepared);

    // The plan is matched by the ID of the combi's snapshot. Its own blockers now replace the
    // message about the missing plan.
    objects.combiPlans = {
        {objects.snapshots[1].id(), {}, 1, {"Timbre 1: Program-Zuordnung fehlt"}, std::nullopt}};
    EXPECT_EQ(prepare(projectWith({{draft(1)}}))[0].blockers,
              std::vector<std::string>{"Timbre 1: Program-Zuordnung fehlt"});
    // One byte less, 4959 instead of 4960, is enough to block the slot that plays this program.
    objects.snapshots[0].sourceBytes.pop_back();
    EXPECT_EQ(prepare(projectWith({{draft(0)}}))[0].blockers,
              std::vector<std::string>{"Datensatzgröße liegt außerhalb des belegten Schreibprofils"});
}

TEST_F(SlotPreparation, SlotsComeInPositionOrderIntoConsecutiveSetlists) {
    // The first list is given out of order and comes back as 0, 5, 127. The empty second list
    // still uses up set list 1, so the third goes to 2, where its draft without a position takes
    // slot 0.
    const std::vector<ProjectSlotPreparation> prepared =
        prepare(projectWith({{draft(3, 127), draft(0, 0), draft(1, 5)}, {}, {draft(5)}}), 0);
    std::vector<std::pair<std::int64_t, std::int64_t>> places;
    for (const ProjectSlotPreparation& slot : prepared) {
        places.emplace_back(slot.targetSetlist, slot.targetSlot);
    }
    EXPECT_EQ(places, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 0}, {0, 5}, {0, 127}, {2, 0}}));
    EXPECT_TRUE(prepare(projectWith({})).empty());
}

TEST_F(SlotPreparation, TheSetlistsMustFitFromTheStart) {
    EXPECT_EQ(prepare(projectWith({{draft(0)}}), 127).front().targetSetlist, 127);
    // The last set list is 127, so 127 plus two lists runs one too far, and 129 lists do not fit
    // even from 0. A start of -1 or 128 fails without any list. The lists are empty, so it is
    // their number that counts and not their slots.
    for (const auto& [start, setlists] : {std::pair{127, 2}, {-1, 0}, {128, 0}, {0, 129}}) {
        // The names are copied in the capture because C++17 does not let a lambda capture a
        // structured binding directly.
        test::expectErrorCase<ProjectSlotPlanError>(
            [&, start = start, setlists = setlists] {
                prepare(projectWith(std::vector<std::vector<DraftSlot>>(static_cast<std::size_t>(setlists))),
                        start);
            },
            ProjectSlotPlanError::Case::invalidRange);
    }
    EXPECT_EQ(ProjectSlotPlanError::invalidRange().description(),
              "Die Projekt-Setlists passen nicht ab der gewählten Ziel-Setlist in den Bereich 000–127.");
}

TEST_F(SlotPreparation, ChangedOrUnknownFilesStopThePreparation) {
    KronosProject project = projectWith({{draft(0)}});
    // Clears the path in this project's copy only; `sourceVersion` keeps it for the cases below.
    project.sources[0].pcgLocationHint.reset();
    test::expectErrorCase<DraftDependencyError>([&] { prepare(project); },
                                                DraftDependencyError::Case::missingPCGPath);

    KronosProject unknownSource = projectWith({{draft(0)}});
    unknownSource.draftSetlists[0].slots[0].sourceID = UUID::random();
    test::expectErrorCase<DraftDependencyError>([&] { prepare(unknownSource); },
                                                DraftDependencyError::Case::missingSource);

    // The PCG itself is untouched; a new companion file beside it is enough to change the source.
    // The file stays for the rest of the test, so the two cases that need an unchanged source have
    // to come first.
    test::writeFixtureFile(sourceFolder / "Live.KGE", Bytes{1});
    test::expectErrorCase<FingerprintError>([&] { prepare(projectWith({{draft(0)}})); },
                                            FingerprintError::Case::sourceChanged);
    EXPECT_NO_THROW(prepare(projectWith({}))) << "a source without slots is not opened";
    // The target is checked even when the project has no slots. This has to follow the check that
    // does not throw, which would otherwise fail on the changed target.
    test::writeFixtureFile(targetFolder / "Target.KSC", Bytes{1});
    test::expectErrorCase<FingerprintError>([&] { prepare(projectWith({})); },
                                            FingerprintError::Case::sourceChanged);
}

} // namespace
} // namespace tessaro
