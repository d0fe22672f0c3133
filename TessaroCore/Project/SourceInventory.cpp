/*
 * Lists the files that make up a source: the PCG with its side files, the regular files of its
 * sample folder, and what the given export kinds name for it. The collectors append to one
 * candidate list; each candidate is then resolved to its canonical path, which must lie inside the
 * PCG's folder, and the result is sorted and freed of duplicates. A refusal at any step is an
 * exception, so no partial list is returned.
 */
#include "Project/SourceInventory.h"

#include "Project/SourceFingerprint.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/SafePath.h"
#include "Support/SourceArchiveError.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <system_error>

namespace tessaro::ProjectSourceArchive {

namespace {

bool isHidden(const std::filesystem::path& entry) {
    return entry.filename().string().starts_with('.');
}

// Every regular, non-hidden file below the sample folder. The walk never follows a link: a link found
// anywhere refuses the whole source, since what it points at could change after the capture.
void collectSampleFolder(const std::filesystem::path& stemFolder,
                         std::vector<std::filesystem::path>& candidates) {
    struct stat status {};
    // lstat shows a link at the sample folder itself, which the iterator's constructor would
    // otherwise follow. A missing folder just means a source without samples.
    if (::lstat(stemFolder.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return;
        }
        throw FileError(FileOperation::reading, stemFolder, errno);
    }
    if (S_ISLNK(status.st_mode)) {
        throw SourceArchiveError::unsafePath();
    }
    std::error_code error;
    std::filesystem::recursive_directory_iterator walk(stemFolder, error);
    if (error) {
        return; // no folder to list (a file of that name, or unreadable): no samples
    }
    // A failing increment turns the walk into the end iterator, so the loop simply stops; the test
    // after the loop tells that from a finished walk.
    for (; walk != std::filesystem::recursive_directory_iterator(); walk.increment(error)) {
        throwIfCancelled();
        if (isHidden(walk->path())) {
            // Without this the walk would still descend into a hidden folder and collect its
            // visible files. Hidden entries are left before the link test, so a hidden link is
            // skipped, not refused.
            walk.disable_recursion_pending();
            continue;
        }
        // Looks at the entry itself; status() would report the kind of a link's target and hide
        // the link. Folders and special files pass both tests below and add nothing.
        const std::filesystem::file_status entryStatus = walk->symlink_status(error);
        if (error) {
            throw FileError(FileOperation::reading, walk->path(), error.value());
        }
        if (std::filesystem::is_symlink(entryStatus)) {
            throw SourceArchiveError::unsafePath();
        }
        if (std::filesystem::is_regular_file(entryStatus)) {
            candidates.push_back(walk->path());
        }
    }
    if (error) {
        throw FileError(FileOperation::listing, stemFolder, error.value());
    }
}

bool existsAt(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) {
        return true;
    }
    // Only these two errors prove absence. Any other failure, such as a denied search, is thrown,
    // so that an export manifest is not taken as missing by mistake.
    if (errno == ENOENT || errno == ENOTDIR) {
        return false;
    }
    throw FileError(FileOperation::reading, path, errno);
}

// What earlier exports wrote for the PCG, as their own code names it after proving the folder.
void collectExportFolders(const std::filesystem::path& pcg, const std::filesystem::path& pcgFolder,
                          const ExportFolderKinds& exportFolders,
                          std::vector<std::filesystem::path>& candidates) {
    for (std::string_view manifest : kExportFolderManifests) {
        // A known manifest without a matching kind means export files nobody here can list. With
        // an empty `exportFolders`, one such manifest beside the PCG is enough to refuse the
        // source.
        const bool understood =
            std::any_of(exportFolders.begin(), exportFolders.end(),
                        [&](const ExportFolderKind& kind) { return kind.manifestName == manifest; });
        if (!understood && existsAt(pcgFolder / manifest)) {
            throw SourceArchiveError::invalidManifest();
        }
    }
    for (const ExportFolderKind& kind : exportFolders) {
        if (!existsAt(pcgFolder / kind.manifestName)) {
            continue;
        }
        for (const std::string& path : kind.files(pcgFolder, pcg.filename().string())) {
            candidates.push_back(SafePath::relativeURL(path, pcgFolder));
        }
    }
}

std::filesystem::path resolvedInside(const std::filesystem::path& candidate,
                                     const std::string& folderPrefix) {
    struct stat status {};
    // Must come before canonical(), which follows links and would hide that the candidate is one.
    // Only the last piece is seen here; a link in a parent folder is followed, and the prefix test
    // judges where it ends.
    if (::lstat(candidate.c_str(), &status) != 0) {
        throw FileError(FileOperation::reading, candidate, errno);
    }
    if (S_ISLNK(status.st_mode)) {
        throw SourceArchiveError::unsafePath();
    }
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::canonical(candidate, error);
    if (error) {
        throw FileError(FileOperation::resolving, candidate, error.value());
    }
    if (!resolved.string().starts_with(folderPrefix)) {
        throw SourceArchiveError::unsafePath();
    }
    return resolved;
}

} // namespace

std::vector<std::filesystem::path> inventory(const std::filesystem::path& pcg,
                                             const std::filesystem::path& stemFolder,
                                             const std::filesystem::path& pcgFolder,
                                             const ExportFolderKinds& exportFolders) {
    std::vector<std::filesystem::path> candidates = SourceFingerprint::metadataFiles(pcg);
    collectSampleFolder(stemFolder, candidates);
    collectExportFolders(pcg, pcgFolder, exportFolders, candidates);

    // Compared as text with canonical paths, so `pcgFolder` must itself be canonical; reached
    // through a link, it would make every candidate look outside.
    std::string folderPrefix = pcgFolder.string();
    // The closing slash keeps siblings out: "/a/Set" is also a prefix of "/a/Set2/x.KSC",
    // "/a/Set/" is not. The root folder already ends in one.
    if (!folderPrefix.ends_with('/')) {
        folderPrefix += '/';
    }
    std::vector<std::filesystem::path> result;
    result.reserve(candidates.size());
    for (const std::filesystem::path& candidate : candidates) {
        result.push_back(resolvedInside(candidate, folderPrefix));
    }
    // std::filesystem::path compares by component; the order promised is that of the path text.
    const auto byText = [](const std::filesystem::path& a, const std::filesystem::path& b) {
        // For example, "a-b/x" sorts before "a/x" here because '-' is below '/', while comparison
        // by component puts "a/x" first.
        return a.native() < b.native();
    };
    std::sort(result.begin(), result.end(), byText);
    // unique() drops only equal neighbours, so it needs the sort before it. A file found by two
    // collectors, say in the sample folder and in an export's list, has one canonical path by now
    // and stays once.
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

} // namespace tessaro::ProjectSourceArchive
