/*
 * Takes chosen slots of an opened card source over into a set list of a project, which archives
 * the source in the project folder and places the slots in the stored document. TakeOverScene
 * keeps the card file, the opened source version, the selection and the project as last loaded.
 * Its takeOver passes that project as the expected state and loads the document again afterwards,
 * so calls can follow one another. The tests then change the card or the document between or
 * during these steps and check what is reused, refused or left alone.
 */
#include "Document/SlotBatchError.h"
#include "PCG/PCGInspectionCache.h"
#include "PCG/PCGSetListReader.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Samples/FingerprintError.h"
#include "Slots/SourceSlotTakeOver.h"
#include "Support/AtomicFile.h"
#include "Support/Files.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

// A source of three named slots in set list 0 on a card folder, and a project with two empty set lists.
struct TakeOverScene {
    test::TemporaryDirectory folder;
    fs::path pcg;
    SourceVersion source;
    std::vector<PCGSlotSummary> chosen;
    KronosProject project = test::ProjectFixture::withSetlists({"Erste", "Zweite"});
    fs::path document;

    TakeOverScene() {
        fs::create_directories(folder / "Card");
        pcg = test::PCGFixture::minimal()
                  .setSlotName(0, 0, "Eins")
                  .setSlotName(0, 1, "Zwei")
                  .setSlotName(0, 2, "Drei")
                  .write(folder / "Card", "Live.PCG");
        // The source version and the selection both come from the file as it is now. A test that
        // rewrites Live.PCG later therefore still holds the earlier version.
        source = test::SourceFolderFixture::opened(pcg);
        fs::create_directories(folder / "Project");
        document = test::ProjectFixture::writeDocument(project, folder / "Project");
        project = ProjectStore::load(document); // as the window holds it
        const std::vector<PCGSlotSummary> all = PCGSetListReader::read(pcg);
        // The selection runs against the slot order, \"Drei\" from slot 2 before \"Eins\" from
        // slot 0, so sorting by source position would show up in the result.
        chosen = {all[2], all[0]};
    }

    // The reload happens only after a successful take-over. When the call throws, project keeps
    // the state from before, and a test must load the document itself to see what is stored.
    std::vector<UUID> takeOver(int setlist, const PCGSetListReader::DraftSlotObserver& observer = {}) {
        std::vector<UUID> placed = SourceSlotTakeOver::takeOver(
            chosen, source, pcg, project.draftSetlists[static_cast<std::size_t>(setlist)].id, 0, document,
            project, {}, observer);
        project = ProjectStore::load(document);
        return placed;
    }

    // Names beginning with a dot are not counted. The Sources folder must already exist, since the
    // iterator throws otherwise, so this is called after a first take-over.
    std::size_t archiveCount() const {
        std::size_t count = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder / "Project" / "Sources")) {
            count += entry.path().filename().string().starts_with('.') ? 0 : 1;
        }
        return count;
    }
};

TEST(SourceSlotTakeOver, ASecondTakeOverReusesTheArchiveAndPlacesInSelectionOrder) {
    TakeOverScene scene;
    scene.takeOver(0);
    const std::vector<UUID> placed = scene.takeOver(1);

    EXPECT_EQ(scene.archiveCount(), 1u);
    ASSERT_EQ(scene.project.sources.size(), 2u); // the fixture's own and the card's
    const DraftSetlist& second = scene.project.draftSetlists[1];
    ASSERT_EQ(second.slots.size(), 2u);
    EXPECT_EQ(second.slots[0].id, placed[0]);
    EXPECT_EQ(second.slots[0].name, "Drei");
    EXPECT_EQ(second.slots[1].name, "Eins");
    // Both set lists refer to the same source id, so the second take-over added no source of its
    // own and its slots carry the same raw bytes.
    EXPECT_EQ(second.slots[0].sourceID, scene.project.draftSetlists[0].slots[0].sourceID);
    EXPECT_EQ(second.slots[0].rawSlot, scene.project.draftSetlists[0].slots[0].rawSlot);
}

// Once archived, the source is proven equal to its archive without copying; a source whose PCG changed
// since it was opened is still refused, and the project and its archives stay as they were.
TEST(SourceSlotTakeOver, TheOpenSourcesSnapshotServesItsArchivedCopyInsteadOfASecondOne) {
    TakeOverScene scene;
    PCGInspectionCache& cache = PCGInspectionCache::shared();
    // The cache is shared by the whole process. Clearing it before and after keeps entries of
    // other tests out of this one and leaves none behind.
    cache.clear();
    const auto shown = cache.snapshot(scene.pcg); // as the window holds the source it browses
    scene.takeOver(0);
    const SourceVersion& archived = scene.project.sources.back();
    ASSERT_TRUE(archived.archiveRelativePath);
    const fs::path copy = scene.folder / "Project" / *archived.archiveRelativePath;
    // The archived copy lies under another path than the card's PCG, yet the cache has to answer
    // for it with the snapshot already taken of the card file.
    EXPECT_EQ(cache.snapshot(copy), shown);
    cache.clear();
}

TEST(SourceSlotTakeOver, ASourceChangedSinceOpeningIsRefusedAfterItWasArchived) {
    TakeOverScene scene;
    scene.takeOver(0);
    const Bytes before = readWholeFile(scene.document, ProjectStore::maximumDocumentBytes);
    // The file is replaced at the same path with only the third name different, \"Vier\" for
    // \"Drei\", while scene.source still describes the earlier contents.
    test::PCGFixture::minimal()
        .setSlotName(0, 0, "Eins")
        .setSlotName(0, 1, "Zwei")
        .setSlotName(0, 2, "Vier")
        .write(scene.folder / "Card", "Live.PCG");

    test::expectErrorCase<FingerprintError>([&] { scene.takeOver(1); },
                                            FingerprintError::Case::sourceChanged);
    // Comparing bytes rather than loaded projects also catches a document that was merely written
    // again with the same contents.
    EXPECT_EQ(readWholeFile(scene.document, ProjectStore::maximumDocumentBytes), before);
    EXPECT_EQ(scene.archiveCount(), 1u);
}

// The project is read once before the source is archived; a document rewritten meanwhile is placed into
// only while it still holds the expected project.
TEST(SourceSlotTakeOver, ADocumentRewrittenDuringTheTakeOverIsPlacedIntoOnlyWhileItHoldsTheSameProject) {
    struct Case {
        const char* name;
        bool sameProject;
    };
    for (const Case& row : {Case{"same project, other bytes", true}, Case{"other project", false}}) {
        SCOPED_TRACE(row.name);
        TakeOverScene scene;
        KronosProject rewritten = scene.project;
        if (!row.sameProject) {
            rewritten.draftSetlists[1].name = "Anders";
        }
        const Bytes encoded = ProjectRepository::encode(rewritten);
        // Parsing and dumping without indentation changes the bytes but not the contents, which
        // separates a check of the project from a check of the file's bytes.
        const std::string compact = nlohmann::json::parse(encoded.begin(), encoded.end()).dump();
        // The observer acts only when the last draft slot is made. By then the take-over has
        // already read the project once, so the rewrite falls between that read and the placing.
        const auto rewrite = [&](std::size_t made, std::size_t total) {
            if (made == total) {
                writeFileReplacing(
                    scene.document,
                    ByteView(reinterpret_cast<const std::uint8_t*>(compact.data()), compact.size()));
            }
        };
        // The result is empty when no SlotBatchError was thrown, which is what the row with the
        // same project expects.
        const auto stale = test::caughtErrorCase<SlotBatchError>([&] { scene.takeOver(0, rewrite); });
        const KronosProject stored = ProjectStore::load(scene.document);
        if (row.sameProject) {
            EXPECT_FALSE(stale);
            EXPECT_EQ(stored.draftSetlists[0].slots.size(), 2u);
        } else {
            EXPECT_EQ(stale, SlotBatchError::Case::staleProject);
            // The refused take-over must leave the other writer's version whole, including the
            // name \"Anders\".
            EXPECT_EQ(stored, rewritten);
        }
    }
}

} // namespace
} // namespace tessaro
