/*
 * Moves real files and folders through FreedesktopTrash and checks what ends up on disk: the item
 * below "files", its description below "info", and the error number when a move fails. Each trash
 * that moves something lies inside a temporary directory of its own test. The last test moves
 * nothing; it changes HOME and XDG_DATA_HOME for the whole process, compares the folder derived
 * from them and puts the variables back at its end.
 */
#include "Support/Files.h"
#include "Support/Trash.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

using test::writeFixtureFile;

// "YYYY-MM-DDThh:mm:ss" and a line break.
bool isLocalDateTimeLine(std::string_view text) {
    // A '0' stands for any digit and every other character must match exactly. This tests the
    // form, not the calendar, so "9999-99-99T99:99:99" with its line break passes.
    constexpr std::string_view shape = "0000-00-00T00:00:00\n";
    if (text.size() != shape.size()) {
        return false;
    }
    for (std::size_t index = 0; index < shape.size(); ++index) {
        const bool digitWanted = shape[index] == '0';
        // isdigit is undefined for negative values other than EOF, hence the cast for bytes above
        // 0x7F where char is signed.
        if (digitWanted ? !std::isdigit(static_cast<unsigned char>(text[index]))
                        : text[index] != shape[index]) {
            return false;
        }
    }
    return true;
}

TEST(FreedesktopTrashTests, FolderGoesToFilesWithItsDescriptionInInfo) {
    test::TemporaryDirectory temporary;
    // Resolving symbolic links up front lets the path comparisons below hold whether or not the
    // trash resolves them itself.
    const fs::path folder = fs::canonical(temporary.path());
    const fs::path item = folder / "Sessions" / "a b%ä";
    fs::create_directories(item);
    writeFixtureFile(item / "project.json", "{}");
    FreedesktopTrash trash(folder / "data" / "Trash"); // neither the trash nor its parent exist yet

    const fs::path moved = trash.moveToTrash(item);

    EXPECT_EQ(moved, folder / "data" / "Trash" / "files" / "a b%ä");
    EXPECT_EQ(test::fileText(moved / "project.json"), "{}");
    EXPECT_FALSE(fs::exists(item));
    const std::string info = test::fileText(folder / "data" / "Trash" / "info" / "a b%ä.trashinfo");
    const std::string encoded = FreedesktopTrash::encodedPath(item);
    // Slashes stay as they are, while the space becomes %20, the percent sign %25 and ä its two
    // UTF-8 bytes C3 A4. The folder name in "files" keeps the raw characters.
    EXPECT_EQ(encoded, (folder / "Sessions").string() + "/a%20b%25%C3%A4");
    const std::string head = "[Trash Info]\nPath=" + encoded + "\nDeletionDate=";
    // rfind from position 0 can match only at the start, so this is a prefix test. It has to be an
    // ASSERT because substr below throws when the text is shorter than the head.
    ASSERT_EQ(info.rfind(head, 0), 0u) << info;
    EXPECT_TRUE(isLocalDateTimeLine(info.substr(head.size()))) << info;
    struct stat status {};
    ASSERT_EQ(::stat((folder / "data" / "Trash" / "files").c_str(), &status), 0);
    // The mask drops the file type bits; 0700 leaves the folder to its owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST(FreedesktopTrashTests, EquallyNamedItemsGetNumberedNames) {
    test::TemporaryDirectory temporary;
    FreedesktopTrash trash(temporary / "Trash");
    for (const char* parent : {"one", "two", "three"}) {
        fs::create_directories(temporary / parent / "Workspace");
        // Each folder carries its parent's name in a file, so the contents show which of the three
        // equally named items landed where.
        writeFixtureFile(temporary / parent / "Workspace" / "origin", parent);
        trash.moveToTrash(temporary / parent / "Workspace");
    }
    EXPECT_EQ(test::fileText(temporary / "Trash" / "files" / "Workspace" / "origin"), "one");
    EXPECT_EQ(test::fileText(temporary / "Trash" / "files" / "Workspace.2" / "origin"), "two");
    EXPECT_EQ(test::fileText(temporary / "Trash" / "files" / "Workspace.3" / "origin"), "three");
    EXPECT_TRUE(fs::exists(temporary / "Trash" / "info" / "Workspace.3.trashinfo"));

    // A leftover item without its description must not be replaced either.
    fs::create_directories(temporary / "Trash" / "files" / "Stale");
    fs::create_directories(temporary / "four" / "Stale");
    EXPECT_EQ(trash.moveToTrash(temporary / "four" / "Stale"), temporary / "Trash" / "files" / "Stale.2");
    // "Stale" had no description, so a name counts as free only if "files" has no such item
    // either. The attempt must not leave a description for the old item.
    EXPECT_FALSE(fs::exists(temporary / "Trash" / "info" / "Stale.trashinfo"));
}

TEST(FreedesktopTrashTests, MissingItemFailsAndLeavesNoDescription) {
    test::TemporaryDirectory temporary;
    FreedesktopTrash trash(temporary / "Trash");
    EXPECT_EQ(test::caughtFileErrorNumber([&] { trash.moveToTrash(temporary / "missing"); }), ENOENT);
    EXPECT_FALSE(fs::exists(temporary / "Trash" / "info" / "missing.trashinfo"));
}

TEST(FreedesktopTrashTests, ItemOnAnotherVolumeIsRefusedRatherThanCopied) {
    test::TemporaryDirectory temporary;
    std::string pattern = "/dev/shm/tessaro-test-XXXXXX";
    // mkdtemp writes the final name over the six X characters in the string's own buffer, so
    // pattern names the new folder afterwards. When either test fails no folder exists and the
    // skip needs no cleanup.
    if (!fs::is_directory("/dev/shm") || ::mkdtemp(pattern.data()) == nullptr) {
        GTEST_SKIP() << "no second volume at /dev/shm";
    }
    const fs::path other(pattern);
    struct stat here {};
    struct stat there {};
    ::stat(temporary.path().c_str(), &here);
    ::stat(other.c_str(), &there);
    // A rename cannot cross volumes and fails with EXDEV, which is the error expected here. Equal
    // device numbers would let the move succeed.
    if (here.st_dev != there.st_dev) {
        fs::create_directory(other / "Workspace");
        FreedesktopTrash trash(temporary / "Trash");
        EXPECT_EQ(test::caughtFileErrorNumber([&] { trash.moveToTrash(other / "Workspace"); }), EXDEV);
        EXPECT_TRUE(fs::exists(other / "Workspace"));
        // is_empty throws for a missing folder, so "info" must exist by now and hold no leftover
        // description.
        EXPECT_TRUE(fs::is_empty(temporary / "Trash" / "info"));
    }
    // GTEST_SKIP returns from the test, so the folder has to be removed before it.
    fs::remove_all(other);
    if (here.st_dev == there.st_dev) {
        GTEST_SKIP() << "/dev/shm is on the same volume as the temporary folder";
    }
}

TEST(FreedesktopTrashTests, HomeTrashFollowsTheDataHomeVariable) {
    const char* savedDataHome = std::getenv("XDG_DATA_HOME");
    // The value is copied because later setenv and unsetenv calls may invalidate the pointer that
    // getenv returned.
    const std::optional<std::string> dataHome =
        savedDataHome ? std::optional<std::string>(savedDataHome) : std::nullopt;
    const char* savedHome = std::getenv("HOME");
    const std::optional<std::string> home = savedHome ? std::optional<std::string>(savedHome) : std::nullopt;

    ::setenv("HOME", "/home/someone", 1);
    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(FreedesktopTrash::home().folder(), fs::path("/data/home/Trash"));
    ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
    // A relative XDG_DATA_HOME counts as unset, so the path falls back to .local/share below HOME.
    EXPECT_EQ(FreedesktopTrash::home().folder(), fs::path("/home/someone/.local/share/Trash"));
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(FreedesktopTrash::home().folder(), fs::path("/home/someone/.local/share/Trash"));
    ::unsetenv("HOME");
    EXPECT_EQ(test::caughtFileErrorNumber([] { FreedesktopTrash::home(); }), ENOENT);

    // Variables that were not set before need no step here, since both were unset above. The
    // checks are EXPECTs, so a failed one still reaches this point.
    if (home) {
        ::setenv("HOME", home->c_str(), 1);
    }
    if (dataHome) {
        ::setenv("XDG_DATA_HOME", dataHome->c_str(), 1);
    }
}

} // namespace
} // namespace tessaro
