#pragma once

#include "CompactExport/CompactSamplePlan.h"
#include "Document/KronosProject.h"
#include "Document/SourceVersion.h"
#include "Document/WholeSetExportError.h"
#include "Document/WholeSetMergePlan.h"
#include "Export/KarmaWaveformPolicy.h"
#include "PCG/PCGObjectAddress.h"
#include "PCG/PCGSecondaryAddress.h"
#include "SampleBanks/ProjectSamplePackage.h"
#include "Support/Bytes.h"
#include "Support/UUID.h"
#include "Transfer/WholeSetAllocationSnapshot.h"
#include "WholeSet/WholeSetExportManifest.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace tessaro {

// Planning how the additions of a whole-set project fit into its base: the ordinary export planning runs
// against the base on a copy of the project that holds only the additions, and its candidate PCG is then
// checked against the base. Joins the namespace of hasAdditions(), which the document layer answers.
namespace WholeSetMergePlan {

// What a merge writes, worked out before anything is written. Describes the project and the base files as
// they were when it was prepared; not stored.
struct Plan {
    // The base with the additions in their places, sample references renumbered, the sampling-RAM
    // references restored and the bank checksums recomputed.
    Bytes candidate;
    std::map<UUID, Bytes> slots;                // draft slot id → the prepared 542-byte slot record
    std::vector<PCGObjectAddress> primary;      // the programs and combis the merge writes, sorted
    std::vector<PCGSecondaryAddress> secondary; // wave sequences and drum kits that differ from the base
    bool patternsChanged = false;               // at least one user drum pattern is copied
    CompactSamplePlan compact;                  // the banks to add, without those the base already holds
    std::vector<SamplePackageBank> retained;    // the base's own banks the additions use unchanged
    WholeSetMergeManifest manifest;             // its directory "MergeSamples" until the writer sets it
    std::optional<Bytes> kge;                   // the merged KARMA GE file, when there is one

    bool operator==(const Plan&) const = default;
};

// The added-banks folder a plan names until the writer decides.
inline constexpr const char* kMergeDirectory = "MergeSamples";
// The scratch folder of one preparation is this followed by a new upper-case UUID, in the system's
// temporary folder; it is private (0700), locked while the preparation runs and removed on every way out.
inline constexpr const char* kScratchPrefix = "kronos-merge-";

// Removes the scratch folders of preparations that were killed (their lock is free) from the system's
// temporary folder; returns how many. Best effort, never fails. Every preparation calls it first.
std::size_t removeAbandonedScratch() noexcept;

// Prepares the merge plan of `project` (the export view of a whole-set project with additions; callers ask
// hasAdditions first) inside the analysis gate, with a file-hash memo and a validated-read memo bound for
// the call unless the running operation has them already. Reads the project's files and writes only in
// the scratch folder.
//
// Throws, roughly in the order met: WholeSetExportError missingBase (no base id, no such source, no PCG
// location); the errors of reading and parsing the base; the errors of validating the released places
// (before planning and again after), of the combi variants and of their baseline references;
// TargetPlanError invalidPinnedAddress for a redirect without a physical place or two redirects of one
// object; the errors of the slot analysis and of merging demands; the read errors of the base's drum
// patterns and KARMA GEs, when the base has them; the file errors of the scratch folder;
// WholeSetMergeError capacity ("Combis") when combi places run out, blocked with the needed and free
// program places per engine when program places do; ExportPreparationBlocked with the assessment's
// issues; WholeSetExportError invalidOutput without a PCG write plan, for a slot preparation without a
// prepared slot or two preparations of one slot; WholeSetMergeError blocked "Nicht freigegebene
// Zieladresse im Merge-Plan" for an addition outside the released places; bankCollision for an added
// bank that would replace a different base bank; protectedAddress for a changed wave sequence or drum kit
// that is neither released nor a relocation target; blocked "Vorhandene KARMA-GEs würden verändert"; the
// set-list validation's errors of the final candidate; every other error of the planning unchanged.
Plan prepare(const KronosProject& project, KarmaWaveformPolicy policy);

// Where the additions of `project` (as its caller holds it) would land: the merge planning run only up to
// its placement planning, in the gate and with memos as prepare(). Two empty lists, without reading any
// file, when hasAdditions is false. Throws the errors prepare() throws before and during placement
// planning, with the same capacity conversion.
WholeSetAllocationSnapshot allocationSnapshot(const KronosProject& project);

// The value of an optional the merge relies on; WholeSetExportError invalidOutput when it is absent.
template <typename Value>
const Value& require(const std::optional<Value>& value) {
    if (!value) {
        throw WholeSetExportError::invalidOutput();
    }
    return *value;
}

// The canonical ids of the user sample banks that the load scripts of the base's folder declare: every
// "*.KSC" (any letter case) below the folder of the source's PCG, hidden ones included, read as ISO
// Latin-1; each line starting "#uuid:" or "#>uuid:" (any letter case) gives the text up to its first ".",
// hyphens removed. Ids that do not read or are no user banks are passed over. Empty for a source without
// PCG location. A folder that cannot be listed and a script that cannot be read end the call with their
// FileError: the collision proof must not pass on missing evidence.
std::set<std::string> baselineUUIDs(const KronosProject& project, const SourceVersion& source);

// Sets the checksum byte of every "PBK1", "MBK1", "CBK1", "DBK1", "WBK1", "SBK1" and "SDB1" chunk of the
// PCG bytes `data` to the sum of its payload. The PCGReadError of bytes that do not parse.
void updateChecksums(std::span<std::uint8_t> data);

} // namespace WholeSetMergePlan

} // namespace tessaro
