#include "Support/AtomicFile.h"

#include "Support/Files.h"
#include "Support/Paths.h"
#include "Support/UUID.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace tessaro {

namespace {

constexpr FileOperation kWriting = FileOperation::writing;
constexpr FileOperation kMoving = FileOperation::moving;

// How much of a temporary is written before the disk is set to work on it: large enough that the extra
// calls cost nothing beside the copying, small enough that the disk starts early in a document of a few
// megabytes.
constexpr std::uint64_t kWritebackBytes = std::uint64_t{2} << 20;

std::filesystem::path folderOf(const std::filesystem::path& destination) {
    std::filesystem::path folder = destination.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// Eight random bytes keep concurrent writers of one destination apart without a shared counter.
constexpr std::size_t kRandomSuffixBytes = 8;

std::string randomSuffix() {
    const auto value = UUID::random().value();
    return hexLower(ByteView(value.data(), kRandomSuffixBytes));
}

// ".<name>.<random>.tmp" beside `destination`.
std::filesystem::path siblingPath(const std::filesystem::path& destination) {
    return folderOf(destination) / ("." + destination.filename().string() + "." + randomSuffix() + ".tmp");
}

// A name siblingPath() gives `destination`, whatever the random part: only such names are ever removed.
bool isSiblingName(const std::string& name, const std::filesystem::path& destination) {
    const std::string prefix = "." + destination.filename().string() + ".";
    constexpr std::string_view kSuffix = ".tmp";
    if (name.size() != prefix.size() + 2 * kRandomSuffixBytes + kSuffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(kSuffix)) {
        return false;
    }
    const std::string_view random = std::string_view(name).substr(prefix.size(), 2 * kRandomSuffixBytes);
    return std::all_of(random.begin(), random.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool sameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Volumes that keep no locks (some network file systems) refuse flock() with one of these.
bool lacksLocks(int error) {
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP || error == EINVAL;
}

} // namespace

namespace {

const TaskLocal<const UnflushedFolderScope>& innermostUnflushedFolder() {
    static const TaskLocal<const UnflushedFolderScope> local;
    return local;
}

void flushFolder(const std::filesystem::path& folder) {
    const FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor.isOpen()) {
        throw FileError(kWriting, folder, errno);
    }
    // Some file systems cannot flush a folder and say so with EINVAL; there is nothing more to do there.
    if (::fsync(descriptor.get()) != 0 && errno != EINVAL) {
        throw FileError(kWriting, folder, errno);
    }
}

} // namespace

UnflushedFolderScope::UnflushedFolderScope(std::filesystem::path folder)
    : folder_(std::move(folder)), outer_(innermostUnflushedFolder().current()),
      binding_(innermostUnflushedFolder(), this) {}

UnflushedFolderScope::~UnflushedFolderScope() = default;

bool UnflushedFolderScope::covers(const std::filesystem::path& path) noexcept {
    const std::string& text = path.native();
    for (const UnflushedFolderScope* scope = innermostUnflushedFolder().current(); scope != nullptr;
         scope = scope->outer_) {
        const std::string& folder = scope->folder_.native();
        if (text.starts_with(folder) && (text.size() == folder.size() || text[folder.size()] == '/')) {
            return true;
        }
    }
    return false;
}

void synchronizeFolder(const std::filesystem::path& folder) {
    if (!UnflushedFolderScope::covers(folder)) {
        flushFolder(folder);
    }
}

// Everything written into a folder of our own, flushed before the folder is renamed into place: otherwise
// a crash right after the rename could leave a finished-looking folder with empty or short files.
void synchronizeTree(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> files;
    std::vector<std::filesystem::path> folders;
    Paths::walk(root, [&](const std::filesystem::directory_entry& entry) {
        if (entry.is_symlink()) {
            return;
        }
        (entry.is_directory() ? folders : files).push_back(entry.path());
    });
    const auto open = [](const std::filesystem::path& file) {
        FileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!descriptor.isOpen()) {
            throw FileError(kWriting, file, errno);
        }
        return descriptor;
    };
    // Only a start: a file system without it is waited for by the flush below all the same.
    for (const std::filesystem::path& file : files) {
        ::sync_file_range(open(file).get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    for (const std::filesystem::path& file : files) {
        if (::fsync(open(file).get()) != 0 && errno != EINVAL) {
            throw FileError(kWriting, file, errno);
        }
    }
    for (const std::filesystem::path& folder : folders) {
        flushFolder(folder);
    }
    flushFolder(root);
}

namespace {

// The kernel or the file system lacks RENAME_NOREPLACE.
bool lacksNoReplaceRename(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

int systemNoReplaceRename(const char* from, const char* to) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

std::atomic<NoReplaceRename> noReplaceRename{systemNoReplaceRename};

// Folders cannot be hard-linked. mkdir() never replaces an existing name, so it claims `to` as an empty
// folder of our own; rename() may then replace that empty folder, and only it: anything put into it
// meanwhile makes the rename fail instead.
int renameFolderClaimingName(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::mkdir(to.c_str(), 0700) != 0) {
        return errno;
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        const int error = errno;
        ::rmdir(to.c_str());
        return error;
    }
    return 0;
}

// Returns 0 or the errno of the failed attempt.
int tryRenameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (noReplaceRename.load()(from.c_str(), to.c_str()) == 0) {
        return 0;
    }
    const int error = errno;
    if (!lacksNoReplaceRename(error)) {
        return error;
    }
    struct stat status {};
    if (::lstat(from.c_str(), &status) != 0) {
        return errno;
    }
    if (S_ISDIR(status.st_mode)) {
        return renameFolderClaimingName(from, to);
    }
    // link() never replaces an existing name, which makes it the no-replace step here.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    // The destination is in place; a leftover second name of the same file is harmless.
    ::unlink(from.c_str());
    return 0;
}

} // namespace

TemporarySibling::TemporarySibling(const std::filesystem::path& destination) : destination_(destination) {
    // A removeAbandoned() may take a fresh temporary away before its lock is held; the writer then starts
    // over under a new name. More than a few such losses in a row mean a fault.
    constexpr int kAttempts = 8;
    for (int attempt = 1;; ++attempt) {
        path_ = siblingPath(destination);
        descriptor_ =
            FileDescriptor(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (!descriptor_.isOpen()) {
            settled_ = true;
            throw FileError(kWriting, destination_, errno);
        }
        const int error = takeLock();
        if (error == 0) {
            return;
        }
        descriptor_ = FileDescriptor();
        const bool lost = error == ENOENT || error == EWOULDBLOCK;
        if (!lost) {
            ::unlink(path_.c_str());
        }
        if (!lost || attempt == kAttempts) {
            settled_ = true;
            throw FileError(kWriting, destination_, error);
        }
    }
}

int TemporarySibling::takeLock() {
    FileDescriptor lock(::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!lock.isOpen()) {
        return errno;
    }
    // Where the volume keeps no locks, removeAbandoned() cannot lock the temporary either, so it never
    // takes it for abandoned.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0 && !lacksLocks(errno)) {
        return errno;
    }
    // Between creating the file and locking it, the temporary looked abandoned: it must still be here,
    // under its name.
    struct stat written {
    }, locked{}, named{};
    if (::fstat(descriptor_.get(), &written) != 0 || ::fstat(lock.get(), &locked) != 0) {
        return errno;
    }
    if (::lstat(path_.c_str(), &named) != 0 || !sameFile(written, locked) || !sameFile(written, named)) {
        return ENOENT;
    }
    lock_ = std::move(lock);
    return 0;
}

TemporarySibling::~TemporarySibling() {
    discard();
}

void TemporarySibling::discard() noexcept {
    if (settled_) {
        return;
    }
    settled_ = true;
    descriptor_ = FileDescriptor();
    ::unlink(path_.c_str());
    lock_ = FileDescriptor(); // after the removal, so the temporary is never seen unlocked while it exists
}

std::size_t TemporarySibling::removeAbandoned(const std::filesystem::path& destination) noexcept {
    std::size_t removed = 0;
    try {
        std::error_code error;
        std::vector<std::filesystem::path> candidates;
        for (std::filesystem::directory_iterator entries(folderOf(destination), error), end;
             !error && entries != end; entries.increment(error)) {
            if (isSiblingName(entries->path().filename().string(), destination)) {
                candidates.push_back(entries->path());
            }
        }
        for (const std::filesystem::path& candidate : candidates) {
            const FileDescriptor file(
                ::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            struct stat opened {
            }, named{};
            if (!file.isOpen() || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
                ::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
                continue; // gone meanwhile, no file of ours, or a live writer holds it
            }
            if (::lstat(candidate.c_str(), &named) == 0 && sameFile(opened, named) &&
                ::unlink(candidate.c_str()) == 0) {
                ++removed;
            }
        }
    } catch (...) {
        // Clearing leftovers is a courtesy of the next writer; it never stops that writer's work.
    }
    return removed;
}

void TemporarySibling::write(ByteView bytes) {
    write(std::span<const ByteView>(&bytes, 1));
}

void TemporarySibling::write(std::span<const ByteView> pieces) {
    synchronized_ = false;
    if (UnflushedFolderScope::covers(path_)) {
        // Flushed with its whole folder later, which starts the disk on it then.
        writeAll(descriptor_.get(), pieces, kWriting, destination_);
        return;
    }
    // Written in runs of kWritebackBytes, each handed to the disk as soon as it is written: while the next
    // run is copied into the cache, the disk writes the last one instead of waiting for the flush.
    std::vector<ByteView> run;
    std::uint64_t runBytes = 0;
    const auto writeRun = [&] {
        writeAll(descriptor_.get(), run, kWriting, destination_);
        written_ += runBytes;
        run.clear();
        runBytes = 0;
        if (written_ - writebackStarted_ >= kWritebackBytes) {
            // Only a start: the flush waits for it and reports what failed.
            ::sync_file_range(descriptor_.get(), static_cast<off64_t>(writebackStarted_),
                              static_cast<off64_t>(written_ - writebackStarted_), SYNC_FILE_RANGE_WRITE);
            writebackStarted_ = written_;
        }
    };
    for (ByteView piece : pieces) {
        while (!piece.empty()) {
            const std::uint64_t room = kWritebackBytes - (written_ + runBytes - writebackStarted_);
            const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), room));
            run.push_back(piece.first(taken));
            runBytes += taken;
            piece = piece.subspan(taken);
            if (taken == room) {
                writeRun();
            }
        }
    }
    if (!run.empty()) {
        writeRun();
    }
}

void TemporarySibling::synchronize() {
    if (synchronized_ || UnflushedFolderScope::covers(path_)) {
        return;
    }
    if (::fsync(descriptor_.get()) != 0) {
        throw FileError(kWriting, destination_, errno);
    }
    synchronized_ = true;
}

void TemporarySibling::closeForCommit() {
    synchronize();
    // close() can report a write that failed late (on network file systems); that must stop the commit.
    if (::close(descriptor_.release()) != 0) {
        throw FileError(kWriting, destination_, errno);
    }
}

void TemporarySibling::commitWithoutReplacing() {
    closeForCommit();
    if (const int error = tryRenameWithoutReplacing(path_, destination_); error != 0) {
        discard();
        throw FileError(kWriting, destination_, error);
    }
    settled_ = true;
    lock_ = FileDescriptor(); // the file has its final name, which no removal looks at
    synchronizeFolder(folderOf(destination_));
}

void TemporarySibling::commitReplacing() {
    closeForCommit();
    if (::rename(path_.c_str(), destination_.c_str()) != 0) {
        const int error = errno;
        discard();
        throw FileError(kWriting, destination_, error);
    }
    settled_ = true;
    lock_ = FileDescriptor(); // the file has its final name, which no removal looks at
    synchronizeFolder(folderOf(destination_));
}

void writeFileReplacing(const std::filesystem::path& destination, ByteView bytes) {
    TemporarySibling temporary(destination);
    temporary.write(bytes);
    temporary.commitReplacing();
}

void writeNewFile(const std::filesystem::path& destination, ByteView bytes) {
    TemporarySibling temporary(destination);
    temporary.write(bytes);
    temporary.commitWithoutReplacing();
}

TemporaryFolder::TemporaryFolder(const std::filesystem::path& parent, std::string_view suffix)
    : TemporaryFolder(parent, Pattern{".", suffix}) {}

TemporaryFolder::TemporaryFolder(const std::filesystem::path& parent, Pattern pattern, unsigned mode) {
    // A removeAbandoned() of another writer may take a fresh folder away before its lock is held; the
    // writer then starts over under a new name. More than a few such losses in a row mean a fault.
    constexpr int kAttempts = 8;
    for (int attempt = 1;; ++attempt) {
        path_ =
            parent / (std::string(pattern.prefix) + UUID::random().toString() + std::string(pattern.suffix));
        if (::mkdir(path_.c_str(), static_cast<mode_t>(mode)) != 0) {
            moved_ = true; // nothing of ours to remove
            throw FileError(FileOperation::creating, path_, errno);
        }
        const int error = takeLock();
        if (error == 0) {
            return;
        }
        const bool lost = error == ENOENT || error == EWOULDBLOCK;
        if (!lost) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
        if (!lost || attempt == kAttempts) {
            moved_ = true;
            throw FileError(FileOperation::creating, path_, error);
        }
    }
}

TemporaryFolder TemporaryFolder::besideDestination(const std::filesystem::path& destination,
                                                   std::string_view suffix) {
    const std::filesystem::path parent = folderOf(destination);
    removeAbandoned(parent, suffix);
    try {
        return TemporaryFolder(parent, suffix);
    } catch (const FileError& error) {
        throw error.about(destination);
    }
}

namespace {

// Removes a temporary folder whose lock the caller holds (or that no one can hold any more): everything
// but the lock file first, then the lock file, then the folder. Whoever is killed halfway leaves a
// folder that still holds its lock file (or nothing at all), so the next removeAbandoned() finishes the
// job; a lock file gone first would make the remains look like a folder on its way to its destination.
// Errors are ignored: what cannot be removed stays, lock file included.
void removeLockLast(const std::filesystem::path& folder) {
    std::error_code error;
    std::vector<std::filesystem::path> entries;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().filename() != TemporaryFolder::kLockName) {
            entries.push_back(entry->path());
        }
    }
    if (error) {
        return;
    }
    for (const std::filesystem::path& entry : entries) {
        if (std::filesystem::remove_all(entry, error); error) {
            return;
        }
    }
    const std::filesystem::path lockFile = folder / TemporaryFolder::kLockName;
    ::unlink(lockFile.c_str());
    ::rmdir(folder.c_str());
}

} // namespace

int TemporaryFolder::takeLock() {
    const FileDescriptor folder(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isOpen()) {
        return errno;
    }
    const std::string lockName(kLockName);
    FileDescriptor lock(
        ::openat(folder.get(), lockName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock.isOpen()) {
        return errno;
    }
    // Where the volume keeps no locks, the lock file still stands; removeAbandoned() cannot lock it there
    // either, so it never takes the folder for abandoned.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0 && !lacksLocks(errno)) {
        return errno;
    }
    // Between creating the lock file and locking it, the folder looked abandoned: it must still be here,
    // under its name, with this very lock file in it.
    struct stat lockStatus {
    }, linkedLock{}, folderStatus{}, namedFolder{};
    if (::fstat(lock.get(), &lockStatus) != 0 || ::fstat(folder.get(), &folderStatus) != 0) {
        return errno;
    }
    if (::fstatat(folder.get(), lockName.c_str(), &linkedLock, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::lstat(path_.c_str(), &namedFolder) != 0 || !sameFile(lockStatus, linkedLock) ||
        !sameFile(folderStatus, namedFolder)) {
        return ENOENT;
    }
    lock_ = std::move(lock);
    return 0;
}

TemporaryFolder::~TemporaryFolder() {
    if (!moved_) {
        removeLockLast(path_);
    }
    // lock_ is closed after the removal, so the folder is never seen unlocked while it exists.
}

bool TemporaryFolder::moveWithoutReplacing(const std::filesystem::path& destination) {
    // Into a folder that is itself flushed as a whole later, there is nothing to flush now.
    if (!UnflushedFolderScope::covers(destination)) {
        synchronizeTree(path_);
    }
    // Without its lock file the folder can no longer be proven abandoned (removeAbandoned() leaves it
    // alone), so the rename follows the removal directly and everything slow comes after it.
    const std::filesystem::path lockFile = path_ / kLockName;
    if (::unlink(lockFile.c_str()) != 0) {
        throw FileError(kWriting, path_, errno);
    }
    // ENOTEMPTY: the name claimed where no atomic no-replace rename exists was filled meanwhile.
    if (const int error = tryRenameWithoutReplacing(path_, destination); error != 0) {
        if (error == EEXIST || error == ENOTEMPTY) {
            return false;
        }
        throw FileError(kMoving, path_, error);
    }
    moved_ = true;
    // The lock file's removal, then the new name, made durable.
    synchronizeFolder(destination);
    synchronizeFolder(folderOf(destination));
    return true;
}

void TemporaryFolder::keepInPlace() {
    synchronizeTree(path_);
    const std::filesystem::path lockFile = path_ / kLockName;
    if (::unlink(lockFile.c_str()) != 0) {
        throw FileError(kWriting, path_, errno);
    }
    moved_ = true;
    // The lock file's removal is what makes the folder a result, whatever scope covers it.
    flushFolder(path_);
}

namespace {

// Prefix + an upper-case UUID + suffix: only folders of this exact form are ever removed as abandoned.
bool isTemporaryName(const std::string& name, TemporaryFolder::Pattern pattern) {
    constexpr std::size_t kUUIDLength = 36;
    if (name.size() != pattern.prefix.size() + kUUIDLength + pattern.suffix.size() ||
        !name.starts_with(pattern.prefix) || !name.ends_with(pattern.suffix)) {
        return false;
    }
    const std::string id = name.substr(pattern.prefix.size(), kUUIDLength);
    const std::optional<UUID> parsed = UUID::fromString(id);
    return parsed && parsed->toString() == id;
}

// True when the folder was abandoned and is gone now (or as far as it could be removed).
bool removeIfAbandoned(const std::filesystem::path& folderPath,
                       const std::function<void(const std::filesystem::path&)>& beforeRemoval) {
    const FileDescriptor folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isOpen()) {
        return false; // gone meanwhile, a link, or no folder
    }
    const std::string lockName(TemporaryFolder::kLockName);
    const FileDescriptor lock(::openat(folder.get(), lockName.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!lock.isOpen()) {
        // Only an empty folder goes: a writer that created it and has not made its lock file yet loses it
        // and starts over, while one about to move its finished folder keeps it.
        return errno == ENOENT && ::rmdir(folderPath.c_str()) == 0;
    }
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        return false; // a live writer holds it, or the volume keeps no locks and nothing can be proven
    }
    struct stat opened {
    }, named{};
    if (::fstat(folder.get(), &opened) != 0 || ::lstat(folderPath.c_str(), &named) != 0 ||
        !sameFile(opened, named)) {
        return false;
    }
    if (beforeRemoval) {
        try {
            beforeRemoval(folderPath);
        } catch (...) {
            // What the writer left elsewhere stays; its own folder still goes.
        }
    }
    removeLockLast(folderPath);
    return true;
}

} // namespace

void TemporaryFolder::removeAbandoned(const std::filesystem::path& parent, std::string_view suffix) noexcept {
    removeAbandoned(parent, Pattern{".", suffix});
}

std::size_t TemporaryFolder::removeAbandoned(
    const std::filesystem::path& parent, Pattern pattern,
    const std::function<void(const std::filesystem::path& folder)>& beforeRemoval) noexcept {
    std::size_t removed = 0;
    try {
        std::error_code error;
        std::vector<std::filesystem::path> candidates;
        for (std::filesystem::directory_iterator entries(parent, error), end; !error && entries != end;
             entries.increment(error)) {
            if (isTemporaryName(entries->path().filename().string(), pattern)) {
                candidates.push_back(entries->path());
            }
        }
        for (const std::filesystem::path& candidate : candidates) {
            removed += removeIfAbandoned(candidate, beforeRemoval) ? 1 : 0;
        }
    } catch (...) {
        // Clearing leftovers is a courtesy of the next writer; it never stops that writer's work.
    }
    return removed;
}

NoReplaceRename replaceNoReplaceRename(NoReplaceRename rename) noexcept {
    return noReplaceRename.exchange(rename != nullptr ? rename : systemNoReplaceRename);
}

void renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (const int error = tryRenameWithoutReplacing(from, to); error != 0) {
        throw FileError(kMoving, from, error);
    }
}

} // namespace tessaro
