/*
 * Records the state of the folders that hold a project's source PCGs, so that a later call can
 * tell whether they changed without reading file contents. Capturing walks each folder and stores
 * one status fingerprint per path; matching captures again and compares the two records. An entry
 * or volume that does not qualify voids the whole proof instead of leaving a partial one.
 */
#include "Library/LibraryAllocationProof.h"

#include "Services/VolumeTrust.h"
#include "Support/Cancellation.h"
#include "Support/FileDescriptor.h"
#include "Support/PathNormalization.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <system_error>

namespace tessaro {

namespace {

namespace fs = std::filesystem;

// The change time stands beside the modification time because a program can set the latter back,
// and doing so updates the former. Device and inode reveal a file replaced by another of equal
// size, and the mode reveals changed permissions.
std::string proofFingerprint(const struct stat& status) {
    return fmt::format("{}:{}:{}:{}:{}:{}:{}:{}", static_cast<std::uint64_t>(status.st_dev),
                       static_cast<std::uint64_t>(status.st_ino), static_cast<std::uint64_t>(status.st_mode),
                       static_cast<std::int64_t>(status.st_size),
                       static_cast<std::int64_t>(status.st_mtim.tv_sec), status.st_mtim.tv_nsec,
                       static_cast<std::int64_t>(status.st_ctim.tv_sec), status.st_ctim.tv_nsec);
}

// A file another program may rewrite in place, a link whose target may change, or a device or pipe
// proves nothing by its status: only directories and read-only regular files count.
bool provesContent(const struct stat& status) {
    constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
    return S_ISDIR(status.st_mode) || (S_ISREG(status.st_mode) && (status.st_mode & kAnyWriteBit) == 0);
}

// Adds the fingerprints of one source folder; false when the folder gives no proof.
bool captureFolder(const fs::path& folder, std::map<std::string, std::string>& entries) {
    std::error_code error;
    const fs::path resolved = fs::canonical(folder, error);
    // A symbolic link anywhere in the path makes the resolved form differ, and so does a relative
    // path; either one ends the proof.
    if (error || resolved != folder) {
        return false;
    }
    const FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
    if (!opened.isOpen()) {
        return false;
    }
    struct statfs volume {};
    if (::fstatfs(opened.get(), &volume) != 0 || !trustsVolume(static_cast<std::int64_t>(volume.f_type))) {
        return false;
    }
    struct stat own {};
    if (::fstat(opened.get(), &own) != 0) {
        return false;
    }
    std::vector<fs::path> listed{folder};
    // With these options links to directories are not followed: the link itself is listed and
    // later refused by its status. A subfolder that cannot be read sets the error, which also ends
    // the proof.
    fs::recursive_directory_iterator walk(folder, fs::directory_options::none, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        if (isCancelled()) {
            return false;
        }
        listed.push_back(walk->path());
        // Entries of folders captured earlier count too, so the limit applies to the project and
        // not to each folder.
        if (listed.size() + entries.size() > LibraryAllocationProof::kMaximumEntries) {
            return false;
        }
    }
    if (error) {
        return false;
    }
    for (const fs::path& entry : listed) {
        if (isCancelled()) {
            return false;
        }
        struct stat status {};
        // lstat examines a link itself and not its target. The device comparison refuses anything
        // mounted below the folder, since only the folder's own volume was checked above.
        if (::lstat(entry.c_str(), &status) != 0 || status.st_dev != own.st_dev || !provesContent(status)) {
            return false;
        }
        entries[entry.string()] = proofFingerprint(status);
    }
    return true;
}

} // namespace

std::optional<LibraryAllocationProof> LibraryAllocationProof::capture(const KronosProject& project) {
    try {
        LibraryAllocationProof proof;
        for (const SourceVersion& source : project.sources) {
            if (!source.pcgLocationHint) {
                return std::nullopt;
            }
            const fs::path folder = lexicallyStandardized(*source.pcgLocationHint).parent_path();
            if (!captureFolder(folder, proof.entries)) {
                return std::nullopt;
            }
        }
        proof.sources = project.sources;
        return proof;
    } catch (const std::exception&) {
        // A failure to list or to allocate is no error to the caller: it only plans again.
        return std::nullopt;
    }
}

// Comparing the sources first avoids a walk when they already differ. An added, removed or altered
// entry changes the record, and a new capture that fails or is cancelled counts as no match.
bool LibraryAllocationProof::matches(const KronosProject& project) const {
    if (sources != project.sources) {
        return false;
    }
    const std::optional<LibraryAllocationProof> now = capture(project);
    return now && *now == *this;
}

} // namespace tessaro
