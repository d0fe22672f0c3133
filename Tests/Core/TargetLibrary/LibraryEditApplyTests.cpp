#include "Document/SoundCommonSettings.h"
#include "Library/LibraryEditor.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "Project/ProjectStore.h"
#include "Support/Files.h"
#include "TargetLibrary/LibraryCopySource.h"
#include "TargetLibrary/LibraryEditApply.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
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

constexpr const char* kStaleLibraryEdit = "Das Zielset hat sich seit der Prüfung geändert. Bitte die Aktion mit dem "
                               "aktuellen Stand erneut starten.";

// A whole-set workspace over libraryBase() with a second, opened source "OTHER.PCG" of HD-1 bank 17.
class LibraryEditApplyTest : public testing::Test {
protected:
    LibraryEditApplyTest() : projectURL(test::openWholeSet(folder.path(), test::libraryBase())) {
        fs::create_directories(folder / "Other");
        other = test::SourceFolderFixture::opened(
            test::soundBankFixture({17}, {}).write(folder / "Other", "OTHER.PCG"));
        test::changeProject(projectURL, [&](KronosProject& project) { project.sources.push_back(other); });
        reload();
    }

    void reload() {
        project = ProjectStore::load(projectURL);
        base = LibraryEditor::base(project);
    }

    Bytes document() const { return readWholeFile(projectURL, ProjectStore::maximumDocumentBytes); }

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

    const LibraryEntry& entryAt(const PCGObjectAddress& target) const {
        const auto found = std::ranges::find_if(project.libraryEntries,
                                                [&](const LibraryEntry& entry) { return entry.target == target; });
        EXPECT_NE(found, project.libraryEntries.end());
        return *found;
    }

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
    test::changeProject(projectURL, [](KronosProject& stored) { stored.draftSetlists[0].name = "Anders"; });
    const Bytes written = document();
    EXPECT_EQ(test::caughtSentence(
                  [&] { LibraryEditor::apply(preview, LibraryConflictChoice::overwrite, projectURL); }),
              kStaleLibraryEdit);
    EXPECT_EQ(document(), written);
}

TEST_F(LibraryEditApplyTest, RefusalsWriteNothing) {
    LibraryEditPreview noProposal =
        LibraryEditor::preview(request(LibraryEditMode::copy, other, program(17, 3)), program(17, 10), project,
                               std::nullopt);
    noProposal.proposedFree.reset();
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
    for (const auto& row : rows) {
        EXPECT_EQ(test::caughtSentence([&] { LibraryEditor::apply(row.preview, row.choice, projectURL); }),
                  row.sentence);
        EXPECT_EQ(document(), before);
    }

    // With its uses cleared the used sound goes.
    edit(request(LibraryEditMode::remove, base, program(17, 0), program(17, 0)), std::nullopt,
         LibraryConflictChoice::clearReferences);
    EXPECT_EQ(project.removedPrograms, (std::vector{program(17, 0)}));
    ASSERT_EQ(project.combiEdits.size(), 1u);
    EXPECT_EQ(project.combiEdits[0].statusCode, 0);
    expectReleasedRule();
}

} // namespace
} // namespace tessaro
