/*
 * Plans an export from a saved project and writes a plan as a folder that appears at the
 * destination only once it is complete. prepare() reads the document's bytes once, passes the
 * placement result on to the PCG, KGE, support audit and assessment steps, and stores the same
 * bytes in the plan. write() first rejects what can be rejected without touching the disk, then
 * builds in a staging folder, and proves the inputs unchanged before the move. Those proofs run
 * both before and after the build because building reads the inputs again. The helpers share no
 * state beyond their arguments.
 */
#include "Export/ProjectExportCoordinator.h"

#include "Dependencies/ExportReviewProjection.h"
#include "Document/DraftDependencyError.h"
#include "Document/PCGProjectWriteError.h"
#include "Export/ExportDestination.h"
#include "Export/ExportLeftovers.h"
#include "Export/PCGProjectWriter.h"
#include "Export/PortableProjectPackage.h"
#include "Export/ProjectExportReports.h"
#include "Export/ProjectSupportBankAudit.h"
#include "PCG/ValidatedPCGReads.h"
#include "Project/EmptySetTarget.h"
#include "Project/ExportFileChecksum.h"
#include "Project/ProjectExportError.h"
#include "Project/ProjectStore.h"
#include "Project/SourceFingerprint.h"
#include "SampleBanks/SamplePackageError.h"
#include "Samples/KGEBankReader.h"
#include "Services/AppLocalization.h"
#include "Services/FileHashEvidence.h"
#include "Services/FileStager.h"
#include "Support/AtomicFile.h"
#include "Support/Cancellation.h"
#include "Support/FileDescriptor.h"
#include "Support/Files.h"
#include "Support/Folders.h"
#include "Support/JSONCoding.h"
#include "Support/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace tessaro::ProjectExportCoordinator {

namespace {

namespace fs = std::filesystem;

// Returns raw bytes rather than a parsed project, so loading and every later comparison refer to
// the same form of the document.
Bytes readDocument(const fs::path& projectURL) {
    return readWholeFile(projectURL, ProjectStore::maximumDocumentBytes);
}

// Compares bytes, not meaning: a document saved again with other spacing but equal content already
// makes the plan stale.
void requireUnchangedDocument(const fs::path& projectURL, const Bytes& expected) {
    if (readDocument(projectURL) != expected) {
        throw PCGProjectWriteError::stalePlan();
    }
}

// A source without any placement is missing from the result, and one with several placements
// counts once.
std::set<UUID> usedSourceIDs(const ProjectPlacementReport& placement) {
    std::set<UUID> ids;
    for (const TargetPlacement& placed : placement.placements) {
        ids.insert(placed.sourceVersionID);
    }
    return ids;
}

// Every source of `project` whose id is in `ids` (all when absent) and that has a stored PCG path still
// gives its fingerprint. A used source without a path cannot be proven at all.
// The sources of `ids` (all of them without), the one that is the target `target` checked as the target.
void verifySources(const KronosProject& project, const std::optional<std::set<UUID>>& ids,
                   const UUID& target) {
    for (const SourceVersion& source : project.sources) {
        if (ids && !ids->contains(source.id)) {
            continue;
        }
        if (!source.pcgLocationHint) {
            // write() passes no ids. prepare() has already refused a placed source without a path,
            // so a pathless one met there has no placement and is skipped.
            if (ids) {
                throw DraftDependencyError::missingPCGPath();
            }
            continue;
        }
        SourceFingerprint::verifyBesideTarget(source, *source.pcgLocationHint, target);
    }
}

// Dereferences plan.pcgPlan, so the caller must have checked that it exists. Sources without a
// stored path add no folder.
std::vector<fs::path> protectedFolders(const ProjectExportPlan& plan) {
    std::vector<fs::path> folders{folderHolding(plan.projectURL), folderHolding(plan.pcgPlan->targetURL)};
    for (const SourceVersion& source : plan.project.sources) {
        if (source.pcgLocationHint) {
            folders.push_back(folderHolding(*source.pcgLocationHint));
        }
    }
    return folders;
}

void writeDocument(const fs::path& file, std::string_view text) {
    writeNewFile(file, ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Every file of the staging folder but its writer's lock, which never reaches the destination.
std::vector<ExportFileChecksum> stagedFiles(const fs::path& staging) {
    std::vector<ExportFileChecksum> files = ExportFileChecksum::inventory(staging);
    // The whole path is compared with the lock's name. Were the lock listed, the checksum document
    // would name a file that the finished folder lacks.
    std::erase_if(files,
                  [](const ExportFileChecksum& file) { return file.path == TemporaryFolder::kLockName; });
    return files;
}

// Everything of the folder the writer builds itself, in the order the entries are made. `destination` is
// where the folder will be moved; the documents name their files there.
void buildFolder(const ProjectExportPlan& plan, const fs::path& staging, const fs::path& destination,
                 ProjectExportMode mode, const ExportFolderKinds& exportFolders) {
    // Like protectedFolders(), this relies on the caller having checked that a PCG plan exists.
    PCGProjectWriter::write(*plan.pcgPlan, staging / ProjectExportReports::kCandidatePCG);
    if (plan.retainedKGE) {
        const fs::path kge = staging / ProjectExportReports::kCandidateKGE;
        writeNewFile(kge, *plan.retainedKGE);
        // Reads the new file back and drops the result: only the exception matters, which ends the
        // export while everything is still in staging.
        KGEBankReader::read(kge);
    }

    // Joins the banks of all packages into one package, so a single KSC covers them: packages with
    // 2 and 3 banks give one with 5, in package order. Repeated banks are not merged here. The KSC
    // text is made from the joined list and must be set before the package is written.
    ProjectSamplePackage samples;
    for (const ProjectSamplePackage& package : plan.samplePackages) {
        samples.banks.insert(samples.banks.end(), package.banks.begin(), package.banks.end());
    }
    samples.collectionKSC = ProjectExportReports::collectionKSC(samples.banks);
    samples.write(staging / ProjectExportReports::kSamplesFolder);

    writeDocument(staging / ExportResultReport::kDocumentName,
                  JSONCoding::encodeDocument(ProjectExportReports::resultReport(plan, mode)));
    // Has to precede the verification plan, which is made from the project returned here.
    const KronosProject snapshot = PortableProjectPackage::attach(plan, staging, destination, exportFolders);
    writeDocument(staging / ProjectExportReports::kVerificationPlanName,
                  JSONCoding::encodeDocument(ProjectExportReports::verificationPlan(plan, snapshot)));
    writeDocument(
        staging / ProjectExportReports::kReadMeName,
        AppLocalization::document(ProjectExportReports::readme(plan.placement, plan.assessment, mode),
                                  AppLocalization::currentLanguage()));
    // Must stay last, since the inventory covers just what is in staging at this moment. The
    // inventory is taken before writeDocument() creates the checksum file, which is why that file
    // does not list itself.
    writeDocument(staging / ExportFileChecksum::kDocumentName,
                  ExportFileChecksum::encodeDocument(stagedFiles(staging)));
}

// The file at `path` itself, never one a symbolic link there leads to; a link is a changed file.
std::string digestWithoutFollowing(const fs::path& path) {
    // The file is addressed by name relative to this open folder. Links in the folder's own path
    // are still followed here, so verifyAliases() compares the resolved path separately.
    const FileDescriptor folder(::open(folderHolding(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen()) {
        throw FileError(FileOperation::reading, folderHolding(path), errno);
    }
    try {
        return FileStager::hashFile(folder.get(), path.filename(), path);
    } catch (const FileError& error) {
        // ELOOP is how a no-follow open reports a link in the last path component. Other errors,
        // such as a missing file, keep their own meaning and pass through.
        if (error.errorNumber() == ELOOP) {
            throw SamplePackageError::changedFile();
        }
        throw;
    }
}

} // namespace

ProjectExportPlan prepare(const ProjectExportRequest& request) {
    const FileHashScope hashes;
    // The target and the sources are read by several steps: within this call each unchanged file is read
    // and parsed once.
    const PCGReadScope reads;
    // These bytes serve the load, the PCG preparation, the check for a changed document and the
    // plan itself, which ties all of them to one state of the file.
    const Bytes projectBytes = readDocument(request.projectURL);
    KronosProject savedProject = ProjectStore::load(projectBytes, request.projectURL);
    // From here on two projects exist: planning works on the derived one, while the saved one is
    // carried into the plan as loaded.
    KronosProject project = ExportReview::projectForExport(savedProject);
    if (project.emptyTarget) {
        EmptySetTarget::verifyBase(request.targetURL);
    }

    ProjectPlacementRequest placementRequest;
    placementRequest.projectURL = request.projectURL;
    placementRequest.stagingDirectory = request.stagingDirectory;
    placementRequest.target = request.target;
    placementRequest.targetPCGURL = request.targetURL;
    placementRequest.availableAddresses = request.availableAddresses;
    placementRequest.startSetlist = static_cast<int>(request.startSetlist);
    placementRequest.secondaryAddresses = request.secondaryAddresses;
    placementRequest.drumPatternTargets.assign(request.drumPatternTargets.begin(),
                                               request.drumPatternTargets.end());
    placementRequest.existingProgramTargets = request.existingProgramTargets;
    placementRequest.referenceTargets = request.referenceTargets;
    ProjectPlacementReport placement = ProjectPlacementPlanner::plan(placementRequest);
    // The policy has to be applied before the steps below, because the PCG preparation, the KGE
    // plan and the assessment all read the secondary result it returns.
    placement.secondary = request.karmaWaveformPolicy.assess(std::move(placement.secondary));

    std::optional<PCGProjectWritePlan> pcgPlan;
    std::optional<std::string> pcgProblem;
    // A cancellation is not caught here and ends the preparation instead of becoming a PCG
    // problem.
    try {
        pcgPlan = PCGProjectWriter::prepareUsingReport(request.projectURL, projectBytes, project, placement,
                                                       request.target, request.targetURL,
                                                       request.startSetlist, request.karmaWaveformPolicy);
    } catch (const Error& error) {
        // Not fatal: the assessment carries the reason, and only writing a folder needs the PCG plan.
        pcgProblem = error.description();
    }

    const std::set<UUID> sourceIDs = usedSourceIDs(placement);
    KGETransferPlan kge = KGETransferPlan::prepare(project, request.targetURL,
                                                   placement.secondary.karmaReferences, request.geTargets);
    // Needs the KGE plan first, as the audit is given the KGE bytes that the export would carry.
    std::vector<ExportRequirement> supportEvidence =
        ProjectSupportBankAudit::inspect(project, sourceIDs, request.targetURL, kge.bytes);
    // Appended after the audit's entries: if two verified entries share an id, the assessment
    // keeps the audit's.
    supportEvidence.insert(supportEvidence.end(), placement.sampling.evidence.begin(),
                           placement.sampling.evidence.end());
    ProjectExportAssessment assessment = ProjectExportAssessment::inspect(
        project, placement, placement.sampling.packages, placement.sampling.problems, pcgProblem,
        supportEvidence, kge.requirements, request.setlistSettingsPolicy, request.target.metadataFingerprint,
        request.startSetlist);

    // Comes after the planning steps, which were given paths and may read the files again, so a
    // change made during planning is noticed.
    requireUnchangedDocument(request.projectURL, projectBytes);
    verifySources(project, sourceIDs, request.target.id);
    throwIfCancelled();

    // The base is recorded by a relative path built from its file name: a target "/sets/BASE.PCG"
    // becomes "ExportBase/BASE.PCG". The last flag is true for preserveBase alone, so an
    // unresolved policy is stored as false.
    ProjectExportSettings settings{request.target,
                                   "ExportBase/" + request.targetURL.filename().string(),
                                   request.availableAddresses,
                                   request.startSetlist,
                                   request.secondaryAddresses,
                                   request.drumPatternTargets,
                                   {request.geTargets.begin(), request.geTargets.end()},
                                   request.setlistSettingsPolicy == SetlistSettingsPolicy::preserveBase};
    // Copied out before the return, because the braced list there is evaluated left to right and
    // moves the placement away first.
    std::vector<ProjectSamplePackage> packages = placement.sampling.packages;
    std::vector<SampleBankSelection> selections = placement.sampling.selections;
    std::vector<SamplePackageBank> aliases = placement.sampling.aliases;
    return {std::move(placement),     std::move(assessment), std::move(packages),   std::move(selections),
            std::move(pcgPlan),       std::move(kge.bytes),  std::move(kge.copies), std::move(settings),
            request.stagingDirectory, std::move(aliases),    std::move(project),    std::move(savedProject),
            request.projectURL,       projectBytes};
}

void write(const ProjectExportPlan& plan, const fs::path& destination, ProjectExportMode mode,
           const ProjectExportWriters& writers) {
    // Checked for a complete set only; a review package may be written with open blockers.
    if (mode == ProjectExportMode::completeSet && !plan.assessment.canCreateStandaloneSet()) {
        throw ProjectExportError::unresolvedDependencies();
    }
    // Leaves before every check below, so the compact writer also receives plans without a PCG
    // plan.
    if (mode == ProjectExportMode::compactSet) {
        writers.compactSet(plan, destination);
        return;
    }
    // A review package can get this far with an unprepared PCG, which prepare() reports as a
    // blocker rather than an error.
    if (!plan.pcgPlan) {
        throw ProjectExportError::noPCGPlan();
    }
    ProjectExportReports::checkProgramReuse(plan);

    const FileHashScope hashes;
    const fs::path validated = ExportDestination::validate(destination, protectedFolders(plan));
    ExportDestination::requireAbsent(validated);
    // Repeated after the build. This first pass spares the work of building from a plan that is
    // already stale.
    requireUnchangedDocument(plan.projectURL, plan.projectBytes);
    verifyAliases(plan);

    // A killed export leaves its staging folder behind; the next export into the same folder clears it, and
    // so does the next start, which sweeps every folder the project remembers.
    const ExportLeftovers::RememberedFolder remembered(plan.projectURL, folderHolding(validated));
    // Lies in the destination's own folder, so the final step is a move between siblings. An
    // exception below removes it as the object goes out of scope.
    TemporaryFolder staging = TemporaryFolder::besideDestination(validated, kTemporarySuffix);
    // The user chose the destination; the hidden staging folder's name would mean nothing to them.
    namingDestination(staging.path(), validated, [&] {
        buildFolder(plan, staging.path(), validated, mode, writers.exportFolders);

        throwIfCancelled();
        requireUnchangedDocument(plan.projectURL, plan.projectBytes);
        // Wider than in prepare(): without ids every source with a path is checked, placed or not.
        verifySources(plan.project, std::nullopt, plan.pcgPlan->target.id);
        // Checked on its own because the target need not be among the project's sources.
        SourceFingerprint::verifyTarget(plan.pcgPlan->target, plan.pcgPlan->targetURL);
        verifyAliases(plan);
        // A link at the destination counts as existing even when it leads nowhere.
        if (Paths::existsWithoutFollowing(validated)) {
            throw ProjectExportError::destinationExists();
        }
        // Something may still appear between the test above and the move, so a refused move is
        // reported as the same error.
        if (!staging.moveWithoutReplacing(destination)) {
            throw ProjectExportError::destinationExists();
        }
    });
}

void verifyAliases(const ProjectExportPlan& plan) {
    for (const SamplePackageBank& bank : plan.sampleBankAliases) {
        SourceFingerprint::verify(bank.source, bank.pcgURL);
        for (const SamplePackageFile& file : bank.files) {
            throwIfCancelled();
            // The path test catches a folder replaced by a link: if "/a/b" now leads to "/c",
            // "/a/b/x" resolves to "/c/x" and differs from the record, and the file is not hashed.
            // The digest then catches changed content, and a link put in the file's place after
            // the path was resolved.
            if (Paths::resolved(file.sourceURL) != file.sourceURL ||
                digestWithoutFollowing(file.sourceURL) != file.sha256) {
                throw SamplePackageError::changedFile();
            }
        }
    }
}

} // namespace tessaro::ProjectExportCoordinator
