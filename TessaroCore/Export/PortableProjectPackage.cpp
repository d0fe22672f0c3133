/*
 * Builds the resumable project inside an export folder that is still being written. attach()
 * archives the sources first, because checkSampleBanks compares the sample banks with those fresh
 * archives; the target PCG, the staged files, the snapshot and the descriptor follow in that
 * order. Digests are plain strings throughout: each copy is read back and its digest compared with
 * the one expected. A failure throws and leaves the half-filled folder to the caller. The one
 * state shared between calls is an atomic observer pointer.
 */
#include "Export/PortableProjectPackage.h"

#include "Export/ProjectExportPlan.h"
#include "Project/PortableProjectError.h"
#include "Project/ProjectExportError.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectSourceArchive.h"
#include "Project/SourceFingerprint.h"
#include "Samples/FingerprintError.h"
#include "Services/FileStager.h"
#include "Support/AtomicFile.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/Folders.h"
#include "Support/JSONCoding.h"
#include "Support/SourceArchiveError.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/stat.h>
#include <system_error>

namespace tessaro {

namespace fs = std::filesystem;

// The same four keys are read by from_json and named in the record shape that readDescriptor
// decodes with, so a renamed or added field has to change in all three places.
void to_json(nlohmann::json& json, const PortableProjectDescriptor& descriptor) {
    json = nlohmann::json{{"schemaVersion", descriptor.schemaVersion},
                          {"projectFile", descriptor.projectFile},
                          {"projectID", descriptor.projectID},
                          {"sourceIDs", descriptor.sourceIDs}};
}

// Decodes only; whether the schema and the file name are acceptable is decided by readDescriptor.
// The fields are assigned one after another, so a descriptor is complete only when this returns
// normally.
void from_json(const nlohmann::json& json, PortableProjectDescriptor& descriptor) {
    descriptor.schemaVersion = JSONCoding::requiredInteger(json, "schemaVersion");
    descriptor.projectFile = JSONCoding::requiredValue<std::string>(json, "projectFile");
    descriptor.projectID = JSONCoding::requiredValue<UUID>(json, "projectID");
    descriptor.sourceIDs = JSONCoding::requiredValue<std::vector<UUID>>(json, "sourceIDs");
}

namespace PortableProjectPackage {

namespace {

// A function-local static is initialised once even when threads race to it, and the atomic lets
// one thread exchange the pointer while another loads it.
std::atomic<BaseCopyObserver>& baseCopyObserver() {
    static std::atomic<BaseCopyObserver> observer{nullptr};
    return observer;
}

// Upper-case digits are refused because digests are compared as strings and serve as file names:
// 64 times 'a' passes, 64 times 'A' or 63 times 'a' does not.
bool isDigest(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char character) {
               return (character >= '0' && character <= '9') || (character >= 'a' && character <= 'f');
           });
}

// Every file of the export's sample banks must be the very file archived with its source.
void checkSampleBanks(const ProjectExportPlan& plan, const fs::path& folder) {
    // Pointers into `plan`, which outlives this call. They gather the banks of three places, the
    // packages, the aliases and the program reuse, so that one loop applies the same rule to them.
    std::vector<const SamplePackageBank*> banks;
    for (const ProjectSamplePackage& package : plan.samplePackages) {
        for (const SamplePackageBank& bank : package.banks) {
            banks.push_back(&bank);
        }
    }
    for (const std::vector<SamplePackageBank>* list :
         {&plan.sampleBankAliases, &plan.placement.programReuseBanks}) {
        for (const SamplePackageBank& bank : *list) {
            banks.push_back(&bank);
        }
    }
    for (const SamplePackageBank* bank : banks) {
        // The folder is found by the source's id in the export being built, so archivedUnchanged
        // must already have run for that source.
        const fs::path archive =
            ProjectSourceArchive::relativeURL("Sources/" + bank->source.id.toString(), folder);
        const SourceArchiveManifest manifest = ProjectSourceArchive::verifyDirectory(archive);
        std::map<std::string, std::string> digests;
        for (const SourceArchiveEntry& entry : manifest.files) {
            digests.emplace(entry.path, entry.sha256);
        }
        for (const SamplePackageFile& file : bank->files) {
            // Manifest paths carry "files/" before the path inside the source: a bank file
            // "Bank/one" is looked up as "files/Bank/one". A missing entry and a differing digest
            // end in the same error.
            const auto archived = digests.find("files/" + file.relativePath);
            if (archived == digests.end() || archived->second != file.sha256) {
                throw PortableProjectError::changedFile();
            }
        }
    }
}

// The target PCG with its side files beside it in "ExportBase/". Each copy is tied to the fingerprint
// just proven: the bytes read while copying must have the digest the fingerprint was calculated from,
// else the target changed between the check and the copy. The copy is proven by its own digest.
void copyBase(const PCGProjectWritePlan& pcgPlan, const fs::path& base) {
    createFolders(base);
    const std::vector<fs::path> files = SourceFingerprint::metadataFiles(pcgPlan.targetURL);
    // The digests stand in the order of `files`; the copy loop below pairs the two by index.
    const SourceFingerprint::Calculation proven = SourceFingerprint::calculateWithDigests(files);
    if (proven.fingerprint != pcgPlan.target.metadataFingerprint) {
        throw FingerprintError::targetChanged();
    }
    // Loaded once into a local, so that an exchange on another thread cannot put null between the
    // test and the call.
    if (const BaseCopyObserver observer = baseCopyObserver().load()) {
        observer(pcgPlan.targetURL);
    }
    if (SourceFingerprint::metadataFiles(pcgPlan.targetURL) != files) {
        throw FingerprintError::targetChanged(); // a side file came or went
    }
    for (std::size_t index = 0; index < files.size(); ++index) {
        throwIfCancelled();
        const fs::path& file = files[index];
        struct stat status {};
        // lstat describes the link itself; stat would follow it, and the test for a link below
        // could never be true.
        if (::lstat(file.c_str(), &status) != 0) {
            throw FileError(FileOperation::reading, file, errno);
        }
        if (S_ISLNK(status.st_mode)) {
            throw SourceArchiveError::unsafePath();
        }
        // Only the file name is kept, so the PCG and its side files lie flat in one folder, where
        // checkBase later calculates the fingerprint again.
        const fs::path copy = base / file.filename();
        if (FileStager::copyHashing(file, copy) != proven.digests[index]) {
            throw FingerprintError::targetChanged();
        }
        // Reads the written copy back. A difference here concerns the copy and not the target,
        // hence another error than above.
        if (FileStager::hashFile(copy) != proven.digests[index]) {
            throw PortableProjectError::changedFile();
        }
    }
}

void writeText(const fs::path& file, const std::string& text, bool replacing) {
    const ByteView bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    replacing ? writeFileReplacing(file, bytes) : writeNewFile(file, bytes);
}

} // namespace

KronosProject attach(const ProjectExportPlan& plan, const fs::path& folder,
                     const ExportFolderKinds& exportFolders) {
    return attach(plan, folder, folder, exportFolders);
}

KronosProject attach(const ProjectExportPlan& plan, const fs::path& folder, const fs::path& finalFolder,
                     const ExportFolderKinds& exportFolders) {
    if (!plan.pcgPlan) {
        // The writer refuses such a plan before it creates anything; there is no base to attach.
        throw ProjectExportError::noPCGPlan();
    }
    // No document exists at this path yet; the archives are placed relative to it, so it is needed
    // before writeSnapshot creates it.
    const fs::path snapshotURL = folder / kSnapshotName;
    KronosProject snapshot = plan.project;
    for (SourceVersion& source : snapshot.sources) {
        // Captured into `folder`, but the document is read where the folder ends up.
        source =
            ProjectSourceArchive::rebased(archivedUnchanged(source, snapshotURL, exportFolders), finalFolder);
    }
    checkSampleBanks(plan, folder);

    const fs::path base = folder / kBaseFolder;
    copyBase(*plan.pcgPlan, base);
    const std::string targetName = plan.pcgPlan->targetURL.filename().string();
    ProjectExportSettings settings = plan.settings;
    // For the target "SET.PCG" and the final folder "/out/Show" the relative path is
    // "ExportBase/SET.PCG" and the PCG hint "/out/Show/ExportBase/SET.PCG". The archive path is
    // cleared because the base lies in its own folder and not under "Sources/".
    settings.basePCGRelativePath = std::string(kBaseFolder) + "/" + targetName;
    settings.baseSource.archiveRelativePath.reset();
    settings.baseSource.pcgLocationHint = (finalFolder / kBaseFolder / targetName).string();
    settings.baseSource.locationHint = (finalFolder / kBaseFolder).string();
    snapshot.exportSettings = std::move(settings);

    copyStaged(snapshot, plan.stagingDirectory, folder / kStagedFolder);
    ProjectRepository::writeSnapshot(snapshot, snapshotURL);

    // Schema 1 and this file name are the values readDescriptor accepts, so both sides must change
    // together. The ids are added in the snapshot's order, which checkFit compares position by
    // position.
    PortableProjectDescriptor descriptor{1, std::string(kSnapshotName), snapshot.id, {}};
    for (const SourceVersion& source : snapshot.sources) {
        descriptor.sourceIDs.push_back(source.id);
    }
    // Comes after writeSnapshot, so the descriptor never appears before the document it names.
    writeText(folder / PortableProjectDescriptor::kDocumentName, JSONCoding::encodeDocument(descriptor),
              true);

    // Archiving keeps one shared object per content at the root; the archives hold their own links to them.
    const fs::path objects = folder / "SourceObjects";
    std::error_code error;
    // remove_all reports no error when the folder does not exist, so a project without sources
    // passes here.
    fs::remove_all(objects, error);
    if (error) {
        throw FileError(FileOperation::removing, objects, error.value());
    }
    return snapshot;
}

SourceVersion archivedUnchanged(const SourceVersion& source, const fs::path& projectURL,
                                const ExportFolderKinds& exportFolders) {
    SourceVersion archived = ProjectSourceArchive::capture(source, projectURL, true, exportFolders);
    // An archive made from an archive finds only what the PCG's own scripts name; files that the first
    // capture found through an earlier export's manifest would silently be missing.
    if (source.contentFingerprint && archived.contentFingerprint != source.contentFingerprint) {
        // A source without a recorded fingerprint takes whatever was captured. With one recorded,
        // an archive that comes back without any counts as different too.
        throw PortableProjectError::changedFile();
    }
    return archived;
}

void copyStaged(const KronosProject& project, const fs::path& from, const fs::path& to) {
    // The set drops duplicates and sorts: resources with the hashes b, a, b give one copy of a,
    // then one of b. A second copy to the same name would fail, since the file would already
    // exist.
    std::set<std::string> digests;
    for (const Resource& resource : project.resources) {
        if (resource.stagedFileHash) {
            digests.insert(*resource.stagedFileHash);
        }
    }
    for (const std::string& digest : digests) {
        throwIfCancelled();
        // The digest becomes part of two paths below, so its form is checked before either is
        // built.
        if (!isDigest(digest)) {
            throw PortableProjectError::invalidPackage();
        }
        const fs::path staged = ProjectSourceArchive::relativeURL(digest, from);
        if (FileStager::hashFile(staged) != digest) {
            throw PortableProjectError::changedFile();
        }
        // Inside the loop and after the original was proven, so a project without staged files, or
        // one whose first file has changed, gets no empty folder.
        createFolders(to);
        if (FileStager::copyHashing(staged, to / digest) != digest ||
            FileStager::hashFile(to / digest) != digest) {
            throw PortableProjectError::changedFile();
        }
    }
}

BaseCopyObserver replaceBaseCopyObserver(BaseCopyObserver observer) noexcept {
    // Swaps in one atomic step and hands back the old pointer, which a test can put back
    // afterwards.
    return baseCopyObserver().exchange(observer);
}

} // namespace PortableProjectPackage

} // namespace tessaro
