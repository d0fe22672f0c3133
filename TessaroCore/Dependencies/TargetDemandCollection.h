#pragma once

#include "Dependencies/SlotDependencyReport.h"
#include "Document/CombiTimbreEdit.h"
#include "Document/SoundControlEdit.h"
#include "Document/SourceVersion.h"
#include "PCG/PCGBankInventory.h"
#include "PCG/PCGObjectAddress.h"
#include "PCG/PCGSetListReader.h"
#include "PCG/TargetDemand.h"
#include "Project/SourceFingerprint.h"
#include "Support/UUID.h"

#include <filesystem>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

namespace tessaro {

struct PCGFile;

// What one slot needs in the target: its dependency report, one demand per distinct program or combi of
// its source that the report names (in finding order), and the programs of the fixed GM banks 6–16 it
// names, which no PCG holds and so get no demand (each once, in finding order).
struct TargetDemandCollection {
    SlotDependencyReport report;
    std::vector<TargetDemand> demands;
    std::vector<PCGObjectAddress> unresolvedProgramReferences;
};

namespace TargetPlanner {

// The demands of one slot of `source` (its PCG at `pcgURL`). The source's files must still give its
// stored metadata fingerprint, before and after (FingerprintError sourceChanged; the fingerprint's other
// errors pass through); in between the slot is inspected (SlotDependencyInspector::inspect with the slot,
// the PCG, the source's id and the four last arguments, whose errors pass through) and the source's banks
// are listed (PCGBankInventory::read). Every demand's resource identity is derived from the source
// version, kind, bank and index, so one object has one identity in every slot and every run. Throws
// TargetPlanError invalidSourceAddress as demandCollection() does. Nothing partial is returned.
TargetDemandCollection collectDemands(const PCGSlotSummary& slot, const SourceVersion& source,
                                      const std::filesystem::path& pcgURL,
                                      std::span<const CombiTimbreEdit> combiEdits,
                                      std::span<const SoundControlEdit> soundEdits,
                                      const std::optional<PCGObjectAddress>& libraryObject,
                                      const std::unordered_set<PCGObjectAddress>& aliases);

// collectDemands() after its first fingerprint check, for a caller that has just checked the source's
// fingerprint itself (SourceFingerprint::verify) and then read `file` from `pcgURL`
// (PCGChunkReader::readShared): the slot is inspected and the banks are listed in `file`, and the
// fingerprint is checked after, as there. A file changed since the caller's check fails that last check.
// `sideFiles` is what the caller's check saw of the side files; the inspection takes it instead of
// looking again (SlotDependencyInspector::inspect).
TargetDemandCollection collectVerifiedDemands(const PCGSlotSummary& slot, const SourceVersion& source,
                                              const std::filesystem::path& pcgURL, const PCGFile& file,
                                              std::span<const CombiTimbreEdit> combiEdits,
                                              std::span<const SoundControlEdit> soundEdits,
                                              const std::optional<PCGObjectAddress>& libraryObject,
                                              const std::unordered_set<PCGObjectAddress>& aliases,
                                              const SourceFingerprint::SideFileLooks& sideFiles = {});

// The demands the "program" and "combi" findings of `report` make, for a source of id `sourceVersionID`
// whose banks are `banks`; the report comes back unchanged. A finding address must be two decimal
// numbers (an optional sign each) around "/", empty pieces ignored ("17//3" is 17/3). The first finding
// of an address wins, its detail becoming the display name; a program carries its bank's engine.
// TargetPlanError invalidSourceAddress for an address that does not read so, an index outside 0–127, a
// bank no source holds for its kind, or a bank the source lacks. Reads no file.
TargetDemandCollection demandCollection(SlotDependencyReport report, const UUID& sourceVersionID,
                                        const PCGBankInventory& banks);

// Folds the demand lists of many slots (in slot order) into one list with one demand per source object
// (source version and address), in the order of first appearance. A repeated demand must carry the same
// resource identity and engine; it lends its pinned target to a first demand without one, and two pinned
// targets must agree. Throws TargetPlanError::conflictingRepeatedDemand when they disagree or one
// identity names two source objects; no partial list is returned. Stateless.
std::vector<TargetDemand> mergeDemands(const std::vector<std::vector<TargetDemand>>& demandLists);

} // namespace TargetPlanner

} // namespace tessaro
