/*
 * Checks ProjectLibrarySetlist::place, which puts a sound chosen in the browser into a position of
 * a project's set list. The fixture writes a small PCG file, opens it as a source and drafts a
 * project. The tests adjust that project, wrap it in a StoredProject and only then place, because
 * place takes the stored document together with the project state the caller last saw. Results are
 * judged by the returned project, by reloading the document and by the expected error cases. The
 * last test instead counts the bytes read, through an observer that fills a global map.
 */
#include "Browser/ProjectLibrarySetlist.h"
#include "Document/ProjectError.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectSourceArchive.h"
#include "Services/FileStager.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SoundRecordFixture.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/VolumeTrustOverride.h"

#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
namespace Record = test::PCGRecordFixture;

// Paths and byte counts that hashing and staging read, in chunks.
std::mutex chunkLock;
// Keyed by file name without its folder, so equally named files in different folders add to one
// count. Guarded by chunkLock while counting.
std::map<std::string, std::size_t> chunkBytes;

// Installed by address as the FileStager observer, so it keeps its counts in globals rather than
// in the fixture.
void countChunk(const fs::path& file, std::size_t bytes) {
    const std::lock_guard guard(chunkLock);
    chunkBytes[file.filename().string()] += bytes;
}

// A source "src/Live.PCG" with program 17/5 "Piano" (drum track on itself) played by set list 0 slot 0,
// opened where it lies, and a project with one empty set list "Live".
class LibrarySetlistPlacement : public ::testing::Test {
protected:
    LibrarySetlistPlacement() : pcg(test::PCGFixture::minimal()) {
        pcg.addProgramBank(17).addCombiBank(7).setProgramName(17, 5, "Piano").setProgramName(17, 6, "Organ");
        Record::setDrumTrackProgram(pcg.programRecord(17, 5), 17, 5);
        Record::setDrumTrackProgram(pcg.programRecord(17, 6), 17, 6);
        pcg.setSlotControl(0, 0, test::ProjectFixture::playing(test::program(17, 5)).bytes());
        fs::create_directories(folder / "src");
        // Written after the edits above, because the file holds pcg as it is at this moment. A
        // test that changes pcg later has to write and open it again, as the renaming test does.
        file = pcg.write(folder / "src", "Live.PCG");
        source = test::SourceFolderFixture::opened(file);
        project.draftSetlists = {{UUID::random(), "Live", {}, std::nullopt}};
    }

    // Gives a browser row for one of the two named programs. An index other than 5 is labelled
    // "Organ", so only 5 and 6 agree with the names in the PCG.
    SoundBrowserRow row(std::int64_t index = 5) const {
        SoundBrowserRow made;
        made.entry = {test::program(17, index), index == 5 ? "Piano" : "Organ", PCGProgramEngine::hd1};
        made.sourceID = source.id;
        made.url = SharedPath(file);
        return made;
    }

    // Passes stored.project both as the source of the list's ID and as the state the caller has
    // seen. A second placement on the same document must pass the first one's result instead, so
    // tests then call ProjectLibrarySetlist::place directly.
    KronosProject place(const test::StoredProject& stored, const SoundBrowserRow& chosen, std::int64_t at,
                        bool replacing = true) {
        return ProjectLibrarySetlist::place(chosen, source, stored.project.draftSetlists[0].id, at, replacing,
                                            stored.document, stored.project, {});
    }

    // Declared before the other members, so it is destroyed after them.
    test::TemporaryDirectory folder;
    test::PCGFixture pcg;
    fs::path file;
    SourceVersion source;
    KronosProject project;
};

// Position 127 is the highest accepted; 128 is refused in a later test. Not replacing is fine here
// because the list is empty.
TEST_F(LibrarySetlistPlacement, PlacesADirectSlotAtTheLastPositionAndArchivesANewSource) {
    const test::StoredProject stored(project);
    const KronosProject placed = place(stored, row(), 127, false);
    EXPECT_EQ(stored.reload(), placed);
    ASSERT_EQ(placed.sources.size(), 1U);
    EXPECT_EQ(placed.sources[0].id, source.id);
    EXPECT_TRUE(placed.sources[0].archiveRelativePath);
    ASSERT_EQ(placed.draftSetlists[0].slots.size(), 1U);
    const DraftSlot& slot = placed.draftSetlists[0].slots[0];
    EXPECT_EQ(slot.targetPosition, 127);
    EXPECT_EQ(slot.sourceID, source.id);
    // The sound was chosen directly, not taken from a set list of the source, so both indexes are
    // -1 and directObject carries the address.
    EXPECT_EQ(slot.sourceSetlist, -1);
    EXPECT_EQ(slot.sourceSlot, -1);
    EXPECT_EQ(slot.name, "Piano");
    ASSERT_TRUE(slot.directObject);
    EXPECT_EQ(slot.directObject->address, test::program(17, 5));
    EXPECT_EQ(Bytes(slot.rawSlot.begin(), slot.rawSlot.begin() + 5), Bytes({'P', 'i', 'a', 'n', 'o'}));
}

TEST_F(LibrarySetlistPlacement, NamesTheSlotAsTheProjectNamesTheSound) {
    const auto piano = pcg.programRecord(17, 5);
    test::SoundRecordFixture::setCommonSettings(piano, {});
    // The settings were changed in pcg after the constructor wrote the file, so both the file and
    // the opened source are made anew.
    file = pcg.write(folder / "src", "Live.PCG");
    source = test::SourceFolderFixture::opened(file);
    // Record bytes and settings come from the same program record, leaving the name override below
    // as the one difference.
    SoundControlEdit renamed{source.id, test::program(17, 5), Bytes(piano.begin(), piano.end()),
                             SoundCommonSettings::read(piano)};
    renamed.settings.nameOverride = "Flügel";
    project.sources = {source};
    project.soundEdits = {renamed};
    const test::StoredProject stored(project);

    const KronosProject placed = place(stored, row(), 4);
    const DraftSlot& slot = placed.draftSetlists[0].slots.at(0);
    EXPECT_EQ(slot.name, "Flügel");
    Bytes name{'F', 'l', 0xFC, 'g', 'e', 'l'}; // Latin-1, as the instrument shows it
    // The name is 6 bytes, as ü takes one byte here and not the two of UTF-8; 18 zeros fill the
    // field to 24.
    name.resize(24, 0);
    EXPECT_EQ(Bytes(slot.rawSlot.begin(), slot.rawSlot.begin() + 24), name);
    EXPECT_EQ(stored.reload(), placed);

    // The override belongs to its sound: another program of the source keeps its catalogue name.
    const KronosProject organ = ProjectLibrarySetlist::place(row(6), source, placed.draftSetlists[0].id, 5,
                                                             false, stored.document, placed, {});
    EXPECT_EQ(organ.draftSetlists[0].slots.back().name, "Organ");
}

TEST_F(LibrarySetlistPlacement, RefusesBadRequestsAndAChangedProjectLeavingTheDocument) {
    project.sources = {source};
    // Takes position 0, which the "occupied" case below asks for without replacing.
    project.draftSetlists[0].slots = {pcg.draftSlot(source.id, 0, 0)};
    const test::StoredProject stored(project);
    SoundBrowserRow empty = row();
    empty.isEmpty = true;
    SoundBrowserRow unsupported = row();
    unsupported.entry.address = test::program(6, 0);
    const UUID listID = stored.project.draftSetlists[0].id;
    struct Case {
        const char* name;
        SoundBrowserRow chosen;
        UUID into;
        std::int64_t at;
        bool replacing;
    };
    // Each case spoils one part of an otherwise acceptable request, so a refusal can be traced to
    // that part. All share one error case.
    const std::vector<Case> cases{
        {"position 128", row(), listID, 128, true}, {"position -1", row(), listID, -1, true},
        {"occupied", row(), listID, 0, false},      {"unknown set list", row(), UUID::random(), 3, true},
        {"empty row", empty, listID, 3, true},      {"unsupported address", unsupported, listID, 3, true}};
    for (const Case& refused : cases) {
        SCOPED_TRACE(refused.name);
        stored.expectRefused<ProjectError>(
            [&] {
                ProjectLibrarySetlist::place(refused.chosen, source, refused.into, refused.at,
                                             refused.replacing, stored.document, stored.project, {});
            },
            ProjectError::Case::invalidDraftPosition);
    }
    // The request itself is valid, but the caller's copy differs from the stored project by a set
    // list name. That is enough to refuse it, with a repository error rather than a project error.
    KronosProject seen = stored.project;
    seen.draftSetlists[0].name = "Older";
    stored.expectRefused<ProjectRepositoryError>(
        [&] { ProjectLibrarySetlist::place(row(), source, listID, 3, true, stored.document, seen, {}); },
        ProjectRepositoryError::Case::changedProject);
}

TEST_F(LibrarySetlistPlacement, ReplacingDropsTheOldSlotWithItsRootAndOmissionAndCopiesAnActiveLink) {
    project.sources = {source};
    DraftSlot old = pcg.draftSlot(source.id, 0, 0);
    DraftSlot kept = pcg.draftSlot(source.id, 0, 0);
    // Gives the second slot its own identity, so the checks can tell the survivor from the
    // replaced one.
    kept.id = UUID::random();
    project.draftSetlists[0].slots = {old, kept}; // positions 0 and 1, not stored
    const UUID sample = test::ProjectFixture::addStagedFile(project, source.id, "bank/1", "Piano");
    test::ProjectFixture::addSampleLink(project, old, {sample});
    project.exportReview = ExportReviewSettings{};
    project.exportReview->omittedSlots = {old.id, kept.id};
    const test::StoredProject stored(project);

    const KronosProject placed = place(stored, row(), 0);
    const DraftSetlist& list = placed.draftSetlists[0];
    ASSERT_EQ(list.slots.size(), 2U);
    EXPECT_EQ(list.slots[0].id, kept.id);
    // The survivor now stores its position. With the old slot gone its index falls from 1 to 0,
    // and a position still taken from the index would move it. The new slot is appended, so list
    // order is not position order.
    EXPECT_EQ(list.slots[0].targetPosition, 1);
    EXPECT_EQ(list.slots[1].targetPosition, 0);
    EXPECT_FALSE(test::ProjectFixture::hasActiveLink(placed, old.id));
    EXPECT_TRUE(test::ProjectFixture::hasActiveLink(placed, list.slots[1].id)); // copied from the old slot
    EXPECT_EQ(placed.exportReview->omittedSlots, std::vector<UUID>{kept.id});

    // A different sound at the free position 2 gets no active link, although the list holds a
    // linked slot by now.
    const KronosProject organ =
        ProjectLibrarySetlist::place(row(6), source, list.id, 2, true, stored.document, placed, {});
    EXPECT_FALSE(test::ProjectFixture::hasActiveLink(organ, organ.draftSetlists[0].slots.back().id));
}

TEST_F(LibrarySetlistPlacement, ATargetLibraryRowMustStillHoldItsSound) {
    project.sources = {source};
    const test::StoredProject stored(project);
    KronosProject withBase = stored.project;
    withBase.sources = {ProjectSourceArchive::capture(source, stored.document, true, {})};
    withBase.fullSetBaseSourceID = source.id;
    ProjectRepository::writeSnapshot(withBase, stored.document);
    // The snapshot replaced what the document held, so stored.project is out of date. Placements
    // below pass this reloaded state, or they would be refused as a changed project.
    const KronosProject expected = stored.reload();
    const UUID listID = expected.draftSetlists[0].id;

    SoundBrowserRow moved = row(6);
    moved.physicalAddress = test::program(17, 5); // the base's own 17/5 sits there, not 17/6
    stored.expectRefused<ProjectError>(
        [&] {
            // No source is handed over; the row's sourceID names the project's full set base.
            ProjectLibrarySetlist::place(moved, std::nullopt, listID, 3, true, stored.document, expected, {});
        },
        ProjectError::Case::sourceVersionMismatch);
    // Here the entry and the physical address agree on 17/5, so the same request is accepted.
    SoundBrowserRow held = row();
    held.physicalAddress = test::program(17, 5);
    const KronosProject placed =
        ProjectLibrarySetlist::place(held, std::nullopt, listID, 3, true, stored.document, expected, {});
    EXPECT_EQ(placed.draftSetlists[0].slots[0].directObject->address, test::program(17, 5));
}

TEST_F(LibrarySetlistPlacement, HashesEachFileOnceOnATrustedVolume) {
    // Made read-only before it is opened again, so the source describes the file in this state.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    source = test::SourceFolderFixture::opened(file);
    const test::StoredProject stored(project);
    const test::VolumeTrustOverride trusted(true);
    // The map is global, so counts left from earlier reads must go. The observer is set after the
    // preparation, which keeps the opening of the source out of the sum.
    chunkBytes.clear();
    const FileStager::ChunkReadObserver previous = FileStager::replaceChunkReadObserver(&countChunk);
    place(stored, row(), 3);
    FileStager::replaceChunkReadObserver(previous);
    // The read-only source PCG is read once to be archived and hashed once, however often the placement
    // fingerprints it and its archived copy (the same file content, hard-linked).
    EXPECT_EQ(chunkBytes["Live.PCG"], 2 * fs::file_size(file));
}

} // namespace
} // namespace tessaro
