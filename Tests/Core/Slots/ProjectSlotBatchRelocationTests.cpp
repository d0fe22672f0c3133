/*
 * Checks the batch operations that move, copy and paste slots which a project already holds or
 * once held. Most tests store a TwoSetlists project, pick slots from the copy in memory, run one
 * operation on the document and compare the layout and links read back; copyRoot is tried directly
 * on projects in memory. The operations differ in how they choose targets: relocate and paste
 * close gaps, relocatePositions and pastePositions keep them, and transfer works with list
 * indexes. Moved slots keep their ids, while relocated copies and pasted slots get new ones and
 * need links of their own.
 */
#include "Document/SlotBatchError.h"
#include "Slots/ProjectSlotBatchEditor.h"
#include "Slots/SlotPositionError.h"
#include "Tests/Support/ProjectFixture.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

using namespace ProjectSlotBatchEditor;
using test::StoredProject;
using test::ProjectFixture::SlotLayout;
namespace Fixture = test::ProjectFixture;

// Set lists "Live" and "Spare". "Live" holds slots named "L<position>" at the given positions; each has
// an active sample link on one shared staged file, except those listed as released, whose link has no
// root.
struct TwoSetlists {
    KronosProject project = Fixture::withSetlists({"Live", "Spare"});
    UUID file;

    explicit TwoSetlists(const std::vector<std::int64_t>& positions,
                         const std::vector<std::int64_t>& released = {}) {
        // The file is added once, before the loop, so all links depend on the same one. The order
        // also fixes the places in resources: the file comes first, then one link per position.
        file = Fixture::addStagedFile(project, project.sources[0].id, "bank/1", "Shared.KMP");
        for (const std::int64_t position : positions) {
            // The position also serves as the number in the name, so a layout such as {20, "L3"}
            // shows where a slot came from.
            DraftSlot slot = Fixture::numberedSlots(project, "L", 1, static_cast<int>(position))[0];
            slot.targetPosition = position;
            project.draftSetlists[0].slots.push_back(slot);
            const bool active = std::find(released.begin(), released.end(), position) == released.end();
            Fixture::addSampleLink(project, slot, {file}, active);
        }
    }

    // The result is dereferenced without a check, so the position must be one given to the
    // constructor. The slot comes from this project in memory, which the operations on the file do
    // not change, so it still gives the original after a move or removal.
    DraftSlot at(std::int64_t position) const { return *project.draftSetlists[0].slot(position); }
    const UUID& live() const { return project.draftSetlists[0].id; }
    const UUID& spare() const { return project.draftSetlists[1].id; }
};

TEST(ProjectSlotBatchRelocate, MovesSlotsToConsecutivePositionsOfAnotherSetlist) {
    TwoSetlists setup({3, 7, 9});
    StoredProject stored(setup.project);
    const std::vector<UUID> placed =
        relocate({setup.at(9).id, setup.at(3).id, setup.at(7).id}, setup.live(), setup.spare(), 20,
                 Transfer::move, Occupied::refuse, stored.document, &stored.project);

    EXPECT_EQ(placed, (std::vector<UUID>{setup.at(3).id, setup.at(7).id, setup.at(9).id}));
    const KronosProject reloaded = stored.reload();
    EXPECT_TRUE(reloaded.draftSetlists[0].slots.empty());
    EXPECT_EQ(Fixture::layout(reloaded.draftSetlists[1]), (SlotLayout{{20, "L3"}, {21, "L7"}, {22, "L9"}}));
    EXPECT_EQ(reloaded.roots, stored.project.roots) << "moved slots keep their links";
}

TEST(ProjectSlotBatchRelocate, AMoveWithinASetlistMayLandOnItsOwnPositions) {
    TwoSetlists setup({10, 11});
    StoredProject stored(setup.project);
    // The target range is 11 to 12, and 11 is held by L11. Since L11 is itself being moved, its
    // place counts as free and the move is not refused.
    relocate({setup.at(10).id, setup.at(11).id}, setup.live(), setup.live(), 11, Transfer::move,
             Occupied::refuse, stored.document, nullptr);
    EXPECT_EQ(Fixture::layout(stored.reload().draftSetlists[0]), (SlotLayout{{11, "L10"}, {12, "L11"}}));

    stored.expectRefused<ProjectError>(
        [&] {
            // 128 is one past the last position, and the limit applies to the target set list just
            // as it does to placing.
            relocate({setup.at(10).id}, setup.live(), setup.spare(), 128, Transfer::move, Occupied::refuse,
                     stored.document, nullptr);
        },
        ProjectError::Case::invalidDraftPosition);
}

TEST(ProjectSlotBatchRelocate, CopiesGetNewIdsAndOnlyActiveLinks) {
    TwoSetlists setup({1, 2}, {2});
    StoredProject stored(setup.project);
    // The originals stay where they are. L2's link has no root, so only the copy of L1 can get an
    // active one.
    const std::vector<UUID> copies = relocate({setup.at(1).id, setup.at(2).id}, setup.live(), setup.live(),
                                              50, Transfer::copy, Occupied::refuse, stored.document, nullptr);

    const KronosProject reloaded = stored.reload();
    EXPECT_EQ(Fixture::layout(reloaded.draftSetlists[0]),
              (SlotLayout{{1, "L1"}, {2, "L2"}, {50, "L1"}, {51, "L2"}}));
    ASSERT_EQ(copies.size(), 2U);
    EXPECT_NE(copies[0], setup.at(1).id);
    EXPECT_TRUE(Fixture::hasActiveLink(reloaded, copies[0]));
    EXPECT_FALSE(Fixture::hasActiveLink(reloaded, copies[1]));
    // One resource is added for the copy of L1 and none for L2. The new resource carries the
    // copy's id as its address and depends on the same staged file, which is not duplicated.
    EXPECT_EQ(reloaded.resources.size(), stored.project.resources.size() + 1);
    EXPECT_EQ(reloaded.resources.back().originalAddress, copies[0].toString());
    EXPECT_EQ(reloaded.dependencies.back(), (Dependency{reloaded.resources.back().id, setup.file}));
}

TEST(ProjectSlotBatchRelocatePositions, KeepsTheShapeOfTheSelectionAndReplacesTheRange) {
    TwoSetlists setup({4, 6, 41});
    StoredProject stored(setup.project);
    // Each position is shifted by the same 36: 4 goes to 40, the empty 5 to 41 and 6 to 42. The
    // empty cell is carried over as well, so it clears L41 from the target range.
    const std::vector<UUID> written =
        relocatePositions({4, 5, 6}, setup.live(), setup.live(), 40, Transfer::move, Occupied::replace,
                          SlotRows{setup.at(4), std::nullopt, setup.at(6)}, stored.document, stored.project);

    // Only slots that were written are reported. The empty cell has no entry, so the result can be
    // shorter than the selection.
    EXPECT_EQ(written, (std::vector<UUID>{setup.at(4).id, setup.at(6).id}));
    const KronosProject reloaded = stored.reload();
    EXPECT_EQ(Fixture::layout(reloaded.draftSetlists[0]), (SlotLayout{{40, "L4"}, {42, "L6"}}));
    EXPECT_FALSE(Fixture::hasActiveLink(reloaded, setup.at(41).id)) << "the emptied cell's link is released";
    EXPECT_TRUE(Fixture::hasActiveLink(reloaded, setup.at(4).id));
    EXPECT_EQ(reloaded.resources, stored.project.resources);
}

TEST(ProjectSlotBatchRelocatePositions, RefusesBadPositionsChangedCellsAndTakenRanges) {
    TwoSetlists setup({4, 6, 41});
    StoredProject stored(setup.project);
    // Rows are matched to the positions in ascending order. For {4, 6} with L4 and an empty row,
    // the empty one stands for position 6, where L6 is stored, so the project counts as stale.
    const auto relocating = [&](std::set<std::int64_t> positions, std::optional<SlotRows> rows,
                                std::int64_t at = 40) {
        // The returned lambda runs after this one has ended, so it copies the parameters. Only
        // stored and setup, which outlive it, are captured by reference.
        return [=, &stored, &setup] {
            relocatePositions(positions, setup.live(), setup.spare(), at, Transfer::move, Occupied::refuse,
                              rows, stored.document, stored.project);
        };
    };
    // An empty selection is reported as an invalid position here, whereas place reports it as an
    // empty selection.
    stored.expectRefused<ProjectError>(relocating({}, std::nullopt),
                                       ProjectError::Case::invalidDraftPosition);
    stored.expectRefused<ProjectError>(relocating({4, 128}, std::nullopt),
                                       ProjectError::Case::invalidDraftPosition);
    // The rows were taken before position 5 received a slot.
    stored.expectRefused<SlotBatchError>(relocating({4, 6}, SlotRows{setup.at(4), std::nullopt}),
                                         SlotBatchError::Case::staleProject);
    stored.expectRefused<ProjectError>(relocating({4}, std::nullopt, 128),
                                       ProjectError::Case::invalidDraftPosition);

    KronosProject stale = stored.project;
    // The renamed set list is the target, and its slots are the same as before. A difference in
    // the name is enough to refuse.
    stale.draftSetlists[1].name = "Renamed Since";
    stored.expectRefused<SlotBatchError>(
        [&] {
            relocatePositions({4}, setup.live(), setup.spare(), 0, Transfer::move, Occupied::refuse,
                              std::nullopt, stored.document, stale);
        },
        SlotBatchError::Case::staleProject);
    stored.expectRefused<SlotPositionError>(
        [&] {
            // Position 5 is empty, but its target 41 is held by L41. An empty source cell needs a
            // free target too, so the copy is refused although 40 is free.
            relocatePositions({4, 5}, setup.live(), setup.live(), 40, Transfer::copy, Occupied::refuse,
                              std::nullopt, stored.document, stored.project);
        },
        SlotPositionError::Case::occupied);
}

TEST(ProjectSlotBatchPaste, PastedRowsGetNewIdsAndLinksEvenAfterTheOriginalsWereRemoved) {
    TwoSetlists setup({1, 3});
    const SlotRows clipboard{setup.at(1), std::nullopt, setup.at(3)};
    StoredProject stored(setup.project);
    // The slots now exist only in the clipboard, so the paste cannot look up the originals in a
    // set list.
    remove({setup.at(1).id, setup.at(3).id}, setup.live(), stored.document);
    // The project has to be read again, because the removal changed the file and stored.project
    // would be refused as stale.
    const KronosProject afterRemoval = stored.reload();
    // No link has a root any more, yet the pasted slots must end up with active links. This
    // differs from relocate, whose copies do not take over a released link.
    ASSERT_TRUE(afterRemoval.roots.empty());

    const std::vector<UUID> pasted =
        pastePositions(clipboard, setup.spare(), 10, Occupied::refuse, stored.document, afterRemoval);

    const KronosProject reloaded = stored.reload();
    // The empty middle row keeps its place: three rows from 10 cover 10, 11 and 12, and 11 stays
    // empty.
    EXPECT_EQ(Fixture::layout(reloaded.draftSetlists[1]), (SlotLayout{{10, "L1"}, {12, "L3"}}));
    ASSERT_EQ(pasted.size(), 2U);
    EXPECT_NE(pasted[0], setup.at(1).id);
    EXPECT_TRUE(Fixture::hasActiveLink(reloaded, pasted[0]));
    EXPECT_TRUE(Fixture::hasActiveLink(reloaded, pasted[1]));

    StoredProject empty(setup.project);
    // These are the two bad lengths: no rows at all, and 129 rows, one more than a set list has
    // positions. The second is refused although all of its rows are empty.
    for (const SlotRows& rows : {SlotRows{}, SlotRows(129, std::nullopt)}) {
        empty.expectRefused<ProjectError>(
            [&] { pastePositions(rows, setup.spare(), 0, Occupied::refuse, empty.document, empty.project); },
            ProjectError::Case::invalidDraftPosition);
    }
}

TEST(ProjectSlotBatchPaste, PasteNeedsFreePositionsAndNeverReplaces) {
    TwoSetlists setup({1, 5});
    StoredProject stored(setup.project);
    stored.expectRefused<ProjectError>([&] { paste({}, setup.live(), 0, stored.document, stored.project); },
                                       ProjectError::Case::invalidDraftPosition);
    stored.expectRefused<SlotPositionError>(
        [&] {
            // The gap between 1 and 5 is dropped, so the slots would go to 4 and 5, and 5 is held
            // by L5. There is no Occupied argument to allow replacing it.
            paste({setup.at(1), setup.at(5)}, setup.live(), 4, stored.document, stored.project);
        },
        SlotPositionError::Case::occupied);

    const std::vector<UUID> pasted =
        paste({setup.at(5), setup.at(1)}, setup.live(), 2, stored.document, stored.project);
    EXPECT_EQ(Fixture::layout(stored.reload().draftSetlists[0]),
              (SlotLayout{{1, "L1"}, {2, "L5"}, {3, "L1"}, {5, "L5"}}));
    EXPECT_EQ(pasted.size(), 2U);
}

TEST(ProjectSlotBatchTransfer, InsertsAtAnIndexKeepingPositions) {
    KronosProject project = Fixture::withSetlists({"Live", "Full"});
    project.draftSetlists[0].slots = Fixture::numberedSlots(project, "S", 6);
    // Positions 10, 20, … 60, apart from the indexes, so that a moved slot shows it keeps its own.
    for (std::size_t index = 0; index < 6; ++index) {
        project.draftSetlists[0].slots[index].targetPosition = 10 * static_cast<std::int64_t>(index + 1);
    }
    project.draftSetlists[1].slots = Fixture::numberedSlots(project, "F", 128, 6);
    StoredProject stored(project);
    const std::vector<DraftSlot>& slots = project.draftSetlists[0].slots;

    const std::vector<UUID> moved =
        transfer({slots[1].id, slots[2].id}, project.draftSetlists[0].id, project.draftSetlists[0].id, 4,
                 Transfer::move, stored.document, nullptr);
    EXPECT_EQ(moved, (std::vector<UUID>{slots[1].id, slots[2].id}));
    const std::vector<DraftSlot> after = stored.reload().draftSetlists[0].slots;
    std::vector<std::string> names;
    for (const DraftSlot& slot : after) {
        names.push_back(slot.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"S0", "S3", "S1", "S2", "S4", "S5"}));
    // S1 now stands third in the list but still has its own position 20, so the list order and the
    // positions no longer agree.
    EXPECT_EQ(after[2].targetPosition, 20);

    stored.expectRefused<ProjectError>(
        [&] {
            // The target already holds 128 slots, so a single further one is refused although
            // index 0 is valid.
            transfer({slots[0].id}, project.draftSetlists[0].id, project.draftSetlists[1].id, 0,
                     Transfer::move, stored.document, nullptr);
        },
        ProjectError::Case::draftSetlistFull);
    stored.expectRefused<ProjectError>(
        [&] {
            // The move above left six slots in the list, so indexes 0 to 6 are valid and 7 is the
            // first one outside.
            transfer({slots[0].id}, project.draftSetlists[0].id, project.draftSetlists[0].id, 7,
                     Transfer::copy, stored.document, nullptr);
        },
        ProjectError::Case::invalidDraftPosition);
    // A copy keeps the original's position, which the validation then refuses as taken twice.
    stored.expectRefused<ProjectError>(
        [&] {
            transfer({slots[0].id}, project.draftSetlists[0].id, project.draftSetlists[0].id, 0,
                     Transfer::copy, stored.document, nullptr);
        },
        ProjectError::Case::invalidDraftPosition);
}

// The copy's slot is not added to any set list here. copyRoot changes only the project it is
// handed, so each case works on its own copy and compares it with the unchanged one.
TEST(ProjectSlotBatchCopyRoot, CopiesALinkOnlyWhereTheOriginalHasOne) {
    TwoSetlists setup({1, 2}, {2});
    KronosProject& project = setup.project;
    const UUID second = Fixture::addStagedFile(project, project.sources[0].id, "bank/2", "Second.KMP");
    // The index relies on the constructor adding the file first and then L1's link. A change to
    // that order would attach the second file to something else.
    project.dependencies.push_back({project.resources[1].id, second}); // L1's link needs both files
    const DraftSlot unlinked = Fixture::numberedSlots(project, "U", 1, 9)[0];
    DraftSlot copy = setup.at(1);
    copy.id = UUID::random();

    KronosProject unchanged = project;
    // The slot has no link of any kind, so even the looser requirement must leave the project as
    // it is. The same project is then reused for the next call.
    copyRoot(unlinked, copy, unchanged, LinkRequirement::any);
    EXPECT_EQ(unchanged, project);
    copyRoot(setup.at(2), copy, unchanged, LinkRequirement::active);
    EXPECT_EQ(unchanged, project) << "a released link is not copied when an active one is required";

    KronosProject linked = project;
    // L2's link has lost its root, but with any it is still found and copied. The copy gets a root
    // of its own and is therefore active, although the original is not.
    copyRoot(setup.at(2), copy, linked, LinkRequirement::any);
    EXPECT_EQ(linked.resources.size(), project.resources.size() + 1);
    EXPECT_EQ(linked.roots.size(), project.roots.size() + 1);
    EXPECT_TRUE(Fixture::hasActiveLink(linked, copy.id));

    KronosProject twoDependencies = project;
    copyRoot(setup.at(1), copy, twoDependencies, LinkRequirement::active);
    // The new resource is the last one in the list. Both dependencies of L1's link have to be
    // repeated for it, in their original order, as the last two entries.
    const UUID newResource = twoDependencies.resources.back().id;
    EXPECT_EQ(
        std::vector<Dependency>(twoDependencies.dependencies.end() - 2, twoDependencies.dependencies.end()),
        (std::vector<Dependency>{{newResource, setup.file}, {newResource, second}}));
}

} // namespace
} // namespace tessaro
