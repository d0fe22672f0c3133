/*
 * Runs the action that copies a draft set list into another one, with combi variants made on the
 * way, against a scene holding a project document, its in-memory project and its source archives.
 * The tests compare three things around each call: the returned project, the document as stored,
 * and the number of archive folders. Success must change all three together, while a refused or
 * cancelled copy must leave document and folders as they were. Each test builds its own scene, so
 * no state passes between them.
 */
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "SoundEditing/SetlistCopyWithCombis.h"
#include "Support/Cancellation.h"
#include "Support/Error.h"
#include "Support/Files.h"
#include "Tests/Support/CombiVariantFixture.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/ProjectFixture.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace tessaro {
namespace {

using ProjectSetlistEditor::CopyWithCombis;
using test::cmb;
using test::CombiVariantScene;

TEST(SetlistCopyWithCombis, OneVariantPerSourceAndCombiWhileProgramSlotsKeepTheirSource) {
    CombiVariantScene scene;
    // A copy taken before the action, because the checks below count new sources from the old
    // length and compare slots with the original list.
    const KronosProject before = scene.project;
    const DraftSetlist live = scene.live();
    const std::size_t archives = scene.archiveFolders();

    const KronosProject copied =
        ProjectSetlistEditor::apply(CopyWithCombis{live.id, scene.target().id}, scene.document, before, {});

    EXPECT_EQ(ProjectStore::load(scene.document), copied);
    EXPECT_EQ(copied.draftSetlists[0], live) << "the original set list stays";
    const DraftSetlist& copy = copied.draftSetlists[1];
    ASSERT_EQ(copy.slots.size(), 5U);
    EXPECT_EQ(copy.id, scene.target().id);
    // Exactly two sources are added for five slots: three slots share one combi, one slot uses
    // another, and the program slot adds none. They are appended in the order of first use, which
    // is why pad and keys are found by index.
    ASSERT_EQ(copied.sources.size(), before.sources.size() + 2);
    const SourceVersion& pad = copied.sources[before.sources.size()];
    const SourceVersion& keys = copied.sources[before.sources.size() + 1];
    EXPECT_EQ(pad.combiVariant, (CombiVariantOrigin{scene.bankSource, cmb(7, 0)}));
    EXPECT_EQ(keys.combiVariant, (CombiVariantOrigin{scene.bankSource, cmb(7, 1)}));
    // Index 3 is the program slot and keeps the bank source, while indexes 0 to 2 must share one
    // variant instead of getting three.
    const std::vector<UUID> expected = {pad.id, pad.id, pad.id, scene.bankSource, keys.id};
    for (std::size_t index = 0; index < copy.slots.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(copy.slots[index].sourceID, expected[index]);
        // Copied slots need identities of their own, because links are looked up by slot id, as
        // the resource search below does.
        EXPECT_NE(copy.slots[index].id, live.slots[index].id);
        EXPECT_EQ(copy.slots[index].rawSlot, live.slots[index].rawSlot);
    }
    // The first "Pad" had the one active link: its copy keeps samples, now of the variant.
    EXPECT_TRUE(test::ProjectFixture::hasActiveLink(copied, copy.slots[0].id));
    EXPECT_TRUE(test::ProjectFixture::hasActiveLink(copied, live.slots[0].id));
    // A link counts only if a root points at the slot's resource, so a resource left without a
    // root is not accepted here.
    const auto link =
        std::find_if(copied.resources.begin(), copied.resources.end(), [&](const Resource& resource) {
            return resource.kind == Resource::kDraftSlotKind &&
                   resource.originalAddress == copy.slots[0].id.toString() &&
                   std::any_of(copied.roots.begin(), copied.roots.end(),
                               [&](const ProjectRoot& root) { return root.resourceID == resource.id; });
        });
    ASSERT_NE(link, copied.resources.end());
    EXPECT_EQ(link->sourceID, pad.id);
    EXPECT_EQ(scene.archiveFolders(), archives + 2);
}

TEST(SetlistCopyWithCombis, AFailureWritesNothingAndLeavesNoVariantArchive) {
    CombiVariantScene scene;
    const std::size_t folders = scene.archiveFolders();
    const CopyWithCombis action{scene.live().id, scene.target().id};
    const Bytes stored = readWholeFile(scene.document, ProjectStore::maximumDocumentBytes);

    // Seen before another window renamed a set list: the commit refuses after the variants were made.
    KronosProject stale = scene.project;
    // Only the caller's view is altered, so it no longer matches the stored document.
    stale.draftSetlists[0].name = "Alt";
    test::expectErrorCase<ProjectRepositoryError>(
        [&] { ProjectSetlistEditor::apply(action, scene.document, stale, {}); },
        ProjectRepositoryError::Case::changedProject);
    EXPECT_EQ(readWholeFile(scene.document, ProjectStore::maximumDocumentBytes), stored);
    EXPECT_EQ(scene.archiveFolders(), folders);

    // The stop is requested before the call, and the scope is opened only now, since the
    // changedProject check above has to run uncancelled.
    std::stop_source stop;
    stop.request_stop();
    const CancellationScope scope(stop.get_token());
    EXPECT_THROW(ProjectSetlistEditor::apply(action, scene.document, scene.project, {}), Cancelled);
    EXPECT_EQ(readWholeFile(scene.document, ProjectStore::maximumDocumentBytes), stored);
    EXPECT_EQ(scene.archiveFolders(), folders);
}

TEST(SetlistCopyWithCombis, OntoItselfMakesNoVariant) {
    CombiVariantScene scene;
    const KronosProject result = ProjectSetlistEditor::apply(CopyWithCombis{scene.live().id, scene.live().id},
                                                             scene.document, scene.project, {});
    // Source and target are the same list here, so the result must equal the input in full,
    // sources included.
    EXPECT_EQ(result, scene.project);
    EXPECT_EQ(ProjectStore::load(scene.document), scene.project);
}

} // namespace
} // namespace tessaro
