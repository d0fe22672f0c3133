/*
 * Checks how a new project comes into being: first the document in memory with its set lists and
 * its name check, then the folder written to disk, then the variant that archives a source before
 * the document is composed around it. The folder tests share a fixture that gives each of them a
 * fresh temporary directory and its own lock folder. Success is judged by reading the written
 * document back and decoding it. Failure is judged by the error case or error number, together
 * with a look at the disk, where no new workspace folder may remain.
 */
#include "PCG/PCGSetlistSettings.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectWorkspaceEditor.h"
#include "Project/SourceFingerprint.h"
#include "Support/Files.h"
#include "Support/JSONCoding.h"
#include "Support/SourceArchiveError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/ProjectRepositoryTesting.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <unordered_set>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::caughtErrorCase;

// The name goes in with spaces, tabs and line breaks around it. Trimming takes those off both ends
// but leaves the two spaces inside "Mein  Set" alone.
TEST(ProjectWorkspaceEditorTests, EmptyProjectHas128EmptyNeutralSetListsForAnEmptyTarget) {
    const KronosProject project = ProjectWorkspaceEditor::emptyProject(" \n Mein  Set\t\r\n");

    EXPECT_EQ(project.schemaVersion, 22);
    EXPECT_TRUE(project.emptyTarget);
    ASSERT_EQ(project.draftSetlists.size(), 128u);
    EXPECT_EQ(project.draftSetlists[0].name, "Mein  Set");
    // Seeded with the project's own id, so a set list that reused it would also lower the count.
    // With 128 set lists, 1 + 128 distinct ids give the 129 expected below.
    std::unordered_set<UUID> ids{project.id};
    for (std::size_t index = 0; index < project.draftSetlists.size(); ++index) {
        const DraftSetlist& setlist = project.draftSetlists[index];
        if (index > 0) {
            EXPECT_EQ(setlist.name, "Init Set List") << index;
        }
        EXPECT_TRUE(setlist.slots.empty()) << index;
        EXPECT_EQ(setlist.settings, PCGSetlistSettings::neutral()) << index;
        ids.insert(setlist.id);
    }
    EXPECT_EQ(ids.size(), 129u); // the project's and every set list's own

    // Everything else as a default project has it.
    KronosProject expected;
    // The id is random and the set lists were checked above, so both are copied over. The
    // comparison then fails for any other compared field that differs from a default project.
    expected.id = project.id;
    expected.draftSetlists = project.draftSetlists;
    expected.emptyTarget = true;
    EXPECT_EQ(project, expected);
    // Equal names must still give two separate projects, so the id cannot be derived from the
    // name.
    EXPECT_NE(ProjectWorkspaceEditor::emptyProject("Mein Set").id,
              ProjectWorkspaceEditor::emptyProject("Mein Set").id);
}

TEST(ProjectWorkspaceEditorTests, NameIsCheckedByTheSetListNameRule) {
    EXPECT_EQ(ProjectWorkspaceEditor::checkedName(" Café \n"), "Café");
    // 24 characters is the longest name accepted here; the 25 below are one too many.
    EXPECT_EQ(ProjectWorkspaceEditor::emptyProject(std::string(24, 'x')).draftSetlists[0].name,
              std::string(24, 'x'));
    // Trimming comes before the check: a space, a line break and a space shrink to nothing, which
    // counts as an invalid name.
    EXPECT_EQ(caughtErrorCase<ProjectError>([] { ProjectWorkspaceEditor::emptyProject(" \n "); }),
              ProjectError::Case::invalidDraftSetlistName);
    EXPECT_EQ(
        caughtErrorCase<ProjectError>([] { ProjectWorkspaceEditor::emptyProject(std::string(25, 'x')); }),
        ProjectError::Case::draftSetlistNameTooLong);
    // At six characters this name is well within the length limit, so the refusal comes from the
    // euro sign. The é in "Café" above passes.
    EXPECT_EQ(caughtErrorCase<ProjectError>([] { ProjectWorkspaceEditor::emptyProject("Live €"); }),
              ProjectError::Case::draftSetlistNameNotStorable);
}

class ProjectWorkspaceEditorFolderTests : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse. The folder path is taken from the
    // temporary directory, so it has to be declared after it.
    test::LockFolderOverride locks;
    test::TemporaryDirectory temporary;
    // Made canonical because a temporary path may contain symbolic links, and the tests compare
    // returned paths for plain equality.
    fs::path folder = fs::canonical(temporary.path());
};

TEST_F(ProjectWorkspaceEditorFolderTests, CreateMakesAFolderHoldingOnlyTheDocument) {
    // Appending an empty component gives the path a trailing separator, "Workspace/". The returned
    // document path must come out the same as without it.
    const fs::path document = ProjectWorkspaceEditor::create(folder / "Workspace" / "", "Live");

    EXPECT_EQ(document, folder / "Workspace" / "project.json");
    EXPECT_EQ(test::folderEntries(folder / "Workspace"), std::set<std::string>{"project.json"});
    struct stat status {};
    ASSERT_EQ(::stat((folder / "Workspace").c_str(), &status), 0);
    // The process mask can be read only by setting it, so it is set to 0 and put back at once. It
    // applies to the whole process: a file created by another thread between the two calls would
    // get wider permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The folder's mode follows the user's mask: 022 leaves 0755, while 077 leaves 0700.
    EXPECT_EQ(status.st_mode & 0777, 0755u & ~mask);
    const Bytes bytes = readWholeFile(document, 1 << 24);
    const KronosProject project =
        JSONCoding::decodeDocument(std::string(bytes.begin(), bytes.end())).get<KronosProject>();
    // Encoding the decoded project again must give the same bytes. This ties the file to the
    // repository's own format, which a comparison of decoded values would not.
    EXPECT_EQ(bytes, ProjectRepository::encode(project));
    EXPECT_EQ(project.draftSetlists.size(), 128u);
    EXPECT_EQ(project.draftSetlists[0].name, "Live");
    EXPECT_TRUE(project.emptyTarget);
}

TEST_F(ProjectWorkspaceEditorFolderTests, CreateRefusesUnusableFolderPathsAndCreatesNothing) {
    fs::create_directory(folder / "existing");
    std::fclose(std::fopen((folder / "file").c_str(), "w"));
    struct Row {
        fs::path at;
        int expected;
    };
    // A folder and a plain file in the way both count as existing, even when the folder is empty.
    // A missing parent is an error and is not created along the way. An empty path and a last
    // component of "." or ".." name no new folder and are refused as invalid.
    const std::vector<Row> rows{
        {folder / "existing", EEXIST},
        {folder / "file", EEXIST},
        {folder / "missing" / "Workspace", ENOENT},
        {fs::path(), EINVAL},
        {folder / "new" / ".", EINVAL},
        {folder / "new" / "..", EINVAL},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(test::caughtFileErrorNumber([&] { ProjectWorkspaceEditor::create(row.at, "Live"); }),
                  row.expected)
            << row.at;
    }
    // Looks at the parent after all the rows, so a leftover "missing" or "new" folder would show
    // up here.
    EXPECT_EQ(test::folderEntries(folder), (std::set<std::string>{"existing", "file"}));
    EXPECT_TRUE(fs::is_empty(folder / "existing"));

    // Two blanks trim to an empty name. The path itself is usable, so the folder must stay absent
    // because of the name alone.
    EXPECT_TRUE(
        caughtErrorCase<ProjectError>([&] { ProjectWorkspaceEditor::create(folder / "Workspace", "  "); }));
    EXPECT_FALSE(fs::exists(folder / "Workspace"));
}

TEST_F(ProjectWorkspaceEditorFolderTests, FailedWriteRemovesTheNewFolder) {
    // A plain file stands where the lock folder should be, so no lock can be created in it. The
    // override is nested inside the fixture's own and is undone first.
    std::fclose(std::fopen((folder / "locks").c_str(), "w"));
    const test::LockFolderOverride unusableLocks(folder / "locks");

    EXPECT_EQ(
        test::caughtFileErrorNumber([&] { ProjectWorkspaceEditor::create(folder / "Workspace", "Live"); }),
        EACCES);
    // A leftover folder would make a second attempt at the same path fail with EEXIST.
    EXPECT_FALSE(fs::exists(folder / "Workspace"));
}

// A PCG described as opening it records it, with the bytes it was read as.
struct ReadSource {
    SourceVersion source;
    Bytes bytes;
};

// The fingerprint is calculated from the files on disk, so the PCG has to be written first. The
// bytes are read afterwards and therefore match the described file.
ReadSource readSource(const fs::path& folder) {
    const fs::path pcg = test::PCGFixture::minimal().write(folder, "Live.PCG");
    SourceVersion source;
    source.id = UUID::random();
    source.metadataFingerprint = SourceFingerprint::calculate(SourceFingerprint::metadataFiles(pcg));
    source.locationHint = folder.string();
    source.pcgLocationHint = pcg.string();
    return {source, readWholeFile(pcg, 1 << 24)};
}

TEST_F(ProjectWorkspaceEditorFolderTests, CreateAroundArchivedSourceWritesWhatIsComposedAroundTheArchive) {
    const ReadSource read = readSource(folder);
    const fs::path document = ProjectWorkspaceEditor::createAroundArchivedSource(
        folder / "Workspace", "Live", read.source, read.bytes, {}, [](const SourceVersion& archived) {
            // The composed project is what gets written: its name "Importiert" ends up in the
            // document, not the "Live" passed to the call.
            KronosProject project = ProjectWorkspaceEditor::emptyProject("Importiert");
            project.sources = {archived};
            return project;
        });

    const Bytes bytes = readWholeFile(document, 1 << 24);
    const KronosProject project =
        JSONCoding::decodeDocument(std::string(bytes.begin(), bytes.end())).get<KronosProject>();
    EXPECT_EQ(project.draftSetlists[0].name, "Importiert");
    ASSERT_EQ(project.sources.size(), 1u);
    EXPECT_EQ(project.sources[0].id, read.source.id);
    ASSERT_TRUE(project.sources[0].pcgLocationHint);
    EXPECT_EQ(readWholeFile(*project.sources[0].pcgLocationHint, 1 << 24), read.bytes);
}

TEST_F(ProjectWorkspaceEditorFolderTests, CreateAroundArchivedSourceLeavesNoFolderWhenItFails) {
    const ReadSource read = readSource(folder);
    const auto compose = [](const SourceVersion& archived) {
        KronosProject project = ProjectWorkspaceEditor::emptyProject("Live");
        project.sources = {archived};
        return project;
    };
    Bytes otherBytes = read.bytes;
    // Flipping every bit of the last byte changes the content but not the length, and the file on
    // disk still matches its fingerprint. The mismatch lies in the handed-over bytes alone.
    otherBytes.back() ^= 0xFF;
    EXPECT_EQ(caughtErrorCase<SourceArchiveError>([&] {
                  ProjectWorkspaceEditor::createAroundArchivedSource(folder / "Changed", "Live", read.source,
                                                                     otherBytes, {}, compose);
              }),
              SourceArchiveError::Case::changed);
    EXPECT_FALSE(fs::exists(folder / "Changed"));

    // An exception from the callback must reach the caller with its type intact, and the folder
    // must go all the same. The lambda names its return type because one that only throws would
    // otherwise be deduced as void.
    EXPECT_THROW(ProjectWorkspaceEditor::createAroundArchivedSource(
                     folder / "Refused", "Live", read.source, read.bytes, {},
                     [](const SourceVersion&) -> KronosProject { throw std::runtime_error("refused"); }),
                 std::runtime_error);
    EXPECT_FALSE(fs::exists(folder / "Refused"));
}

} // namespace
} // namespace tessaro
