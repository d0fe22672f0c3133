/*
 * Checks what the removal preview reports for one draft slot: which staged files the slot reaches,
 * which of them nobody else would need afterwards, and who still holds the rest. Staged builds a
 * project in memory from slots, links, roots and a file-to-file dependency, and the tests ask
 * about its slots by id. Other users of a file come back as text labels, so the tests rebuild the
 * expected text and compare it in full, order included.
 */
#include "Slots/DraftRemovalInspector.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/ProjectFixture.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

namespace Fixture = test::ProjectFixture;

// "Live A" holds S0 … S4 at places 1 … 5. S0 needs a multisample file "Shared.KMP" that S3 needs too, and
// its own files; S1 has a "draft-slot" resource but no root; S2 was never staged.
struct Staged {
    KronosProject project = Fixture::withSetlists({"Live A"});
    UUID shared;
    UUID ownSample;
    UUID ownMultisample;

    // The slots must exist before the links, because each link is made for a slot. S0 reaches
    // ownSample indirectly: its link names ownMultisample, and the dependency pushed below leads
    // from there to the sample.
    Staged() {
        project.draftSetlists[0].slots = Fixture::numberedSlots(project, "S", 5);
        const UUID source = project.sources[0].id;
        shared = Fixture::addStagedFile(project, source, "bank/3", "Shared.KMP");
        ownMultisample = Fixture::addStagedFile(project, source, "bank/1", "Own.KMP");
        ownSample = UUID::random();
        project.resources.push_back(
            {ownSample, source, "sample-file", "bank/1/0", "Own.KSF", std::nullopt, std::nullopt});
        project.dependencies.push_back({ownMultisample, ownSample});
        Fixture::addSampleLink(project, slot(0), {shared, ownMultisample});
        Fixture::addSampleLink(project, slot(1), {shared}, false);
        Fixture::addSampleLink(project, slot(3), {shared});
    }

    const DraftSlot& slot(std::size_t index) const { return project.draftSetlists[0].slots[index]; }
    // The place counts from 1 and the name from 0, so index 3 gives "Live A #4: S3 [" followed by
    // the first eight characters of the slot's id and "]".
    std::string label(std::size_t index) const {
        return "Live A #" + std::to_string(index + 1) + ": S" + std::to_string(index) + " [" +
               slot(index).id.toString().substr(0, 8) + "]";
    }
};

TEST(DraftRemovalInspector, ListsWhatTheSlotNeedsAndWhoElseNeedsIt) {
    Staged staged;
    const DraftRemovalPreview preview = DraftRemovalInspector::inspect(staged.slot(0).id, staged.project);

    EXPECT_EQ(preview.draftName, "S0");
    EXPECT_TRUE(preview.hasStagedGraph);
    ASSERT_EQ(preview.entries.size(), 3U);
    // By kind first: "multisample-file" before "sample-file"; within a kind by name.
    EXPECT_EQ(preview.entries[0],
              (DraftRemovalEntry{staged.ownMultisample, "multisample-file", "bank/1", "Own.KMP", {}, true}));
    // S3's root keeps the shared file. S1 links to it as well, but without a root it does not
    // count as a user.
    EXPECT_EQ(preview.entries[1],
              (DraftRemovalEntry{
                  staged.shared, "multisample-file", "bank/3", "Shared.KMP", {staged.label(3)}, false}));
    EXPECT_EQ(preview.entries[2].resourceID, staged.ownSample);
    EXPECT_TRUE(preview.entries[2].becomesUnreferenced);
    EXPECT_EQ(preview.unreferencedCount(), 2U);
    EXPECT_EQ(preview.sharedCount(), 1U);
}

TEST(DraftRemovalInspector, LabelsOfSeveralUsersAreSorted) {
    Staged staged;
    // A link resource carries its slot's id as original address. Pass an index that Staged gave a
    // link (0, 1 or 3), as the result is dereferenced directly.
    const auto linkOf = [&](std::size_t index) {
        return std::find_if(
                   staged.project.resources.begin(), staged.project.resources.end(),
                   [&](const Resource& r) { return r.originalAddress == staged.slot(index).id.toString(); })
            ->id;
    };
    // A root of another role on S0's own link keeps everything alive; "Archive" sorts before "Live A".
    staged.project.roots.push_back({UUID::random(), staged.shared, "Archive"});
    staged.project.roots.push_back({UUID::random(), linkOf(0), "pinned"});
    const DraftRemovalPreview preview = DraftRemovalInspector::inspect(staged.slot(0).id, staged.project);

    EXPECT_EQ(preview.unreferencedCount(), 0U);
    // The order is by character code, so capital "A" and "L" come before the small "p".
    EXPECT_EQ(preview.entries[1].usedByOtherRoots,
              (std::vector<std::string>{"Archive: Shared.KMP", staged.label(3), "pinned: S0"}));
    EXPECT_EQ(preview.entries[0].usedByOtherRoots, std::vector<std::string>{"pinned: S0"});
}

TEST(DraftRemovalInspector, ASlotWithoutStagedGraphHasNoEntries) {
    Staged staged;
    // Slot 1 has a link without a root and slot 2 has no link at all; both must give the same
    // empty preview.
    for (const std::size_t index : {1, 2}) {
        const DraftRemovalPreview preview =
            DraftRemovalInspector::inspect(staged.slot(index).id, staged.project);
        EXPECT_EQ(preview, (DraftRemovalPreview{"S" + std::to_string(index), false, {}}));
        EXPECT_EQ(preview.sharedCount(), 0U);
    }
}

TEST(DraftRemovalInspector, OnlySlotsOfDraftSetlistsAreFound) {
    KronosProject project = Fixture::complete();
    test::expectErrorCase<ProjectError>(
        [&] { DraftRemovalInspector::inspect(project.libraryEntries[0].slot.id, project); },
        ProjectError::Case::missingDraftSlot);
    // The id asked for below belongs to a real draft slot, so the schema number is what gets
    // refused.
    project.schemaVersion = 21;
    test::expectErrorCase<ProjectError>(
        [&] { DraftRemovalInspector::inspect(project.draftSetlists[0].slots[0].id, project); },
        ProjectError::Case::unsupportedSchema);
}

} // namespace
} // namespace tessaro
