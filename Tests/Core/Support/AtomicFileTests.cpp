/*
 * Exercises the file primitives that make a write appear whole or not at all: creating without
 * overwriting, replacing, temporaries beside a file, temporary folders that are moved into place,
 * and the clearing of leftovers. Most tests work in a temporary directory and finish by comparing
 * its complete list of entries, which also catches a forgotten temporary. Errors are read as errno
 * values, 0 meaning that nothing was thrown. Locks decide whether a leftover is abandoned, so
 * several tests hold one through a separate descriptor or run many writers at once. One test swaps
 * the rename function for a failing one to reach the fallback path.
 */
#include "Support/AtomicFile.h"
#include "Support/FileDescriptor.h"
#include "Support/Files.h"
#include "Support/UUID.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/FullVolume.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <sys/file.h>
#include <thread>
#include <utility>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

// Takes the text by length, so embedded zero characters are kept and an empty text gives empty
// bytes.
Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

TEST(AtomicFileTests, NewFileIsWrittenWholeAndNeverOverAnything) {
    test::TemporaryDirectory folder;
    const fs::path file = folder / "project.json";

    writeNewFile(file, bytesOf("first"));
    EXPECT_EQ(test::fileText(file), "first");

    // The refusal must come as EEXIST, and the next check shows that the old content was not
    // touched before the refusal.
    EXPECT_EQ(test::caughtFileErrorNumber([&] { writeNewFile(file, bytesOf("second")); }), EEXIST);
    EXPECT_EQ(test::fileText(file), "first");

    // A dangling link is something too: writing "through" it would create a file elsewhere.
    fs::create_symlink(folder / "nowhere", folder / "link");
    EXPECT_EQ(test::caughtFileErrorNumber([&] { writeNewFile(folder / "link", bytesOf("x")); }), EEXIST);
    // The link itself stays dangling: had the write followed it, its target would exist now.
    EXPECT_FALSE(fs::exists(folder / "nowhere"));

    // Comparing the whole set also shows that neither refused write left a temporary behind.
    EXPECT_EQ(test::folderEntries(folder.path()), (std::set<std::string>{"project.json", "link"}));
}

TEST(AtomicFileTests, ReplacingSwapsTheWholeFileAndReplacesALinkRatherThanItsTarget) {
    test::TemporaryDirectory folder;
    const fs::path file = folder / "project.json";
    writeFileReplacing(file, bytesOf("created"));
    // The second text has 32 bytes against 7 before, so any mixture of old and new content or a
    // kept length would show.
    writeFileReplacing(file, bytesOf("replaced, and longer than before"));
    EXPECT_EQ(test::fileText(file), "replaced, and longer than before");

    writeNewFile(folder / "target", bytesOf("target"));
    fs::create_symlink(folder / "target", folder / "link");
    writeFileReplacing(folder / "link", bytesOf("new"));
    // Replacing works on the name, as a rename does: the link gives way to a regular file and the
    // file it pointed to keeps its text.
    EXPECT_FALSE(fs::is_symlink(folder / "link"));
    EXPECT_EQ(test::fileText(folder / "link"), "new");
    EXPECT_EQ(test::fileText(folder / "target"), "target");

    EXPECT_EQ(test::folderEntries(folder.path()), (std::set<std::string>{"project.json", "target", "link"}));
}

TEST(AtomicFileTests, TemporaryThatIsNotCommittedLeavesNothing) {
    test::TemporaryDirectory folder;
    const fs::path file = folder / "project.json";
    writeNewFile(file, bytesOf("old"));
    {
        // The inner block ends without a commit, so the destructor has to remove the temporary,
        // although part of the content was already written.
        TemporarySibling temporary(file);
        // The temporary must lie in the destination's own folder, since a rename is atomic only
        // within one file system.
        EXPECT_EQ(temporary.path().parent_path(), folder.path());
        EXPECT_TRUE(fs::exists(temporary.path()));
        temporary.write(bytesOf("half"));
    }
    EXPECT_EQ(test::fileText(file), "old");
    EXPECT_EQ(test::folderEntries(folder.path()), std::set<std::string>{"project.json"});
}

// A large temporary goes to the disk run by run as it is written: pieces of any size, over several calls,
// arrive whole and in order, and a volume that fills up in a later run stops the write with its error.
TEST(AtomicFileTests, ALargeTemporaryWrittenInRunsHoldsEveryPieceInOrder) {
    test::TemporaryDirectory folder;
    const fs::path file = folder / "project.json";
    constexpr std::size_t kMegabyte = std::size_t{1} << 20;
    Bytes expected;
    std::vector<Bytes> pieces;
    // Seven pieces of 6295565 bytes in all. The sizes fall just beside megabyte borders (1048583
    // and 2097149), on one (3145728), and include an empty piece and tiny ones, so that pieces
    // begin and end inside runs.
    for (const std::size_t size : {std::size_t{1}, kMegabyte + 7, 3 * kMegabyte, std::size_t{0},
                                   std::size_t{5}, 2 * kMegabyte - 3, std::size_t{4099}}) {
        // The reference is used only within this turn, because the next emplace_back may move the
        // elements.
        Bytes& piece = pieces.emplace_back(size);
        for (std::size_t index = 0; index < size; ++index) {
            // The value depends on the offset in the whole file, not in the piece: offsets 0, 1
            // and 2 give 0, 131 and 11. The pattern repeats after 251 bytes, and a megabyte is no
            // multiple of 251, so a run that is lost, doubled or swapped with its neighbour
            // changes the content.
            piece[index] = static_cast<std::uint8_t>((expected.size() + index) * 131 % 251);
        }
        expected.insert(expected.end(), piece.begin(), piece.end());
    }
    const std::vector<ByteView> views(pieces.begin(), pieces.end());
    // Each number is the index after the last piece of one write call. {1, 4, 7} gives calls with
    // pieces 0, then 1 to 3, then 4 to 6. The ends must ascend and finish with the number of
    // views, otherwise pieces are left out.
    const auto writeIn = [&](const std::vector<std::size_t>& callEnds) {
        TemporarySibling temporary(file);
        std::size_t first = 0;
        for (const std::size_t end : callEnds) {
            temporary.write(std::span<const ByteView>(views).subspan(first, end - first));
            first = end;
        }
        // Reached only if every write succeeded. When one throws, the temporary is destroyed
        // uncommitted and the destination keeps its content.
        temporary.commitReplacing();
    };

    writeIn({1, 4, views.size()});
    EXPECT_EQ(readWholeFile(file, expected.size()), expected);
    // The same bytes in a single call must give the same file, so the split into calls has no
    // effect on the result.
    writeIn({views.size()});
    EXPECT_EQ(readWholeFile(file, expected.size()), expected);

    {
        // Room for 3145728 bytes: the first call writes 1048584 and fits, the second starts with a
        // piece of 3145728 and runs out. The failure therefore comes after earlier data has been
        // accepted.
        const test::FullVolume full(folder.path(), 3 * kMegabyte, test::FullVolume::Failure::noSpace);
        EXPECT_EQ(test::caughtFileErrorNumber([&] { writeIn({2, views.size()}); }), ENOSPC);
    }
    // The file committed by the previous run must survive the failed one, and the partial
    // temporary must be gone.
    EXPECT_EQ(readWholeFile(file, expected.size()), expected);
    EXPECT_EQ(test::folderEntries(folder.path()), std::set<std::string>{"project.json"});
}

TEST(AtomicFileTests, MissingFolderFailsWithTheSystemError) {
    test::TemporaryDirectory folder;
    // A missing parent is reported and not created, as the empty folder at the end confirms.
    EXPECT_EQ(
        test::caughtFileErrorNumber([&] { writeFileReplacing(folder / "missing" / "file", bytesOf("x")); }),
        ENOENT);
    EXPECT_EQ(test::caughtFileErrorNumber([&] { writeNewFile(folder / "missing" / "file", bytesOf("x")); }),
              ENOENT);
    EXPECT_TRUE(test::folderEntries(folder.path()).empty());
}

TEST(AtomicFileTests, ConcurrentNewFilesLeaveExactlyOneWinnerWholeAndNoTemporaries) {
    test::TemporaryDirectory folder;
    const fs::path file = folder / "file";
    constexpr int kWriters = 8;
    std::atomic<int> winners{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> writers;
    for (int writer = 0; writer < kWriters; ++writer) {
        // The loop variable is captured by value, as it changes while the threads run. Everything
        // else is captured by reference and outlives them, because they are joined below.
        writers.emplace_back([&, writer] {
            // The error is caught inside the thread, where an escaping exception would end the
            // whole program. Each writer fills its content with a letter of its own, 'a' to 'h'.
            const int error = test::caughtFileErrorNumber(
                [&] { writeNewFile(file, bytesOf(std::string(4096, 'a' + writer))); });
            // An error other than EEXIST raises neither counter, so the two totals below would
            // then miss it and fail.
            if (error == 0) {
                ++winners;
            } else if (error == EEXIST) {
                ++refused;
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(winners.load(), 1);
    EXPECT_EQ(refused.load(), kWriters - 1);
    const std::string written = test::fileText(file);
    ASSERT_EQ(written.size(), 4096u);
    // One letter throughout means that the file comes from a single writer and was not mixed from
    // several.
    EXPECT_EQ(std::count(written.begin(), written.end(), written.front()), 4096);
    EXPECT_EQ(test::folderEntries(folder.path()), std::set<std::string>{"file"});
}

// A file system without an atomic no-replace rename, for the scope's lifetime.
int lackingNoReplaceRename(const char*, const char*) {
    // Fails as a system call does, with -1 and errno. EINVAL is what a rename with a no-replace
    // flag reports where the file system lacks it, and it must lead to the fallback instead of an
    // error for the caller.
    errno = EINVAL;
    return -1;
}

// Puts the failing function in place for as long as the object lives. It cannot be copied, since a
// second destructor would put the previous function back a second time.
class WithoutNoReplaceRename {
public:
    // The swap returns the function that was in use, which the destructor needs to restore it for
    // later tests.
    WithoutNoReplaceRename() : previous_(replaceNoReplaceRename(lackingNoReplaceRename)) {}
    ~WithoutNoReplaceRename() { replaceNoReplaceRename(previous_); }
    WithoutNoReplaceRename(const WithoutNoReplaceRename&) = delete;
    WithoutNoReplaceRename& operator=(const WithoutNoReplaceRename&) = delete;

private:
    NoReplaceRename previous_;
};

TEST(AtomicFileTests, RenameWithoutReplacingKeepsBothWhenTheNameIsTaken) {
    for (const bool fallback : {false, true}) {
        SCOPED_TRACE(fallback ? "without an atomic no-replace rename" : "atomic no-replace rename");
        // Optional, so that the swap happens only in the second turn, yet lasts to the end of that
        // turn. A plain object inside the if would be undone at once.
        std::optional<WithoutNoReplaceRename> lacking;
        if (fallback) {
            lacking.emplace();
        }
        test::TemporaryDirectory folder;
        fs::create_directory(folder / "from");
        writeNewFile(folder / "from" / "inside", bytesOf("x"));
        writeNewFile(folder / "file", bytesOf("f"));
        fs::create_directory(folder / "taken"); // empty: a plain rename would replace it
        writeNewFile(folder / "takenFile", bytesOf("t"));

        // Four pairings, and a plain rename would treat each differently: folder onto empty folder
        // and file onto file would replace, folder onto file and file onto folder would fail with
        // ENOTDIR and EISDIR. All must give EEXIST, with and without the atomic call.
        for (const char* taken : {"taken", "takenFile"}) {
            EXPECT_EQ(
                test::caughtFileErrorNumber([&] { renameWithoutReplacing(folder / "from", folder / taken); }),
                EEXIST);
            EXPECT_EQ(
                test::caughtFileErrorNumber([&] { renameWithoutReplacing(folder / "file", folder / taken); }),
                EEXIST);
        }
        EXPECT_TRUE(fs::exists(folder / "from" / "inside"));
        EXPECT_TRUE(fs::is_empty(folder / "taken"));
        EXPECT_EQ(test::fileText(folder / "takenFile"), "t");

        // The same two sources are moved after their refusals, so a refused rename must leave them
        // usable.
        renameWithoutReplacing(folder / "from", folder / "moved");
        renameWithoutReplacing(folder / "file", folder / "movedFile");
        EXPECT_EQ(test::fileText(folder / "moved" / "inside"), "x");
        EXPECT_EQ(test::fileText(folder / "movedFile"), "f");
        EXPECT_EQ(test::folderEntries(folder.path()),
                  (std::set<std::string>{"moved", "movedFile", "taken", "takenFile"}));
    }
}

// The hidden name "." + an upper-case UUID + `suffix`.
bool isTemporaryFolderName(const std::string& name, std::string_view suffix) {
    // Cuts the leading dot and as many characters as the suffix has. With ".building.tmp" (13) a
    // name of 50 leaves 36 for the UUID. The inner minimum keeps the count from wrapping below
    // zero when the name is shorter than the suffix.
    const std::string id = name.substr(1, name.size() - 1 - std::min(name.size() - 1, suffix.size()));
    const std::optional<UUID> parsed = UUID::fromString(id);
    // Printing the parsed UUID again and comparing rejects spellings that parse but are not in the
    // written form, such as lower case.
    return name.starts_with('.') && name.ends_with(suffix) && parsed && parsed->toString() == id;
}

TEST(AtomicFileTests, ATemporaryFolderBecomesItsDestinationOrVanishes) {
    test::TemporaryDirectory folder;
    fs::create_directory(folder / "taken");
    {
        TemporaryFolder temporary(folder.path(), ".building.tmp");
        EXPECT_EQ(temporary.path().parent_path(), folder.path());
        EXPECT_TRUE(isTemporaryFolderName(temporary.path().filename().string(), ".building.tmp"))
            << temporary.path();
        writeNewFile(temporary.path() / "inside", bytesOf("x"));
        // A taken destination is an answer, not an exception: the result is false and the
        // temporary keeps its content, so a caller could try another name.
        EXPECT_FALSE(temporary.moveWithoutReplacing(folder / "taken"));
        EXPECT_TRUE(fs::exists(temporary.path() / "inside"));
    }
    // Leaving the block removed the unmoved folder together with the file inside.
    EXPECT_EQ(test::folderEntries(folder.path()), std::set<std::string>{"taken"});
    EXPECT_EQ(
        test::caughtFileErrorNumber([&] { TemporaryFolder missing(folder / "missing", ".building.tmp"); }),
        ENOENT);

    TemporaryFolder temporary(folder.path(), ".building.tmp");
    // A new temporary folder holds its lock file and nothing else. The lock marks it as in use for
    // removeAbandoned.
    EXPECT_EQ(test::folderEntries(temporary.path()),
              std::set<std::string>{std::string(TemporaryFolder::kLockName)});
    writeNewFile(temporary.path() / "inside", bytesOf("x"));
    EXPECT_TRUE(temporary.moveWithoutReplacing(folder / "moved"));
    // The lock file must not travel along: the destination contains only what the writer put
    // there.
    EXPECT_EQ(test::folderEntries(folder / "moved"), std::set<std::string>{"inside"});
    EXPECT_EQ(test::fileText(folder / "moved" / "inside"), "x");
    EXPECT_EQ(test::folderEntries(folder.path()), (std::set<std::string>{"moved", "taken"}));
}

// A scope covers its folder and what lies below it by the text of the path, nested scopes too, and
// nothing once it ends; writing and moving inside a covered folder works as anywhere else.
TEST(AtomicFileTests, UnflushedFolderScopesCoverTheirFoldersWhileTheyLast) {
    test::TemporaryDirectory folder;
    const fs::path outer = folder / "outer";
    fs::create_directory(outer);
    {
        const UnflushedFolderScope scope(outer);
        // "outerwear" begins with the same letters as "outer" but is a sibling, so the comparison
        // must respect the end of a path component. The parent is not covered either.
        for (const auto& [path, covered] :
             std::vector<std::pair<fs::path, bool>>{{outer, true},
                                                    {outer / "a" / "b", true},
                                                    {folder / "outerwear", false},
                                                    {folder.path(), false}}) {
            EXPECT_EQ(UnflushedFolderScope::covers(path), covered) << path;
        }
        {
            // This folder was never created, which shows that the path alone matters. While both
            // scopes last, each covers its own folder, and the end of the inner one leaves the
            // outer in force.
            const UnflushedFolderScope inner(folder / "elsewhere");
            EXPECT_TRUE(UnflushedFolderScope::covers(folder / "elsewhere" / "x"));
            EXPECT_TRUE(UnflushedFolderScope::covers(outer / "x"));
        }
        EXPECT_FALSE(UnflushedFolderScope::covers(folder / "elsewhere" / "x"));

        writeNewFile(outer / "file", bytesOf("x"));
        writeFileReplacing(outer / "file", bytesOf("y"));
        TemporaryFolder temporary(outer, ".building.tmp");
        writeNewFile(temporary.path() / "inside", bytesOf("z"));
        EXPECT_TRUE(temporary.moveWithoutReplacing(outer / "moved"));
        // Called while the scope still lasts and after all writes, as a caller would do to flush
        // the tree once.
        synchronizeTree(outer);
        EXPECT_EQ(test::fileText(outer / "file"), "y");
        EXPECT_EQ(test::folderEntries(outer / "moved"), std::set<std::string>{"inside"});
    }
    EXPECT_FALSE(UnflushedFolderScope::covers(outer / "a"));
}

// A lock file held by an open descriptor of its own, as a writer in another process holds it.
class HeldLock {
public:
    // There is no O_CREAT, so the lock file must exist already. A flock lock belongs to the open
    // file description, so this separate open conflicts with other opens even within one process,
    // which is how it can act for another writer.
    explicit HeldLock(const fs::path& file) : descriptor_(::open(file.c_str(), O_RDWR | O_CLOEXEC)) {
        // LOCK_NB makes a lock that is already taken fail the check instead of blocking the test.
        EXPECT_TRUE(descriptor_.isOpen() && ::flock(descriptor_.get(), LOCK_EX | LOCK_NB) == 0) << file;
    }

private:
    // Closing the descriptor releases the lock, so the object must live until the clearing has
    // been checked.
    FileDescriptor descriptor_;
};

TEST(AtomicFileTests, OnlyTemporaryFoldersOfTheNamedKindThatNoLiveWriterHoldsAreRemovedAsAbandoned) {
    test::TemporaryDirectory folder;
    const auto hidden = [&](std::string_view suffix) {
        return folder / ("." + UUID::random().toString() + std::string(suffix));
    };
    // Builds a leftover with or without lock file and content, and returns its name so that it can
    // be listed directly among the expected entries.
    const auto temporaryWith = [&](const fs::path& path, bool lockFile, bool content) {
        fs::create_directory(path);
        if (lockFile) {
            test::writeFixtureFile(path / TemporaryFolder::kLockName, "");
        }
        if (content) {
            fs::create_directories(path / "Samples");
            test::writeFixtureFile(path / "Samples" / "Collection.KSC", "#KORG Script Version 1.0\r\n");
        }
        return path.filename().string();
    };

    // Left by killed writers: a lock nobody holds (with or without content), or no lock file yet.
    temporaryWith(hidden(".export.tmp"), true, true);
    temporaryWith(hidden(".export.tmp"), true, false);
    temporaryWith(hidden(".export.tmp"), false, false);
    // A real writer in this process, which keeps its own lock while the clearing runs.
    const TemporaryFolder live(folder.path(), ".export.tmp");
    const std::string heldName = temporaryWith(hidden(".export.tmp"), true, true);
    const HeldLock held(folder / heldName / TemporaryFolder::kLockName);
    // Only the hexadecimal letters change, as the suffix is already in lower case. The name
    // differs from a valid one by case alone.
    std::string lowerCase = "." + UUID::random().toString() + ".export.tmp";
    std::transform(lowerCase.begin(), lowerCase.end(), lowerCase.begin(), ::tolower);
    const fs::path linkedTo = folder / "Export";
    temporaryWith(linkedTo, true, true);
    const fs::path link = hidden(".export.tmp");
    // The link has a matching name and leads to a folder with an unheld lock. Clearing must
    // neither remove the link nor reach through it.
    fs::create_directory_symlink(linkedTo, link);
    // Building this set also creates the entries, so it has to stand before the clearing. Ten
    // names remain: everything except the three leftovers made first.
    const std::set<std::string> expected = {
        live.path().filename().string(),
        heldName,
        // no lock file but content: a writer between removing its lock and moving its folder
        temporaryWith(hidden(".export.tmp"), false, true),
        temporaryWith(hidden(".samples.tmp"), true, true),
        temporaryWith(folder / lowerCase, true, true),
        temporaryWith(folder / (UUID::random().toString() + ".export.tmp"), true, true),
        temporaryWith(folder / ".Export.export.tmp", true, true),
        test::writeFixtureFile(hidden(".export.tmp"), "a file").filename().string(),
        "Export",
        link.filename().string(),
    };

    TemporaryFolder::removeAbandoned(folder.path(), ".export.tmp");
    EXPECT_EQ(test::folderEntries(folder.path()), expected);
    EXPECT_TRUE(fs::exists(linkedTo / "Samples" / "Collection.KSC"));
    EXPECT_TRUE(fs::exists(live.path() / TemporaryFolder::kLockName));

    TemporaryFolder::removeAbandoned(folder / "missing", ".export.tmp"); // nothing to read is no error
}

// A killed writer of a file leaves its temporary beside it: one that no live writer holds is removed, and
// nothing else is, neither a live writer's temporary nor a name of another form.
TEST(AtomicFileTests, OnlyTemporariesOfTheFileThatNoLiveWriterHoldsAreRemovedAsAbandoned) {
    test::TemporaryDirectory folder;
    const fs::path destination = folder / "project.json";
    // Writes a file under the given name and returns the name for the expected set.
    const auto sibling = [&](std::string_view name) {
        return test::writeFixtureFile(folder / name, "left").filename().string();
    };
    sibling(".project.json.0123456789abcdef.tmp"); // a killed writer's
    const TemporarySibling live(destination);
    const std::string heldName = sibling(".project.json.fedcba9876543210.tmp");
    // For a file's temporary the lock is taken on the temporary itself, while a temporary folder
    // is held through the lock file inside it.
    const HeldLock held(folder / heldName);
    fs::create_directory(folder / ".project.json.00112233445566ff.tmp");
    // The last four names each break the form in one respect: upper-case digits, too few digits,
    // another file's name, no leading dot.
    const std::set<std::string> expected = {
        live.path().filename().string(),
        heldName,
        ".project.json.00112233445566ff.tmp", // a folder is no temporary of a file
        sibling(".project.json.0123456789ABCDEF.tmp"),
        sibling(".project.json.0123.tmp"),
        sibling(".other.json.0123456789abcdef.tmp"),
        sibling("project.json.0123456789abcdef.tmp"),
    };

    // The result counts removed files: one here, although the folder holds eight entries before
    // the call.
    EXPECT_EQ(TemporarySibling::removeAbandoned(destination), 1u);
    EXPECT_EQ(test::folderEntries(folder.path()), expected);
    EXPECT_EQ(TemporarySibling::removeAbandoned(folder / "missing" / "project.json"), 0u);
}

// Runs `round(writer, round)` `rounds` times on each of `writers` threads at once; returns how many rounds
// failed, by returning false or with a FileError.
int failedRounds(int writers, int rounds, const std::function<bool(int writer, int round)>& round) {
    std::vector<std::thread> threads;
    std::atomic<int> failed{0};
    for (int writer = 0; writer < writers; ++writer) {
        // The thread runs all its rounds even after a failure, so the total counts failed rounds
        // and not failed threads.
        threads.emplace_back([&, writer] {
            for (int each = 0; each < rounds; ++each) {
                try {
                    if (!round(writer, each)) {
                        ++failed;
                    }
                } catch (const FileError&) {
                    // Only FileError is counted. Any other exception would leave the thread and
                    // end the program.
                    ++failed;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        // All threads are joined before the counter is read, which also keeps the captured
        // references valid.
        thread.join();
    }
    return failed.load();
}

// Writers of one file that clear its leftovers before they write, as commits of a project do: a clearing
// never takes a temporary another writer is still filling, even one it has only just created.
TEST(AtomicFileTests, WritersClearingOneFileNeverTakeEachOthersTemporaries) {
    test::TemporaryDirectory folder;
    const fs::path destination = folder / "project.json";
    // 240 rounds on one destination. The round returns true every time, so a failure can only come
    // from a FileError, such as a temporary that vanished before its rename.
    EXPECT_EQ(failedRounds(4, 60,
                           [&](int writer, int round) {
                               TemporarySibling::removeAbandoned(destination);
                               writeFileReplacing(destination, bytesOf(std::to_string(writer) + "-" +
                                                                       std::to_string(round)));
                               return true;
                           }),
              0);
    EXPECT_EQ(test::folderEntries(folder.path()), std::set<std::string>{"project.json"});
}

// Writers that start beside each other each clear the parent first, as exports into one folder do: a
// clearing never takes a folder another writer is still building, even one it has only just created.
TEST(AtomicFileTests, WritersClearingOneParentNeverTakeEachOthersFolders) {
    test::TemporaryDirectory folder;
    constexpr int kWriters = 4;
    constexpr int kRounds = 40;
    // 160 rounds. Each clears three times: before its folder exists, right after creating it and
    // after filling it. The other three threads may be at any of these points meanwhile.
    EXPECT_EQ(failedRounds(kWriters, kRounds,
                           [&](int writer, int round) {
                               TemporaryFolder::removeAbandoned(folder.path(), ".export.tmp");
                               TemporaryFolder temporary(folder.path(), ".export.tmp");
                               TemporaryFolder::removeAbandoned(folder.path(), ".export.tmp");
                               // Writer and round make the name unique, "0-0" to "3-39", so a
                               // refused move cannot come from two rounds choosing the same
                               // destination.
                               const std::string name = std::to_string(writer) + "-" + std::to_string(round);
                               writeNewFile(temporary.path() / "inside", bytesOf(name));
                               TemporaryFolder::removeAbandoned(folder.path(), ".export.tmp");
                               // The content is read only after a successful move, and it must be
                               // this writer's own text.
                               return temporary.moveWithoutReplacing(folder / name) &&
                                      test::fileText(folder / name / "inside") == name;
                           }),
              0);
    EXPECT_EQ(test::folderEntries(folder.path()).size(), std::size_t{kWriters * kRounds});
}

} // namespace
} // namespace tessaro
