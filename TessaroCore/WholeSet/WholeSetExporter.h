#pragma once

#include "CompactExport/SingleBankSetExporter.h"
#include "Document/KronosProject.h"
#include "Document/WholeSetExportError.h"
#include "Export/KarmaWaveformPolicy.h"
#include "Export/ProjectExportCoordinator.h"
#include "PCG/PCGObjectAddress.h"
#include "Project/ExportFolderKinds.h"
#include "Support/Bytes.h"
#include "WholeSet/WholeSetExportManifest.h"
#include "WholeSet/WholeSetMergePlan.h"

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// The base set's PCG as the render read it, the set PCG written from it, and the ranges between them.
// The base is shared with the read that validated it rather than copied: a full bank is tens of
// megabytes.
struct WholeSetRendering {
    std::shared_ptr<const Bytes> base;
    Bytes set;
    std::vector<WholeSetByteChange> changes; // ascending offset, stable
};

// The whole-set export: an existing set written back complete, with the project's edits applied, as a
// verified folder. Joins the namespace of the shared digest (WholeSetExporter::hash).
namespace WholeSetExporter {

// The hidden sibling a whole set is built in is "." + UUID + this.
inline constexpr std::string_view kStagingSuffix = ".whole.tmp";
inline constexpr std::string_view kReadmeName = "README-WholeSet.txt";
inline constexpr std::string_view kBasePCGProof = "Verification/BasePCG.bin";
inline constexpr std::string_view kBaseKGEProof = "Verification/BaseKGE.bin";
// A sampling-mode set, which verify() hands to SingleBankSetExporter::verify whole.
inline constexpr std::string_view kSingleBankManifestName = "SingleBankSet.json";

// The set PCG of the project's whole-set base: the base's bytes with only what the project changes
// rewritten (base programs and combis at their library places with their sound and combi edits and moved
// program references, emptied places as silent Init records, wave sequences and drum kits as the
// secondary library lays them out, all 128 set lists from the draft set lists, draft names the instrument
// stores, slots pointing at where their sounds now lie), the checksums of touched banks repaired, read
// back and validated. With a `merge` plan its additions are copied from the plan's candidate first (the
// base objects they overwrite are dropped, the places they hold never emptied), slots of other sources
// take the plan's prepared records, and changed user drum patterns replace the base's "DPI1" with the
// root size that follows. Writes nothing.
//
// WholeSetExportError missingBase for no base source or one without PCG location; additionsNeedMerge when
// the project adds sounds of other sources and no plan is given; invalidOutput for an incomplete set-list
// section, a slot record that is not 542 bytes, a slot of another source without a prepared record, and
// changed drum patterns when the base's or the candidate's "DPI1" is not the root's last child;
// CompactExportError invalidOutput for a merged object the base or candidate cannot locate; TargetPlanError
// pinnedAddressConflict when two objects claim one place; ProjectError draftSetlistNameNotStorable or
// draftSetlistNameTooLong (the store's rule) for a changed set-list name the instrument cannot hold. The
// errors of reading the base, of the sound and combi edits, of slot edits and of the library pass through.
WholeSetRendering render(const KronosProject& project, const WholeSetMergePlan::Plan* merge = nullptr);

// The base programs the written set holds as silent Init programs: in catalog order, each program of the
// base that is neither kept (at its own or relocated place), nor a library entry's target, nor in
// `overwritten`. Empty for a project without base or base PCG location. Errors of reading and validating
// the base pass through.
std::vector<PCGObjectAddress> clearedPrograms(const KronosProject& project,
                                              const std::set<PCGObjectAddress>& overwritten);

// Writes the project at `projectURL` as the new set folder `destination` (its last component is the set
// name): the base archive's files renamed to the set name, the rendered "<stem>.PCG", the base PCG kept
// as "Verification/BasePCG.bin", the extended load scripts with their proofs, "README-WholeSet.txt" in the
// interface language, the sound-check list, "WholeSet.json" and "Checksums.json". A project that adds
// sounds to its base is merged: the plan is prepared in the analysis gate with `policy`, the added banks
// go to the first free "<stem>/UserBanks", "<stem>/UserBanks-1", … with their collection script
// "Additional.KSC", which the load scripts then name when the plan adds banks, and the plan's KGE
// replaces the base's (kept as "Verification/BaseKGE.bin"). Built in the hidden
// sibling ".<UUID>.whole.tmp" (missing parents are not created), read back completely with verify() and
// moved into place without replacing anything; on every failure the sibling is removed and nothing
// appears at `destination`. `policy` matters only to a merge.
//
// Before anything is made: the errors of loading, of the export view and of verifying the archived
// sources; WholeSetExportError missingBase; the renderer's errors (additionsNeedMerge among them);
// ProjectExportError unsafeDestination for a destination in the project's folder or a source's folder,
// destinationExists; the merge plan's errors. Then FileError creating the sibling; ExportSetNameError invalid
// for a set name the instrument's stick cannot carry; SourceArchiveError unsafePath for an archive entry
// outside "files/"; invalidOutput for two base files meeting at one name or a failed read-back;
// PCGProjectWriteError stalePlan when the project file changed during the export; KSCTextError
// unsupportedText for a collection line the instrument cannot read and the errors of writing the added banks;
// tessaro::Cancelled before each copied file.
void write(const std::filesystem::path& projectURL, const std::filesystem::path& destination,
           KarmaWaveformPolicy policy);

// Proves a whole-set folder against its "WholeSet.json" and "Checksums.json": every file listed and
// hashed right and nothing else present, the set PCG the kept base plus the recorded changes, the base's
// untouched files their archived selves, the load scripts their originals plus the appended lines, the
// sound-check list, the cleared programs silent, the set lists valid; with a merge also the base's own
// banks neither overwritten nor kept unless declared, the added-banks folder and the merged KGE allowed,
// and WholeSetMergeVerifier's proof of the merge. Reads only. WholeSetExportError
// invalidOutput for the first failed check (without saying which). A folder holding "SingleBankSet.json" is a
// sampling-mode set: SingleBankSetExporter::verify judges it instead, with its errors. Errors of reading,
// decoding, resolving (SourceArchiveError unsafePath for a link or an escaping path) and hashing pass
// through.
void verify(const std::filesystem::path& folder);

// Writes the project at `projectURL` as the complete set `destination` whose local samples load as one
// shared sampling bank: write() into the assembly folder of a hidden ".<UUID>.sampling.tmp" sibling, then
// SamplingModeExport::write's merge, checks and move. The errors of reading and loading the project, of
// write(), of SingleBankSetExporter::write and of SamplingModeExport::write.
void writeSamplingMode(const std::filesystem::path& projectURL, const std::filesystem::path& destination,
                       KarmaWaveformPolicy policy);

// The facts a sampling-mode merge takes from the whole-set folder `folder`, once verify() accepts it: the
// stem of its PCG, the base's copied files, the assumed EXs banks of its merge and the base PCG's digest.
// The errors of verify() and of reading and decoding "WholeSet.json" pass through.
SingleBankSetExporter::SourceInfo singleBankSource(const std::filesystem::path& folder);

// The files an earlier whole-set export wrote for the PCG `pcgName` of `pcgFolder`, for archiving that
// PCG as a source: nothing when the folder holds no "WholeSet.json" or one for another PCG; otherwise,
// once verify() accepts the folder, the base's files as copied, then the load scripts, each resolved
// inside the folder with the safe resolver. The errors of reading and decoding the manifest, of verify()
// and of the resolver pass through.
std::vector<std::filesystem::path> inventory(const std::filesystem::path& pcgFolder,
                                             std::string_view pcgName);

// How a capture reads a whole-set folder: inventory() above, its paths relative to the folder.
ExportFolderKind exportFolderKind();

// The writers every caller of the coordinator and of a capture hands in: the compact set writer and the
// kinds of every export folder this program writes, compact sets and whole sets.
ProjectExportWriters exportWriters();

} // namespace WholeSetExporter

} // namespace tessaro
