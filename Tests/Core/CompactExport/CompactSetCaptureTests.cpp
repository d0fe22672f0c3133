/*
 * Captures a compact set folder into a project's source archive and checks which files travel
 * along with the PCG that was opened. CapturedSet writes the set into a temporary folder and runs
 * the captures that report a manifest; archivedPaths turns that manifest into a sorted list for
 * comparison. The result depends on the folder kinds passed in and on the name of the opened PCG,
 * so the tests change one and keep the other.
 */
#include "CompactExport/CompactInstrumentExporter.h"
#include "Project/ExportFileChecksum.h"
#include "Project/ProjectSourceArchive.h"
#include "Support/SourceArchiveError.h"
#include "Tests/Support/CompactFolderFixture.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

const ExportFolderKinds& compactKinds() {
    static const ExportFolderKinds kinds{CompactInstrumentExporter::exportFolderKind()};
    return kinds;
}

// The paths an archive holds, without the "files/" prefix.
std::vector<std::string> archivedPaths(const SourceArchiveManifest& manifest) {
    std::vector<std::string> paths;
    for (const SourceArchiveEntry& entry : manifest.files) {
        // Cuts six characters without checking them, so a path lacking the prefix would lose part
        // of its name; substr throws if the path is shorter than that.
        paths.push_back(entry.path.substr(std::string_view("files/").size()));
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// A compact set written by the compact fixture into "Set/" and an empty project "Project/".
struct CapturedSet {
    test::TemporaryDirectory folder;
    test::CompactFolderFixture fixture;
    // Initialised from folder, so it has to be declared after it.
    fs::path projectURL = folder / "Project" / "project.json";

    // A null stem leaves the set without a named PCG; the test then opens Set.PCG. The stem must
    // be assigned before write runs, because write produces the files.
    explicit CapturedSet(std::optional<std::string> stem = "Live") {
        fixture.destinationStem = std::move(stem);
        fixture.write(folder.path());
        fs::create_directories(projectURL.parent_path());
    }

    fs::path set() const { return folder / "Set"; }

    SourceVersion capture(const std::string& pcgName, std::optional<SourceArchiveManifest>& manifest) const {
        return ProjectSourceArchive::capture(test::SourceFolderFixture::opened(set() / pcgName), projectURL,
                                             false, compactKinds(), manifest);
    }
};

TEST(CompactSetCapture, ArchivesEveryFileOfTheSetAndArchivesAgainToTheSameContent) {
    CapturedSet written;
    std::optional<SourceArchiveManifest> manifest;
    const SourceVersion archived = written.capture("Live.PCG", manifest);
    ASSERT_TRUE(manifest);
    std::vector<std::string> expected = ExportFileChecksum::inventoryPaths(written.set());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(archivedPaths(*manifest), expected);

    // A resumable project archives its sources anew from their archives.
    const fs::path again = written.folder / "Again" / "project.json";
    fs::create_directories(again.parent_path());
    const SourceVersion rearchived = ProjectSourceArchive::capture(archived, again, true, compactKinds());
    EXPECT_EQ(rearchived.contentFingerprint, archived.contentFingerprint);

    // Without the compact kind the set is refused, never archived as a lone PCG.
    const fs::path refused = written.folder / "Refused" / "project.json";
    fs::create_directories(refused.parent_path());
    test::expectErrorCase<SourceArchiveError>(
        [&] {
            ProjectSourceArchive::capture(test::SourceFolderFixture::opened(written.set() / "Live.PCG"),
                                          refused, false, {});
        },
        SourceArchiveError::Case::invalidManifest);
}

TEST(CompactSetCapture, OnlyThePCGTheSetNamesTakesItsFiles) {
    CapturedSet named;
    // The copy has the same bytes as Live.PCG, so only its file name can cause the refusal.
    fs::copy_file(named.set() / "Live.PCG", named.set() / "Other.PCG");
    std::optional<SourceArchiveManifest> manifest;
    test::expectErrorCase<SourceArchiveError>([&] { named.capture("Other.PCG", manifest); },
                                              SourceArchiveError::Case::invalidManifest);

    CapturedSet unnamed(std::nullopt);
    unnamed.capture("Set.PCG", manifest);
    EXPECT_GT(manifest->files.size(), 5u);
    fs::copy_file(unnamed.set() / "Set.PCG", unnamed.set() / "Other.PCG");
    // With no PCG named, a second one is archived alone instead of being refused. The exact
    // comparison also shows that the manifest of the capture before was replaced.
    unnamed.capture("Other.PCG", manifest);
    EXPECT_EQ(archivedPaths(*manifest), std::vector<std::string>{"Other.PCG"});
}

} // namespace
} // namespace tessaro
