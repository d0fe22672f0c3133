/*
 * Covers the step that turns a project built on an empty target into one with an archived
 * whole-set base. LibraryEditor::promoteEmptyTarget takes the document, the project the caller
 * expects to find there and an optional donor, prepares and archives an empty base and commits the
 * changed project. The success case checks the resulting settings; the failure cases compare the
 * project folder before and after, since a refused or overtaken promotion has to take back what it
 * wrote.
 */
#include "Document/EmptySetTargetError.h"
#include "Document/WholeSetMergeError.h"
#include "Project/EmptySetTarget.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectSourceArchive.h"
#include "Project/ProjectStore.h"
#include "Support/AtomicFile.h"
#include "Support/Files.h"
#include "TargetLibrary/EmptyTargetPromotion.h"
#include "Tests/Support/EmptyTargetFixture.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/Printers.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "WholeSet/WholeSetExporter.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

// Counts leftovers of the staging step by name prefix, looking only at the folder's top level. The
// tests expect zero after success as well as after failure.
std::size_t stagedPreparations(const fs::path& folder) {
    std::size_t count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        count += entry.path().filename().string().starts_with(".LibraryPreparation-") ? 1 : 0;
    }
    return count;
}

// The member order matters: both folders must exist before the document is written into them, and
// source is loaded from that document.
class EmptyTargetPromotionTest : public testing::Test {
protected:
    EmptyTargetPromotionTest()
        : document(test::writeEmptyTargetProject(sourceFolder.path(), projectFolder.path())),
          source(ProjectStore::load(document).sources.front()) {}

    Bytes bytes() const { return readWholeFile(document, ProjectStore::maximumDocumentBytes); }

    test::TemporaryDirectory sourceFolder;
    test::TemporaryDirectory projectFolder;
    fs::path document;
    SourceVersion source;
};

TEST_F(EmptyTargetPromotionTest, AProjectWithABaseComesBackUnread) {
    KronosProject withBase = ProjectStore::load(document);
    withBase.fullSetBaseSourceID = source.id;
    // No file of this name was written, so getting the project back shows that a project with a
    // base is returned before the document is opened.
    EXPECT_EQ(LibraryEditor::promoteEmptyTarget(projectFolder / "missing.json", withBase, std::nullopt), withBase);
}

TEST_F(EmptyTargetPromotionTest, TheEmptyBaseBecomesTheArchivedWholeSetBase) {
    const KronosProject expected = ProjectStore::load(document);
    const KronosProject promoted = LibraryEditor::promoteEmptyTarget(document, expected, std::nullopt);
    EXPECT_EQ(ProjectStore::load(document), promoted);
    EXPECT_FALSE(promoted.emptyTarget);
    ASSERT_TRUE(promoted.fullSetBaseSourceID);
    ASSERT_TRUE(promoted.exportSettings);
    const SourceVersion& base = promoted.exportSettings->baseSource;
    EXPECT_EQ(base.id, *promoted.fullSetBaseSourceID);
    ASSERT_TRUE(base.archiveRelativePath);
    EXPECT_EQ(promoted.exportSettings->basePCGRelativePath, *base.archiveRelativePath);
    EXPECT_TRUE(promoted.exportSettings->preserveBaseSetlistSettings);
    EXPECT_FALSE(promoted.exportSettings->availableAddresses.empty());
    EXPECT_EQ(stagedPreparations(projectFolder.path()), 0u);
    // Promoted once, it is returned as it is.
    EXPECT_EQ(LibraryEditor::promoteEmptyTarget(document, promoted, std::nullopt), promoted);

    // Archived, the base is still known as the set the project builds anew; the source is not.
    const KronosProject loaded = ProjectStore::load(document);
    const auto found = std::find_if(loaded.sources.begin(), loaded.sources.end(),
                                    [&](const SourceVersion& held) { return held.id == base.id; });
    ASSERT_NE(found, loaded.sources.end());
    // The overload that sees a bare path no longer recognises the base once its hint leads into
    // the archive. The one given the source and the document still does.
    EXPECT_FALSE(EmptySetTarget::isOwnBase(fs::path(*found->pcgLocationHint))) << "the archive's own path";
    EXPECT_TRUE(EmptySetTarget::isOwnBase(*found, document));
    EXPECT_FALSE(EmptySetTarget::isOwnBase(source, document));
}

TEST_F(EmptyTargetPromotionTest, AFailedPreparationPassesItsErrorAndLeavesTheDocument) {
    KronosProject project = ProjectStore::load(document);
    project.sources.front().pcgLocationHint.reset();
    // Stored and loaded again so that expected agrees with the document; the refusal then comes
    // from the preparation, which lacks the source path, and not from a mismatch.
    ProjectRepository::writeSnapshot(project, document);
    const KronosProject expected = ProjectStore::load(document);
    const Bytes before = bytes();
    test::expectErrorCase<EmptySetTargetError>(
        [&] { LibraryEditor::promoteEmptyTarget(document, expected, std::nullopt); },
        EmptySetTargetError::Case::missingSource);
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(stagedPreparations(projectFolder.path()), 0u);

    KronosProject other = expected;
    // This project still lacks the source path, yet the error is about the changed set: the
    // comparison with the document precedes the preparation.
    other.draftSetlists[0].name = "Anders";
    EXPECT_EQ(test::caughtSentence([&] { LibraryEditor::promoteEmptyTarget(document, other, std::nullopt); }),
              "Das Zielset hat sich seit der Prüfung geändert. Bitte die Aktion mit dem aktuellen Stand erneut "
              "starten.");
}

// A donor as a user opens one: a bank of sounds with its load script and samples, but none of the records
// an empty base is made from.
SourceVersion writeDonor(const fs::path& folder, std::string_view stem,
                         const std::vector<int>& programBanks) {
    // The fixture's PCG is replaced by the sound bank before the source is opened, so the returned
    // SourceVersion describes the replaced file.
    const fs::path pcg = test::SourceFolderFixture::write(folder, stem);
    writeFileReplacing(pcg, test::soundBankFixture(programBanks, {0}).bytes());
    return test::SourceFolderFixture::opened(pcg);
}

TEST_F(EmptyTargetPromotionTest, ARefusedDonorLeavesTheProjectFolderAsItWasHoweverOftenItIsTried) {
    // The project's own source archived beforehand, its samples holding the same bytes as the donor's: the
    // objects both share stay when the donor's archive goes.
    KronosProject project = ProjectStore::load(document);
    const SourceVersion earlier = writeDonor(sourceFolder / "Earlier", "Earlier", {17});
    project.sources = {ProjectSourceArchive::capture(earlier, document, false,
                                                     WholeSetExporter::exportWriters().exportFolders)};
    ProjectRepository::writeSnapshot(project, document);
    const KronosProject expected = ProjectStore::load(document);
    const SourceVersion donor = writeDonor(sourceFolder / "Card", "Live", {17, 18});
    // Taken after the earlier source is archived, which makes its objects part of what each
    // refused attempt must leave in place.
    const auto before = test::folderTree(projectFolder.path());

    // Repeated because a leftover of one attempt could alter how the next one runs or cleans up.
    for (int attempt = 0; attempt < 3; ++attempt) {
        test::expectErrorCase<EmptySetTargetError>(
            [&] { LibraryEditor::promoteEmptyTarget(document, expected, donor); },
            EmptySetTargetError::Case::unsupportedTemplate);
        EXPECT_EQ(test::folderTree(projectFolder.path()), before) << "attempt " << attempt;
    }
}

// Rewrites the project document the moment the empty base is archived, as another window's commit would.
fs::path rewrittenDocument;
// Stands in for link during archiving and still makes the real link, so the archive itself
// succeeds. Its path comes from a namespace variable because a plain function pointer carries no
// state.
int linkRewritingDocument(const char* existing, const char* newPath) {
    if (std::string_view(newPath).ends_with("Empty.PCG") && !rewrittenDocument.empty()) {
        KronosProject other = ProjectStore::load(rewrittenDocument);
        other.draftSetlists.at(0).name = "Anders";
        ProjectRepository::writeSnapshot(other, rewrittenDocument);
        // Clearing the path limits the rewrite to one time and tells the test that the moment was
        // reached.
        rewrittenDocument.clear();
    }
    return ::link(existing, newPath);
}

// The document changes after the promotion has compared it but before it commits, so the commit
// has to notice the change and undo the archives already made.
TEST_F(EmptyTargetPromotionTest, APromotionOvertakenByAnotherWriterTakesAwayItsArchivesAndTheNewEmptySet) {
    const KronosProject expected = ProjectStore::load(document);
    const SourceVersion donor = writeDonor(sourceFolder / "Card", "Live", {17});
    const auto before = test::folderTree(projectFolder.path());
    rewrittenDocument = document;
    const ProjectSourceArchive::LinkFunction previous =
        ProjectSourceArchive::replaceLinkFunction(&linkRewritingDocument);
    test::expectErrorCase<WholeSetMergeError>(
        [&] { LibraryEditor::promoteEmptyTarget(document, expected, donor); },
        WholeSetMergeError::Case::stalePlan);
    // Put back before the ASSERT below, which would leave the test early with the replacement
    // still installed.
    ProjectSourceArchive::replaceLinkFunction(previous);

    ASSERT_TRUE(rewrittenDocument.empty()) << "the empty base was never archived";
    auto after = test::folderTree(projectFolder.path());
    EXPECT_EQ(ProjectStore::load(document).draftSetlists.at(0).name, "Anders");
    // The other writer's change is meant to survive, so the document is left out of the
    // comparison; the rest of the tree must match exactly.
    after.erase("project.json");
    auto expectedTree = before;
    expectedTree.erase("project.json");
    EXPECT_EQ(after, expectedTree);
}

} // namespace
} // namespace tessaro
