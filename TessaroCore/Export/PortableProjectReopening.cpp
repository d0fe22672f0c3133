/*
 * Reads an export folder back: verify() proves it and returns its project, and open() turns it
 * into a new working project. verify() works from the outside in, from the descriptor over the
 * listed files to the loaded snapshot, and only then runs the proofs that rely on its content.
 * open() starts from the project verify() returns, archives its sources again through
 * archivedUnchanged, and builds everything in a temporary folder beside the destination. The
 * destination appears only with the final move, so a failure before it leaves no partial project
 * there.
 */
#include "Document/DraftSlotOrigin.h"
#include "Export/ExternalLibraryProfileReport.h"
#include "Export/KarmaWaveformPolicy.h"
#include "Export/PortableProjectPackage.h"
#include "Export/ReportResourceProof.h"
#include "Export/StereoExportProof.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListReader.h"
#include "Project/ExportFileChecksum.h"
#include "Project/ExportFolderPlan.h"
#include "Project/PortableProjectError.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectSourceArchive.h"
#include "Project/ProjectStore.h"
#include "Project/SourceFingerprint.h"
#include "Samples/FingerprintError.h"
#include "Services/FileHashEvidence.h"
#include "Services/FileStager.h"
#include "Slots/PCGSlotEditValidator.h"
#include "Slots/ProjectSetlistSettingsEditor.h"
#include "SoundEditing/ProjectCombiEditorSources.h"
#include "SoundEditing/ProjectSoundEditorSources.h"
#include "Support/AtomicFile.h"
#include "Support/Cancellation.h"
#include "Support/Error.h"
#include "Support/Files.h"
#include "Support/Folders.h"
#include "Support/JSONCoding.h"
#include "Support/JSONShape.h"
#include "Support/Paths.h"
#include "Support/SourceArchiveError.h"

#include <cerrno>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/stat.h>
#include <system_error>

namespace tessaro::PortableProjectPackage {

namespace fs = std::filesystem;

namespace {

// The descriptor and the checksum list are small documents; anything near this size is not one.
constexpr std::size_t kMaximumListBytes = std::size_t{64} * 1024 * 1024;
// Names the temporary folder and also finds abandoned ones, so removeAbandoned and the new
// TemporaryFolder must be given the same suffix.
constexpr std::string_view kResumeFolderSuffix = ".resume.tmp";

std::string textOf(const fs::path& file) {
    // The limit bounds how much a wrong or damaged document can make this read; the bytes are
    // passed on unconverted, with their length, so zero bytes survive.
    const Bytes bytes = readWholeFile(file, kMaximumListBytes);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

PortableProjectDescriptor readDescriptor(const fs::path& folder) {
    const fs::path file = ProjectSourceArchive::relativeURL(PortableProjectDescriptor::kDocumentName, folder);
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0) {
        // Only an absent descriptor means that the folder holds no resumable project; other
        // failures, such as denied access, stay reading errors of the file.
        if (errno == ENOENT) {
            throw PortableProjectError::missingProject();
        }
        throw FileError(FileOperation::reading, file, errno);
    }
    static const JSONShape shape =
        JSONShape::record({"schemaVersion", "projectFile", "projectID", "sourceIDs"});
    PortableProjectDescriptor descriptor =
        JSONCoding::decodeDocumentAs<PortableProjectDescriptor>(textOf(file), shape, file);
    // attach() writes exactly these two values. A descriptor naming another file is refused here,
    // before verify() builds a path from the name.
    if (descriptor.schemaVersion != 1 || descriptor.projectFile != kSnapshotName) {
        throw PortableProjectError::invalidPackage();
    }
    return descriptor;
}

// Every listed file has its digest, and the folder holds exactly the listed files besides the list.
void checkListedFiles(const fs::path& folder) {
    const fs::path file = ProjectSourceArchive::relativeURL(ExportFileChecksum::kDocumentName, folder);
    const std::vector<ExportFileChecksum> listed =
        namingFile(file, [&] { return ExportFileChecksum::decodeDocument(textOf(file)); });
    std::set<std::string> paths;
    // A loop of its own, so the whole list is judged before the first file is hashed. insert()
    // reports false for a path already held: the list a, b, a fails at its third entry.
    for (const ExportFileChecksum& entry : listed) {
        if (entry.path == ExportFileChecksum::kDocumentName || !paths.insert(entry.path).second) {
            throw PortableProjectError::invalidPackage();
        }
    }
    for (const ExportFileChecksum& entry : listed) {
        throwIfCancelled();
        if (FileStager::hashFile(ProjectSourceArchive::relativeURL(entry.path, folder)) != entry.sha256) {
            throw PortableProjectError::changedFile();
        }
    }
    // The list cannot contain its own digest, so its name joins the expected paths only after the
    // hashing. With a and b listed, the folder must hold a, b and the list; a further file c makes
    // the sets differ.
    paths.insert(std::string(ExportFileChecksum::kDocumentName));
    const std::vector<std::string> present = ExportFileChecksum::inventoryPaths(folder);
    if (std::set<std::string>(present.begin(), present.end()) != paths) {
        throw PortableProjectError::changedFile();
    }
}

void checkFit(const KronosProject& project, const PortableProjectDescriptor& descriptor) {
    // The sizes are compared first because the loop indexes both lists and stops once `fits` is
    // false. Sources A, B against ids B, A have equal sizes but fail at index 0. The test for
    // export settings is what lets checkBase dereference them.
    bool fits = project.id == descriptor.projectID && project.sources.size() == descriptor.sourceIDs.size() &&
                project.exportSettings.has_value();
    for (std::size_t index = 0; fits && index < project.sources.size(); ++index) {
        fits = project.sources[index].id == descriptor.sourceIDs[index] &&
               project.sources[index].archiveRelativePath.has_value();
    }
    if (!fits) {
        throw PortableProjectError::invalidPackage();
    }
}

void runProofs(const KronosProject& project, const fs::path& snapshot, const fs::path& folder) {
    // Each proof throws when it fails, so their order decides which error is reported. The
    // archives come first; checkDraftSlots later reads PCGs out of them.
    ProjectSourceArchive::verify(project, snapshot);
    ReportResourceProof::verify(project, folder);
    KarmaWaveformPolicy::verifyReport(project, folder);
    StereoExportProof::verify(project, folder);
    ExternalLibraryProfileReport::verifyReport(project, folder);
    ProjectSoundEditor::verify(project);
    ProjectSoundEditor::verifyExported(project, folder);
    ProjectCombiEditor::verify(project);
    ProjectCombiEditor::verifyExportedControls(project, folder);
    ProjectSetlistSettingsEditor::verifyExported(project, folder);
}

// Each draft slot must be an allowed edit of the slot its archived source holds.
void checkDraftSlots(const KronosProject& project) {
    // Grouped by source, so a PCG is read and parsed once however many slots came from it, and not
    // at all when no slot did.
    for (const SourceVersion& source : project.sources) {
        std::vector<const DraftSlot*> slots;
        for (const DraftSetlist& setlist : project.draftSetlists) {
            for (const DraftSlot& slot : setlist.slots) {
                if (slot.sourceID == source.id) {
                    slots.push_back(&slot);
                }
            }
        }
        if (slots.empty()) {
            continue;
        }
        const fs::path pcg = source.pcgLocationHint.value_or(std::string());
        const PCGFile file = PCGChunkReader::read(pcg);
        const std::vector<PCGSlotSummary> summaries = PCGSetListReader::read(file.root, file.data);
        for (const DraftSlot* slot : slots) {
            throwIfCancelled();
            // The original is rebuilt from the archived PCG and not taken from the project, so the
            // draft is measured against the source's own bytes.
            const DraftSlot original = DraftSlotOrigin::original(*slot, pcg, ByteView(file.data),
                                                                 std::span<const PCGSlotSummary>(summaries));
            PCGSlotEditValidator::validate(original, *slot);
        }
    }
}

void checkBase(const KronosProject& project) {
    const SourceVersion& base = project.exportSettings->baseSource;
    const fs::path pcg = base.pcgLocationHint.value_or(std::string());
    // The recorded fingerprint is the one the plan's settings carried into the snapshot.
    // metadataFiles gathers the side files too, so a change in one of them is noticed like a
    // change in the PCG.
    if (SourceFingerprint::calculate(SourceFingerprint::metadataFiles(pcg)) != base.metadataFingerprint) {
        throw FingerprintError::sourceChanged();
    }
}

// Copies the folder `from` with everything in it to `to`, which must not exist. Links are refused: the
// package was listed without any, so one here was swapped in meanwhile.
void copyFolder(const fs::path& from, const fs::path& to) {
    // mkdir fails when the path exists, which keeps the copy from mixing with older content. It
    // makes one level only; the recursion below makes each subfolder the same way.
    if (::mkdir(to.c_str(), 0755) != 0) {
        throw FileError(FileOperation::creating, to, errno);
    }
    std::error_code error;
    // The error_code forms do not throw: a failed open or increment ends the loop, and the test
    // after it tells an unreadable folder from one that was fully copied.
    for (fs::directory_iterator entry(from, error), end; !error && entry != end; entry.increment(error)) {
        throwIfCancelled();
        // symlink_status does not follow links; with status() a link would look like the file or
        // folder it points to.
        const fs::file_status status = entry->symlink_status();
        if (fs::is_symlink(status)) {
            throw SourceArchiveError::unsafePath();
        }
        const fs::path target = to / entry->path().filename();
        if (fs::is_directory(status)) {
            copyFolder(entry->path(), target);
        } else {
            // No digest is at hand for these files, so the written copy is compared with the bytes
            // read while copying.
            const std::string copied = FileStager::copyHashing(entry->path(), target);
            if (FileStager::hashFile(target) != copied) {
                throw PortableProjectError::changedFile();
            }
        }
    }
    if (error) {
        throw FileError(FileOperation::listing, from, error.value());
    }
}

void refuseDestination(const fs::path& package, const fs::path& destination) {
    struct stat status {};
    // lstat also succeeds for a link whose target is missing, so such a link counts as an existing
    // destination.
    if (Paths::isSameOrInside(destination, package) || ::lstat(destination.c_str(), &status) == 0) {
        throw PortableProjectError::destinationExists();
    }
}

} // namespace

KronosProject verify(const fs::path& folder) {
    const FileHashScope hashes; // listed files are hashed once however many proofs read them
    const PortableProjectDescriptor descriptor = readDescriptor(folder);
    checkListedFiles(folder);
    // checkListedFiles accepts no unlisted file, so the snapshot loaded here has already had its
    // digest compared.
    const fs::path snapshot = ProjectSourceArchive::relativeURL(descriptor.projectFile, folder);
    const KronosProject project = ProjectStore::load(snapshot);
    checkFit(project, descriptor);
    runProofs(project, snapshot, folder);
    const PCGFile candidate =
        PCGChunkReader::read(ProjectSourceArchive::relativeURL("Candidate.PCG", folder));
    // The exported PCG has to parse and hold valid set lists itself; its matching digest only
    // shows that it is the file that was listed.
    PCGSetListReader::validate(candidate.root, candidate.data);
    checkDraftSlots(project);
    checkBase(project);
    return project;
}

fs::path open(const fs::path& folder, const fs::path& destination, const ExportFolderKinds& exportFolders) {
    const FileHashScope hashes;
    const fs::path package = Paths::resolved(folder);
    const fs::path target = Paths::resolved(destination);
    // Both paths are resolved, so a destination that reaches the package through a link is
    // recognised. Refusing here costs no hashing and leaves no new parent folders behind.
    refuseDestination(package, target);
    KronosProject project = verify(package);

    const fs::path parent = target.parent_path();
    createFolders(parent);
    TemporaryFolder::removeAbandoned(parent, kResumeFolderSuffix);
    // Placed in the target's own parent so that the finished folder only has to be renamed; the
    // parent must therefore exist first.
    TemporaryFolder building(parent, kResumeFolderSuffix);
    const fs::path projectURL = building.path() / "project.json";
    for (SourceVersion& source : project.sources) {
        // The hints verify() returned point into the package, so the capture reads the archived
        // copies there. Replacing each source in place makes the document written below name the
        // new archives.
        source = archivedUnchanged(source, projectURL, exportFolders);
    }
    // The export settings name the base by a path relative to the project, "ExportBase/" and the
    // file name, so it stays valid when the folder keeps its name.
    copyFolder(package / kBaseFolder, building.path() / kBaseFolder);
    copyStaged(project, package / kStagedFolder, building.path() / kStagedFolder);
    ProjectRepository::writeSnapshot(project, projectURL);
    // Loads the document from disk instead of checking `project` in memory, so what was written is
    // proven as well as the archives.
    ProjectSourceArchive::verify(ProjectStore::load(projectURL), projectURL);
    throwIfCancelled();
    // False means that something took the target's place after refuseDestination looked.
    // `building` is then still a temporary folder and goes with this scope.
    if (!building.moveWithoutReplacing(target)) {
        throw PortableProjectError::destinationExists();
    }
    // Built from `target`, since projectURL still names the temporary folder, which is gone after
    // the move.
    return target / "project.json";
}

} // namespace tessaro::PortableProjectPackage
