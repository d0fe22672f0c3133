#include "Support/AtomicFile.h"

#include "Support/Files.h"
#include "Support/Paths.h"
#include "Support/UUID.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tessaro {

namespace {

constexpr FileOperation kWriting = FileOperation::writing;
constexpr FileOperation kMoving = FileOperation::moving;

std::filesystem::path folderOf(const std::filesystem::path& destination) {
    std::filesystem::path folder = destination.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// Eight random bytes keep concurrent writers of one destination apart without a shared counter.
std::string randomSuffix() {
    const auto value = UUID::random().value();
    return hexLower(ByteView(value.data(), 8));
}

} // namespace

void synchronizeFolder(const std::filesystem::path& folder) {
    const FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor.isOpen()) {
        throw FileError(kWriting, folder, errno);
    }
    // Some file systems cannot flush a folder and say so with EINVAL; there is nothing more to do there.
    if (::fsync(descriptor.get()) != 0 && errno != EINVAL) {
        throw FileError(kWriting, folder, errno);
    }
}

namespace {

// Everything written into a folder of our own, flushed before the folder is renamed into place: otherwise
// a crash right after the rename could leave a finished-looking folder with empty or short files.
void synchronizeTree(const std::filesystem::path& root) {
    Paths::walk(root, [](const std::filesystem::directory_entry& entry) {
        if (entry.is_symlink()) {
            return;
        }
        if (entry.is_directory()) {
            synchronizeFolder(entry.path());
            return;
        }
        const FileDescriptor file(::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!file.isOpen() || (::fsync(file.get()) != 0 && errno != EINVAL)) {
            throw FileError(kWriting, entry.path(), errno);
        }
    });
    synchronizeFolder(root);
}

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

TemporarySibling::TemporarySibling(const std::filesystem::path& destination)
    : destination_(destination),
      path_(folderOf(destination) / ("." + destination.filename().string() + "." + randomSuffix() + ".tmp")) {
    descriptor_ =
        FileDescriptor(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!descriptor_.isOpen()) {
        settled_ = true;
        throw FileError(kWriting, destination_, errno);
    }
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
}

void TemporarySibling::write(ByteView bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(descriptor_.get(), bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError(kWriting, destination_, errno);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
}

void TemporarySibling::synchronize() {
    if (::fsync(descriptor_.get()) != 0) {
        throw FileError(kWriting, destination_, errno);
    }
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

TemporaryFolder::TemporaryFolder(std::filesystem::path path) : path_(std::move(path)) {
    if (::mkdir(path_.c_str(), 0755) != 0) {
        moved_ = true; // nothing of ours to remove
        throw FileError(kWriting, path_, errno);
    }
}

TemporaryFolder::~TemporaryFolder() {
    if (!moved_) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

bool TemporaryFolder::moveWithoutReplacing(const std::filesystem::path& destination) {
    synchronizeTree(path_);
    // ENOTEMPTY: the name claimed where no atomic no-replace rename exists was filled meanwhile.
    if (const int error = tryRenameWithoutReplacing(path_, destination); error != 0) {
        if (error == EEXIST || error == ENOTEMPTY) {
            return false;
        }
        throw FileError(kMoving, path_, error);
    }
    moved_ = true;
    synchronizeFolder(folderOf(destination));
    return true;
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
