#include "Export/ExportDestination.h"
#include "Project/ProjectExportError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::TemporaryDirectory;

bool accepted(const std::string& name) {
    try {
        return ExportDestination::validated(name) == name;
    } catch (const ExportSetNameError&) {
        return false;
    }
}

TEST(ExportSetNameTest, AcceptsPrintableLatin1NamesUnchanged) {
    for (const std::string& name : std::vector<std::string>{"Live Set 2024", " Set ", "Über",
                                                            std::string(120, 'a'), "Café-Abend (1)"}) {
        EXPECT_TRUE(accepted(name)) << name;
    }
    std::string accented;
    for (int i = 0; i < 120; ++i) {
        accented += "é"; // 240 bytes of UTF-8, 120 characters
    }
    EXPECT_TRUE(accepted(accented));
}

TEST(ExportSetNameTest, RefusesEveryUnsuitableNameWithTheSameSentence) {
    const std::vector<std::string> refused{
        "", ".", "..", "a/b", "a\\b", "A:B", "a\tb", "a\nb", "a\rb",
        "a\x7F"
        "b",
        "a\u00ADb", "a\u200Bb", "a\u200Eb", "a€", "a–b", "😀", std::string(121, 'a'),
        // FAT and exFAT sticks cannot store these, so a set named with them never reaches the instrument.
        "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b", "\xFF"};
    for (const std::string& name : refused) {
        EXPECT_FALSE(accepted(name)) << name;
    }
    EXPECT_EQ(ExportSetNameError::invalid().description(),
              "Bitte einen Setnamen mit höchstens 120 Zeichen ohne Pfad- oder Steuerzeichen verwenden. Nicht "
              "darstellbare Zeichen bitte ersetzen.");
}

class ExportDestinationTest : public ::testing::Test {
protected:
    ExportDestinationTest() {
        fs::create_directories(project);
        fs::create_directories(source);
    }

    bool refused(const fs::path& destination, const std::vector<fs::path>& excluding) {
        return test::caughtErrorCase<ProjectExportError>([&] {
                   ExportDestination::validate(destination, excluding);
               }) == ProjectExportError::Case::unsafeDestination;
    }

    TemporaryDirectory temporary;
    fs::path root = fs::canonical(temporary.path());
    fs::path project = root / "Project";
    fs::path source = root / "Sources" / "Bank";
};

TEST_F(ExportDestinationTest, RefusesTheProtectedFoldersAndEverythingBelowThem) {
    const std::vector<fs::path> protectedFolders{project, source};
    EXPECT_TRUE(refused(project, protectedFolders));
    EXPECT_TRUE(refused(project / "Out", protectedFolders));
    EXPECT_TRUE(refused(project / "deep" / "er" / "Out", protectedFolders));
    EXPECT_TRUE(refused(source / "Out", protectedFolders));
    EXPECT_TRUE(refused(root / "Elsewhere" / ".." / "Project" / "Out", protectedFolders));
    EXPECT_EQ(ProjectExportError::unsafeDestination().description(),
              "Der Ausgabeordner muss außerhalb des Arbeitsprojekts und aller Quellordner liegen.");
}

TEST_F(ExportDestinationTest, AcceptsSiblingsAndReturnsTheStandardisedPath) {
    const std::vector<fs::path> protectedFolders{project, source};
    EXPECT_EQ(ExportDestination::validate(root / "ProjectX", protectedFolders), root / "ProjectX");
    EXPECT_EQ(ExportDestination::validate(root / "Sources" / "." / "Out", protectedFolders),
              root / "Sources" / "Out");
    // A protected folder inside the destination is not refused.
    EXPECT_EQ(ExportDestination::validate(root, {project}), root);
    EXPECT_EQ(ExportDestination::validate(project / "Out", {}), project / "Out");
    // A protected folder that does not exist is compared by its path.
    EXPECT_TRUE(refused(root / "Gone" / "Out", {root / "Gone"}));
    EXPECT_FALSE(refused(root / "GoneX", {root / "Gone"}));
}

TEST_F(ExportDestinationTest, FollowsALinkedParentIntoAProtectedFolder) {
    fs::create_directory_symlink(project, root / "Shortcut");
    EXPECT_TRUE(refused(root / "Shortcut" / "Out", {project}));
    // The protected folder given through a link is resolved as well.
    EXPECT_TRUE(refused(project / "Out", {root / "Shortcut"}));
    // The destination's own last component is not resolved: a link named as the destination is the
    // writer's business (it exists, so the writer refuses it).
    EXPECT_EQ(ExportDestination::validate(root / "Shortcut", {project}), root / "Shortcut");
}

// On a case-insensitive folder "project" and "Project" are one folder although their texts differ; only
// the file identity shows it. Skipped where the file system cannot make such a folder.
TEST_F(ExportDestinationTest, ComparesByFileIdentityOnACaseInsensitiveVolume) {
    const fs::path folded = root / "Folded";
    fs::create_directory(folded);
    const int descriptor = ::open(folded.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(descriptor, 0);
    int flags = 0;
    const bool casefolded = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0 &&
                            (flags |= FS_CASEFOLD_FL, ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0);
    ::close(descriptor);
    if (!casefolded) {
        GTEST_SKIP() << "no case-insensitive folder on this file system";
    }
    fs::create_directory(folded / "Project");
    EXPECT_TRUE(refused(folded / "PROJECT" / "Out", {folded / "Project"}));
    EXPECT_TRUE(refused(folded / "project", {folded / "Project"}));
}

} // namespace
} // namespace tessaro
