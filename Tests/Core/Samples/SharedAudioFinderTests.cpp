/*
 * Builds a small tree of files in a temporary directory, lets a finder walk it, and checks which
 * file a bare name leads to. Each test gets its own fresh tree, since gtest makes a new fixture
 * object and runs SetUp for it. The finder does its walk in the constructor, so a test has to
 * arrange files, links, permissions or cancellation before building one. Lookups then depend on
 * two things: the name must be unique, and the walk must have been complete.
 */
#include "Samples/SharedAudioFinder.h"
#include "Support/Cancellation.h"
#include "Support/Error.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <optional>
#include <stop_token>
#include <unistd.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

// Writes a small file, creating its folders.
void writeFixtureFile(const fs::path& file, std::string_view text) {
    // Accepts folders that already exist, so several fixture files can share one.
    fs::create_directories(file.parent_path());
    // Without the test:: qualifier this call would find the function it stands in and recurse.
    test::writeFixtureFile(file, text);
}

// A card-like folder: the instrument's three levels ("Live/MS001/A.KSF") and deeper files.
class SharedAudioFinderTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFixtureFile(root / "Live/MS001/Shared.KSF", "a");
        // Differs from the next file only in letter case and sits in another folder, so both can
        // exist even on a file system that ignores case.
        writeFixtureFile(root / "Live/MS001/Twice.KSF", "b");
        writeFixtureFile(root / "Live/MS002/twice.ksf", "c");
        writeFixtureFile(root / "One/Two/Three/Four.KSF", "d");
        writeFixtureFile(root / "One/Two/Three/Four/Five.KSF", "e");
        writeFixtureFile(root / "Live/MS001/Notes.txt", "f");
    }

    test::TemporaryDirectory root;
};

TEST_F(SharedAudioFinderTest, FindsTheOneFileOfANameIgnoringLetterCaseAtMostFourLevelsDown) {
    const SharedAudioFinder finder(root.path());
    EXPECT_TRUE(finder.isComplete());
    // Twice.KSF is asked for in the exact spelling of one file, yet twice.ksf counts as the same
    // name, so there is no answer.
    const std::vector<std::pair<const char*, std::optional<fs::path>>> cases{
        {"shared.ksf", root / "Live/MS001/Shared.KSF"},
        {"SHARED.KSF", root / "Live/MS001/Shared.KSF"},
        {"Four.KSF", root / "One/Two/Three/Four.KSF"},
        {"Five.KSF", std::nullopt},  // five levels down
        {"Twice.KSF", std::nullopt}, // two files of the name
        {"Missing.KSF", std::nullopt},
        {"Notes.txt", std::nullopt}, // only KSF names are indexed
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(finder.uniqueMatch(name), expected) << name;
    }
}

TEST_F(SharedAudioFinderTest, PassesOverHiddenEntriesAndLinks) {
    writeFixtureFile(root / ".Trash/Shared.KSF", "g");
    writeFixtureFile(root / "Live/.MS001.KSF", "h");
    const test::TemporaryDirectory outside;
    writeFixtureFile(outside / "Elsewhere.KSF", "i");
    // If this link were indexed, Shared.KSF would have two matches and the lookup below would come
    // back empty. The copy in the hidden folder tests the same thing.
    fs::create_symlink(root / "Live/MS001/Shared.KSF", root / "Live/shared.KSF");
    fs::create_directory_symlink(outside.path(), root / "Live/Outside");
    fs::create_symlink(outside / "Elsewhere.KSF", root / "Live/Elsewhere.KSF");

    const SharedAudioFinder finder(root.path());
    EXPECT_TRUE(finder.isComplete());
    EXPECT_EQ(finder.uniqueMatch("Shared.KSF"), root / "Live/MS001/Shared.KSF");
    EXPECT_EQ(finder.uniqueMatch("Elsewhere.KSF"), std::nullopt);
    EXPECT_EQ(finder.uniqueMatch(".MS001.KSF"), std::nullopt);
}

TEST_F(SharedAudioFinderTest, AnIncompleteWalkAnswersNoName) {
    // The tree holds six files besides its folders, so a limit of 5 ends the walk early.
    // Shared.KSF gets no answer although it is unique, because the part not walked could hold
    // another.
    const SharedAudioFinder capped(root.path(), 5);
    EXPECT_FALSE(capped.isComplete());
    EXPECT_EQ(capped.uniqueMatch("Shared.KSF"), std::nullopt);

    const SharedAudioFinder missing(root / "Nothing");
    EXPECT_FALSE(missing.isComplete());
    const SharedAudioFinder file(root / "Live/MS001/Shared.KSF");
    EXPECT_FALSE(file.isComplete());
}

TEST_F(SharedAudioFinderTest, AFolderWithoutReadPermissionMakesTheWalkIncomplete) {
    if (!test::permissionsBind()) {
        GTEST_SKIP() << "folder permissions do not bind the superuser";
    }
    fs::permissions(root / "One", fs::perms::none);
    const SharedAudioFinder finder(root.path());
    // Restored before the checks, so that the temporary directory can be removed even when one of
    // them fails.
    fs::permissions(root / "One", fs::perms::owner_all);
    EXPECT_FALSE(finder.isComplete());
    EXPECT_EQ(finder.uniqueMatch("Shared.KSF"), std::nullopt);
}

TEST_F(SharedAudioFinderTest, StopsWhenCancelled) {
    std::stop_source stop;
    stop.request_stop();
    // The constructor takes no stop token; the request reaches it through this scope, which must
    // be alive while the finder is built.
    const CancellationScope scope(stop.get_token());
    EXPECT_THROW(SharedAudioFinder{root.path()}, Cancelled);
}

} // namespace
} // namespace tessaro
