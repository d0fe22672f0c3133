/*
 * Covers the rename, move, copy and clear edits of a project's set lists, all passed through
 * apply(). apply() takes an edit, the document path and the project as the caller last saw it, and
 * returns the project that is now stored. Successful edits are therefore compared with
 * stored.reload() as well as with the expected content. Refusals are checked by error case,
 * including those for a caller whose project no longer matches the document. sixSetlists()
 * supplies the slots, sample links and export review whose upkeep the copy and clear tests follow.
 */
#include "Document/ProjectDocument.h"
#include "Project/ProjectRepository.h"
#include "Slots/ProjectSetlistEditor.h"
#include "Tests/Support/ProjectFixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <optional>

namespace tessaro {
namespace {

using namespace ProjectSetlistEditor;
using test::StoredProject;
namespace Fixture = test::ProjectFixture;

// Six set lists "A" … "F". "A" has settings and holds A0 (active sample link) and A1 (no link); "B"
// holds B0 with an active link. The export review omits B0.
KronosProject sixSetlists() {
    KronosProject project = Fixture::withSetlists({"A", "B", "C", "D", "E", "F"});
    PCGSetlistSettings settings;
    settings.inputTrim = 42;
    project.draftSetlists[0].settings = settings;
    project.draftSetlists[0].slots = Fixture::numberedSlots(project, "A", 2);
    project.draftSetlists[1].slots = Fixture::numberedSlots(project, "B", 1);
    const UUID file = Fixture::addStagedFile(project, project.sources[0].id, "bank/1", "Piano.KMP");
    Fixture::addSampleLink(project, project.draftSetlists[0].slots[0], {file});
    Fixture::addSampleLink(project, project.draftSetlists[1].slots[0], {file});
    project.exportReview = ExportReviewSettings{};
    project.exportReview->omittedSlots = {project.draftSetlists[1].slots[0].id};
    return project;
}

std::vector<std::string> names(const KronosProject& project) {
    std::vector<std::string> result;
    for (const DraftSetlist& setlist : project.draftSetlists) {
        result.push_back(setlist.name);
    }
    return result;
}

const UUID& idOf(const StoredProject& stored, std::size_t index) {
    return stored.project.draftSetlists[index].id;
}

TEST(ProjectSetlistEditorRename, StoresTheTrimmedNameOrRefusesWhatTheInstrumentCannotStore) {
    StoredProject stored(sixSetlists());
    const KronosProject renamed = apply(Rename{idOf(stored, 0), "  Gig  "}, stored.document, stored.project);
    EXPECT_EQ(renamed.draftSetlists[0].name, "Gig");
    EXPECT_EQ(stored.reload(), renamed);

    const std::vector<std::pair<std::string, ProjectError::Case>> refused = {
        {std::string(25, 'x'), ProjectError::Case::draftSetlistNameTooLong},
        {"Gig \xE2\x82\xAC", ProjectError::Case::draftSetlistNameNotStorable},
        {"   ", ProjectError::Case::invalidDraftSetlistName},
        {"Line\nBreak", ProjectError::Case::draftSetlistNameNotStorable},
    };
    // A second store starts from the renamed project, because stored.project still describes the
    // state before the rename and no longer matches its document.
    StoredProject current(renamed);
    for (const auto& [name, expected] : refused) {
        SCOPED_TRACE(name);
        // name is a structured binding, which C++17 does not let a lambda capture directly; the
        // init capture binds a reference to it instead.
        current.expectRefused<ProjectError>(
            [&, &name = name] {
                apply(Rename{idOf(current, 0), name}, current.document, current.project);
            },
            expected);
    }
    // 24 characters is the longest name accepted, one less than the refused row above.
    EXPECT_EQ(apply(Rename{idOf(current, 0), std::string(24, 'y')}, current.document, current.project)
                  .draftSetlists[0]
                  .name,
              std::string(24, 'y'));
    current.expectRefused<ProjectError>(
        [&] {
            apply(Rename{UUID::random(), "Gig"}, current.document, current.project);
        },
        ProjectError::Case::missingDraftSetlist);
}

TEST(ProjectSetlistEditorMove, PutsTheSetlistBeforeTheGivenIndex) {
    struct Row {
        std::int64_t before;
        std::vector<std::string> order; // empty: refused
    };
    // The index counts positions in the list as it is before the move. C stands at 2; moving it
    // before index 5 puts it in front of F, which is position 4 once C has been taken out. Index 6
    // means the end. Both 2 and 3 leave the order as it is, since C already stands before D. 7 and
    // -1 lie outside 0 to 6.
    const std::vector<Row> rows = {
        {5, {"A", "B", "D", "E", "C", "F"}},
        {6, {"A", "B", "D", "E", "F", "C"}},
        {0, {"C", "A", "B", "D", "E", "F"}},
        {2, {"A", "B", "C", "D", "E", "F"}},
        {3, {"A", "B", "C", "D", "E", "F"}},
        {7, {}},
        {-1, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.before);
        StoredProject stored(sixSetlists());
        const Move move{idOf(stored, 2), row.before};
        if (row.order.empty()) {
            stored.expectRefused<ProjectError>([&] { apply(move, stored.document, stored.project); },
                                               ProjectError::Case::invalidDraftPosition);
            continue;
        }
        const KronosProject moved = apply(move, stored.document, stored.project);
        EXPECT_EQ(names(moved), row.order);
        EXPECT_EQ(stored.reload(), moved);
    }
}

TEST(ProjectSetlistEditorCopy, ReplacesTheTargetWithACopyUnderNewSlotIds) {
    StoredProject stored(sixSetlists());
    // a and b refer to the project as it was before the copy, so b.slots[0] below still names the
    // slot that the copy replaces.
    const DraftSetlist& a = stored.project.draftSetlists[0];
    const DraftSetlist& b = stored.project.draftSetlists[1];

    const KronosProject copied = apply(Copy{a.id, b.id}, stored.document, stored.project);

    EXPECT_EQ(stored.reload(), copied);
    EXPECT_EQ(copied.draftSetlists[0], a);
    const DraftSetlist& copy = copied.draftSetlists[1];
    EXPECT_EQ(copy.id, b.id);
    EXPECT_EQ(copy.name, "A");
    EXPECT_EQ(copy.settings, a.settings);
    // An assertion that stops the test, because the loop below indexes both slots of the copy.
    ASSERT_EQ(copy.slots.size(), 2U);
    for (std::size_t index = 0; index < 2; ++index) {
        EXPECT_NE(copy.slots[index].id, a.slots[index].id);
        // Putting the old id back into a duplicate of the slot lets one comparison show that
        // nothing but the id differs.
        DraftSlot sameID = copy.slots[index];
        sameID.id = a.slots[index].id;
        EXPECT_EQ(sameID, a.slots[index]);
    }
    // Links belong to slot ids, so the copy has to bring A0's link over to the new id. A1 had
    // none, and its copy must not gain one.
    EXPECT_TRUE(Fixture::hasActiveLink(copied, copy.slots[0].id));
    EXPECT_FALSE(Fixture::hasActiveLink(copied, copy.slots[1].id));
    EXPECT_TRUE(Fixture::hasActiveLink(copied, a.slots[0].id));
    EXPECT_FALSE(Fixture::hasActiveLink(copied, b.slots[0].id)) << "the replaced slot's link is released";
    EXPECT_TRUE(copied.exportReview->omittedSlots.empty()) << "the replaced slot left the review";
}

// A copy onto itself used to hand back the caller's `expected` project unchecked, so a caller that saw a
// stale project got it back as the committed one. It now returns the stored project or refuses.
TEST(ProjectSetlistEditorCopy, OntoItselfWritesNothingAndReturnsTheStoredProject) {
    struct Row {
        const char* name;
        bool staleExpectation;
        std::optional<ProjectRepositoryError::Case> refusal;
    };
    const std::vector<Row> rows = {
        {"stored project as seen", false, std::nullopt},
        {"stored project changed since", true, ProjectRepositoryError::Case::changedProject},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StoredProject stored(sixSetlists());
        KronosProject seen = stored.project;
        if (row.staleExpectation) {
            // The difference is in F, which the copy does not touch, so the check has to cover the
            // whole project and not just the set list named in the edit.
            seen.draftSetlists[5].name = "Seen Before";
        }
        const Bytes before = stored.bytes();
        // Equal bytes alone would not rule out a rewrite with the same content. A file replaced by
        // a new one gets another inode, so both values are compared.
        const std::uint64_t inode = stored.inode();
        const Copy onto{idOf(stored, 0), idOf(stored, 0)};
        if (row.refusal) {
            test::expectErrorCase<ProjectRepositoryError>([&] { apply(onto, stored.document, seen); },
                                                          *row.refusal);
        } else {
            EXPECT_EQ(apply(onto, stored.document, seen), stored.reload());
        }
        EXPECT_EQ(stored.bytes(), before);
        EXPECT_EQ(stored.inode(), inode) << "nothing was written";
    }
    StoredProject stored(sixSetlists());
    stored.expectRefused<ProjectError>(
        [&] {
            apply(Copy{UUID::random(), UUID()}, stored.document, stored.project);
        },
        ProjectError::Case::missingDraftSetlist);
}

TEST(ProjectSetlistEditorCopy, ANameTheInstrumentCannotStoreIsNotSpread) {
    StoredProject stored(sixSetlists());
    KronosProject edited = stored.project;
    edited.draftSetlists[0].name = std::string(30, 'L'); // edited by hand in "project.json"
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before apply() reads it.
    std::ofstream(stored.document, std::ios::binary | std::ios::trunc) << ProjectDocument::encode(edited);
    // stored.project still calls the set list "A" while the document holds the name of 30
    // characters. The expected error is the name's and not changedProject, so the name has to be
    // taken from the document and checked before the two projects are compared.
    stored.expectRefused<ProjectError>(
        [&] {
            apply(Copy{idOf(stored, 0), idOf(stored, 1)}, stored.document, stored.project);
        },
        ProjectError::Case::draftSetlistNameTooLong);
    EXPECT_EQ(ProjectError::draftSetlistNameTooLong().description(),
              "Der Setlist-Name ist zu lang: Der Kronos speichert höchstens 24 Zeichen.");
}

TEST(ProjectSetlistEditorClear, LeavesAnEmptyNeutralSetlistInPlace) {
    KronosProject project = sixSetlists();
    // The review now omits B0 and A1. Clearing A must drop A1 from that list and keep B0, and the
    // change has to be made before StoredProject writes the document.
    project.exportReview->omittedSlots.push_back(project.draftSetlists[0].slots[1].id);
    StoredProject stored(project);

    const KronosProject cleared = apply(Clear{idOf(stored, 0)}, stored.document, stored.project);

    EXPECT_EQ(stored.reload(), cleared);
    EXPECT_EQ(cleared.draftSetlists[0],
              (DraftSetlist{idOf(stored, 0), "Init Set List", {}, PCGSetlistSettings::neutral()}));
    // Clearing gives up A0's link but not the staged data behind it: resources and dependencies
    // stay, and just the number of active roots goes down.
    EXPECT_EQ(cleared.resources, stored.project.resources);
    EXPECT_EQ(cleared.dependencies, stored.project.dependencies);
    EXPECT_EQ(cleared.roots.size(), 1U) << "only B0's link stays active";
    EXPECT_EQ(cleared.exportReview->omittedSlots, std::vector<UUID>{project.draftSetlists[1].slots[0].id});

    // Clearing B, whose slot the review used to omit, must not create a review in a project that
    // has none.
    KronosProject withoutReview = sixSetlists();
    withoutReview.exportReview.reset();
    StoredProject plain(withoutReview);
    EXPECT_FALSE(apply(Clear{idOf(plain, 1)}, plain.document, plain.project).exportReview);
}

TEST(ProjectSetlistEditor, RefusesWhenTheStoredProjectChangedMeanwhile) {
    StoredProject stored(sixSetlists());
    KronosProject seen = stored.project;
    // The set list to be cleared is the same in both projects; a difference in F alone is enough
    // for the refusal.
    seen.draftSetlists[5].name = "Seen Before";
    stored.expectRefused<ProjectRepositoryError>(
        [&] { apply(Clear{idOf(stored, 0)}, stored.document, seen); },
        ProjectRepositoryError::Case::changedProject);
}

} // namespace
} // namespace tessaro
