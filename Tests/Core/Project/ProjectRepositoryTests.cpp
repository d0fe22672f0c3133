/*
 * Runs the commits of a project document against real files and checks both the outcome and what
 * is left on disk. The tests build small projects, write them through ProjectRepository, then read
 * the file back as raw bytes or as a decoded value. Refused calls are mostly checked twice: for
 * the error they give, and for a document or folder that stayed as it was. The fixture supplies a
 * temporary project folder and a lock folder of its own, which the lock tests inspect or replace.
 * Contention comes from a lock held on another thread and from counters raised by several threads
 * and processes. The last tests cover which workspace folders may go to the trash and when.
 */
#include "PCG/PCGSetlistSettings.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Support/AtomicFile.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/JSONCoding.h"
#include "Support/SHA256.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/ProjectRepositoryTesting.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <atomic>
#include <cerrno>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <stop_token>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::caughtErrorCase;

// The project has one set list without slots, so tests can read the name back from
// draftSetlists[0]. Each call draws a new set-list id: two projects of the same name are not
// equal.
KronosProject projectNamed(std::string name) {
    KronosProject project;
    project.draftSetlists.push_back(
        DraftSetlist{UUID::random(), std::move(name), {}, PCGSetlistSettings::neutral()});
    return project;
}

Bytes stored(const fs::path& document) {
    // The limit of 1 << 24 bytes (16 MiB) is far above the size of the small projects stored here.
    return readWholeFile(document, 1 << 24);
}

KronosProject decoded(const Bytes& bytes) {
    // Goes through the JSON tree and not through ProjectStore::load, which derives other location
    // hints for archived sources; the result is the value as the bytes spell it out.
    return JSONCoding::decodeDocument(std::string(bytes.begin(), bytes.end())).get<KronosProject>();
}

struct stat attributes(const fs::path& path) {
    struct stat status {};
    // lstat describes a symbolic link itself and not its target, so a link cannot pass for the
    // file or folder it points to.
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

// Holds the lock of a document on another thread until it is destroyed.
class LockHolder {
public:
    // Returns only once the other thread has the lock, so a call made after construction is
    // certain to meet a held lock.
    explicit LockHolder(const fs::path& document) {
        std::promise<void> held;
        auto heldFuture = held.get_future();
        // The promise is moved into the thread's function, which must be mutable because set_value
        // changes the captured promise.
        thread_ = std::thread([this, document, held = std::move(held)]() mutable {
            ProjectRepository::withLock(document, [&](const fs::path&) {
                held.set_value();
                // The lock lasts as long as this callback runs, so blocking here keeps it held
                // until the destructor sets release_.
                release_.get_future().wait();
            });
        });
        heldFuture.wait();
    }
    ~LockHolder() {
        // Must come before the join: the thread waits for this value inside the lock, and joining
        // first would never return.
        release_.set_value();
        thread_.join();
    }
    // The running thread keeps a pointer to this object, so the object must stay where it is;
    // deleting the copies also keeps the compiler from adding moves.
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    std::promise<void> release_;
    std::thread thread_;
};

// Adds one to the number that names the first set list: a read–change–commit that retries when another
// writer came first, so that every increment lands exactly once if and only if commits serialise.
int incrementRepeatedly(const fs::path& document, int times) {
    // Counts the commits refused because another writer came first; each of them is followed by a
    // new read.
    int conflicts = 0;
    for (int done = 0; done < times;) {
        // The value to change is decoded from the same bytes that are later handed over as the
        // expected contents. Two separate reads could straddle another commit and overwrite an
        // increment.
        const Bytes before = stored(document);
        KronosProject project = decoded(before);
        // A name "7" becomes "8". The first set list must exist and its name must be a number, as
        // std::stoi throws otherwise.
        project.draftSetlists[0].name = std::to_string(std::stoi(project.draftSetlists[0].name) + 1);
        try {
            ProjectRepository::replaceExpectingContents(project, document, before);
            // Reached only after a successful commit, so a conflict repeats the round without
            // counting it.
            ++done;
        } catch (const ProjectRepositoryError& error) {
            // Only changedProject means a lost race that a new read can settle. Other cases, such
            // as projectBusy, end the run.
            if (error.errorCase() != ProjectRepositoryError::Case::changedProject) {
                throw;
            }
            ++conflicts;
        }
    }
    return conflicts;
}

// The members are initialised in the order of their declaration, and document needs folder, which
// needs temporary; reordering them would use a path before it exists.
class ProjectRepositoryTests : public ::testing::Test {
protected:
    test::LockFolderOverride locks;
    test::TemporaryDirectory temporary;
    // Made canonical so that document is already free of links. The expected lock name in the
    // first test is a digest of this very path and would differ for an unresolved spelling.
    fs::path folder = fs::canonical(temporary.path());
    fs::path document = folder / "project.json";
};

TEST_F(ProjectRepositoryTests, CreateWritesTheSortedPrettyDocumentAndLeavesOneEmptyPrivateLockFile) {
    const KronosProject project = projectNamed("A/B");
    ProjectRepository::create(project, document);

    const Bytes bytes = stored(document);
    EXPECT_EQ(bytes, ProjectRepository::encode(project));
    const std::string text(bytes.begin(), bytes.end());
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. It pins the sorted keys, the indent of two spaces and empty lists kept on one line.
    EXPECT_EQ(text.rfind("{\n  \"combiEdits\": [],\n  \"dependencies\": []", 0), 0u) << text.substr(0, 80);
    EXPECT_NE(text.find("\"name\": \"A/B\""), std::string::npos); // slashes are not escaped
    EXPECT_EQ(decoded(bytes), project);
    // The set must match exactly, so a temporary file left beside the document would fail here.
    EXPECT_EQ(test::folderEntries(folder), std::set<std::string>{"project.json"});

    // The lock file is named by the SHA-256 digest of the bytes of the document's path, not of its
    // contents, so the name stays the same across commits.
    const std::string lockName = SHA256::hexDigest(
        ByteView(reinterpret_cast<const std::uint8_t*>(document.native().data()), document.native().size()));
    EXPECT_EQ(test::folderEntries(locks.folder()), std::set<std::string>{lockName});
    // The mask 07777 keeps the set-user, set-group and sticky bits besides the permissions, so the
    // mode must be exactly 0700.
    EXPECT_EQ(attributes(locks.folder()).st_mode & 07777, 0700u);
    const struct stat lockFile = attributes(locks.folder() / lockName);
    EXPECT_TRUE(S_ISREG(lockFile.st_mode));
    EXPECT_EQ(lockFile.st_mode & 07777, 0600u);
    EXPECT_EQ(lockFile.st_size, 0);
}

TEST_F(ProjectRepositoryTests, CreateRefusesWhateverIsThereAlready) {
    ProjectRepository::create(projectNamed("first"), document);
    const Bytes before = stored(document);
    // The link leads to the existing document; creating through it must fail like creating at the
    // plain path, and must not write to the target.
    fs::create_symlink(document, folder / "alias.json");

    EXPECT_EQ(
        test::caughtFileErrorNumber([&] { ProjectRepository::create(projectNamed("second"), document); }),
        EEXIST);
    EXPECT_EQ(test::caughtFileErrorNumber(
                  [&] { ProjectRepository::create(projectNamed("second"), folder / "alias.json"); }),
              EEXIST);
    EXPECT_EQ(stored(document), before);
}

TEST_F(ProjectRepositoryTests, SnapshotCreatesAndReplacesWhateverTheFileHolds) {
    ProjectRepository::writeSnapshot(projectNamed("first"), document);
    EXPECT_EQ(decoded(stored(document)).draftSetlists[0].name, "first");

    // A snapshot has no expected contents to compare, so text that does not decode as a project
    // must not stop it, unlike a replace.
    const std::string garbage = "not a project";
    std::FILE* file = std::fopen(document.c_str(), "w");
    std::fputs(garbage.c_str(), file);
    std::fclose(file);
    const KronosProject second = projectNamed("second");
    ProjectRepository::writeSnapshot(second, document);
    EXPECT_EQ(stored(document), ProjectRepository::encode(second));
}

TEST_F(ProjectRepositoryTests, AProjectFolderWithoutWritePermissionKeepsTheStoredDocument) {
    if (!test::permissionsBind()) {
        GTEST_SKIP() << "folder permissions do not bind the superuser";
    }
    ProjectRepository::writeSnapshot(projectNamed("first"), document);
    const Bytes before = stored(document);
    // Without the write bit no entry of the folder can be added, renamed or removed, while the
    // document in it can still be found and read.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    const int error = test::caughtFileErrorNumber(
        [&] { ProjectRepository::writeSnapshot(projectNamed("second"), document); });
    // Given back before the checks, so that the temporary folder can be cleared away however they
    // turn out.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(stored(document), before);
    EXPECT_EQ(test::folderEntries(folder), std::set<std::string>{"project.json"});
}

TEST_F(ProjectRepositoryTests, ReplaceCommitsOnlyOverWhatTheCallerSaw) {
    const KronosProject original = projectNamed("original");
    ProjectRepository::create(original, document);
    const Bytes originalBytes = stored(document);

    // Against the project value: any differing field refuses.
    KronosProject otherID = original;
    // The id is the only difference from the stored project; the name and set lists still match.
    otherID.id = UUID::random();
    EXPECT_EQ(caughtErrorCase<ProjectRepositoryError>(
                  [&] { ProjectRepository::replace(projectNamed("x"), document, otherID); }),
              ProjectRepositoryError::Case::changedProject);
    EXPECT_EQ(stored(document), originalBytes);

    // Against the bytes: white space alone is a change.
    Bytes reformatted = originalBytes;
    // The added line break leaves the decoded value the same, so a refusal here shows that the
    // bytes are what is compared.
    reformatted.push_back('\n');
    EXPECT_EQ(caughtErrorCase<ProjectRepositoryError>([&] {
                  ProjectRepository::replaceExpectingContents(projectNamed("x"), document, reformatted);
              }),
              ProjectRepositoryError::Case::changedProject);
    EXPECT_EQ(stored(document), originalBytes);

    const KronosProject second = projectNamed("second");
    // The original still matches because both refused attempts left the file alone.
    ProjectRepository::replace(second, document, original);
    EXPECT_EQ(decoded(stored(document)), second);
    const KronosProject third = projectNamed("third");
    // The expected bytes are encoded afresh and not read from the file, which works only because a
    // commit stores exactly what encode gives for that value.
    ProjectRepository::replaceExpectingContents(third, document, ProjectRepository::encode(second));
    EXPECT_EQ(stored(document), ProjectRepository::encode(third));
}

// The stored bytes stand for the value only where loading them gives that value back; otherwise the
// document is loaded and compared as a value.
TEST_F(ProjectRepositoryTests, ReplaceComparesTheLoadedValueWhereTheBytesAloneCannotTell) {
    KronosProject archived = projectNamed("archived");
    const UUID sourceID = UUID::random();
    archived.sources.push_back({sourceID, std::string(64, 'a'), "/elsewhere"});
    archived.sources[0].archiveRelativePath = "Sources/" + sourceID.toString() + "/files/Live.PCG";
    ProjectRepository::writeSnapshot(archived, document);

    // Its own bytes are stored, but a load derives other hints from the archive: not what is stored.
    EXPECT_EQ(caughtErrorCase<ProjectRepositoryError>(
                  [&] { ProjectRepository::replace(projectNamed("x"), document, archived); }),
              ProjectRepositoryError::Case::changedProject);

    // The loaded value carries the derived hints and so differs from the text in the file. The
    // replace succeeds because the document is loaded again for the comparison and yields the same
    // hints.
    const KronosProject loaded = ProjectStore::load(document);
    ProjectRepository::replace(projectNamed("second"), document, loaded);
    EXPECT_EQ(decoded(stored(document)).draftSetlists[0].name, "second");

    // Other bytes holding the same value still compare equal.
    const KronosProject second = ProjectStore::load(document);
    // With the extra line break the file no longer equals the encoding of second, which leaves the
    // comparison of values to decide.
    Bytes reformatted = stored(document);
    reformatted.push_back('\n');
    writeFileReplacing(document, reformatted);
    ProjectRepository::replace(projectNamed("third"), document, second);
    EXPECT_EQ(decoded(stored(document)).draftSetlists[0].name, "third");

    // An older schema in the value the caller holds never equals a load, which gives the current one.
    KronosProject older = ProjectStore::load(document);
    older.schemaVersion -= 1;
    // The file now holds exactly the encoding of the older value. The refusal below shows that
    // equal bytes alone are not enough.
    writeFileReplacing(document, ProjectRepository::encode(older));
    EXPECT_EQ(caughtErrorCase<ProjectRepositoryError>(
                  [&] { ProjectRepository::replace(projectNamed("x"), document, older); }),
              ProjectRepositoryError::Case::changedProject);
}

TEST_F(ProjectRepositoryTests, ReplaceOfAMissingDocumentFailsWithTheReadErrorAndCreatesNothing) {
    const KronosProject project = projectNamed("x");
    // Empty expected contents do not stand for a missing file: the read fails with ENOENT before
    // anything is compared, and no document is made.
    EXPECT_EQ(test::caughtFileErrorNumber(
                  [&] { ProjectRepository::replaceExpectingContents(project, document, Bytes{}); }),
              ENOENT);
    EXPECT_EQ(test::caughtFileErrorNumber([&] { ProjectRepository::replace(project, document, project); }),
              ENOENT);
    EXPECT_TRUE(test::folderEntries(folder).empty());
}

TEST_F(ProjectRepositoryTests, InvalidProjectTouchesNothingNotEvenTheLockFolder) {
    KronosProject invalid = projectNamed("one");
    invalid.draftSetlists.push_back(invalid.draftSetlists[0]); // the same set-list id twice

    // Checks only that some ProjectError came, not which case.
    EXPECT_TRUE(caughtErrorCase<ProjectError>([&] { ProjectRepository::writeSnapshot(invalid, document); }));
    EXPECT_TRUE(caughtErrorCase<ProjectError>([&] { ProjectRepository::create(invalid, document); }));
    // The lock folder does not exist until a lock is first taken, so its absence shows that the
    // project is validated before the locking starts.
    EXPECT_FALSE(fs::exists(locks.folder()));
    EXPECT_TRUE(test::folderEntries(folder).empty());
}

// The encoding checks each slot's own rule as it writes the slot: a broken slot is still refused as the
// validation refuses it, also before the encoding would fail on text that is not UTF-8, and nothing is
// written.
TEST_F(ProjectRepositoryTests, ABrokenSlotIsRefusedBeforeTheEncodingFails) {
    KronosProject unencodable = test::ProjectFixture::complete();
    // The byte 0xFF cannot occur in UTF-8, so the JSON library throws a type_error when it writes
    // this name.
    unencodable.resources[0].displayName = "Live \xFF";
    KronosProject brokenSlot = test::ProjectFixture::complete();
    brokenSlot.draftSetlists[0].slots[0].name = "Other";
    // Has both faults at once: the slot's error must win over the encoding's, whichever the writer
    // meets first.
    KronosProject both = unencodable;
    both.draftSetlists[0].slots[0].name = "Other";

    // With sound slots the library's own error reaches the caller, so validation does not catch
    // the bad text beforehand.
    EXPECT_THROW(ProjectRepository::create(unencodable, document), nlohmann::json::type_error);
    for (const KronosProject* project : {&brokenSlot, &both}) {
        EXPECT_EQ(caughtErrorCase<ProjectError>([&] { ProjectRepository::create(*project, document); }),
                  ProjectError::Case::invalidDraftSlot);
    }
    EXPECT_FALSE(fs::exists(document));
}

TEST_F(ProjectRepositoryTests, WrongLockFolderIsRefusedAndLeftAsItIs) {
    struct Row {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const std::vector<Row> rows{
        {"a plain file", [](const fs::path& path) { std::fclose(std::fopen(path.c_str(), "w")); }},
        {"a symbolic link to a private folder",
         [](const fs::path& path) {
             // The target is a private folder that would be accepted by itself, which leaves the
             // link as the only reason to refuse.
             fs::path real = path;
             real += ".real";
             ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
             fs::create_directory_symlink(real, path);
         }},
        {"a folder open to others",
         [](const fs::path& path) {
             ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
             // Set separately because mkdir narrows its mode by the umask, whereas chmod sets
             // exactly 0755.
             ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
         }},
        {"a folder of another user",
         [](const fs::path& path) {
             ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
             // The mode stays 0700, so only the owner is wrong in this row.
             ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
         }},
    };
    for (const Row& row : rows) {
        // GTEST_SKIP leaves the whole test, so this row has to stay last: the rows before it have
        // then already been checked, and a row placed after it would not run without root.
        if (std::string_view(row.what) == "a folder of another user" && ::getuid() != 0) {
            GTEST_SKIP() << "giving a folder to another user needs root";
        }
        test::TemporaryDirectory scratch;
        const fs::path lockFolder = scratch / "locks";
        row.make(lockFolder);
        const struct stat before = attributes(lockFolder);
        // Stands in for the fixture's lock folder during this row. It is declared after scratch
        // and so ends before the folder it points to is removed.
        const test::LockFolderOverride replaced(lockFolder);

        EXPECT_EQ(test::caughtFileErrorNumber(
                      [&] { ProjectRepository::writeSnapshot(projectNamed("x"), document); }),
                  EACCES)
            << row.what;

        EXPECT_FALSE(fs::exists(document)) << row.what;
        const struct stat after = attributes(lockFolder);
        // The same inode number shows that the folder or link was not removed and made anew, which
        // mode and owner alone would not reveal.
        EXPECT_EQ(after.st_ino, before.st_ino) << row.what;
        EXPECT_EQ(after.st_mode, before.st_mode) << row.what;
        EXPECT_EQ(after.st_uid, before.st_uid) << row.what;
        if (fs::is_directory(lockFolder)) {
            EXPECT_TRUE(fs::is_empty(lockFolder)) << row.what; // no lock file made, not through a link either
        }
    }
}

TEST_F(ProjectRepositoryTests, SymbolicLinkInPlaceOfTheLockFileFailsAndWritesNothing) {
    // The lock folder must be there with mode 0700; otherwise the call would stop at the folder
    // and never reach the link inside it.
    ASSERT_EQ(::mkdir(locks.folder().c_str(), 0700), 0);
    std::fclose(std::fopen((folder / "victim").c_str(), "w"));
    fs::create_symlink(folder / "victim", ProjectRepository::lockFilePath(document));

    EXPECT_EQ(
        test::caughtFileErrorNumber([&] { ProjectRepository::writeSnapshot(projectNamed("x"), document); }),
        ELOOP);
    EXPECT_FALSE(fs::exists(document));
    // The target was empty from the start, so a size of zero shows that nothing was written
    // through the link.
    EXPECT_EQ(fs::file_size(folder / "victim"), 0u);
}

TEST_F(ProjectRepositoryTests, PathsThroughLinksOrDotDotShareOneLockAndWriteWhereTheDocumentIs) {
    fs::create_directories(folder / "real" / "sub");
    fs::create_directory_symlink(folder / "real", folder / "link");
    const fs::path plain = folder / "real" / "project.json";
    const fs::path throughLink = folder / "link" / "project.json";
    const fs::path withDotDot = folder / "real" / "sub" / ".." / "project.json";
    const fs::path alias = folder / "alias.json";

    // Compared before the document exists: the path of the lock must already be the same for a
    // first create.
    EXPECT_EQ(ProjectRepository::lockFilePath(throughLink), ProjectRepository::lockFilePath(plain));
    EXPECT_EQ(ProjectRepository::lockFilePath(withDotDot), ProjectRepository::lockFilePath(plain));

    const KronosProject first = projectNamed("first");
    ProjectRepository::create(first, throughLink);
    // This link replaces the last part of the path and not a folder on the way, so the document
    // itself has to be resolved as well.
    fs::create_symlink(plain, alias);
    EXPECT_EQ(ProjectRepository::lockFilePath(alias), ProjectRepository::lockFilePath(plain));

    const KronosProject second = projectNamed("second");
    ProjectRepository::replaceExpectingContents(second, withDotDot, ProjectRepository::encode(first));
    const KronosProject third = projectNamed("third");
    // Renaming a new file onto the alias would turn the link into a plain file and leave the real
    // document old; the checks below rule out both.
    ProjectRepository::replace(third, alias, second);

    EXPECT_EQ(stored(plain), ProjectRepository::encode(third));
    EXPECT_TRUE(fs::is_symlink(folder / "link"));
    EXPECT_TRUE(fs::is_symlink(alias));
    EXPECT_EQ(test::folderEntries(folder / "real"), (std::set<std::string>{"project.json", "sub"}));
    // Commits went through three spellings of the path, yet one lock file exists; two would let
    // writers of the same document pass each other.
    EXPECT_EQ(test::folderEntries(locks.folder()).size(), 1u);
}

TEST_F(ProjectRepositoryTests, CommitsOfSeveralThreadsSerialise) {
    ProjectRepository::create(projectNamed("0"), document);
    constexpr int kThreads = 4;
    constexpr int kIncrements = 20;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&] { incrementRepeatedly(document, kIncrements); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Four threads with 20 increments each must end at "80"; each overwritten commit would leave
    // the number one lower.
    EXPECT_EQ(decoded(stored(document)).draftSetlists[0].name, std::to_string(kThreads * kIncrements));
}

TEST_F(ProjectRepositoryTests, CommitsOfSeveralProcessesSerialise) {
    ProjectRepository::create(projectNamed("0"), document);
    constexpr int kChildren = 2;
    constexpr int kIncrements = 20;
    std::vector<pid_t> children;
    for (int child = 0; child < kChildren; ++child) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child must not fall through into the rest of the test. It ends with _exit, which
        // skips exit handlers and does not flush output buffers copied from the parent.
        if (pid == 0) {
            int status = 0;
            try {
                incrementRepeatedly(document, kIncrements);
            } catch (...) {
                // An exception cannot cross the process boundary, so it becomes an exit status
                // that the parent checks.
                status = 1;
            }
            ::_exit(status);
        }
        children.push_back(pid);
    }
    // The parent competes as well, hence kChildren + 1 below: three writers with 20 increments
    // each give "60".
    incrementRepeatedly(document, kIncrements);
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The exit status has a meaning only after a normal exit, so WIFEXITED comes first; a
        // child ended by a signal fails here too.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(decoded(stored(document)).draftSetlists[0].name, std::to_string((kChildren + 1) * kIncrements));
}

TEST_F(ProjectRepositoryTests, WaitingCommitSeesTheOtherWritersResultAndIsRefused) {
    const KronosProject original = projectNamed("original");
    ProjectRepository::create(original, document);
    const Bytes originalBytes = stored(document);
    const KronosProject other = projectNamed("other");

    std::promise<void> held;
    std::thread otherWriter([&] {
        ProjectRepository::withLock(document, [&](const fs::path& resolved) {
            held.set_value();
            // Long enough for the commit below to start waiting for the lock.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const Bytes bytes = ProjectRepository::encode(other);
            // Written straight to the resolved path with stdio, as this callback already holds the
            // lock that a commit would ask for.
            std::FILE* file = std::fopen(resolved.c_str(), "w");
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        });
    });
    // Makes sure the other writer has the lock before the commit below starts; otherwise that
    // commit could win and succeed.
    held.get_future().wait();
    // The expected bytes are still right when this call starts and wrong once it gets the lock.
    // The comparison must therefore happen under the lock: made earlier, it would let "mine"
    // overwrite "other".
    const auto outcome = caughtErrorCase<ProjectRepositoryError>(
        [&] { ProjectRepository::replaceExpectingContents(projectNamed("mine"), document, originalBytes); });
    otherWriter.join();

    EXPECT_EQ(outcome, ProjectRepositoryError::Case::changedProject);
    EXPECT_EQ(stored(document), ProjectRepository::encode(other));
}

TEST_F(ProjectRepositoryTests, CancelledTaskStopsWaitingAndWritesNothing) {
    {
        // Declared first and so destroyed last: the lock stays held through the whole block, and
        // the waiting call cannot end by getting it.
        const LockHolder holder(document);
        std::stop_source source;
        const CancellationScope scope(source.get_token());
        std::thread canceller([&] {
            // Gives the call below time to start waiting, so that the stop arrives during the wait
            // and not before it.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            source.request_stop();
        });
        EXPECT_THROW(ProjectRepository::writeSnapshot(projectNamed("x"), document), Cancelled);
        canceller.join();
    }
    {
        // Cancelled before the lock was even free: the lock is taken and given back unused.
        std::stop_source source;
        source.request_stop();
        const CancellationScope scope(source.get_token());
        EXPECT_THROW(ProjectRepository::writeSnapshot(projectNamed("x"), document), Cancelled);
    }
    EXPECT_FALSE(fs::exists(document));
    ProjectRepository::writeSnapshot(projectNamed("x"), document); // the lock was released both times
}

TEST_F(ProjectRepositoryTests, LockHeldBeyondTheWaitLimitGivesProjectBusy) {
    // The setter returns the old limit, which is put back after the block so that later tests wait
    // as long as before.
    const auto previous = ProjectRepository::replaceLockWaitLimit(std::chrono::milliseconds(20));
    {
        // Keeps the lock far longer than the 20 milliseconds, since it is given back only at the
        // end of the block.
        const LockHolder holder(document);
        try {
            ProjectRepository::writeSnapshot(projectNamed("x"), document);
            ADD_FAILURE() << "no error";
        } catch (const ProjectRepositoryError& error) {
            EXPECT_EQ(error.errorCase(), ProjectRepositoryError::Case::projectBusy);
            EXPECT_STREQ(error.what(),
                         "Das Arbeitsprojekt wird gerade von einem anderen Vorgang gespeichert. Bitte die "
                         "Aktion gleich erneut ausführen.");
        }
    }
    ProjectRepository::replaceLockWaitLimit(previous);
    EXPECT_FALSE(fs::exists(document));
    EXPECT_STREQ(
        ProjectRepositoryError::changedProject().what(),
        "Das Arbeitsprojekt wurde inzwischen geändert. Bitte den aktuellen Stand laden und die Aktion "
        "erneut ausführen.");
}

TEST_F(ProjectRepositoryTests, OnlyAManagedWorkspaceFolderIsOfferedForTheTrash) {
    const fs::path root = folder / "Support";
    const std::string id = UUID::random().toString();
    // Only the folder below WholeSets is made. The rows below Sessions are accepted although
    // nothing exists there, so the answer does not depend on the folder being present.
    fs::create_directories(root / "WholeSets" / id);
    fs::create_directories(folder / "elsewhere" / id);
    // The link has a valid id as its name and sits in the right place, so its row can be refused
    // only for being a link.
    fs::create_directory_symlink(folder / "elsewhere" / id,
                                 root / "WholeSets" / "B2C9D1E4-0000-4000-8000-000000000001");
    fs::create_directory_symlink(root, folder / "rootLink");

    struct Row {
        fs::path document;
        fs::path root;
        std::optional<fs::path> expected; // absent: refused
    };
    // Accepted is just root, then WholeSets or Sessions, then an id, then project.json, after "."
    // and ".." are resolved. A different case in the file name, another parent, a level more or
    // less, or a link as workspace or root is refused.
    const std::vector<Row> rows{
        {root / "WholeSets" / id / "project.json", root, root / "WholeSets" / id},
        {root / "Sessions" / id / "project.json", root, root / "Sessions" / id},
        {root / "Sessions" / "x" / ".." / id / "." / "project.json", root / "", root / "Sessions" / id},
        {root / "WholeSets" / id / "Project.json", root, std::nullopt},
        {root / "WholeSets" / "not-a-uuid" / "project.json", root, std::nullopt},
        {root / "Exports" / id / "project.json", root, std::nullopt},
        {root / "WholeSets" / "deeper" / id / "project.json", root, std::nullopt},
        {root / id / "project.json", root, std::nullopt},
        {root / "WholeSets" / "B2C9D1E4-0000-4000-8000-000000000001" / "project.json", root, std::nullopt},
        {folder / "rootLink" / "WholeSets" / id / "project.json", folder / "rootLink", std::nullopt},
    };
    for (const Row& row : rows) {
        if (row.expected) {
            EXPECT_EQ(ManagedWorkspaceCleanup::directory(row.document, row.root), *row.expected)
                << row.document;
        } else {
            EXPECT_EQ(test::caughtFileErrorNumber(
                          [&] { ManagedWorkspaceCleanup::directory(row.document, row.root); }),
                      EACCES)
                << row.document;
        }
    }
}

// Moves items into a folder of the test and remembers them.
class RecordingTrash : public Trash {
public:
    explicit RecordingTrash(fs::path bin) : bin_(std::move(bin)) { fs::create_directories(bin_); }
    fs::path moveToTrash(const fs::path& item) override {
        const fs::path destination = bin_ / item.filename();
        // A rename works only within one file system, which holds here because the bin lies in the
        // same temporary folder as the items.
        fs::rename(item, destination);
        // Recorded after the rename, which throws on failure, so the list names only items that
        // were really moved.
        moved.push_back(item);
        return destination;
    }
    std::vector<fs::path> moved;

private:
    fs::path bin_;
};

TEST_F(ProjectRepositoryTests, RecyclingMovesTheWorkspaceOnlyWhileItsProjectIsUnchanged) {
    const fs::path root = folder / "Support";
    const fs::path workspace = root / "Sessions" / UUID::random().toString();
    fs::create_directories(workspace);
    const fs::path workspaceDocument = workspace / "project.json";
    const KronosProject project = projectNamed("Live");
    ProjectRepository::create(project, workspaceDocument);
    RecordingTrash trash(folder / "bin");

    // Same name but a fresh set-list id, so this is not the stored project and the workspace has
    // to stay.
    EXPECT_EQ(caughtErrorCase<ProjectRepositoryError>([&] {
                  ProjectRepository::recycleManagedWorkspace(workspaceDocument, projectNamed("Live"), root,
                                                             trash);
              }),
              ProjectRepositoryError::Case::changedProject);
    EXPECT_TRUE(trash.moved.empty());

    const fs::path unmanaged = folder / "project.json";
    // Holds the very project that is passed below, so the refusal can come only from where the
    // document lies.
    ProjectRepository::create(project, unmanaged);
    EXPECT_EQ(test::caughtFileErrorNumber(
                  [&] { ProjectRepository::recycleManagedWorkspace(unmanaged, project, root, trash); }),
              EACCES);
    EXPECT_TRUE(trash.moved.empty());
    EXPECT_TRUE(fs::exists(workspaceDocument));

    ProjectRepository::recycleManagedWorkspace(workspaceDocument, project, root, trash);
    // The whole workspace folder goes to the trash, not just the document in it.
    EXPECT_EQ(trash.moved, std::vector<fs::path>{workspace});
    EXPECT_FALSE(fs::exists(workspace));
    // The lock file lies outside the workspace and stays behind, and its path still resolves to
    // the same name after the document's folder is gone.
    EXPECT_TRUE(fs::exists(ProjectRepository::lockFilePath(workspaceDocument)));
}

} // namespace
} // namespace tessaro
