/*
 * Checks deleting sounds from the target library in two steps. LibraryDeletion::prepare turns
 * removal requests into a preview with the places concerned, notes on those it skips and the
 * project as it would become; apply commits that to the document. A preview is bound to the
 * project it was made from, so the fixture reloads project and base after the document changes.
 */
#include "Library/LibraryEditor.h"
#include "Project/ProjectStore.h"
#include "Support/Files.h"
#include "TargetLibrary/LibraryDeletion.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/Printers.h"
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

class LibraryDeletionTest : public testing::Test {
protected:
    LibraryDeletionTest() : projectURL(test::openWholeSet(folder.path(), test::libraryBase())) { reload(); }

    // The base is looked up in the project just loaded, so both are always refreshed together;
    // requests built from an older pair would carry outdated data.
    void reload() {
        project = ProjectStore::load(projectURL);
        base = LibraryEditor::base(project);
    }

    Bytes document() const { return readWholeFile(projectURL, ProjectStore::maximumDocumentBytes); }

    // The first argument is the place in the source file and the second the address to delete. The
    // one-argument form below uses the same place for both.
    LibraryEditRequest remove(const PCGObjectAddress& at, const PCGObjectAddress& address) const {
        LibraryEditRequest made;
        made.projectID = project.id;
        made.sourceID = base.id;
        made.sourcePath = *base.pcgLocationHint;
        made.address = address;
        made.physicalSource = at;
        made.mode = LibraryEditMode::remove;
        return made;
    }

    LibraryEditRequest remove(const PCGObjectAddress& at) const { return remove(at, at); }

    // The base's slot playing program 17:5: set list 1, slot 0.
    const DraftSlot& pianoSlot() const { return project.draftSetlists[1].slots[0]; }

    test::TemporaryDirectory folder;
    fs::path projectURL;
    KronosProject project;
    SourceVersion base;
};

TEST_F(LibraryDeletionTest, ABaseProgramThatADeletedCombiPlaysGetsNoTimbreEdit) {
    // Combi 7:0 plays program 17:0 on its first timbre. Deleting both in one call needs no edit to
    // that timbre, because the combi goes too; two separate previews could not see this.
    const LibraryDeletionPreview preview =
        LibraryDeletion::prepare({remove(combi(7, 0)), remove(program(17, 0))}, project);
    EXPECT_TRUE(preview.issues.empty());
    EXPECT_EQ(preview.items.size(), 2u);
    EXPECT_TRUE(preview.references.empty());
    EXPECT_TRUE(preview.prepared->combiEdits.empty());
    EXPECT_EQ(preview.prepared->removedCombis, (std::vector{combi(7, 0)}));
    EXPECT_EQ(preview.prepared->removedPrograms, (std::vector{program(17, 0)}));

    // Alone, the program's use by the combi is switched off.
    const LibraryDeletionPreview alone = LibraryDeletion::prepare({remove(program(17, 0))}, project);
    ASSERT_EQ(alone.prepared->combiEdits.size(), 1u);
    EXPECT_EQ(alone.prepared->combiEdits[0].timbre, 0);
    EXPECT_EQ(alone.prepared->combiEdits[0].statusCode, 0);
}

TEST_F(LibraryDeletionTest, ApplyCommitsTheDeletionPreparedAgainAndRefusesStalePreviews) {
    const std::string stale = "Das Projekt wurde inzwischen geändert. Bitte erneut prüfen.";
    // Program 0:0 lies outside the user banks, so the preview is empty and equals the project.
    // Preparing it is allowed, and the refusal comes only on apply, whereas an empty request list
    // is refused by prepare itself.
    const LibraryDeletionPreview nothing = LibraryDeletion::prepare({remove(program(0, 0))}, project);
    EXPECT_TRUE(nothing.items.empty());
    EXPECT_EQ(*nothing.prepared, project);
    EXPECT_EQ(test::caughtSentence([&] { LibraryDeletion::apply(nothing, projectURL); }),
              "Wähle mindestens einen Slot aus.");
    EXPECT_EQ(test::caughtSentence([&] { LibraryDeletion::prepare({}, project); }),
              "Wähle mindestens einen Slot aus.");

    const LibraryDeletionPreview preview = LibraryDeletion::prepare({remove(program(17, 5))}, project);
    test::changeProject(projectURL, [](KronosProject& stored) { stored.draftSetlists[0].name = "Anders"; });
    // Read after the outside change and before apply, so equality shows that the refused apply
    // wrote nothing over it.
    const Bytes written = document();
    EXPECT_EQ(test::caughtSentence([&] { LibraryDeletion::apply(preview, projectURL); }), stale);
    EXPECT_EQ(document(), written);

    reload();
    LibraryEditRequest foreign = remove(program(17, 5));
    // One request from another project spoils the whole call, even though the request beside it is
    // valid.
    foreign.projectID = UUID::random();
    EXPECT_EQ(test::caughtSentence([&] { LibraryDeletion::prepare({remove(program(17, 6)), foreign}, project); }),
              stale);
    const LibraryDeletionPreview current = LibraryDeletion::prepare({remove(program(17, 5))}, project);
    LibraryDeletion::apply(current, projectURL);
    KronosProject committed = ProjectStore::load(projectURL);
    EXPECT_EQ(committed, *current.prepared);
}

TEST_F(LibraryDeletionTest, PlacesOutsideTheUserBanksAreNamedAndARepeatedPlaceCountsOnce) {
    // A place that cannot be deleted becomes an issue and does not stop the others: of three
    // requests one is named as kept, and the two for 17:5 merge into a single item and a single
    // removed program.
    const LibraryDeletionPreview preview =
        LibraryDeletion::prepare({remove(program(0, 0)), remove(program(17, 5)), remove(program(17, 5))}, project);
    EXPECT_EQ(preview.issues, (std::vector<std::string>{"Program I-A 000: Löschen wird bisher nur in USER-Banken "
                                                        "unterstützt. Dieser Platz bleibt erhalten."}));
    ASSERT_EQ(preview.items.size(), 1u);
    EXPECT_EQ(preview.items[0].address, program(17, 5));
    EXPECT_EQ(preview.prepared->removedPrograms, (std::vector{program(17, 5)}));
}

} // namespace
} // namespace tessaro
