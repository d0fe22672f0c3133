#pragma once

#include "Document/KronosProject.h"
#include "Document/PCGProjectWriteError.h"
#include "Document/SourceVersion.h"
#include "Export/KarmaWaveformPolicy.h"
#include "Export/PCGProjectWritePlan.h"
#include "Export/ProjectPlacementPlanner.h"
#include "PCG/PCGBankLookup.h"
#include "PCG/PCGChunk.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/Bytes.h"

#include <cstdint>
#include <filesystem>

namespace tessaro {

// The writer of an export's target PCG, in two phases: a placement report is accepted and frozen into a
// plan, then a copy of the target is written from the plan alone, every assumption of the plan proved
// again. Keeps no state; safe from any thread.
namespace PCGProjectWriter {

// The reasons the plan step adds itself; others come verbatim from the report.
inline constexpr const char* kIncompleteSlotReferences = "Slot-Verweise unvollständig";
inline constexpr const char* kNoSlots = "Keine Slots im Projekt";
inline constexpr const char* kMissingCombiPlan = "Combi-Plan fehlt";
inline constexpr const char* kIncompleteCombiReferences = "Combi-Verweise unvollständig";

// Accepts `report`, made for `project` (as exported) and the target at `targetURL`, and freezes it with
// the other arguments and one set-list rename per draft set list, from `startSetlist` on. Writes nothing.
//
// In this order: PCGProjectWriteError blocked with every reason of the slots, combis and programs (and
// kNoSlots when no slot is prepared and the project has no library entries, no secondary-library
// entries and the stored project's review omits no slot), distinct and sorted; the errors of loading the
// stored project; invalidSnapshot when the draft set lists do not fit into set lists 0–127 from
// `startSetlist` on (before the target is read); the target's FileError and PCGReadError;
// invalidSnapshot unless the target holds exactly one set-list bank and every renamed set list's name
// lies in its payload; ProjectError with the store's sentence for a draft set-list name the store's rule
// refuses; FingerprintError sourceChanged (the target's sentence) when the target's files no longer give
// its fingerprint;
// stalePlan when "project.json" no longer holds `projectBytes`.
PCGProjectWritePlan prepareUsingReport(const std::filesystem::path& projectURL, Bytes projectBytes,
                                       KronosProject project, ProjectPlacementReport report,
                                       SourceVersion target, const std::filesystem::path& targetURL,
                                       std::int64_t startSetlist, KarmaWaveformPolicy karmaWaveformPolicy);

// The bank chunk and record of a writable program or combi address (index 0–127, combi banks 7–13,
// program banks 17–30) in a target's bytes and the tree parsed from them: the first bank with the
// address's code in the root's first "CMB1" or "PRG1", which must be a "CBK1" (combis) or "PBK1" / "MBK1"
// (programs) of exactly 128 records of 7,810 or 4,960 bytes. PCGProjectWriteError invalidSnapshot
// otherwise. The location points into `root`.
PCGRecordLocation locate(const PCGObjectAddress& address, ByteView data, const PCGChunk& root);

// Writes the PCG of `plan` as the new file `destinationURL`: a copy of the target with the plan's records,
// slots, names and settings in place, the touched banks' checksums renewed and the carried drum patterns
// merged into the one "DPI1" (the only change of length; the root's size follows it). The copy is built
// in a hidden temporary beside the destination, read back through the full validation and compared,
// and moved into place without replacing anything. The project, the target, every located source and
// the reused sample banks are proved unchanged before the target is read and again before the move.
// On any failure nothing is left behind.
//
// In this order: PCGProjectWriteError unsafeDestination when the destination is a located source or lies
// in or below the folder of one; destinationExists; stalePlan when "project.json" changed or a reused
// bank file changed or is not named by its resolved path; FingerprintError sourceChanged for a changed
// target (with the target's sentence), located source or reused bank source; the target's FileError,
// PCGReadError and PCGSetListError; invalidSnapshot without exactly one set-list bank and name directory, for
// every refusal of PCGProjectPatches::collect, overlapping patches, or carried drum patterns without exactly
// one "DPI1" below the root; the errors collect passes through; invalidOutput when the temporary does not
// hold what was written; the temporary's PCGReadError and PCGSetListError; destinationExists again before
// the move. Cancelled between steps; FileError for the file operations.
void write(const PCGProjectWritePlan& plan, const std::filesystem::path& destinationURL);

// The bytes write() would put into the destination, and the tree parsed from them, made and checked in
// memory as write() checks its read-back: for a caller that works on the result instead of keeping it.
// The plan's files are proved unchanged before the target is read and again at the end. Writes nothing.
// The errors of write() that do not concern the destination or the temporary, in the same order.
PCGFile render(const PCGProjectWritePlan& plan);

} // namespace PCGProjectWriter

} // namespace tessaro
