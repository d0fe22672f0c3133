#include "Document/DraftDependencyError.h"
#include "Document/PCGProjectWriteError.h"
#include "PCG/PCGInspectionCache.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectSourceArchive.h"
#include "Project/ProjectStore.h"
#include "Project/SourceFingerprint.h"
#include "Project/SourceInventory.h"
#include "Samples/FingerprintError.h"
#include "Services/FileHashEvidence.h"
#include "Services/FileStager.h"
#include "Support/AtomicFile.h"
#include "Support/Cancellation.h"
#include "Support/Error.h"
#include "Support/FileDescriptor.h"
#include "Support/Files.h"
#include "Support/JSONCoding.h"
#include "Support/Paths.h"
#include "Support/SourceArchiveError.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <unordered_map>

namespace tessaro::ProjectSourceArchive {

namespace {

namespace fs = std::filesystem;

constexpr mode_t kReadOnly = 0444;

constexpr FileOperation kReading = FileOperation::reading;
constexpr FileOperation kWriting = FileOperation::writing;
constexpr FileOperation kCreating = FileOperation::creating;
constexpr FileOperation kMoving = FileOperation::moving;
// Each capture works in one locked folder "Sources/.<UUID>.archive.tmp": the new archive in "archive",
// the copies on their way into the object store in "objects". A capture that is killed leaves only that
// folder, which the next capture into the project, or the next start, proves abandoned and removes.
constexpr TemporaryFolder::Pattern kCaptureFolder{".", ".archive.tmp"};

std::atomic<LinkFunction>& linkFunction() {
    static std::atomic<LinkFunction> function{&::link};
    return function;
}

std::string archiveFolderName(const UUID& id) {
    return "Sources/" + id.toString();
}

// Removes a temporary file or folder on every way out unless it was given its final name. A failing
// removal is ignored: the first error is the one to report.
class RemovedOnExit {
public:
    explicit RemovedOnExit(fs::path path) : path_(std::move(path)) {}
    ~RemovedOnExit() {
        if (!kept_) {
            std::error_code ignored;
            fs::remove_all(path_, ignored);
        }
    }
    RemovedOnExit(const RemovedOnExit&) = delete;
    RemovedOnExit& operator=(const RemovedOnExit&) = delete;

    const fs::path& path() const noexcept { return path_; }
    void keep() noexcept { kept_ = true; }

private:
    fs::path path_;
    bool kept_ = false;
};

// Writes the new file `to` with the bytes of `from`, hashing them on the way: changed when what was read
// from `from` does not hold `digest`. The copy is not yet durable.
void copyHashing(const fs::path& from, const fs::path& to, const std::string& digest) {
    if (FileStager::copyHashing(from, to) != digest) {
        throw SourceArchiveError::changed();
    }
}

void synchronizeFile(const fs::path& file) {
    FileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!descriptor.isOpen() || ::fsync(descriptor.get()) != 0) {
        throw FileError(kWriting, file, errno);
    }
}

// A copy made by copyHashing, made durable, proven by reading it back and made read-only.
void settleCopy(const fs::path& file, const std::string& digest) {
    synchronizeFile(file);
    if (FileStager::hashFile(file) != digest) {
        throw SourceArchiveError::changed();
    }
    if (::chmod(file.c_str(), kReadOnly) != 0) {
        throw FileError(kWriting, file, errno);
    }
}

// Writes a new file `to` (never over an existing one) with the bytes of `from`, makes it durable, proves
// that it holds `digest` and makes it read-only. changed when the copy holds other bytes.
void writeVerifiedCopy(const fs::path& from, const fs::path& to, const std::string& digest) {
    copyHashing(from, to, digest);
    settleCopy(to, digest);
}

// The one place an archived file is made from an object or an archived file holding `digest`: a hard
// link, or where the volume cannot link the two (FAT or exFAT, another device, too many links) a
// verified read-only copy.
void placeArchivedFile(const fs::path& existing, const fs::path& destination, const std::string& digest) {
    if (linkFunction().load()(existing.c_str(), destination.c_str()) == 0) {
        return;
    }
    const int linkError = errno;
    if (linkError != EXDEV && linkError != EPERM && linkError != EMLINK && linkError != ENOTSUP &&
        linkError != EOPNOTSUPP) {
        throw FileError(kWriting, destination, linkError);
    }
    writeVerifiedCopy(existing, destination, digest);
}

// New objects of the store, each first written as a temporary into the capture's folder `staging` (on the
// store's volume). All copies are written before any is made durable, so the volume flushes them together
// instead of one by one; each becomes an object only once it is durable and proven by reading it back,
// and never replaces an object another capture put there meanwhile. Temporaries not moved into place are
// removed on every way out.
class ObjectBatch {
public:
    ObjectBatch(fs::path store, fs::path staging) : store_(std::move(store)), staging_(std::move(staging)) {}

    // Copies `file`, proven on the way to hold `digest`, unless the store holds `digest` already or this
    // batch copies it.
    void add(const fs::path& file, const std::string& digest) {
        if (Paths::existsWithoutFollowing(store_ / digest) || !digests_.insert(digest).second) {
            return;
        }
        const fs::path temporary = staging_ / std::to_string(pending_.size());
        pending_.emplace_back(temporary, digest);
        copyHashing(file, temporary, digest);
    }

    // Moves every copy into place. Afterwards each digest added names an object of the store.
    void commit() {
        for (Pending& copy : pending_) {
            throwIfCancelled();
            settleCopy(copy.guard.path(), copy.digest);
        }
        for (Pending& copy : pending_) {
            const fs::path object = store_ / copy.digest;
            if (Paths::existsWithoutFollowing(object)) {
                continue; // another capture stored it meanwhile; object() proves that one
            }
            if (::renameat2(AT_FDCWD, copy.guard.path().c_str(), AT_FDCWD, object.c_str(),
                            RENAME_NOREPLACE) != 0) {
                throw FileError(kMoving, copy.guard.path(), errno);
            }
            copy.guard.keep();
            moved_.insert(copy.digest);
        }
    }

    // The object holding `digest`. One this batch moved into place was proven before the move; any other
    // is read again.
    fs::path object(const std::string& digest) const {
        const fs::path object = store_ / digest;
        struct stat status {};
        if (::lstat(object.c_str(), &status) != 0) {
            throw FileError(kReading, object, errno);
        }
        if (S_ISLNK(status.st_mode) || Paths::resolved(object) != object ||
            (!moved_.contains(digest) && FileStager::hashFile(object) != digest)) {
            throw SourceArchiveError::changed();
        }
        return object;
    }

private:
    struct Pending {
        Pending(fs::path temporary, std::string digest)
            : guard(std::move(temporary)), digest(std::move(digest)) {}
        RemovedOnExit guard;
        std::string digest;
    };

    fs::path store_;
    fs::path staging_;
    std::set<std::string> digests_;
    std::set<std::string> moved_;
    std::deque<Pending> pending_; // a deque never moves its guards
};

std::vector<std::string> pathTexts(const std::vector<fs::path>& files) {
    std::vector<std::string> texts;
    texts.reserve(files.size());
    for (const fs::path& file : files) {
        texts.push_back(file.native());
    }
    return texts;
}

SourceVersion archivedSource(SourceVersion source, const std::string& pcgPath,
                             const std::string& contentPrint, const fs::path& root) {
    source.contentFingerprint = contentPrint;
    source.archiveRelativePath = archiveFolderName(source.id) + "/" + pcgPath;
    return rebased(source, root);
}

void writeManifest(const SourceArchiveManifest& manifest, const fs::path& file, bool storedForm) {
    const nlohmann::json json(manifest);
    const std::string text = storedForm ? JSONCoding::encodeDocument(json) : json.dump();
    writeNewFile(file, ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The archive as read from the source's location: the entries in inventory order and its content
// fingerprint, linked into the temporary folder `temporary`.
struct CopiedArchive {
    std::vector<SourceArchiveEntry> entries;
    std::string contentPrint;
    std::string pcgPath;
};

// `files` is the inventory taken before the copy; it is taken again afterwards and must not differ. The
// archive is built in `temporary`, the new objects are staged in `staging`.
CopiedArchive copySource(const SourceVersion& source, const fs::path& pcg, const std::vector<fs::path>& files,
                         const fs::path& root, const fs::path& temporary, const fs::path& staging,
                         const ExportFolderKinds& exportFolders, const CaptureObserver& observer) {
    const fs::path pcgFolder = pcg.parent_path();
    const fs::path store = relativeURL("SourceObjects", root);

    CopiedArchive archive;
    archive.pcgPath = "files/" + pcg.filename().string();
    ObjectBatch objects(store, staging);
    std::vector<std::string> digests;
    digests.reserve(files.size());
    const auto tell = [&](std::size_t copied) {
        if (observer) {
            observer(copied, files.size());
        }
    };
    tell(0);
    for (const fs::path& file : files) {
        throwIfCancelled();
        digests.push_back(FileStager::hashFile(file));
        objects.add(file, digests.back());
        tell(digests.size());
    }
    objects.commit();
    for (std::size_t index = 0; index < files.size(); ++index) {
        throwIfCancelled();
        const fs::path& file = files[index];
        const std::string& digest = digests[index];
        const std::string entryPath = "files/" + file.native().substr(pcgFolder.native().size() + 1);
        const fs::path destination = relativeURL(entryPath, temporary);
        std::error_code error;
        fs::create_directories(destination.parent_path(), error);
        if (error) {
            throw FileError(kCreating, destination.parent_path(), error.value());
        }
        placeArchivedFile(objects.object(digest), destination, digest);
        struct stat status {};
        if (::lstat(destination.c_str(), &status) != 0 || status.st_size < 0) {
            throw SourceArchiveError::invalidManifest();
        }
        archive.entries.push_back({entryPath, digest, static_cast<std::uint64_t>(status.st_size)});
    }
    if (pathTexts(inventory(pcg, fs::path(pcg).replace_extension(), pcgFolder, exportFolders)) !=
        pathTexts(files)) {
        throw SourceArchiveError::changed();
    }
    SourceFingerprint::verify(source, pcg);
    archive.contentPrint = contentFingerprint(archive.entries, archive.pcgPath);
    return archive;
}

// Whether the source's files, `files` as inventoried below the PCG's folder, are exactly the files of the
// verified archive `archive` in the folder `archiveFolder`: the same PCG, every file under the path of an
// entry and holding that entry's digest, no entry left over. Such a source is the archived version itself,
// proven without copying anything. A file is compared with its archived copy, which the verification has
// just hashed, and hashed itself only where comparing proves nothing.
bool holdsArchivedFiles(const fs::path& pcg, const std::vector<fs::path>& files,
                        const SourceArchiveManifest& archive, const fs::path& archiveFolder) {
    if (files.size() != archive.files.size() || archive.pcgPath != "files/" + pcg.filename().string()) {
        return false;
    }
    std::unordered_map<std::string_view, std::string_view> digests;
    digests.reserve(archive.files.size());
    for (const SourceArchiveEntry& entry : archive.files) {
        digests.emplace(entry.path, entry.sha256);
    }
    const std::size_t folderLength = pcg.parent_path().native().size() + 1;
    for (const fs::path& file : files) {
        throwIfCancelled();
        const std::string entryPath = "files/" + file.native().substr(folderLength);
        const auto entry = digests.find(entryPath);
        if (entry == digests.end()) {
            return false;
        }
        std::optional<std::string> digest =
            FileStager::digestByComparison(file, relativeURL(entryPath, archiveFolder));
        if (!digest) {
            digest = FileStager::hashFile(file);
        }
        if (*digest != entry->second) {
            return false;
        }
    }
    return true;
}

// An archived source of the project at `projectURL` holding the same files, which a capture that need
// not keep its identity returns instead of a second archive.
std::optional<SourceVersion> equalArchivedSource(const SourceVersion& source, const std::string& contentPrint,
                                                 const fs::path& projectURL, const fs::path& root) {
    if (!Paths::existsWithoutFollowing(projectURL)) {
        return std::nullopt;
    }
    for (const SourceVersion& candidate : ProjectStore::load(projectURL).sources) {
        if (!candidate.combiVariant && candidate.metadataFingerprint == source.metadataFingerprint &&
            candidate.contentFingerprint == contentPrint && candidate.archiveRelativePath) {
            verifyDirectory(relativeURL(archiveFolderName(candidate.id), root));
            return rebased(candidate, root);
        }
    }
    return std::nullopt;
}

// Tells the inspection cache that the archived PCG of `archived` holds the bytes of the source's PCG `pcg`,
// so that the window's snapshot of the opened source also serves everything that reads the archived copy
// from now on, instead of a second copy of the whole bank. The capture has just hashed both within its
// hash scope, so comparing their digests reads nothing again where the volume is trusted. A file that
// cannot be stamped or hashed now is simply not shared: the archive stands either way.
SourceVersion sharingSnapshot(SourceVersion archived, const fs::path& pcg) {
    if (!archived.pcgLocationHint) {
        return archived;
    }
    const fs::path copy = *archived.pcgLocationHint;
    try {
        PCGInspectionCache::shared().recordCopy(
            copy, pcg, [&] { return FileStager::hashFile(copy) == FileStager::hashFile(pcg); });
    } catch (const Error&) {
        // Not shared then; nothing else depends on it.
    }
    return archived;
}

// Whether `path` lies in the hidden folder a capture works in below `root`.
bool isInCaptureTemporary(const fs::path& path, const fs::path& root) {
    const std::optional<std::string> inside = Paths::relativePath(path, root);
    if (!inside) {
        return false;
    }
    for (const fs::path& piece : fs::path(*inside)) {
        const std::string name = piece.string();
        if (name.starts_with(kCaptureFolder.prefix) && name.ends_with(kCaptureFolder.suffix)) {
            return true;
        }
    }
    return false;
}

SourceVersion captureInto(const SourceVersion& given, const fs::path& projectURL, const fs::path& root,
                          bool preservingIdentity, const ExportFolderKinds& exportFolders,
                          std::optional<SourceArchiveManifest>& verifiedManifest,
                          const CaptureObserver& observer);

} // namespace

SourceVersion capture(const SourceVersion& given, const fs::path& projectURL, bool preservingIdentity,
                      const ExportFolderKinds& exportFolders,
                      std::optional<SourceArchiveManifest>& verifiedManifest,
                      const CaptureObserver& observer) {
    // One memo for the whole capture: the archive's verification hashes what proving the source equal to
    // it compares against.
    const FileHashScope hashes;
    const fs::path root = Paths::resolved(fs::absolute(projectURL).parent_path());
    try {
        return captureInto(given, projectURL, root, preservingIdentity, exportFolders, verifiedManifest,
                           observer);
    } catch (const FileError& error) {
        // What the user chose is the project (or the export) the archive goes into; a hidden temporary of
        // the capture means nothing to them, and a full volume is the project's volume.
        const bool full = error.errorNumber() == ENOSPC || error.errorNumber() == EDQUOT;
        if (isInCaptureTemporary(error.path(), root) ||
            (full && Paths::isStrictlyInside(error.path(), root))) {
            throw error.about(root);
        }
        throw;
    }
}

namespace {

SourceVersion captureInto(const SourceVersion& given, const fs::path& projectURL, const fs::path& root,
                          bool preservingIdentity, const ExportFolderKinds& exportFolders,
                          std::optional<SourceArchiveManifest>& verifiedManifest,
                          const CaptureObserver& observer) {
    SourceVersion source = given;
    fs::path archiveFolder = relativeURL(archiveFolderName(source.id), root);

    std::optional<SourceArchiveManifest> existing;
    if (Paths::existsWithoutFollowing(archiveFolder)) {
        SourceArchiveManifest manifest = verifyDirectory(archiveFolder);
        if (manifest.sourceID != source.id || manifest.metadataFingerprint != source.metadataFingerprint) {
            throw SourceArchiveError::destinationExists();
        }
        if (source.contentFingerprint && *source.contentFingerprint != manifest.contentFingerprint) {
            throw SourceArchiveError::changed();
        }
        verifiedManifest = manifest;
        if (preservingIdentity) {
            return archivedSource(source, manifest.pcgPath, manifest.contentFingerprint, root);
        }
        if (source.archiveRelativePath && source.pcgLocationHint &&
            relativeURL(*source.archiveRelativePath, root) == Paths::resolved(*source.pcgLocationHint)) {
            SourceVersion result = rebased(source, root);
            result.contentFingerprint = manifest.contentFingerprint;
            return result;
        }
        existing = std::move(manifest);
    }

    if (!source.pcgLocationHint) {
        throw DraftDependencyError::missingPCGPath();
    }
    const fs::path pcg = Paths::resolved(*source.pcgLocationHint);
    const fs::path stemFolder = fs::path(pcg).replace_extension();
    if (Paths::isSameOrInside(archiveFolder, stemFolder)) {
        throw SourceArchiveError::unsafePath();
    }
    const std::vector<fs::path> files = inventory(pcg, stemFolder, pcg.parent_path(), exportFolders);
    if (existing && holdsArchivedFiles(pcg, files, *existing, archiveFolder)) {
        // Checked again after the digests, as after a copy: a file added or removed meanwhile, or a PCG or
        // side file changed since the source was opened, is refused the same way.
        if (pathTexts(inventory(pcg, stemFolder, pcg.parent_path(), exportFolders)) != pathTexts(files)) {
            throw SourceArchiveError::changed();
        }
        SourceFingerprint::verify(source, pcg);
        return sharingSnapshot(archivedSource(source, existing->pcgPath, existing->contentFingerprint, root),
                               pcg);
    }
    SourceFingerprint::verify(source, pcg);

    for (const char* folder : {"Sources", "SourceObjects"}) {
        const fs::path location = relativeURL(folder, root);
        std::error_code error;
        fs::create_directories(location, error);
        if (error) {
            throw FileError(kCreating, location, error.value());
        }
    }
    const fs::path sources = relativeURL("Sources", root);
    removeAbandonedCaptures(root);
    const TemporaryFolder work(sources, kCaptureFolder);
    const fs::path temporary = work.path() / "archive";
    const fs::path staging = work.path() / "objects";
    for (const fs::path& folder : {temporary, staging}) {
        if (::mkdir(folder.c_str(), 0755) != 0) {
            throw FileError(kCreating, folder, errno);
        }
    }
    const CopiedArchive copied =
        copySource(source, pcg, files, root, temporary, staging, exportFolders, observer);

    if (existing && existing->contentFingerprint == copied.contentPrint) {
        return sharingSnapshot(archivedSource(source, existing->pcgPath, copied.contentPrint, root), pcg);
    }
    if (!preservingIdentity) {
        if (std::optional<SourceVersion> equal =
                equalArchivedSource(source, copied.contentPrint, projectURL, root)) {
            return sharingSnapshot(*equal, pcg);
        }
    }
    if (existing) {
        // The archive under this id is never rewritten: the changed source becomes a source of its own.
        source.id = UUID::random();
        archiveFolder = relativeURL(archiveFolderName(source.id), root);
    }
    source.contentFingerprint = copied.contentPrint;

    const SourceArchiveManifest manifest{1,
                                         source.id,
                                         source.metadataFingerprint,
                                         copied.contentPrint,
                                         *source.pcgLocationHint,
                                         copied.pcgPath,
                                         copied.entries};
    writeManifest(manifest, relativeURL("Archive.json", temporary), true);
    verifiedManifest = verifyDirectory(temporary);
    throwIfCancelled();
    if (Paths::existsWithoutFollowing(archiveFolder)) {
        throw SourceArchiveError::destinationExists();
    }
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, archiveFolder.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) {
            throw SourceArchiveError::destinationExists();
        }
        throw FileError(kMoving, temporary, errno);
    }
    synchronizeFolder(archiveFolder.parent_path());
    return sharingSnapshot(archivedSource(source, copied.pcgPath, copied.contentPrint, root), pcg);
}

} // namespace

std::size_t removeAbandonedCaptures(const fs::path& projectFolder) noexcept {
    return TemporaryFolder::removeAbandoned(projectFolder / "Sources", kCaptureFolder);
}

SourceVersion capture(const SourceVersion& source, const fs::path& projectURL, bool preservingIdentity,
                      const ExportFolderKinds& exportFolders, const CaptureObserver& observer) {
    std::optional<SourceArchiveManifest> discarded;
    return capture(source, projectURL, preservingIdentity, exportFolders, discarded, observer);
}

KronosProject captureAll(const fs::path& projectURL, const ExportFolderKinds& exportFolders,
                         const CaptureObserver& observer) {
    const Bytes before = readWholeFile(projectURL, ProjectStore::maximumDocumentBytes);
    // Decoded from the very bytes the final write expects, so the two cannot come from different reads.
    KronosProject project = ProjectStore::load(before, projectURL);
    for (SourceVersion& source : project.sources) {
        source = capture(source, projectURL, true, exportFolders, observer);
    }
    if (readWholeFile(projectURL, ProjectStore::maximumDocumentBytes) != before) {
        throw PCGProjectWriteError::stalePlan();
    }
    ProjectRepository::replaceExpectingContents(project, projectURL, before);
    return project;
}

SourceVersion cloneIdentity(const SourceVersion& source, const UUID& id, const fs::path& projectURL,
                            const ExportFolderKinds& exportFolders) {
    std::optional<SourceArchiveManifest> manifest;
    const SourceVersion captured = capture(source, projectURL, true, exportFolders, manifest);
    const fs::path root = Paths::resolved(fs::absolute(projectURL).parent_path());
    const fs::path oldFolder = relativeURL(archiveFolderName(captured.id), root);
    if (!manifest || manifest->sourceID != captured.id) {
        throw SourceArchiveError::invalidManifest();
    }
    const fs::path newFolder = relativeURL(archiveFolderName(id), root);
    if (Paths::existsWithoutFollowing(newFolder)) {
        throw SourceArchiveError::destinationExists();
    }
    std::error_code error;
    fs::create_directories(newFolder, error);
    if (error) {
        throw FileError(kCreating, newFolder, error.value());
    }
    RemovedOnExit newFolderGuard(newFolder);
    for (const SourceArchiveEntry& entry : manifest->files) {
        throwIfCancelled();
        const fs::path destination = relativeURL(entry.path, newFolder);
        fs::create_directories(destination.parent_path(), error);
        if (error) {
            throw FileError(kCreating, destination.parent_path(), error.value());
        }
        placeArchivedFile(relativeURL(entry.path, oldFolder), destination, entry.sha256);
    }
    SourceArchiveManifest cloned = *manifest;
    cloned.sourceID = id;
    writeManifest(cloned, relativeURL("Archive.json", newFolder), false);
    newFolderGuard.keep();

    SourceVersion result = captured;
    result.id = id;
    result.combiVariant.reset();
    result.archiveRelativePath = archiveFolderName(id) + "/" + manifest->pcgPath;
    return rebased(result, root);
}

LinkFunction replaceLinkFunction(LinkFunction link) noexcept {
    return linkFunction().exchange(link == nullptr ? &::link : link);
}

} // namespace tessaro::ProjectSourceArchive
