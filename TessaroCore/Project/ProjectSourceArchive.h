#pragma once

#include "Document/KronosProject.h"
#include "Document/SourceVersion.h"
#include "Project/ExportFolderKinds.h"
#include "Support/SafePath.h"
#include "Support/UUID.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// One archived file of a source archive.
struct SourceArchiveEntry {
    std::string path;            // relative to the archive folder, "/"-separated, beginning "files/"
    std::string sha256;          // 64 lower-case hexadecimal digits
    std::uint64_t byteCount = 0; // valid only up to 2^63 - 1

    bool operator==(const SourceArchiveEntry&) const = default;
};

// The manifest "Archive.json" of one archived source "Sources/<source UUID>/".
struct SourceArchiveManifest {
    std::int64_t schemaVersion = 1; // anything but 1 makes the archive invalid
    UUID sourceID;                  // equals the archive's folder name
    std::string metadataFingerprint;
    std::string contentFingerprint; // of the whole archive, see ProjectSourceArchive::contentFingerprint
    std::string originalPCGPath;    // where the PCG was archived from; informational, never resolved
    std::string pcgPath;            // "files/<PCG file name>"
    std::vector<SourceArchiveEntry> files; // every archived file, the PCG included

    bool operator==(const SourceArchiveManifest&) const = default;
};

// Every key is required and unknown keys are ignored. A byteCount must be a non-negative JSON integer
// that fits 64 bits unsigned; its upper limit is checked by verification, not by decoding.
void to_json(nlohmann::json& json, const SourceArchiveEntry& entry);
void from_json(const nlohmann::json& json, SourceArchiveEntry& entry);
void to_json(nlohmann::json& json, const SourceArchiveManifest& manifest);
void from_json(const nlohmann::json& json, SourceArchiveManifest& manifest);

namespace ProjectSourceArchive {

// Stored paths of archives resolve through the shared safe resolver.
using SafePath::relativeURL;

// The content fingerprint of an archive: 64 lower-case hexadecimal digits. The PCG, its side files and
// its sample folder enter by role rather than by name, so archives differing only in the PCG's stem
// agree; any other file enters under its full path. Never fails.
std::string contentFingerprint(const std::vector<SourceArchiveEntry>& files, std::string_view pcgPath);

// Checks one archive folder ("Sources/<source UUID>" or a temporary folder of that layout) and returns
// its manifest. The first failing check wins, in this order: invalidManifest for a manifest that breaks
// the format (schema, empty or duplicate entries, no PCG entry, a PCG path that is also one of its own
// side-file paths, an entry outside "files/", a malformed digest or an oversized byteCount);
// unsafePath for a stored path the resolver refuses; changed for a listed file that is no regular file
// or differs in size or digest; unsafePath for a symbolic link anywhere below the folder;
// invalidManifest for a wrong content fingerprint or a file missing from or extra to the list
// (".DS_Store" and AppleDouble "._" files are tolerated); changed for a wrong metadata fingerprint.
// A missing listed file, unreadable or malformed JSON, hashing and fingerprint failures pass through with
// their own errors; tessaro::Cancelled is polled before each listed file. Reads only, repairs nothing.
// The folder's file set comes from ExportFileChecksum::inventory; the entry checks and that listing share
// one FileHashScope (the caller's, when it has one), so a trusted, unchanged file is read once per check.
SourceArchiveManifest verifyDirectory(const std::filesystem::path& directory);

// The manifest of the archive folder `directory`, read and checked for its format only (invalidManifest,
// unsafePath as verifyDirectory), without reading the files it lists; errors of reading and decoding pass
// through.
SourceArchiveManifest readManifest(const std::filesystem::path& directory);

// Verifies the archive of every source of `project` that has an archiveRelativePath, in order, under the
// folder of the project document `projectURL`; stops at the first failure. Beyond verifyDirectory's
// errors, invalidManifest when a manifest does not match its source: the archive path, the id, the
// metadata fingerprint or, when the source records one, the content fingerprint.
void verify(const KronosProject& project, const std::filesystem::path& projectURL);

// The source with pcgLocationHint set to its archived PCG inside `projectRoot` and locationHint to that
// file's folder; returned unchanged when it has no archive. Refuses with unsafePath an
// archiveRelativePath outside "Sources/<its own id>/files/" or one relativeURL refuses. The file need
// not exist.
SourceVersion rebased(const SourceVersion& source, const std::filesystem::path& projectRoot);

// Archives the source PCG with every file of its inventory (the folders of earlier exports read through
// `exportFolders`, see inventory()) into the project whose document is
// `projectURL`: each distinct content once as a read-only (0444) object "SourceObjects/<SHA-256>", the
// archive "Sources/<id>/" made of hard links to those objects (verified copies where the volume cannot
// link) and its "Archive.json". The folder appears in one rename of a verified temporary folder; a
// failure leaves no new archive folder behind and changes no existing one (objects already stored stay).
// Returns the source rebased onto its archive with archiveRelativePath and contentFingerprint set.
// `observer`, when given, is told how many of the source's files are copied so far: once with none before
// the first and again after each; a reused archive copies nothing and tells nothing.
//
// An existing, verified archive under the source's id is reused without reading the source's location
// when `preservingIdentity` is true or the source already points at it. Otherwise the source is read
// from its pcgLocationHint; with `preservingIdentity` false it may come back as an equal source the
// project already holds, or under a new id when its id's archive holds other content.
//
// Errors: SourceArchiveError (unsafePath for an unsafe stored path or a project inside the source's
// sample folder, destinationExists for an archive of another source or one that appeared meanwhile,
// changed for files that changed while copied or an object that is a link or holds other bytes,
// invalidManifest), FingerprintError::unsupportedInput for a source without pcgLocationHint that must be
// read from there, FingerprintError::sourceChanged when the PCG or a side file changed since the source
// was opened, the errors of verifyDirectory, ProjectStore::load and the inventory, FileError,
// tessaro::Cancelled. Never writes the project document.
using CaptureObserver = std::function<void(std::size_t copied, std::size_t total)>;
SourceVersion capture(const SourceVersion& source, const std::filesystem::path& projectURL,
                      bool preservingIdentity, const ExportFolderKinds& exportFolders,
                      const CaptureObserver& observer = {});

// As above; `verifiedManifest` receives the manifest of the archive that was verified or written. It is
// left unchanged when the capture returns another source of the project; its value on entry is unused.
SourceVersion capture(const SourceVersion& source, const std::filesystem::path& projectURL,
                      bool preservingIdentity, const ExportFolderKinds& exportFolders,
                      std::optional<SourceArchiveManifest>& verifiedManifest,
                      const CaptureObserver& observer = {});

// Captures every source of the project at `projectURL` with its identity preserved, in stored order, and
// commits the result against the bytes read first. The first failure ends the run and commits nothing
// (archives already made stay and are reused next time). A document rewritten during the run is
// ProjectRepositoryError::changedProject. `observer` is told the copied files of each source in turn.
KronosProject captureAll(const std::filesystem::path& projectURL, const ExportFolderKinds& exportFolders,
                         const CaptureObserver& observer = {});

// Removes what killed captures into the project in `projectFolder` left: every hidden working folder of a
// capture in "Sources" whose lock no live process holds, with the unfinished archive and the object copies
// in it. Each capture calls it before it starts; the window calls it when it opens the project. Returns
// how many were removed; best effort, never fails.
std::size_t removeAbandonedCaptures(const std::filesystem::path& projectFolder) noexcept;

// Gives the archived `source` the second identity `id`: a new archive folder "Sources/<id>/" of hard links
// to the files of the source's archive (verified copies where the volume cannot link) and a manifest
// differing only in sourceID. Returns the source under the new id without combiVariant, rebased.
// destinationExists when the new folder exists, invalidManifest when the capture gave no manifest of
// this source; any failure after the folder was made removes it.
SourceVersion cloneIdentity(const SourceVersion& source, const UUID& id,
                            const std::filesystem::path& projectURL, const ExportFolderKinds& exportFolders);

// For tests only: replaces the function that creates hard links (link(2) by default, same signature) so
// that a test can make linking fail; null restores the default. Returns the previous function.
using LinkFunction = int (*)(const char* existing, const char* newPath);
LinkFunction replaceLinkFunction(LinkFunction link) noexcept;

} // namespace ProjectSourceArchive

} // namespace tessaro
