#pragma once

#include "CompactExport/CompactPCGReferences.h"
#include "Project/ExportFileChecksum.h"
#include "Samples/AssumedEXsBank.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// A sampling-mode set: a finished compact or complete set folder written again with all its local
// multisamples and samples merged into one sampling bank, loaded through "<stem>.KSC" in the instrument's
// Sampling Mode. Stateless; every call runs on the caller's thread and polls cancellation.
namespace SingleBankSetExporter {

// The hidden sibling a sampling-mode set is built in is "." + UUID + this.
inline constexpr std::string_view kStagingSuffix = ".single.tmp";
inline constexpr std::string_view kReadmeName = "README-Sampling.txt";
inline constexpr std::string_view kBeforePCGProof = "Verification/BeforeConsolidation.PCG";
inline constexpr std::string_view kOriginalTargetProof = "Verification/OriginalTarget.PCG";
// A complete set's base PCG as its writer kept it.
inline constexpr std::string_view kCompleteSetBaseProof = "Verification/BasePCG.bin";
inline constexpr std::string_view kCompleteSetManifestName = "WholeSet.json";

// What a set folder says about itself that the merge needs.
struct SourceInfo {
    std::string stem;                              // the base name of "<stem>.PCG" and "<stem>.KSC"
    std::vector<ExportFileChecksum> originalFiles; // a complete set's copied base files; empty otherwise
    std::vector<AssumedEXsBank> assumedEXs;        // the EXs banks the set assumes installed
    // A complete set's recorded digest of its base PCG; absent for a compact set.
    std::optional<std::string> baseSHA256;

    bool operator==(const SourceInfo&) const = default;
};

// How a complete set folder ("WholeSet.json") is proven and read. The whole-set export lies above this
// folder and hands its own reader in; without one such a folder is WholeSetExportError invalidOutput.
using CompleteSetReader = std::function<SourceInfo(const std::filesystem::path& folder)>;

// Proves the set folder `folder` with its own verification and returns its facts: a complete set through
// `completeSets`; otherwise a compact set through CompactInstrumentExporter::verify, its stem the
// manifest's `destinationStem` or "Set", no original files, its assumed EXs banks. The verifiers' errors
// and those of reading and decoding pass through.
SourceInfo sourceInfo(const std::filesystem::path& folder, const CompleteSetReader& completeSets = {});

// Writes the set folder `from` again as the sampling-mode set `to`, whose name must be the set's stem
// (WholeSetExportError invalidOutput otherwise, before anything is written): the rewritten "<stem>.PCG",
// the merged bank's "<stem>.KSC" and files, the companions (KGE files and the sound-check list), byte
// copies of the source PCG and of every load script as proofs, "SingleBankSet.json", "README-Sampling.txt"
// and "Checksums.json". Built in the hidden sibling ".<UUID>.single.tmp" (the parent must exist), read back
// with verify(), the source proven unchanged, then moved into place without replacing anything; the sibling
// is removed on every way out and `from` is never changed.
//
// In this order: sourceInfo's errors; the name; the plan's errors (SingleBankSamplePlan::prepare);
// CompactExportError unresolved for an original file of a complete set the merge cannot carry; the PCG
// rewrite's errors; ProjectExportError unsafeDestination for `to` at or inside `from`, destinationExists;
// then FileError; CompactExportError changedSource for a source file that changed during the write (also
// when the source folder's inventory changed); invalidOutput for a complete set whose kept base PCG is not
// the recorded one; verify()'s errors; tessaro::Cancelled before each merged file.
void write(const std::filesystem::path& from, const std::filesystem::path& to,
           const CompleteSetReader& completeSets = {});

// Reads a sampling-mode set folder back completely against its "SingleBankSet.json" and "Checksums.json":
// the exact file set, every digest, the merged bank's script, the proofs of the source scripts and the
// lines carried from them, every merged file against its source digest, numbers, limits and partners, the
// PCG as the rewrite of the kept source PCG, the sound-check list and the assumed EXs banks. Every finding is
// CompactExportError invalidOutput; the errors of reading, decoding, resolving, the sample and script
// readers, the binding writer, the PCG readers and the sound-check list pass through. Changes nothing in
// the folder; the undone multisample copies it makes in the system's temporary folder are removed on every
// way out. `writerLock` names a file at the top of the folder that the file set passes over.
void verify(const std::filesystem::path& folder, std::optional<std::string_view> writerLock = std::nullopt);

// Whether `references` holds `reference` in every field: owner, bank (raw and canonical id, stereo flag,
// domain), number, drum flag, bit offsets and number width. False for an empty list.
bool preservesBaselineReference(const CompactPCGReference& reference,
                                std::span<const CompactPCGReference> references);

} // namespace SingleBankSetExporter

} // namespace tessaro
