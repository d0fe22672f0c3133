/*
 * Runs the store's operations on draft set lists and their slots against a project saved on disk.
 * An operation receives the document's path, so its effect is seen by reloading, while the project
 * object in the fixture keeps the state from before and serves as the expected value. Refusals are
 * checked by error case through the fixture's shared helper. Many tests break one rule and satisfy
 * the others, so that the reported case can be traced to that rule.
 */
#include "Document/SlotBatchError.h"
#include "Project/ProjectStore.h"
#include "Support/Files.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::ProjectFixture::sourceSlot;
using ProjectCase = ProjectError::Case;

// Fixes the kind, so callers choose only the bank and the index.
test::FixtureSlotControl programControl(int bankID, int index) {
    test::FixtureSlotControl control;
    control.kind = 1;
    control.bankID = bankID;
    control.index = index;
    return control;
}

// The complete fixture project stored in a folder of its own. Its set list "Live" holds "Piano" (list
// index 0, no target position, with a "draft-slot" resource and a root) and a direct slot at position 5.
struct DraftProject : test::StoredProject {
    explicit DraftProject(KronosProject stored = test::ProjectFixture::complete())
        : test::StoredProject(std::move(stored)) {}

    // Refers to the project in memory, not to the file, so ids and slots read through it stay
    // those from before an operation, even after a slot has been removed from the stored document.
    const DraftSetlist& live() const { return project.draftSetlists[0]; }
    const UUID& sourceID() const { return project.sources[1].id; }
};

// The fixture with a second, empty set list "Spare" and without review settings, whose omitted slots
// would have to follow every removal.
KronosProject withSpareSetlist() {
    KronosProject project = test::ProjectFixture::complete();
    project.exportReview.reset();
    project.draftSetlists.push_back(DraftSetlist{UUID::random(), "Spare", {}, std::nullopt});
    return project;
}

// ---- set lists

TEST(ProjectStoreDraftSetlists, CreateStoresTheTrimmedNameAtTheEnd) {
    DraftProject stored;
    // The project already has a set list "Live", and the trimmed name repeats it. Names need not
    // be unique; the id tells the two apart.
    const DraftSetlist created = ProjectStore::createDraftSetlist("  Live  ", stored.document);

    EXPECT_EQ(created.name, "Live");
    EXPECT_TRUE(created.slots.empty());
    EXPECT_FALSE(created.settings);
    EXPECT_NE(created.id, stored.live().id);
    const KronosProject reloaded = stored.reload();
    ASSERT_EQ(reloaded.draftSetlists.size(), 2U);
    EXPECT_EQ(reloaded.draftSetlists.back(), created);
}

TEST(ProjectStoreDraftSetlists, RefusesNamesTheInstrumentCannotStore) {
    DraftProject stored;
    // The first name is empty once trimmed, and the second has 25 characters, one more than fit.
    // The limit of 24 also shows in the shortened copy name further down.
    const std::vector<std::pair<std::string, ProjectCase>> rows = {
        {" \n ", ProjectCase::invalidDraftSetlistName},
        {"Twenty-five characters!!!", ProjectCase::draftSetlistNameTooLong},
        {"Live \xE2\x98\x83", ProjectCase::draftSetlistNameNotStorable}, // a snowman has no Latin-1 code
    };
    for (const auto& [name, expected] : rows) {
        SCOPED_TRACE(name);
        // The init-capture gives the lambda a variable of its own, since not every compiler
        // accepts capturing a structured binding directly.
        stored.expectRefused<ProjectError>(
            [&, &name = name] { ProjectStore::createDraftSetlist(name, stored.document); }, expected);
        stored.expectRefused<ProjectError>(
            [&, &name = name] { ProjectStore::renameDraftSetlist(stored.live().id, name, stored.document); },
            expected);
    }
    // Both the id and the blank name are wrong here. The missing set list is reported, so it is
    // looked up before the name is examined.
    stored.expectRefused<ProjectError>(
        [&] { ProjectStore::renameDraftSetlist(UUID::random(), " ", stored.document); },
        ProjectCase::missingDraftSetlist);
}

TEST(ProjectStoreDraftSetlists, RenameStoresTheTrimmedName) {
    DraftProject stored;
    ProjectStore::renameDraftSetlist(stored.live().id, "\tGig\n", stored.document);
    // Changing one field in a copy of the old state and comparing all set lists also proves that
    // the slots and the settings were left alone.
    KronosProject expected = stored.project;
    expected.draftSetlists[0].name = "Gig";
    EXPECT_EQ(stored.reload().draftSetlists, expected.draftSetlists);
}

TEST(ProjectStoreDraftSetlists, A129thSetlistIsRefusedByTheCommit) {
    KronosProject project = test::ProjectFixture::complete();
    // Fills the project to exactly 128 set lists, which is still valid, so the next one added is
    // the first to exceed the limit.
    while (project.draftSetlists.size() < 128) {
        project.draftSetlists.push_back(DraftSetlist{UUID::random(), "Init Set List", {}, std::nullopt});
    }
    DraftProject stored(project);
    // Taken after storing and before the attempt, so that the comparison below shows a refused
    // commit leaves the file untouched byte for byte.
    const Bytes before = stored.bytes();
    // Written out by hand because the message is checked as well as the case. ADD_FAILURE catches
    // the situation in which nothing is thrown.
    try {
        ProjectStore::createDraftSetlist("One more", stored.document);
        ADD_FAILURE() << "no error was thrown";
    } catch (const ProjectError& error) {
        EXPECT_EQ(error.errorCase(), ProjectCase::draftSetlistFull);
        EXPECT_EQ(error.description(),
                  "Eine Setlist oder das Projekt hat die Grenze von 128 Einträgen erreicht.");
    }
    EXPECT_EQ(stored.bytes(), before);
    // Copying adds a set list too, so it meets the same limit.
    stored.expectRefused<ProjectError>(
        [&] { ProjectStore::copyDraftSetlist(stored.live().id, stored.document); },
        ProjectCase::draftSetlistFull);
}

TEST(ProjectStoreDraftSetlists, CopyGetsNewSlotIdsAndKeepsEverythingElse) {
    DraftProject stored;
    const DraftSetlist copy = ProjectStore::copyDraftSetlist(stored.live().id, stored.document);

    EXPECT_EQ(copy.name, "Kopie von Live");
    EXPECT_NE(copy.id, stored.live().id);
    EXPECT_EQ(copy.settings, stored.live().settings);
    ASSERT_EQ(copy.slots.size(), stored.live().slots.size());
    for (std::size_t index = 0; index < copy.slots.size(); ++index) {
        EXPECT_NE(copy.slots[index].id, stored.live().slots[index].id);
        // Giving the copy the old id and comparing whole slots means that a difference in any
        // other compared field fails, without naming the fields here.
        DraftSlot sameID = copy.slots[index];
        sameID.id = stored.live().slots[index].id;
        EXPECT_EQ(sameID, stored.live().slots[index]);
    }
    const KronosProject reloaded = stored.reload();
    EXPECT_EQ(reloaded.draftSetlists.back(), copy);
    // The copied slots add no resources and no roots to the project.
    EXPECT_EQ(reloaded.resources, stored.project.resources);
    EXPECT_EQ(reloaded.roots, stored.project.roots);

    // "Kopie von " takes 10 of the 24 characters. The 20 letters would make 30, so the name is cut
    // after the fourteenth, "N". Copying shortens a long name where creating or renaming refuses
    // it.
    ProjectStore::renameDraftSetlist(stored.live().id, "ABCDEFGHIJKLMNOPQRST", stored.document);
    EXPECT_EQ(ProjectStore::copyDraftSetlist(stored.live().id, stored.document).name,
              "Kopie von ABCDEFGHIJKLMN");
    stored.expectRefused<ProjectError>(
        [&] { ProjectStore::copyDraftSetlist(UUID::random(), stored.document); },
        ProjectCase::missingDraftSetlist);
}

// ---- moving and copying slots

TEST(ProjectStoreDraftSlots, MoveAcceptsIndexesUpToTheDestinationsSize) {
    KronosProject project = withSpareSetlist();
    // Leaves one slot in "Live" and none in "Spare", so 0 is the one valid index for either
    // destination.
    project.draftSetlists[0].slots.pop_back(); // "Live" keeps only "Piano"
    DraftProject stored(project);
    const UUID piano = stored.live().slots[0].id;
    const UUID live = stored.live().id;
    const UUID spare = stored.project.draftSetlists[1].id;

    // Index 1 is refused within "Live" although the list holds one slot. The slot is taken out
    // first, so the list it returns to is empty. "Spare" is empty from the start, with the same
    // result.
    for (const std::int64_t refused : {-1, 1}) {
        SCOPED_TRACE(refused);
        stored.expectRefused<ProjectError>(
            [&] { ProjectStore::moveDraftSlot(piano, live, live, refused, stored.document); },
            ProjectCase::invalidDraftPosition);
        stored.expectRefused<ProjectError>(
            [&] { ProjectStore::moveDraftSlot(piano, live, spare, refused, stored.document); },
            ProjectCase::invalidDraftPosition);
    }
    stored.expectRefused<ProjectError>(
        [&] { ProjectStore::moveDraftSlot(piano, UUID::random(), live, 0, stored.document); },
        ProjectCase::missingDraftSetlist);
    // The slot exists, but not in the set list named as its origin. It is looked up there and not
    // in the whole project.
    stored.expectRefused<ProjectError>(
        [&] { ProjectStore::moveDraftSlot(piano, spare, live, 0, stored.document); },
        ProjectCase::missingDraftSlot);

    // Moving a slot to the place it already has is accepted, and the second move still finds it
    // there.
    ProjectStore::moveDraftSlot(piano, live, live, 0, stored.document);
    ProjectStore::moveDraftSlot(piano, live, spare, 0, stored.document);
    const KronosProject reloaded = stored.reload();
    EXPECT_TRUE(reloaded.draftSetlists[0].slots.empty());
    ASSERT_EQ(reloaded.draftSetlists[1].slots.size(), 1U);
    // The comparison includes the id: a moved slot keeps its identity, unlike a copied one.
    EXPECT_EQ(reloaded.draftSetlists[1].slots[0], stored.live().slots[0]);
}

TEST(ProjectStoreDraftSlots, MoveWithinASetlistReordersItsSlots) {
    KronosProject project = withSpareSetlist();
    const UUID source = project.sources[1].id;
    DraftSetlist& spare = project.draftSetlists[1];
    for (const char* name : {"A", "B", "C"}) {
        spare.slots.push_back(sourceSlot(source, name, 0, 0, programControl(0, 1)));
    }
    DraftProject stored(project);
    const DraftSetlist& before = stored.project.draftSetlists[1];

    // The index counts after the slot has been taken out. Removing A leaves B, C, and inserting at
    // 2 gives B, C, A; counting in the old list would give B, A, C.
    ProjectStore::moveDraftSlot(before.slots[0].id, before.id, before.id, 2, stored.document);

    const std::vector<DraftSlot> after = stored.reload().draftSetlists[1].slots;
    EXPECT_EQ(after, (std::vector<DraftSlot>{before.slots[1], before.slots[2], before.slots[0]}));
}

TEST(ProjectStoreDraftSlots, AMovedOrCopiedSlotKeepsItsTargetPositionAndCannotCollide) {
    KronosProject project = withSpareSetlist();
    DraftSlot atFive = sourceSlot(project.sources[1].id, "At Five", 0, 1, programControl(0, 2));
    // "Live" already has a slot at position 5, so this one collides as soon as it arrives there.
    atFive.targetPosition = 5;
    project.draftSetlists[1].slots.push_back(atFive);
    DraftProject stored(project);
    const UUID live = stored.live().id;
    const UUID spare = stored.project.draftSetlists[1].id;

    // Index 0 is valid for "Live", which leaves the occupied target position as the reason for the
    // refusal.
    stored.expectRefused<ProjectError>(
        [&] { ProjectStore::moveDraftSlot(atFive.id, spare, live, 0, stored.document); },
        ProjectCase::invalidDraftPosition);
    // Index 2 is the end of the two slots in "Live" and therefore valid, so once more the position
    // is at fault. A copy does not drop its target position to avoid the clash.
    stored.expectRefused<ProjectError>(
        [&] { ProjectStore::copyDraftSlot(atFive.id, spare, live, 2, stored.document); },
        ProjectCase::invalidDraftPosition);
}

TEST(ProjectStoreDraftSlots, CopyInsertsANewIdAtTheIndex) {
    DraftProject stored(withSpareSetlist());
    const DraftSlot& piano = stored.live().slots[0];
    const UUID spare = stored.project.draftSetlists[1].id;

    // "Spare" is empty, so an index of 1 would leave a gap. The refused attempt changes nothing,
    // and the copy below can use index 0.
    stored.expectRefused<ProjectError>(
        [&] { ProjectStore::copyDraftSlot(piano.id, stored.live().id, spare, 1, stored.document); },
        ProjectCase::invalidDraftPosition);
    const UUID copyID = ProjectStore::copyDraftSlot(piano.id, stored.live().id, spare, 0, stored.document);

    EXPECT_NE(copyID, piano.id);
    const KronosProject reloaded = stored.reload();
    // The expected copy is the original with its id replaced, so everything else has to be carried
    // over.
    DraftSlot expected = piano;
    expected.id = copyID;
    EXPECT_EQ(reloaded.draftSetlists[1].slots, std::vector<DraftSlot>{expected});
    // The list copied from stays as it was, and the copy brings no resources or roots of its own.
    EXPECT_EQ(reloaded.draftSetlists[0], stored.live());
    EXPECT_EQ(reloaded.resources, stored.project.resources);
    EXPECT_EQ(reloaded.roots, stored.project.roots);
}

// ---- removing, appending and replacing slots

TEST(ProjectStoreDraftSlots, RemoveDropsOnlyTheSlotsSampleRoots) {
    KronosProject project = withSpareSetlist();
    const UUID otherRoot = UUID::random();
    // A second root on another resource, unrelated to the slot, shows that the removal picks out
    // the slot's own root and does not clear the list.
    project.roots.push_back({otherRoot, project.resources[1].id, "pinned"});
    DraftProject stored(project);
    const DraftSlot& piano = stored.live().slots[0];

    ProjectStore::removeDraftSlot(piano.id, stored.live().id, stored.document);

    const KronosProject reloaded = stored.reload();
    EXPECT_EQ(reloaded.draftSetlists[0].slots, std::vector<DraftSlot>{stored.live().slots[1]});
    EXPECT_EQ(reloaded.roots, std::vector<ProjectRoot>{stored.project.roots[1]});
    // The resource and its dependencies stay in the document. What goes is the root that kept them
    // retained.
    EXPECT_EQ(reloaded.resources, stored.project.resources);
    EXPECT_EQ(reloaded.dependencies, stored.project.dependencies);
    // Only the other root's program is retained; the slot's resource is no longer kept alive.
    EXPECT_EQ(reloaded.retainedResources(std::nullopt), (std::unordered_set<UUID>{project.resources[1].id}));

    // The reference still points at the slot in memory, so its id can be used again to show that a
    // second removal finds nothing.
    stored.expectRefused<ProjectError>(
        [&] { ProjectStore::removeDraftSlot(piano.id, stored.live().id, stored.document); },
        ProjectCase::missingDraftSlot);
}

TEST(ProjectStoreDraftSlots, RemovingAnOmittedSlotDropsItFromTheReview) {
    DraftProject stored; // the review omits "Piano" and the library entry's slot
    const UUID piano = stored.live().slots[0].id;
    ProjectStore::removeDraftSlot(piano, stored.live().id, stored.document);
    // The library entry's slot stays omitted. Keeping the removed id would leave the review
    // pointing at a slot that no longer exists.
    EXPECT_EQ(stored.reload().exportReview->omittedSlots,
              std::vector<UUID>{stored.project.libraryEntries[0].slot.id});
}

TEST(ProjectStoreDraftSlots, AppendAddsTheSlotAsGiven) {
    DraftProject stored(withSpareSetlist());
    const DraftSlot slot = sourceSlot(stored.sourceID(), "Organ", 2, 3, programControl(0, 9));

    stored.expectRefused<ProjectError>(
        [&] { ProjectStore::appendDraftSlot(slot, UUID::random(), stored.document); },
        ProjectCase::missingDraftSetlist);
    ProjectStore::appendDraftSlot(slot, stored.live().id, stored.document);

    // The slot goes to the end with the id and content the caller gave it; unlike a copy, it gets
    // no new id.
    EXPECT_EQ(stored.reload().draftSetlists[0].slots.back(), slot);
    // The commit's validation checks what the append does not: here the unknown source.
    const DraftSlot stray = sourceSlot(UUID::random(), "Stray", 0, 0, programControl(0, 1));
    stored.expectRefused<ProjectError>(
        [&] { ProjectStore::appendDraftSlot(stray, stored.live().id, stored.document); },
        ProjectCase::missingSource);
}

// Builds a source without an archive or content fingerprint, told apart from others by its
// metadata fingerprint alone.
SourceVersion looseSource(std::string fingerprint, std::string folder) {
    SourceVersion source;
    source.id = UUID::random();
    source.metadataFingerprint = std::move(fingerprint);
    // Has to come before folder is moved from in the next statement, or the hint would be built
    // from a moved-from string.
    source.pcgLocationHint = folder + "/Live.PCG";
    source.locationHint = std::move(folder);
    return source;
}

// The project with a spare set list and one more source, not archived, recorded at "/Old".
struct LooseSourceProject {
    // Declared before stored, whose initialiser passes it on. The tests derive their variants from
    // this copy.
    SourceVersion loose = looseSource("loose", "/Old");
    DraftProject stored{withSpareSetlistAnd(loose)};

    // Static because it runs while the object is still being initialised.
    static KronosProject withSpareSetlistAnd(const SourceVersion& source) {
        KronosProject project = withSpareSetlist();
        project.sources.push_back(source);
        return project;
    }
    // Appends a new slot of `slotSource` (slot `slot` of its set list 0) to "Live" together with `source`.
    void append(const SourceVersion& source, const UUID& slotSource, int slot = 0) {
        // The slot's source and the source handed over are separate arguments, so a test can make
        // them disagree.
        ProjectStore::appendDraftSlot(sourceSlot(slotSource, "New", 0, slot, programControl(0, 1)), source,
                                      stored.live().id, stored.document);
    }
};

TEST(ProjectStoreDraftSlots, AppendWithSourceChecksTheSourceFirst) {
    LooseSourceProject setup;
    DraftProject& stored = setup.stored;
    SourceVersion changed = setup.loose;
    changed.metadataFingerprint = "changed";
    SourceVersion repeated = looseSource("loose", "/Copy");
    // The slot names a source other than the one supplied with it, and that one is not in the
    // project either.
    stored.expectRefused<ProjectError>([&] { setup.append(setup.loose, UUID::random()); },
                                       ProjectCase::missingSource);
    // The id is known but the metadata fingerprint differs: one id cannot stand for two versions.
    stored.expectRefused<ProjectError>([&] { setup.append(changed, changed.id); },
                                       ProjectCase::sourceVersionMismatch);
    // The reverse situation: a new id with a fingerprint the project already has would record the
    // same source twice.
    stored.expectRefused<ProjectError>([&] { setup.append(repeated, repeated.id); },
                                       ProjectCase::duplicateSource);
    // An archived source with the same files but other archived content is another source.
    SourceVersion archivedRepeat = stored.project.sources[1];
    // A repeat under a new id, with the archive path adjusted to contain that id. Both
    // fingerprints are still those of the stored source, hence a duplicate.
    archivedRepeat.id = UUID::random();
    archivedRepeat.archiveRelativePath = "Sources/" + archivedRepeat.id.toString() + "/files/Live.PCG";
    stored.expectRefused<ProjectError>([&] { setup.append(archivedRepeat, archivedRepeat.id); },
                                       ProjectCase::duplicateSource);
    // The metadata fingerprint still matches, but with different archived content the source
    // counts as new and is added at the end.
    archivedRepeat.contentFingerprint = "other-content";
    setup.append(archivedRepeat, archivedRepeat.id);
    EXPECT_EQ(stored.reload().sources.back().id, archivedRepeat.id);
}

TEST(ProjectStoreDraftSlots, AppendWithAKnownSourceTakesOverItsLocationUnlessThatDropsAnArchive) {
    LooseSourceProject setup;
    // The same id and fingerprint with new hints describe the known source at another place, so no
    // second source is added and the stored hints are updated.
    SourceVersion moved = setup.loose;
    moved.locationHint = "/New";
    moved.pcgLocationHint = "/New/Live.PCG";
    setup.append(moved, moved.id);
    EXPECT_EQ(setup.stored.reload().sources.back(), moved);

    const SourceVersion archived = setup.stored.reload().sources[1];
    // The same source as its caller might know it from outside the archive: same id, but without
    // archive path and content fingerprint.
    SourceVersion unarchived = archived;
    unarchived.archiveRelativePath.reset();
    unarchived.contentFingerprint.reset();
    unarchived.locationHint = "/Original";
    unarchived.pcgLocationHint = "/Original/Live.PCG";
    setup.append(unarchived, archived.id, 1);
    const KronosProject reloaded = setup.stored.reload();
    // The stored source stays whole, hints included. Taking over the new location would have lost
    // the link to the archive.
    EXPECT_EQ(reloaded.sources[1], archived);
    // Both appends went through, so declining the location does not refuse the slot.
    EXPECT_EQ(reloaded.draftSetlists[0].slots.size(), setup.stored.live().slots.size() + 2);
}

TEST(ProjectStoreDraftSlots, ReplaceUpdatesTheSlotAndItsResourceName) {
    DraftProject stored;
    const DraftSlot& piano = stored.live().slots[0];
    DraftSlot grand = piano;
    grand.name = "Grand";
    // The record is rebuilt with the new name so that it agrees with the name field.
    grand.rawSlot = test::ProjectFixture::slotRecord("Grand", programControl(0, 3));
    grand.targetPosition = 9;

    // The last argument is the slot as the caller last saw it; it equals the stored one, so the
    // replacement goes ahead.
    ProjectStore::replaceDraftSlot(grand, stored.live().id, stored.document, piano);

    const KronosProject reloaded = stored.reload();
    EXPECT_EQ(reloaded.draftSetlists[0].slots[0], grand);
    // The resource that belongs to the slot follows its new name, and the next line shows that its
    // neighbour does not.
    EXPECT_EQ(reloaded.resources[0].displayName, "Grand");
    EXPECT_EQ(reloaded.resources[1], stored.project.resources[1]);
}

TEST(ProjectStoreDraftSlots, ReplaceRefusesAStaleExpectationAndAChangedOrigin) {
    DraftProject stored;
    const UUID live = stored.live().id;
    const DraftSlot& piano = stored.live().slots[0];
    const DraftSlot& direct = stored.live().slots[1];
    DraftSlot seenBefore = piano;
    seenBefore.rawSlot[100] = 1; // differs only in a comment byte of the record

    // The new slot is identical to the stored one, so the refusal comes purely from the
    // expectation, which differs in a single byte. The comparison therefore has to cover the whole
    // record.
    stored.expectRefused<SlotBatchError>(
        [&] { ProjectStore::replaceDraftSlot(piano, live, stored.document, seenBefore); },
        SlotBatchError::Case::staleProject);
    // Each entry alters one field that says where the slot came from. A replacement may change
    // name, record and position, as shown above, but not the origin.
    const std::vector<std::pair<const char*, std::function<DraftSlot()>>> changedOrigins = {
        {"source slot",
         [&] {
             DraftSlot s = piano;
             s.sourceSlot = 1;
             return s;
         }},
        {"source set list",
         [&] {
             DraftSlot s = piano;
             s.sourceSetlist = 1;
             return s;
         }},
        {"direct record",
         [&] {
             DraftSlot s = direct;
             // Dereferenced without a check because the second slot of "Live" is the fixture's
             // direct one and carries this object.
             s.directObject->expectedRecord[0] = 1;
             return s;
         }},
    };
    for (const auto& [name, make] : changedOrigins) {
        SCOPED_TRACE(name);
        stored.expectRefused<ProjectError>(
            [&, &make = make] {
                ProjectStore::replaceDraftSlot(make(), live, stored.document, std::nullopt);
            },
            ProjectCase::invalidDraftSlot);
    }
    DraftSlot unknown = piano;
    unknown.id = UUID::random();
    // An id that is not in the set list is refused; replacing does not fall back to appending.
    stored.expectRefused<ProjectError>(
        [&] { ProjectStore::replaceDraftSlot(unknown, live, stored.document, std::nullopt); },
        ProjectCase::missingDraftSlot);

    // Without an expectation an edit made meanwhile is simply replaced.
    ProjectStore::replaceDraftSlot(seenBefore, live, stored.document, std::nullopt);
    // Puts the original back the same way, again without an expectation, although the stored slot
    // now differs from it.
    ProjectStore::replaceDraftSlot(piano, live, stored.document, std::nullopt);
    EXPECT_EQ(stored.reload().draftSetlists[0].slots[0], piano);
}

} // namespace
} // namespace tessaro
