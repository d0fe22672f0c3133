#pragma once

#include "Document/LibraryRecords.h"
#include "Document/SetlistSettingsPolicy.h"
#include "Document/SourceVersion.h"
#include "Export/ExportResultReport.h"
#include "Export/KarmaWaveformPolicy.h"
#include "Export/ProjectExportPlan.h"
#include "PCG/PCGObjectAddress.h"
#include "PCG/PCGSecondaryAddress.h"
#include "Project/ExportFolderKinds.h"
#include "Support/UUID.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessaro {

// The user's export controls: the target set and what of it the export may overwrite.
struct ProjectExportRequest {
    std::filesystem::path projectURL;                 // the working project's "project.json"
    std::filesystem::path stagingDirectory;           // its folder of staged files; kept in the plan
    SourceVersion target;                             // the target set (base PCG) as recorded
    std::filesystem::path targetURL;                  // the target PCG file
    std::vector<PCGObjectAddress> availableAddresses; // released program and combi slots
    std::int64_t startSetlist = 0;                    // first target set list of the export
    SetlistSettingsPolicy setlistSettingsPolicy = SetlistSettingsPolicy::unresolved;
    std::vector<PCGSecondaryAddress> secondaryAddresses; // released wave-sequence and drum-kit places
    std::vector<std::int64_t> drumPatternTargets;        // released user drum patterns
    std::set<std::int64_t> geTargets;                    // released user KARMA GEs
    KarmaWaveformPolicy karmaWaveformPolicy = KarmaWaveformPolicy::preserve();
    std::unordered_map<UUID, PCGObjectAddress> existingProgramTargets; // handed to placement planning
    std::unordered_map<LibraryObjectID, PCGObjectAddress> referenceTargets;
};

// What the export writers above this layer hand to write(): how the archives of the resumable project
// read sources that lie in earlier export folders, and the writer of compact sets.
struct ProjectExportWriters {
    ExportFolderKinds exportFolders;
    // Writes the plan as the compact set folder at the destination; throws its own errors.
    std::function<void(const ProjectExportPlan&, const std::filesystem::path&)> compactSet;
};

// Prepares an export into one immutable plan and writes a plan as a verified export folder. Keeps no
// state; every operation re-reads what it relies on instead of trusting earlier reads.
namespace ProjectExportCoordinator {

// The hidden temporary ".<UUID>.export.tmp" a review package or complete set is built in beside its
// destination.
inline constexpr std::string_view kTemporarySuffix = ".export.tmp";

// Plans the project into the target (placement planning inside the analysis gate), applies the KARMA
// waveform policy, prepares the target PCG's write, plans the KARMA GE carry-over, audits the base's
// support data and assesses everything. Reads only.
//
// A target PCG that cannot be prepared is no error: the plan has no pcgPlan and the assessment an open
// "project/pcg/project" holding the error's sentence. Throws the errors of loading the project, of the
// review derivation, EmptySetTargetError when the project's empty target is no empty base, the errors of
// placement planning, of the KGE plan and of the support audit; PCGProjectWriteError stalePlan when the
// project document's bytes changed during preparation (even to an equal project);
// DraftDependencyError missingPCGPath or FingerprintError sourceChanged for a source a placement uses
// that has no PCG path or changed; tessaro::Cancelled from the PCG preparation and before the plan is
// built.
ProjectExportPlan prepare(const ProjectExportRequest& request);

// Writes `plan` as the new folder `destination` (its parent must exist). reviewPackage and completeSet
// build the folder in the hidden sibling ".<UUID>.export.tmp" (first clearing such siblings that killed
// exports left, see TemporaryFolder::removeAbandoned): "Candidate.PCG", "Candidate.KGE" when a KGE is
// carried, "Samples/" with "Collection.KSC", "ExportReport.json", the resumable project (its documents
// name the files at `destination`), "VerificationPlan.json", "README.txt" in the interface language and
// "Checksums.json" over every other file; then prove the project, every source, the target and the
// alias sample banks unchanged and move the folder into place without replacing anything. On every
// failure the staging folder is removed and nothing appears at the destination. A FileError about the
// staging folder or anything in it names the destination instead (a full volume: ENOSPC or EDQUOT).
//
// compactSet hands the plan and the destination to `writers.compactSet`, which does everything itself.
//
// In this order: ProjectExportError unresolvedDependencies for a completeSet the assessment does not
// allow; ProjectExportError noPCGPlan; PCGProjectWriteError invalidSnapshot for a program reuse whose objects
// have no placement; ProjectExportError unsafeDestination for a destination in or below the project's
// folder, the target's folder or a source's folder; destinationExists; PCGProjectWriteError stalePlan
// when the project document changed; the errors of verifyAliases; the file error of creating the staging
// folder; the errors of the PCG writer, the KGE reader, the sample package, the resumable project, the
// checksum inventory and the file writes; then, before the move, tessaro::Cancelled, stalePlan,
// FingerprintError sourceChanged for any changed source and for a changed target (with the target's
// sentence, as also from the PCG writer and the resumable project), verifyAliases' errors again and
// destinationExists when something appeared at the destination meanwhile (also when the move meets it).
void write(const ProjectExportPlan& plan, const std::filesystem::path& destination, ProjectExportMode mode,
           const ProjectExportWriters& writers);

// Proves every alias bank of the plan unchanged: its source's fingerprint (FingerprintError
// sourceChanged), and each file at exactly its recorded path with links resolved and with its recorded
// digest (SamplePackageError changedFile, also for a file that has become a symbolic link). Errors of
// fingerprinting and hashing pass through; tessaro::Cancelled before each file.
void verifyAliases(const ProjectExportPlan& plan);

} // namespace ProjectExportCoordinator

} // namespace tessaro
