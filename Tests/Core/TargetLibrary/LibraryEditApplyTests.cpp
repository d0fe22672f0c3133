/*
 * Previews library edits on a project held in memory, applies them to the same project stored on
 * disk, and compares what the store holds afterwards. A preview carries the project state it was
 * made from, so apply has to find that state unchanged in the store. The fixture therefore reloads
 * after a successful edit, and the next request is built from fresh records. The tests look at
 * four project lists that work together: library entries, relocations, redirects and removed
 * programs. A shared check ties entries and relocations to the list of released places.
 */
#include "Document/SoundCommonSettings.h"
#include "Library/LibraryEditor.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "Project/ProjectStore.h"
#include "Support/Files.h"
#include "TargetLibrary/LibraryCopySource.h"
#include "TargetLibrary/LibraryEditApply.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/Printers.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/WholeSetFixture.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::combi;
using test::program;

// Expected when the stored project differs from the one the preview was made from.
constexpr const char* kStaleLibraryEdit = "Das Zielset hat sich seit der Prüfung geändert. Bitte die Aktion mit dem "
                               "aktuellen Stand erneut starten.";

// A whole-set workspace over libraryBase() with a second, opened source "OTHER.PCG" of HD-1 bank 17.
class LibraryEditApplyTest : public testing::Test {
protected:
    // The second source is appended to the stored project only, so the closing reload is what
    // brings it into `project` and sets `base`. Without it a preview would carry a project that
    // differs from the store, and apply would refuse it as stale.
    LibraryEditApplyTest() : projectURL(test::openWholeSet(folder.path(), test::libraryBase())) {
        fs::create_directories(folder / "Other");
        other = test::SourceFolderFixture::opened(
            test::soundBankFixture({17}, {7}).write(folder / "Other", "OTHER.PCG"));
        test::changeProject(projectURL, [&](KronosProject& project) { project.sources.push_back(other); });
        reload();
    }

    // Replaces both in-memory copies together. References and iterators into the old `project` are
    // invalid afterwards.
    void reload() {
        project = ProjectStore::load(projectURL);
        base = LibraryEditor::base(project);
    }

    // The raw stored bytes, so a refused edit can be shown to have left the document identical and
    // not merely equal in meaning.
    Bytes document() const { return readWholeFile(projectURL, ProjectStore::maximumDocumentBytes); }

    // `address` is the sound's address inside its own source, while `physicalSource` is the place
    // it has in the set now. The two differ once a sound has moved: base program 17:10 moved to
    // 17:20 is requested as address 17:10 with physical source 17:20. The source must have a
    // location hint, since it is dereferenced here.
    LibraryEditRequest request(LibraryEditMode mode, const SourceVersion& source, const PCGObjectAddress& address,
                               std::optional<PCGObjectAddress> physicalSource = std::nullopt) const {
        LibraryEditRequest made;
        made.projectID = project.id;
        made.sourceID = source.id;
        made.sourcePath = *source.pcgLocationHint;
        made.address = address;
        made.physicalSource = physicalSource;
        made.mode = mode;
        return made;
    }

    // Previews and applies `made` at `target` with `choice`, then reloads.
    void edit(const LibraryEditRequest& made, std::optional<PCGObjectAddress> target,
              LibraryConflictChoice choice = LibraryConflictChoice::overwrite) {
        LibraryEditor::apply(LibraryEditor::preview(made, target, project, std::nullopt), choice, projectURL);
        reload();
    }

    // Finds the entry by the place it occupies, not by its identity. The reference points into
    // `project.libraryEntries`, so a later edit or reload ends its life; tests that need it longer
    // take a copy.
    const LibraryEntry& entryAt(const PCGObjectAddress& target) const {
        const auto found = std::ranges::find_if(project.libraryEntries,
                                                [&](const LibraryEntry& entry) { return entry.target == target; });
        EXPECT_NE(found, project.libraryEntries.end());
        return *found;
    }

    // The rule that holds after an edit: a place filled by a library entry is listed as released,
    // and a place filled by a relocated base sound is not. The list must be sorted, because the
    // binary searches below depend on it. A failed ASSERT leaves only this helper, not the calling
    // test.
    void expectReleasedRule() const {
        ASSERT_TRUE(project.exportSettings);
        const std::vector<PCGObjectAddress>& released = project.exportSettings->availableAddresses;
        EXPECT_TRUE(project.exportSettings->preserveBaseSetlistSettings);
        EXPECT_TRUE(std::ranges::is_sorted(released));
        for (const LibraryEntry& entry : project.libraryEntries) {
            EXPECT_TRUE(std::ranges::binary_search(released, entry.target)) << entry.target.index;
        }
        for (const LibraryRelocation& relocation : project.libraryRelocations) {
            EXPECT_FALSE(std::ranges::binary_search(released, relocation.target)) << relocation.target.index;
        }
    }

    // Declared first, because the constructor creates the project inside this folder. Members are
    // destroyed in reverse order, so the folder outlives everything that refers to files in it.
    test::TemporaryDirectory folder;
    fs::path projectURL;
    SourceVersion other;
    KronosProject project;
    SourceVersion base;
};

TEST_F(LibraryEditApplyTest, AProjectChangedAfterThePreviewIsRefusedAndKeepsTheOtherWritersContent) {
    const LibraryEditPreview preview =
        LibraryEditor::preview(request(LibraryEditMode::copy, other, program(17, 3)), program(17, 10), project,
                               std::nullopt);
    // Renaming a draft set list has nothing to do with the copied program, yet it makes the
    // preview stale: the project is compared as a whole, not just the records the edit touches.
    test::changeProject(projectURL, [](KronosProject& stored) { stored.draftSetlists[0].name = "Anders"; });
    const Bytes written = document();
    EXPECT_EQ(test::caughtSentence(
                  [&] { LibraryEditor::apply(preview, LibraryConflictChoice::overwrite, projectURL); }),
              kStaleLibraryEdit);
    // The bytes were taken after the other writer's change, so equality shows that the new name
    // survived.
    EXPECT_EQ(document(), written);
}

TEST_F(LibraryEditApplyTest, RefusalsWriteNothing) {
    LibraryEditPreview noProposal =
        LibraryEditor::preview(request(LibraryEditMode::copy, other, program(17, 3)), program(17, 10), project,
                               std::nullopt);
    // Without a proposed place the freeSlot choice has no target. The request itself is valid, so
    // the missing proposal is the only reason for the refusal.
    noProposal.proposedFree.reset();
    // One refusal per row: removing program 17:0 while combi 7:0 plays it and no clearing was
    // chosen, putting an HD-1 program into bank 18, which holds EXi programs, and choosing a free
    // slot that the preview does not offer.
    const struct {
        LibraryEditPreview preview;
        LibraryConflictChoice choice;
        std::string sentence;
    } rows[] = {
        {LibraryEditor::preview(request(LibraryEditMode::remove, base, program(17, 0), program(17, 0)),
                                std::nullopt, project, std::nullopt),
         LibraryConflictChoice::overwrite,
         "Der Klang wird noch verwendet. Bitte „Verwendungen deaktivieren und löschen“ wählen oder abbrechen."},
        {LibraryEditor::preview(request(LibraryEditMode::copy, other, program(17, 3)), program(18, 0), project,
                                std::nullopt),
         LibraryConflictChoice::overwrite,
         "HD-1 und EXi benötigen einen passenden Banktyp. Bitte den vorgeschlagenen freien Platz verwenden."},
        {noProposal, LibraryConflictChoice::freeSlot, "Die Zielfreigabe enthält ungültige oder doppelte Bankplätze."},
    };
    const Bytes before = document();
    // The previews were all made before the loop. They stay current from row to row only because
    // no refusal writes; a write in one row would turn the next sentence into the stale one.
    for (const auto& row : rows) {
        EXPECT_EQ(test::caughtSentence([&] { LibraryEditor::apply(row.preview, row.choice, projectURL); }),
                  row.sentence);
        EXPECT_EQ(document(), before);
    }

    // With its uses cleared the used sound goes.
    edit(request(LibraryEditMode::remove, base, program(17, 0), program(17, 0)), std::nullopt,
         LibraryConflictChoice::clearReferences);
    // Program 17:0 has a single use, timbre 0 of combi 7:0. Clearing it gives exactly one combi
    // edit with status 0, which is Off, and the base sound is then recorded as removed.
    EXPECT_EQ(project.removedPrograms, (std::vector{program(17, 0)}));
    ASSERT_EQ(project.combiEdits.size(), 1u);
    EXPECT_EQ(project.combiEdits[0].statusCode, 0);
    expectReleasedRule();
}

TEST_F(LibraryEditApplyTest, ACopyOverAnUnusedBaseProgramHidesItAndRedirectsItsUsesToTheCopy) {
    const fs::path sources = projectURL.parent_path() / "Sources";
    // Directory iteration has no guaranteed order, so the names are sorted before lists are
    // compared.
    const auto listing = [&] {
        std::vector<std::string> names;
        for (const fs::directory_entry& found : fs::directory_iterator(sources)) {
            names.push_back(found.path().filename().string());
        }
        std::ranges::sort(names);
        return names;
    };
    const std::vector<std::string> before = listing();
    edit(request(LibraryEditMode::copy, other, program(17, 3)), program(17, 10));

    const LibraryEntry& entry = entryAt(program(17, 10));
    // The removed list names the hidden base sound, not an empty place: 17:10 stands here although
    // the copy now occupies that same address.
    EXPECT_EQ(project.removedPrograms, (std::vector{program(17, 10)}));
    ASSERT_EQ(project.libraryRedirects.size(), 1u);
    // The redirect leads from the base's 17:10 to the entry's identity, which is a source ID and
    // an address, and not to a place. Moving the entry later changes its target but not its
    // identity, so the redirect would still find it.
    EXPECT_EQ(project.libraryRedirects[0].sourceID, std::optional(base.id));
    EXPECT_EQ(project.libraryRedirects[0].original, program(17, 10));
    EXPECT_EQ(project.libraryRedirects[0].replacement, entry.identity());
    // One new clone folder; the copied source's own archive, which the clone links to, stays for reuse.
    std::vector<std::string> expected = before;
    // The clone has a source ID of its own, different from the copied source's, and that ID names
    // its folder.
    expected.push_back(entry.identity().sourceID.toString());
    expected.push_back(other.id.toString());
    std::ranges::sort(expected);
    EXPECT_EQ(listing(), expected);
    expectReleasedRule();
}

TEST_F(LibraryEditApplyTest, MovesRewriteOnlyTheMovedSoundsOwnRecord) {
    // A base sound moved twice keeps one relocation, to its latest place.
    edit(request(LibraryEditMode::move, base, program(17, 10), program(17, 10)), program(17, 20));
    // The address stays the base's 17:10 in both moves; only the physical source follows the
    // sound, from 17:10 to 17:20.
    edit(request(LibraryEditMode::move, base, program(17, 10), program(17, 20)), program(17, 30));
    // One record from 17:10 straight to 17:30, not a chain through 17:20.
    EXPECT_EQ(project.libraryRelocations, (std::vector<LibraryRelocation>{{program(17, 10), program(17, 30)}}));
    expectReleasedRule();

    // A library entry only changes its target.
    edit(request(LibraryEditMode::copy, other, program(17, 3)), program(17, 40));
    // A copy, because the next edit reloads the project and would leave a reference dangling. It
    // also serves as the expected entry once its target is changed.
    LibraryEntry moved = entryAt(program(17, 40));
    // The copied sound now belongs to the clone, so a request to move it must carry the clone's
    // source ID. The address inside the source is still 17:3, and its place is 17:40.
    SourceVersion clone = other;
    clone.id = moved.identity().sourceID;
    edit(request(LibraryEditMode::move, clone, program(17, 3), program(17, 40)), program(17, 41));
    ASSERT_EQ(project.libraryEntries.size(), 1u);
    // Comparing the whole entry shows that identity, slot and all other fields came through the
    // move untouched.
    moved.target = program(17, 41);
    EXPECT_EQ(project.libraryEntries[0], moved);
    expectReleasedRule();
}

TEST_F(LibraryEditApplyTest, AMovedMergePlacementBecomesAnEntryAndKeepsTheVacatedBaseSoundHidden) {
    test::PCGFixture file = test::placementSource("M", {17}, {program(17, 3)});
    const SourceVersion merged =
        test::addMergedSource(projectURL, folder / "M", "M", file, 10, {program(17, 50), program(17, 51)});
    reload();
    // The place the merged program got is read from the plan instead of being assumed, since the
    // move request has to name it as its physical source.
    const std::vector<WholeSetMergePlacement> placed = LibraryEditor::placements(project);
    const auto planned = std::ranges::find_if(
        placed, [&](const WholeSetMergePlacement& placement) { return placement.sourceID == merged.id; });
    ASSERT_NE(planned, placed.end());
    const PCGObjectAddress vacated = planned->target;

    edit(request(LibraryEditMode::move, merged, program(17, 3), vacated), program(17, 60));

    const LibraryEntry& entry = entryAt(program(17, 60));
    // The entry keeps the merged source's own ID. Unlike a copy, the move makes no clone.
    EXPECT_EQ(entry.identity(), (LibraryObjectID{merged.id, program(17, 3)}));
    EXPECT_EQ(entry.slot.name, "MP17:003");
    // Two base sounds stay hidden: the one at the place the merged program leaves, which must not
    // reappear there, and the one at 17:60, which the entry now covers.
    EXPECT_EQ(project.removedPrograms, (std::vector{vacated, program(17, 60)}));
    const auto hidden = std::ranges::find_if(project.libraryRedirects, [&](const LibraryRedirect& redirect) {
        return redirect.original == vacated;
    });
    ASSERT_NE(hidden, project.libraryRedirects.end());
    // This redirect names no source, unlike the one a copy over a base program leaves. Its
    // replacement is the entry, so the vacated address still leads to the moved sound.
    EXPECT_FALSE(hidden->sourceID);
    EXPECT_EQ(hidden->replacement, entry.identity());
    expectReleasedRule();
}

TEST_F(LibraryEditApplyTest, ACombiPlayingAMovedProgramIsCopiedFromTheRenderedSetWithoutItsEdits) {
    test::PCGFixture fixture = test::libraryBase();
    // The span views the local fixture's memory, so its bytes are copied into `record` before they
    // are stored in an edit.
    const std::span<const std::uint8_t> raw = fixture.combiRecord(7, 0);
    const Bytes record(raw.begin(), raw.end());
    // Both the program and the combi that plays it move, 17:0 to 17:20 and 7:0 to 7:5. The combi's
    // record in the base file still names 17:0, so a plain copy of that record would play the
    // wrong place.
    edit(request(LibraryEditMode::move, base, program(17, 0), program(17, 0)), program(17, 20));
    edit(request(LibraryEditMode::move, base, combi(7, 0), combi(7, 0)), combi(7, 5));
    test::changeProject(projectURL, [&](KronosProject& stored) {
        // The edit names the combi by its base address 7:0, not by its new place 7:5, and carries
        // the unedited record as the one it expects.
        SoundControlEdit renamed{base.id, combi(7, 0), record, SoundCommonSettings::read(record)};
        renamed.settings.nameOverride = "Edited";
        stored.soundEdits.push_back(renamed);
    });
    reload();
    ASSERT_TRUE(LibraryEditor::needsSnapshot(request(LibraryEditMode::copy, base, combi(7, 0), combi(7, 5)), project));

    edit(request(LibraryEditMode::copy, base, combi(7, 0), combi(7, 5)), combi(7, 10));

    const LibraryEntry& entry = entryAt(combi(7, 10));
    const UUID cloneID = entry.identity().sourceID;
    // The copy's source is the rendered set, where the combi lies at 7:5, so the entry is
    // identified by that address and not by 7:0.
    EXPECT_EQ(entry.identity().address, combi(7, 5));
    // No edits may be stored for the clone. Rendering has already written them into its record, so
    // a stored edit would apply to bytes that are already changed.
    EXPECT_TRUE(std::ranges::none_of(project.soundEdits,
                                     [&](const SoundControlEdit& stored) { return stored.sourceID == cloneID; }));
    EXPECT_TRUE(std::ranges::none_of(project.combiEdits,
                                     [&](const CombiTimbreEdit& stored) { return stored.sourceID == cloneID; }));
    const auto clone = std::ranges::find_if(project.sources,
                                            [&](const SourceVersion& source) { return source.id == cloneID; });
    ASSERT_NE(clone, project.sources.end());
    const PCGInspectionSnapshot rendered(*clone->pcgLocationHint, PCGInspectionSnapshot::SlotSummaries::omit);
    const Bytes copied = rendered.record(combi(7, 5));
    // Timbre 0 plays the moved program at its new place; the stored rename is in the record itself.
    EXPECT_EQ(copied[4802], 20);
    EXPECT_EQ(copied[4803], 17);
    EXPECT_EQ(rendered.entry(combi(7, 5))->name, "Edited");
}

} // namespace
} // namespace tessaro
