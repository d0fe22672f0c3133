#include "Project/ProjectRepository.h"

#include "Document/ProjectDocument.h"
#include "Project/ProjectStore.h"
#include "Support/AtomicFile.h"
#include "Support/Cancellation.h"
#include "Support/FileDescriptor.h"
#include "Support/Files.h"
#include "Support/ParallelWork.h"
#include "Support/PathNormalization.h"
#include "Support/Paths.h"
#include "Support/SHA256.h"
#include "Support/UUID.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <nlohmann/json.hpp>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tessaro {

namespace fs = std::filesystem;

namespace {

std::string sentence(ProjectRepositoryError::Case errorCase) {
    switch (errorCase) {
    case ProjectRepositoryError::Case::changedProject:
        return "Das Arbeitsprojekt wurde inzwischen geändert. Bitte den aktuellen Stand laden und die Aktion "
               "erneut ausführen.";
    case ProjectRepositoryError::Case::projectBusy:
        break;
    }
    return "Das Arbeitsprojekt wird gerade von einem anderen Vorgang gespeichert. Bitte die Aktion gleich "
           "erneut ausführen.";
}

} // namespace

ProjectRepositoryError::ProjectRepositoryError(Case errorCase)
    : Error(sentence(errorCase)), case_(errorCase) {}

namespace ProjectRepository {

namespace {

constexpr FileOperation kLocking = FileOperation::locking;
constexpr FileOperation kCreating = FileOperation::creating;

constexpr auto kPollInterval = std::chrono::milliseconds(1);
// A writer holds the lock only for one check and one write, well under a second; a wait far beyond
// that means a stuck process, and the user is better told than left waiting without end.
constexpr auto kDefaultWaitLimit = std::chrono::milliseconds(10'000);

struct LockFolderReplacement {
    std::mutex mutex;
    std::optional<fs::path> folder;
};

LockFolderReplacement& lockFolderReplacement() {
    static LockFolderReplacement replacement;
    return replacement;
}

std::atomic<std::chrono::milliseconds::rep>& waitLimit() {
    static std::atomic<std::chrono::milliseconds::rep> limit{kDefaultWaitLimit.count()};
    return limit;
}

fs::path lockFolder() {
    LockFolderReplacement& replacement = lockFolderReplacement();
    const std::lock_guard guard(replacement.mutex);
    if (replacement.folder) {
        return *replacement.folder;
    }
    return fmt::format("/tmp/kronos-project-locks-{}", ::getuid());
}

fs::path lockFileName(const fs::path& resolved) {
    const std::string& text = resolved.native();
    return SHA256::hexDigest(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool isPrivateFolder(const struct stat& status) {
    return S_ISDIR(status.st_mode) && status.st_uid == ::getuid() && (status.st_mode & 077) == 0;
}

// The lock folder, checked and opened. Another user who could place a folder or a link there must not
// be able to see, take or block our locks, so anything but our own private folder is refused as it is.
FileDescriptor openLockFolder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw FileError(kLocking, folder, errno);
    }
    struct stat checked {};
    if (::lstat(folder.c_str(), &checked) != 0) {
        throw FileError(kLocking, folder, errno);
    }
    if (!isPrivateFolder(checked)) {
        throw FileError(kLocking, folder, EACCES);
    }
    // Opened without following a link and compared with what was checked, so that a folder swapped in
    // after the check is refused too.
    FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!descriptor.isOpen()) {
        throw FileError(kLocking, folder, errno == ELOOP || errno == ENOTDIR ? EACCES : errno);
    }
    struct stat opened {};
    if (::fstat(descriptor.get(), &opened) != 0) {
        throw FileError(kLocking, folder, errno);
    }
    if (opened.st_dev != checked.st_dev || opened.st_ino != checked.st_ino || !isPrivateFolder(opened)) {
        throw FileError(kLocking, folder, EACCES);
    }
    return descriptor;
}

// Releases the file lock before the descriptor closes (closing alone would release it too; unlocking
// first says so).
class HeldLock {
public:
    explicit HeldLock(const FileDescriptor& file) : file_(file) {}
    ~HeldLock() { ::flock(file_.get(), LOCK_UN); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    const FileDescriptor& file_;
};

void acquire(const FileDescriptor& file, const fs::path& lockPath) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitLimit().load());
    while (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error != EWOULDBLOCK && error != EINTR) {
            throw FileError(kLocking, lockPath, error);
        }
        throwIfCancelled();
        if (std::chrono::steady_clock::now() >= deadline) {
            throw ProjectRepositoryError::projectBusy();
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

enum class Placement { replacing, onlyNew };

// How much of a new document is written between two looks at whether the check refused it.
constexpr std::size_t kBytesBetweenLooks = std::size_t{1} << 20;

// The bytes a document holding `expected` has when it was written from that very value; nothing when
// loading them would not give `expected` back (an older schema, hints not derived as a load derives
// them) or when the value cannot be encoded, and the stored document must then be loaded to compare.
std::optional<Bytes> comparableEncoding(const KronosProject& expected, const fs::path& at) {
    if (!ProjectStore::isLoadedForm(expected, at)) {
        return std::nullopt;
    }
    try {
        return encode(expected);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

void commitPlacing(const KronosProject& project, const fs::path& at, const std::function<void()>& check,
                   Placement placement) {
    // Both before the lock: a project that cannot be stored touches nothing on disk, and the lock is
    // held only for the check and the write. They only read the project, so they run side by side; a
    // project that fails validation reports that failure, whatever the encoding did.
    // Written from the encoder's own pieces: a large document is not joined into one text first.
    // The slots' own rule, validation's last, is checked by the encoding as it writes each slot, so that
    // the validation beside it need not read every record once more.
    // The validation is one share of the encoding's own work rather than a thread of its own: the
    // threads that would otherwise wait for it write set lists meanwhile.
    std::vector<std::string> encoded;
    KronosProject::SlotRule slots = KronosProject::SlotRule::unchecked;
    std::exception_ptr validationFailure;
    std::exception_ptr encodingFailure;
    try {
        encoded = ProjectDocument::encodePieces(project, slots, [&] {
            try {
                project.validate(KronosProject::SlotRule::holds);
            } catch (...) {
                validationFailure = std::current_exception();
                throw;
            }
        });
    } catch (...) {
        encodingFailure = std::current_exception();
    }
    if (validationFailure) {
        std::rethrow_exception(validationFailure);
    }
    if (encodingFailure || slots != KronosProject::SlotRule::holds) {
        // Every other rule holds. A broken slot is reported as validation reports it, before any failure
        // of the encoding: the whole validation settles which.
        project.validate();
        if (encodingFailure) {
            std::rethrow_exception(encodingFailure);
        }
        throw std::logic_error("a slot the encoding found broken passed validation");
    }
    std::vector<ByteView> pieces;
    pieces.reserve(encoded.size());
    for (const std::string& piece : encoded) {
        pieces.emplace_back(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size());
    }
    withLock(at, [&](const fs::path& resolved) {
        // The check only reads the stored document: the new one is written and flushed beside it
        // meanwhile, and takes its place only when the check passed (otherwise the temporary is removed).
        // Of a failed check and a failed write, the check's error is the one reported. A temporary of the
        // document that a killed writer left goes first.
        TemporarySibling::removeAbandoned(resolved);
        TemporarySibling temporary(resolved);
        // A refused document is written no further and not flushed, once that is known: the writing hands
        // what it wrote to the disk as it goes.
        std::atomic<bool> refused{false};
        forEachInParallel(
            2,
            [&](std::size_t step) {
                if (step == 0) {
                    try {
                        check();
                    } catch (...) {
                        refused = true;
                        throw;
                    }
                } else {
                    for (std::size_t first = 0; first < pieces.size();) {
                        if (refused) {
                            return;
                        }
                        std::size_t bytes = 0;
                        std::size_t end = first;
                        while (end < pieces.size() && bytes < kBytesBetweenLooks) {
                            bytes += pieces[end++].size();
                        }
                        temporary.write(std::span<const ByteView>(pieces).subspan(first, end - first));
                        first = end;
                    }
                    if (!refused) {
                        temporary.synchronize();
                    }
                }
            },
            2);
        if (placement == Placement::onlyNew) {
            temporary.commitWithoutReplacing();
        } else {
            temporary.commitReplacing();
        }
    });
}

} // namespace

Bytes encode(const KronosProject& project) {
    // Forward slashes are written as they are; "\/" would decode the same, and only our own bytes are
    // ever compared with these.
    const std::string text = ProjectDocument::encode(project);
    return Bytes(text.begin(), text.end());
}

void create(const KronosProject& project, const fs::path& at) {
    commitPlacing(
        project, at,
        [&] {
            struct stat status {};
            if (::stat(at.c_str(), &status) == 0) {
                throw FileError(kCreating, at, EEXIST);
            }
            if (errno != ENOENT) {
                throw FileError(kCreating, at, errno);
            }
        },
        // Not replacing also refuses a file that a writer outside the lock put there after the check.
        Placement::onlyNew);
}

void replace(const KronosProject& project, const fs::path& at, const KronosProject& expected) {
    // Most often the document still holds exactly the encoding of what the caller saw; those bytes are
    // compared as they are, and only a document that differs from them is loaded to compare the values.
    const std::optional<Bytes> expectedContents = comparableEncoding(expected, at);
    commit(project, at, [&] {
        if (expectedContents && fileHoldsBytes(at, *expectedContents)) {
            // Loading these bytes would validate the project they hold, which is `expected`.
            expected.validate();
            return;
        }
        if (ProjectStore::load(at) != expected) {
            throw ProjectRepositoryError::changedProject();
        }
    });
}

void replaceExpectingContents(const KronosProject& project, const fs::path& at, ByteView expectedContents) {
    commit(project, at, [&] {
        // Compared piece by piece as it is read: the document is not held twice.
        if (!fileHoldsBytes(at, expectedContents)) {
            throw ProjectRepositoryError::changedProject();
        }
    });
}

void writeSnapshot(const KronosProject& project, const fs::path& at) {
    commit(project, at, [] {});
}

void commit(const KronosProject& project, const fs::path& at, const std::function<void()>& check) {
    commitPlacing(project, at, check, Placement::replacing);
}

void withLock(const fs::path& at, const std::function<void(const fs::path&)>& action) {
    const fs::path resolved = Paths::resolved(at);
    const fs::path folderPath = lockFolder();
    const FileDescriptor folder = openLockFolder(folderPath);
    const fs::path name = lockFileName(resolved);
    const FileDescriptor file(
        ::openat(folder.get(), name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file.isOpen()) {
        throw FileError(kLocking, folderPath / name, errno);
    }
    acquire(file, folderPath / name);
    const HeldLock held(file);
    throwIfCancelled();
    action(resolved);
}

void recycleManagedWorkspace(const fs::path& at, const KronosProject& expected,
                             const fs::path& applicationSupportRoot, Trash& trash) {
    withLock(at, [&](const fs::path& resolved) {
        if (ProjectStore::load(resolved) != expected) {
            throw ProjectRepositoryError::changedProject();
        }
        trash.moveToTrash(ManagedWorkspaceCleanup::directory(resolved, applicationSupportRoot));
    });
}

fs::path lockFilePath(const fs::path& at) {
    return lockFolder() / lockFileName(Paths::resolved(at));
}

std::optional<fs::path> replaceLockFolder(std::optional<fs::path> folder) {
    LockFolderReplacement& replacement = lockFolderReplacement();
    const std::lock_guard guard(replacement.mutex);
    return std::exchange(replacement.folder, std::move(folder));
}

std::chrono::milliseconds replaceLockWaitLimit(std::chrono::milliseconds limit) noexcept {
    return std::chrono::milliseconds(waitLimit().exchange(limit.count()));
}

} // namespace ProjectRepository

namespace ManagedWorkspaceCleanup {

namespace {

constexpr FileOperation kRecycling = FileOperation::trashing;

bool passesThroughLink(const fs::path& path) {
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(path, error);
    return error || resolved != path;
}

} // namespace

fs::path directory(const fs::path& projectURL, const fs::path& applicationSupportRoot) {
    const fs::path document = lexicallyStandardized(projectURL);
    const fs::path root = lexicallyStandardized(applicationSupportRoot);
    const fs::path workspace = document.parent_path();
    const fs::path group = workspace.parent_path();
    const bool managed = document.filename() == "project.json" &&
                         UUID::fromString(workspace.filename().native()).has_value() &&
                         (group.filename() == "WholeSets" || group.filename() == "Sessions") &&
                         group.parent_path() == root && !passesThroughLink(document) &&
                         !passesThroughLink(root);
    if (!managed) {
        throw FileError(kRecycling, projectURL, EACCES);
    }
    return workspace;
}

} // namespace ManagedWorkspaceCleanup

} // namespace tessaro
