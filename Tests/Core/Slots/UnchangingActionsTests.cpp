#include "Project/ProjectRepository.h"
#include "Slots/ProjectSetlistEditor.h"
#include "Slots/ProjectSlotBatchEditor.h"
#include "Tests/Support/ProjectFixture.h"

#include <functional>
#include <gtest/gtest.h>

namespace tessaro {
namespace {

namespace Fixture = test::ProjectFixture;

// An edit without values and a set-list move to the same place used to write "project.json" again,
// re-encoded, although nothing changed; another editor that had read the file meanwhile then had its
// compare-and-replace refused for no reason. Actions that change nothing now write nothing.
TEST(UnchangingActions, WriteNothingAndLeaveAPendingCompareAndReplaceIntact) {
    struct Row {
        const char* name;
        // Runs the action on the stored project; returns the project it hands back, if any.
        std::function<std::optional<KronosProject>(const test::StoredProject&)> action;
    };
    const auto slotIDs = [](const KronosProject& project) {
        std::unordered_set<UUID> ids;
        for (const DraftSlot& slot : project.draftSetlists[1].slots) {
            ids.insert(slot.id);
        }
        return ids;
    };
    const std::vector<Row> rows = {
        {"batch edit without values",
         [&](const test::StoredProject& stored) {
             ProjectSlotBatchEditor::edit(slotIDs(stored.project), stored.project.draftSetlists[1].id,
                                          std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                          stored.document);
             return std::optional<KronosProject>();
         }},
        {"batch edit with the values the slots have",
         [&](const test::StoredProject& stored) {
             ProjectSlotBatchEditor::edit(slotIDs(stored.project), stored.project.draftSetlists[1].id, 0, 0,
                                          0, 0, stored.document);
             return std::optional<KronosProject>();
         }},
        {"move before its own index",
         [](const test::StoredProject& stored) {
             return std::optional(ProjectSetlistEditor::apply(
                 ProjectSetlistEditor::Move{stored.project.draftSetlists[1].id, 1}, stored.document,
                 stored.project));
         }},
        {"move before the next index",
         [](const test::StoredProject& stored) {
             return std::optional(ProjectSetlistEditor::apply(
                 ProjectSetlistEditor::Move{stored.project.draftSetlists[1].id, 2}, stored.document,
                 stored.project));
         }},
        {"rename to the same name",
         [](const test::StoredProject& stored) {
             return std::optional(ProjectSetlistEditor::apply(
                 ProjectSetlistEditor::Rename{stored.project.draftSetlists[1].id, " B "}, stored.document,
                 stored.project));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KronosProject project = Fixture::withSetlists({"A", "B", "C"});
        project.draftSetlists[1].slots = Fixture::numberedSlots(project, "S", 3);
        test::StoredProject stored(project);
        // Another editor read the file as it is now: the same project in other bytes.
        Bytes otherEditorsBytes = stored.bytes();
        otherEditorsBytes.push_back('\n');
        test::writeFixtureFile(stored.document, otherEditorsBytes);
        const std::uint64_t inode = stored.inode();

        const std::optional<KronosProject> returned = row.action(stored);

        EXPECT_EQ(stored.bytes(), otherEditorsBytes);
        EXPECT_EQ(stored.inode(), inode) << "nothing was written";
        if (returned) {
            EXPECT_EQ(*returned, stored.reload());
        }
        KronosProject othersChange = stored.project;
        othersChange.draftSetlists[2].name = "Other Editor";
        EXPECT_NO_THROW(
            ProjectRepository::replaceExpectingContents(othersChange, stored.document, otherEditorsBytes));
    }
}

} // namespace
} // namespace tessaro
