/*
 * Runs batch removal and batch editing of draft slots on a project document on disk. Each test
 * builds EightSlots in memory, writes it out as a StoredProject, calls the editor with slot ids, a
 * set-list id and the document path, and compares the reloaded project with what was there before.
 * The setup is not changed by these calls, so it keeps supplying the old ids and values after a
 * removal or edit. Refused calls are checked by error type and case.
 */
#include "Document/DraftSlotEditError.h"
#include "Document/DraftSlotEditor.h"
#include "Document/SlotBatchError.h"
#include "Slots/ProjectSlotBatchEditor.h"
#include "Tests/Support/ProjectFixture.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

using namespace ProjectSlotBatchEditor;
using test::StoredProject;
using test::ProjectFixture::SlotLayout;
namespace Fixture = test::ProjectFixture;

// "Live" holds S0 … S7 without target positions; S5 has an active sample link on a staged file; the
// export review omits S5.
struct EightSlots {
    KronosProject project = Fixture::withSetlists({"Live"});
    UUID file;

    // The slots must be assigned first, because slot(5) indexes that vector for both the sample
    // link and the omitted id. The export review likewise has to be created before its
    // omittedSlots can be set.
    EightSlots() {
        project.draftSetlists[0].slots = Fixture::numberedSlots(project, "S", 8);
        file = Fixture::addStagedFile(project, project.sources[0].id, "bank/1", "Piano.KMP");
        Fixture::addSampleLink(project, slot(5), {file});
        project.exportReview = ExportReviewSettings{};
        project.exportReview->omittedSlots = {slot(5).id};
    }

    const DraftSlot& slot(std::size_t index) const { return project.draftSetlists[0].slots[index]; }
    const UUID& live() const { return project.draftSetlists[0].id; }
};

TEST(ProjectSlotBatchRemove, FreesThePositionAndReleasesTheLink) {
    EightSlots setup;
    StoredProject stored(setup.project);
    remove({setup.slot(5).id}, setup.live(), stored.document);

    const KronosProject reloaded = stored.reload();
    // Position 5 stays a gap and S6 remains at 6: although no slot has a target position, the
    // later ones must not move up when S5 goes.
    EXPECT_EQ(Fixture::layout(reloaded.draftSetlists[0]),
              (SlotLayout{{0, "S0"}, {1, "S1"}, {2, "S2"}, {3, "S3"}, {4, "S4"}, {6, "S6"}, {7, "S7"}}));
    // The link disappears with its slot, while the resources and dependencies of the staged file
    // stay in the project.
    EXPECT_TRUE(reloaded.roots.empty());
    EXPECT_EQ(reloaded.resources, stored.project.resources);
    EXPECT_EQ(reloaded.dependencies, stored.project.dependencies);
    EXPECT_TRUE(reloaded.exportReview->omittedSlots.empty());

    // S6 still exists, yet a single unknown id beside it is enough to refuse the whole batch.
    stored.expectRefused<ProjectError>(
        [&] {
            remove({setup.slot(6).id, UUID::random()}, setup.live(), stored.document);
        },
        ProjectError::Case::missingDraftSlot);
    stored.expectRefused<SlotBatchError>([&] { remove({}, setup.live(), stored.document); },
                                         SlotBatchError::Case::emptySelection);
    stored.expectRefused<ProjectError>([&] { remove({setup.slot(6).id}, UUID::random(), stored.document); },
                                       ProjectError::Case::missingDraftSetlist);
}

TEST(ProjectSlotBatchEdit, SetsOnlyTheGivenValuesOfTheSelectedSlots) {
    EightSlots setup;
    StoredProject stored(setup.project);
    edit({setup.slot(1).id, setup.slot(3).id}, setup.live(), 100, -24, 15, std::nullopt, stored.document);
    edit({setup.slot(3).id}, setup.live(), std::nullopt, std::nullopt, 2, std::nullopt, stored.document);

    const DraftSetlist edited = stored.reload().draftSetlists[0];
    // The first edit gives both slots 100, -24 and 15, which appear here as the fourth, fifth and
    // first setting. The second edit passes only the third value, so slot 3 goes from 15 to 2 and
    // keeps its 100 and -24.
    EXPECT_EQ(DraftSlotEditor::settings(edited.slots[1]), (PCGSlotSettings{15, 0, 0, 100, -24, 0}));
    EXPECT_EQ(DraftSlotEditor::settings(edited.slots[3]), (PCGSlotSettings{2, 0, 0, 100, -24, 0}));
    for (const std::size_t untouched : {0, 2, 4, 5, 6, 7}) {
        EXPECT_EQ(edited.slots[untouched], setup.slot(untouched));
    }
}

TEST(ProjectSlotBatchEdit, AValueOutOfRangeStoresNoSlot) {
    EightSlots setup;
    StoredProject stored(setup.project);
    stored.expectRefused<DraftSlotEditError>(
        [&] {
            edit({setup.slot(0).id, setup.slot(1).id}, setup.live(), 128, std::nullopt, std::nullopt,
                 std::nullopt, stored.document);
        },
        DraftSlotEditError::Case::outOfRange);
    EXPECT_EQ(
        DraftSlotEditError::outOfRange().description(),
        "Der Wert liegt außerhalb des zulässigen Bereichs. Textgrenzen: 24 Zeichen für Slotnamen, 512 für "
        "Kommentare.");
    // The second value is refused after the first slot was already changed in memory.
    stored.expectRefused<DraftSlotEditError>(
        [&] {
            // Here 10 is acceptable and 30 is not, so the refusal comes from the second value
            // alone.
            edit({setup.slot(0).id, setup.slot(1).id}, setup.live(), 10, 30, std::nullopt, std::nullopt,
                 stored.document);
        },
        DraftSlotEditError::Case::outOfRange);
    stored.expectRefused<ProjectError>(
        [&] {
            edit({UUID::random()}, setup.live(), 10, std::nullopt, std::nullopt, std::nullopt,
                 stored.document);
        },
        ProjectError::Case::missingDraftSlot);
}

TEST(ProjectSlotBatchEdit, NoValueLeavesTheProjectAsItWas) {
    EightSlots setup;
    StoredProject stored(setup.project);
    edit({setup.slot(0).id}, setup.live(), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         stored.document);
    EXPECT_EQ(stored.reload(), stored.project);
}

} // namespace
} // namespace tessaro
