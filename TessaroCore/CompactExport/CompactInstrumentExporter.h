#pragma once

#include "CompactExport/CompactPCGReferences.h"
#include "CompactExport/CompactSamplePlan.h"
#include "CompactExport/CompactSetManifest.h"
#include "Export/ProjectExportCoordinator.h"
#include "Export/ProjectExportPlan.h"
#include "Project/ExportFolderKinds.h"
#include "Samples/SampleBrowserBank.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// What a compact export of a plan will carry, for the preview before anything is written.
struct CompactExportSummary {
    std::int64_t bankCount = 0;               // new user banks
    std::int64_t multisampleCount = 0;        // carried multisamples over all banks
    std::int64_t sampleCount = 0;             // distinct new sample numbers of carried KSFs over all banks
    std::int64_t omittedMultisampleCount = 0; // multisamples of the source banks left out

    bool operator==(const CompactExportSummary&) const = default;
};

// Writing the renumbered sample banks of a compact set and reading a written compact set folder back.
// Stateless; every call runs on the caller's thread and polls cancellation (tessaro::Cancelled).
namespace CompactInstrumentExporter {

// The manifest that marks a compact set folder.
inline constexpr std::string_view kManifestName = "CompactMappings.json";
// The hidden temporary ".<UUID>.compact.tmp" a compact set is built in beside its destination.
inline constexpr std::string_view kTemporarySuffix = ".compact.tmp";
// The folder beside the project document that keeps a record of every compact set delivered.
inline constexpr std::string_view kRecordFolder = "CompactExports";

// The local samples the compact set of `plan` carries: the needs of the placement's secondary transfer
// (without those into assumed EXs banks) planned over the banks of its sample packages. ProjectExportError
// unresolvedDependencies when the assessment allows no standalone set; CompactSamplePlan::prepare's errors.
CompactSamplePlan samplePlan(const ProjectExportPlan& plan);

// The counts of samplePlan(plan); throws what it throws.
CompactExportSummary summary(const ProjectExportPlan& plan);

// Writes `plan` as the compact set folder `destination`, which must not exist (its parent must): the PCG
// with its local sample references moved into new user banks, the banks, the load scripts, the sound-check
// list, "CompactMappings.json", "Pruefplan.md" and "README.txt" (both in the interface language) and
// "Checksums.json". The folder is built in the hidden sibling ".<UUID>.compact.tmp", read back completely
// with verify() and moved into place in one rename; the manifest's bytes are kept as
// "CompactExports/<exportID>.json" beside the project document. The temporary is removed on every way
// out, the record too when the move fails; the project document is never written.
//
// In this order: ProjectExportError noPCGPlan; the alias check's errors; samplePlan's errors;
// ProjectExportError unsafeDestination for a destination in or below the project's folder, the target's
// folder or a source's folder; destinationExists; PCGProjectWriteError stalePlan when the project
// document changed; the file error of creating the temporary; ExportSetNameError invalid for a folder
// name that is no set name; then the errors of the PCG writer, the reference rewrite
// (CompactExportError invalidOutput when the rewrite touched more than the patches), the sample banks
// (changedSource for a sample source changed meanwhile), the scripts (KSCTextError unsupportedText), the
// sound-check list, the test plan and verify(); before the move stalePlan, FingerprintError
// sourceChanged for a source changed since it was opened, the alias check and tessaro::Cancelled; the
// file errors of the record and of the move. File errors about the temporary name the destination.
void write(const ProjectExportPlan& plan, const std::filesystem::path& destination);

// How a capture reads a compact set folder: verify() proves it, its `destinationStem` (or "Set") must
// name the captured PCG, and every file its checksum list names, the list included, belongs to the PCG.
// A PCG of another name in a folder without `destinationStem` gets none of them; one of another name
// than the stem is SourceArchiveError invalidManifest.
ExportFolderKind exportFolderKind();

// Copies every file of every bank of `plan` below `root` with its new number and writes the bank's two
// load scripts "Samples/<stem>.KSC" and "Samples/<stem>_UserBank.KSC" (ISO Latin-1, CR LF after every
// line). Returns the lines of the collection script, without line ends: the header, then per bank in plan
// order its "#>>uuid:" lines and its "#>uuid:" bank line. A plan without banks returns the header alone
// and creates nothing.
//
// Each source is hashed before and after its copy, and the copy's number-normalised hash must be the
// planned one: CompactExportError changedSource otherwise, and for a file without a source in its bank's
// table (checked before anything of that file is written). CompactExportError invalidOutput for a direct
// sample without a file mapping. KSCTextError unsupportedText, naming the script, for a line the
// instrument cannot read (a name holding a line separator or a character outside ISO Latin-1). The safe
// path resolver's refusals, the number writers' and sample readers' errors and FileError pass through.
// `root` is the caller's: a failed call leaves what it wrote for the caller to remove.
std::vector<std::string> writeSampleBanks(const CompactSamplePlan& plan, const std::filesystem::path& root);

// The sample browser's entries for the banks of `plan`, before anything is written: one per bank in plan
// order, under the new bank UUID, with "<source stem>.KSC" as its script. Multisamples carry their new
// numbers (ascending, the order of the mapping's files among equal ones) and the KMP's display name;
// direct samples are the generated drum files, numbered from 0 in their order. Every file URL is the
// source file, so that zones can be auditioned; every zone's root is the source PCG's folder. A skipped
// zone is listed with "Übersprungene Zone". CompactExportError invalidOutput for a planned file without a
// source; the errors of the KMP and KSF readers; tessaro::Cancelled. No partial list.
std::vector<SampleBrowserBank> browserBanks(const CompactSamplePlan& plan);

// The same for the compact sample plan of `plan`: the banks of its sample packages, and of its secondary
// transfer's sample needs those into one of these banks. CompactSamplePlan::prepare's errors pass through.
std::vector<SampleBrowserBank> browserBanks(const ProjectExportPlan& plan);

// Reads back the banks of the set folder `folder` and proves that each bank folder holds exactly the
// files of its mapping with their numbers and contents, the referenced samples and their stereo partners
// and nothing unreachable, and that the bank's two scripts say what its files say. `references` are the
// sample references into these banks. Returns the collection lines the set's collection scripts must
// carry. Every finding is CompactExportError invalidOutput; the errors of the path resolver, the hashers,
// the sample and script readers and of the bank ids pass through.
std::vector<std::string> verifySampleBanks(const std::filesystem::path& folder,
                                           std::span<const CompactBankMapping> banks,
                                           std::span<const CompactPCGReference> references);

// Reads the compact set folder `folder` back completely: its manifest "CompactMappings.json", every
// checksum, the exact file set, the PCG's slots, objects, KARMA settings, user GEs and sample references,
// the banks and the three collection scripts. Returns the decoded manifest. Every finding is
// CompactExportError invalidOutput; the errors of the readers it uses (JSON, PCG, KGE, sample files,
// scripts, the folder walk and the path resolver) and of the sound-check list's own read-back
// (WholeSetExportError invalidOutput) pass through. Writes nothing. `writerLock` names a file at the top
// of the folder that the file set passes over: the writer's lock in its own staging folder. Inside a
// FileHashScope a folder read back successfully is read back once: while the folder holds the same paths
// and every file keeps its operation stamp (FileHashScope::operationStamp), even after the folder was
// moved, the manifest proven then is returned; any file without a stamp and anything but files and
// folders in it make every call read it back.
CompactSetManifest verify(const std::filesystem::path& folder,
                          std::optional<std::string_view> writerLock = std::nullopt);

// Writes `plan` as the compact set `destination` whose local samples load as one shared sampling bank:
// the compact set is written into "Assembly/<name>" of the hidden sibling ".<UUID>.sampling.tmp", merged by
// SingleBankSetExporter into "Final/<name>" when it holds a multisample or sample file (otherwise moved
// there unchanged), the project document and its archived sources proven unchanged, then moved into place
// without replacing anything. The sibling is removed on every way out; nothing appears at `destination`
// after a failure.
//
// ProjectExportError unsafeDestination for a destination in the project's folder or a source's folder,
// destinationExists; ExportSetNameError invalid for a folder name that is no set name; FileError; the
// errors of write() and SingleBankSetExporter::write; PCGProjectWriteError stalePlan when the project
// document changed since the plan was prepared; SourceArchiveError for an archived source that changed.
void writeSamplingMode(const ProjectExportPlan& plan, const std::filesystem::path& destination);

} // namespace CompactInstrumentExporter

} // namespace tessaro
