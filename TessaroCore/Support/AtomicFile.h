#pragma once

#include "Support/Bytes.h"
#include "Support/FileDescriptor.h"
#include "Support/TaskLocal.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace tessaro {

// A temporary file beside a destination that becomes the destination in one step, or vanishes. The
// temporary is created exclusively (never over an existing file, never through a link) in the
// destination's folder, so the final rename stays on one volume. Every way out that does not commit
// removes it. Errors are FileError.
//
// A writer that is killed cannot remove its temporary, so each one holds an exclusive lock (flock) on it
// until it has its final name: the kernel drops the lock with the process, and a temporary whose lock
// anyone can take is provably abandoned. removeAbandoned() clears those of one destination.
class TemporarySibling {
public:
    // Creates "<destination folder>/.<destination name>.<random>.tmp" with mode 0644 (before umask), its
    // lock held.
    explicit TemporarySibling(const std::filesystem::path& destination);
    ~TemporarySibling();
    TemporarySibling(const TemporarySibling&) = delete;
    TemporarySibling& operator=(const TemporarySibling&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    const std::filesystem::path& destination() const noexcept { return destination_; }

    // Appends bytes to the temporary: one buffer, or pieces one after another. Of a large temporary, the
    // disk is set to work on what was written every few megabytes, so that the flush finds less to do.
    void write(ByteView bytes);
    void write(std::span<const ByteView> pieces);

    // Flushes the temporary to the disk; the commits call it themselves when nothing was written since.
    void synchronize();

    // Moves the temporary into place only when nothing exists at the destination (FileError EEXIST
    // otherwise, the temporary removed), then flushes the folder. A destination that is a dangling
    // symbolic link counts as existing.
    void commitWithoutReplacing();

    // Replaces whatever is at the destination in one step, then flushes the folder. A symbolic link at
    // the destination is replaced, not followed.
    void commitReplacing();

    // Removes every temporary "<folder>/.<destination name>.<16 lower-case hexadecimal digits>.tmp" of
    // `destination` that is a regular file whose lock no live writer holds; returns how many. Never
    // touches anything else, nor temporaries on volumes that keep no locks. Best effort, never fails.
    static std::size_t removeAbandoned(const std::filesystem::path& destination) noexcept;

private:
    // 0 when the new file at path_ is ours with its lock held, else the errno of the failed step;
    // ENOENT and EWOULDBLOCK when a removeAbandoned() took the fresh file away.
    int takeLock();
    void closeForCommit();
    void discard() noexcept;

    std::filesystem::path destination_;
    std::filesystem::path path_;
    FileDescriptor descriptor_;
    FileDescriptor lock_;       // a descriptor of its own, so that closing the written one keeps the lock
    bool settled_ = false;      // committed or removed: nothing left to clean up
    bool synchronized_ = false; // flushed, and nothing written since
    // The bytes written so far, and how many of them from the start the disk was set to work on.
    std::uint64_t written_ = 0;
    std::uint64_t writebackStarted_ = 0;
};

// A folder built in place of a destination folder that becomes the destination in one rename, or vanishes
// with everything in it: every way out that did not move it removes it, ignoring errors of the removal.
//
// A writer that is killed cannot remove its folder, so each one holds an exclusive lock (flock) on the
// file kLockName inside its folder while it is built: the kernel drops the lock with the process, and a
// folder whose lock anyone can take is provably abandoned. removeAbandoned() clears such folders; the
// next writer into the same parent calls it. Every removal takes the lock file last, so a removal cut
// short leaves a folder that is still provably abandoned.
class TemporaryFolder {
public:
    // The lock file inside each temporary folder. It is removed just before the folder is moved, so it
    // never reaches the destination; a listing of the folder taken before the move passes over it.
    static constexpr std::string_view kLockName = ".writer.lock";

    // The form of a folder's name: `prefix`, a new upper-case UUID, `suffix`. Only folders of exactly such
    // a form are ever removed as abandoned, so a pattern must be the writer's own.
    struct Pattern {
        std::string_view prefix = ".";
        std::string_view suffix;
    };

    // Creates the hidden folder "<parent>/.<UUID><suffix>" (mode 0755 before umask; the UUID upper-case
    // and new) holding its lock file, never over anything; `parent` must exist. FileError otherwise
    // (about the new folder's path).
    TemporaryFolder(const std::filesystem::path& parent, std::string_view suffix);
    // The same for a name of `pattern` and the permission bits `mode` (before umask): 0700 for a folder in
    // a place others can read.
    TemporaryFolder(const std::filesystem::path& parent, Pattern pattern, unsigned mode = 0755);

    // The temporary of a writer of `destination`, the folder the user chose: what killed writers of the
    // same kind left beside it is cleared first (removeAbandoned), and a failure to make the new one is
    // told of the destination, whose name the user knows (FileError about `destination`).
    static TemporaryFolder besideDestination(const std::filesystem::path& destination,
                                             std::string_view suffix);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }

    // Flushes every file and folder inside to the disk (not when an UnflushedFolderScope covers
    // `destination`), removes the lock file, then moves the folder to `destination` with
    // renameWithoutReplacing and flushes the folder that now names it. False, the
    // folder left where it is, when something exists at `destination`; FileError for every other failure.
    bool moveWithoutReplacing(const std::filesystem::path& destination);

    // Keeps the folder where it is, under its name, as a finished result: flushes everything inside, then
    // removes the lock file (flushed too). From then on it is no temporary and nothing removes it.
    // FileError when something cannot be flushed or the lock file cannot be removed (the folder then
    // stays a temporary).
    void keepInPlace();

    // Removes every folder "<parent>/.<UUID><suffix>" (exactly that form, UUID upper-case) whose lock no
    // live process holds, with everything in it; and such a folder that is still empty and has no lock
    // file (its writer died before taking the lock; a live writer there starts over under a new name).
    // Never touches anything else: other names, links, files, folders whose lock is held, folders on
    // volumes without locks, and folders without lock file that hold anything (a writer moving its folder
    // into place). Best effort: what cannot be read or removed is left as it is.
    static void removeAbandoned(const std::filesystem::path& parent, std::string_view suffix) noexcept;
    // The same for folders of `pattern`; returns how many were removed. `beforeRemoval`, when given, is
    // called for each abandoned folder while its lock is held, before anything in it is removed: for what
    // a writer made outside its folder and named inside it (errors it throws are ignored).
    static std::size_t removeAbandoned(
        const std::filesystem::path& parent, Pattern pattern,
        const std::function<void(const std::filesystem::path& folder)>& beforeRemoval = {}) noexcept;

private:
    // 0 when the new folder at path_ is ours with its lock held, else the errno of the failed step;
    // ENOENT and EWOULDBLOCK when a removeAbandoned() of another writer took the fresh folder away.
    int takeLock();

    std::filesystem::path path_;
    FileDescriptor lock_;
    bool moved_ = false;
};

// A private folder that is flushed as a whole before anything in it can be seen: while a scope for it is
// bound for the running operation, the files and folders written below it are not flushed one by one (by
// TemporarySibling, writeNewFile, writeFileReplacing, synchronizeFolder and
// TemporaryFolder::moveWithoutReplacing into it). Whoever binds it flushes what leaves the folder with
// synchronizeTree() before the move that shows it; TemporaryFolder::moveWithoutReplacing does so for its
// own folder. Scopes nest; work handed to another thread with the operation's TaskContext is covered too.
class UnflushedFolderScope {
public:
    explicit UnflushedFolderScope(std::filesystem::path folder);
    ~UnflushedFolderScope();
    UnflushedFolderScope(const UnflushedFolderScope&) = delete;
    UnflushedFolderScope& operator=(const UnflushedFolderScope&) = delete;

    // Whether `path` is a folder bound for the running operation or lies below one, by its text.
    static bool covers(const std::filesystem::path& path) noexcept;

private:
    std::filesystem::path folder_;
    const UnflushedFolderScope* outer_;
    TaskLocal<const UnflushedFolderScope>::Binding binding_;
};

// Flushes the folder's entries to the disk: a rename is only durable once the folder entry that names the
// file is there too. File systems that cannot flush a folder are passed over; FileError otherwise. Nothing
// is done for a folder an UnflushedFolderScope covers.
void synchronizeFolder(const std::filesystem::path& folder);

// Flushes every file and folder below `root` and `root` itself to the disk, whatever scope is bound: the
// writeback of all files is started first and then waited for file by file, so that the disk takes them
// in one stream. Links are passed over. FileError for a file or folder that cannot be flushed.
void synchronizeTree(const std::filesystem::path& root);

// The whole of `bytes` at `destination`, replacing it atomically: a reader sees the old or the new file,
// never a part.
void writeFileReplacing(const std::filesystem::path& destination, ByteView bytes);

// The whole of `bytes` at `destination`, which must not exist (FileError EEXIST); never a partial file.
void writeNewFile(const std::filesystem::path& destination, ByteView bytes);

// Renames the file or folder `from` to `to` in one step unless something exists at `to` (FileError
// EEXIST, `from` left where it is). Where the file system has no atomic no-replace rename, a file is
// hard-linked and then unlinked; for a folder an exclusive mkdir() first claims the name as an empty
// folder, which the rename then replaces, so an existing file or folder is never replaced either way.
void renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// For tests only: replaces the atomic no-replace rename (renameat2 with RENAME_NOREPLACE by default; 0 or
// -1 with errno) so that a test can take the fallback paths; null restores the default. Returns the
// previous function.
using NoReplaceRename = int (*)(const char* from, const char* to);
NoReplaceRename replaceNoReplaceRename(NoReplaceRename rename) noexcept;

} // namespace tessaro
