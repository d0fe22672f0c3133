#pragma once

#include "Document/KronosProject.h"
#include "Support/Bytes.h"
#include "Support/Error.h"
#include "Support/Trash.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

namespace tessaro {

// A compare-and-replace write found the stored project changed since the caller read it, or the lock of
// the project could not be had in time.
class ProjectRepositoryError : public Error {
public:
    enum class Case { changedProject, projectBusy };

    static ProjectRepositoryError changedProject() { return ProjectRepositoryError(Case::changedProject); }
    static ProjectRepositoryError projectBusy() { return ProjectRepositoryError(Case::projectBusy); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const ProjectRepositoryError& other) const noexcept { return case_ == other.case_; }

private:
    explicit ProjectRepositoryError(Case errorCase);

    Case case_;
};

// The only writer of a project document ("project.json", or a copy of it under another name). Every
// write validates the project, encodes it (pretty-printed, keys sorted), takes the per-user,
// per-project file lock that all threads and processes share, runs its check against what is stored at
// that moment and replaces the document atomically. Readers take no lock: they always see a whole old
// or a whole new document. Keeps nothing in memory between calls; safe from any thread.
namespace ProjectRepository {

// The document bytes of a project, exactly as the writes store them. Does not validate.
Bytes encode(const KronosProject& project);

// Writes a document that must not exist yet; FileError EEXIST when something is at `at`.
void create(const KronosProject& project, const std::filesystem::path& at);

// Replaces the document when the project stored at `at` (as ProjectStore::load reads it) equals
// `expected`; ProjectRepositoryError::changedProject otherwise. Errors of the load pass through.
void replace(const KronosProject& project, const std::filesystem::path& at, const KronosProject& expected);

// Replaces the document when its bytes equal `expectedContents` byte for byte;
// ProjectRepositoryError::changedProject otherwise. Errors of the read pass through.
void replaceExpectingContents(const KronosProject& project, const std::filesystem::path& at,
                              ByteView expectedContents);

// Creates or replaces the document unconditionally (new documents and copies).
void writeSnapshot(const KronosProject& project, const std::filesystem::path& at);

// The common frame of the writes: validate, encode, lock, run `check` (which throws to refuse) while the
// new document is written beside the stored one, put it in place.
void commit(const KronosProject& project, const std::filesystem::path& at,
            const std::function<void()>& check);

// Holds the lock of the document at `at` while `action` runs with the document's resolved path (links
// resolved, then "." and ".." removed). Polls the lock every millisecond, checking cancellation before
// each wait; gives up with ProjectRepositoryError::projectBusy after a bounded wait of several seconds.
// The lock folder ("/tmp/kronos-project-locks-<real user id>", created 0700) is refused with FileError
// EACCES unless it is a directory, not a symbolic link, owned by the real user and closed to group and
// others; it is never repaired. The lock file is opened without following a link in its place, so a
// link there fails the call with FileError ELOOP. Other failures of the system are FileError with errno.
void withLock(const std::filesystem::path& at,
              const std::function<void(const std::filesystem::path&)>& action);

// Moves the managed workspace holding the document `at` (see ManagedWorkspaceCleanup::directory) to
// `trash`, under the document's lock, once the project stored there (as ProjectStore::load reads it at
// the resolved path) still equals `expected`; ProjectRepositoryError::changedProject otherwise, nothing
// moved. Errors of the load, of the folder decision and of the trash pass through.
void recycleManagedWorkspace(const std::filesystem::path& at, const KronosProject& expected,
                             const std::filesystem::path& applicationSupportRoot, Trash& trash);

// The lock file that guards the document `at`: the lock folder and the 64 lower-case hexadecimal digits
// of SHA-256 over the resolved path. Touches nothing on disk.
std::filesystem::path lockFilePath(const std::filesystem::path& at);

// For tests only: replaces the lock folder for the whole process, so that a test can make it wrong
// without disturbing other processes that lock projects; absent restores the real folder. Returns the
// previous replacement.
std::optional<std::filesystem::path> replaceLockFolder(std::optional<std::filesystem::path> folder);

// For tests only: replaces how long withLock waits for a held lock before projectBusy. Returns the
// previous limit.
std::chrono::milliseconds replaceLockWaitLimit(std::chrono::milliseconds limit) noexcept;

} // namespace ProjectRepository

// Decides which folders the clean-up after an export may move to the trash: only a managed workspace,
// "<application-support root>/WholeSets/<UUID>/project.json" or ".../Sessions/<UUID>/project.json".
namespace ManagedWorkspaceCleanup {

// The workspace folder "<root>/WholeSets/<UUID>" or "<root>/Sessions/<UUID>" of the document
// `projectURL`. Both paths are standardised ("." and ".." removed) first. FileError EACCES unless the
// document is named exactly "project.json", its folder's name is a UUID, that folder lies directly in
// "WholeSets" or "Sessions" directly inside `applicationSupportRoot`, and neither the document's path
// nor the root's passes through a symbolic link. Takes no lock; reads only file attributes.
std::filesystem::path directory(const std::filesystem::path& projectURL,
                                const std::filesystem::path& applicationSupportRoot);

} // namespace ManagedWorkspaceCleanup

} // namespace tessaro
