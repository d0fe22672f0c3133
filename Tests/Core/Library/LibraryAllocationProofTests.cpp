/*
 * Checks when a proof can be captured over the folders of a project's sources, and when a captured
 * proof stops matching. Each test builds what it needs inside the fixture's temporary directory,
 * then asks for a capture; an empty optional is a refusal. A single writable file is enough to
 * refuse, so a test that expects a proof must make each file it adds read-only first.
 */
#include "Library/LibraryAllocationProof.h"
#include "Support/Cancellation.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/VolumeTrustOverride.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stop_token>
#include <string>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

constexpr fs::perms kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

// A source folder "<folder>/<name>" holding only its PCG, read-only, opened as a source of `project`.
SourceVersion addReadOnlySource(KronosProject& project, const fs::path& folder, const std::string& name) {
    fs::create_directories(folder / name);
    const fs::path pcg = test::PCGFixture::minimal().write(folder / name, name + ".PCG");
    // Permissions change after the write, because a read-only file could not normally be opened
    // for writing.
    fs::permissions(pcg, kReadOnly);
    const SourceVersion source = test::SourceFolderFixture::opened(pcg);
    project.sources.push_back(source);
    return source;
}

void addReadOnlyFiles(const fs::path& folder, int count) {
    // Names start again at f0 on each call, so a second call for the same folder would meet its
    // own read-only files.
    for (int number = 0; number < count; ++number) {
        const fs::path file = folder / ("f" + std::to_string(number));
        // The unnamed stream creates an empty file and closes it at the end of the statement,
        // before the permissions change.
        std::ofstream{file};
        fs::permissions(file, kReadOnly);
    }
}

class LibraryAllocationProofTest : public testing::Test {
protected:
    test::VolumeTrustOverride trust{true};
    test::TemporaryDirectory folder;
    KronosProject project;
};

TEST_F(LibraryAllocationProofTest, NoSourcesGiveAnEmptyProofThatMatches) {
    const std::optional<LibraryAllocationProof> proof = LibraryAllocationProof::capture(project);
    // Having nothing to prove is a success with empty lists, not a refusal.
    ASSERT_TRUE(proof);
    EXPECT_TRUE(proof->sources.empty());
    EXPECT_TRUE(proof->entries.empty());
    EXPECT_TRUE(proof->matches(project));
}

TEST_F(LibraryAllocationProofTest, ReadOnlyFoldersAreProvenUntilAFileIsTouchedOrTheSourcesChange) {
    addReadOnlySource(project, folder.path(), "A");
    fs::create_directories(folder / "A" / "Samples");
    addReadOnlyFiles(folder / "A" / "Samples", 2);
    const std::optional<LibraryAllocationProof> proof = LibraryAllocationProof::capture(project);
    ASSERT_TRUE(proof);
    EXPECT_EQ(proof->entries.size(), 5u); // the folder, its PCG, the sample folder and its two files
    EXPECT_TRUE(proof->matches(project));

    KronosProject renamed = project;
    // Nothing on disk has changed here, so the mismatch can come only from comparing the sources.
    renamed.sources[0].metadataFingerprint = "0";
    EXPECT_FALSE(proof->matches(renamed));

    fs::last_write_time(folder / "A" / "Samples" / "f1",
                        fs::file_time_type::clock::now() + std::chrono::hours(1));
    EXPECT_FALSE(proof->matches(project));
}

TEST_F(LibraryAllocationProofTest, WritableFilesLinksUntrustedVolumesAndMissingPathsGiveNoProof) {
    const SourceVersion source = addReadOnlySource(project, folder.path(), "A");
    std::ofstream{folder / "A" / "notes.txt"};
    EXPECT_FALSE(LibraryAllocationProof::capture(project));

    fs::permissions(folder / "A" / "notes.txt", kReadOnly);
    // The same folder is proven once the file is read-only, which pins the refusal above on its
    // write permission.
    ASSERT_TRUE(LibraryAllocationProof::capture(project));
    // The target is a read-only file of the same folder, so being a link is the one thing left to
    // refuse.
    fs::create_symlink(folder / "A" / "notes.txt", folder / "A" / "link");
    EXPECT_FALSE(LibraryAllocationProof::capture(project));
    fs::remove(folder / "A" / "link");

    {
        test::VolumeTrustOverride untrusted{false};
        EXPECT_FALSE(LibraryAllocationProof::capture(project));
    }

    KronosProject linked;
    fs::create_directory_symlink(folder / "A", folder / "Linked");
    linked.sources.push_back(source);
    // The real folder was proven above; here the path merely reaches it through a directory link.
    linked.sources[0].pcgLocationHint = (folder / "Linked" / "A.PCG").string();
    EXPECT_FALSE(LibraryAllocationProof::capture(linked));

    project.sources[0].pcgLocationHint.reset();
    EXPECT_FALSE(LibraryAllocationProof::capture(project));
}

TEST_F(LibraryAllocationProofTest, TwentyThousandEntriesAreProvenButNotOneMoreNorACancelledCapture) {
    addReadOnlySource(project, folder.path(), "A");
    addReadOnlyFiles(folder / "A", 19'998); // with the folder and the PCG: 20,000
    EXPECT_TRUE(LibraryAllocationProof::capture(project));
    {
        std::ofstream{folder / "A" / "last"};
        // Read-only like the rest, so the count of 20,001 is the sole reason for the refusal.
        fs::permissions(folder / "A" / "last", kReadOnly);
    }
    EXPECT_FALSE(LibraryAllocationProof::capture(project));
    // Back to 20,000 entries, which were proven above, so the last refusal is due to the
    // cancellation.
    fs::remove(folder / "A" / "last");

    std::stop_source stop;
    stop.request_stop();
    const CancellationScope cancelled(stop.get_token());
    EXPECT_FALSE(LibraryAllocationProof::capture(project));
}

} // namespace
} // namespace tessaro
