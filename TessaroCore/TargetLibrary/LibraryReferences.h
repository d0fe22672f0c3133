#pragma once

#include "Document/KronosProject.h"
#include "Document/LibraryRecords.h"
#include "Document/WholeSetMergePlan.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "PCG/PCGObjectAddress.h"
#include "Review/ExportReviewInventory.h"
#include "Support/UUID.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessaro {

// One use of a program or combi of the target library: a combi timbre, a program's drum track or a draft
// set-list slot.
struct LibraryReference {
    UUID id;               // new for every reference built; names the row only
    LibraryObjectID owner; // the using combi or program; for a slot, the sound it plays
    std::optional<PCGObjectAddress> physicalOwner; // target address of the using combi or program
    std::string name;                              // the user's catalog name, or the slot's name
    std::optional<int> timbre;                     // 0–15 for a timbre use
    std::optional<ReviewSlotLink> slot;            // set-list slot uses only
    bool drumTrack = false;                        // a program's drum-track use

    bool operator==(const LibraryReference&) const = default;
};

// Physical target address of a used object → its uses: base sounds first, then additions, then slots.
using LibraryReferenceIndex = std::unordered_map<PCGObjectAddress, std::vector<LibraryReference>>;
// Source id → a PCG already read, without set-list slots, that a call may use instead of reading it.
using LibrarySnapshots = std::unordered_map<UUID, std::shared_ptr<const PCGInspectionSnapshot>>;

// The target-library questions that need the merge planning: where additions land and who uses what.
// Only read; never write a file or the project; any thread.
namespace LibraryEditor {

// The library object at `at`, counting planned additions: as identity() with given placements, where
// absent `resolvedPlacements` are planned (placements()) only when no library entry lies at `at`. The
// errors of the export view and of the allocation snapshot pass through unchanged.
std::optional<LibraryObjectID>
identity(const PCGObjectAddress& at, const KronosProject& project,
         const std::optional<std::vector<WholeSetMergePlacement>>& resolvedPlacements);

// Where the project's additions would land: the primary placements of the allocation snapshot of the
// project as exported (ExportReview::projectForExport). Their errors pass through.
std::vector<WholeSetMergePlacement> placements(const KronosProject& project);

// Every use of every program and combi of the target library, keyed by the used object's target address.
// Base combis count muted timbres and base programs their drum track always; added combis count unmuted
// timbres only and added programs their drum track only while a program slot plays them directly. Timbres
// use a program only with status INT or BTH. Stored sound and combi edits are applied first. Each PCG is
// read at most once per call (through `resolvedSnapshots`, then a private copy), without set-list slots.
//
// WholeSetMergeError blocked when there is no base; WholeSetExportError missingBase for a base without
// PCG path; WholeSetMergeError blocked "Für die sichere Verwendungsprüfung …: " + cause when planning the
// additions fails; DraftDependencyError missingSource for an addition whose source is missing or has no
// PCG path; TargetPlanError invalidSourceAddress for an addition its PCG does not catalogue or whose
// timbre or drum-track program has no planned place; SoundEditError invalidSettings for two sound edits
// of one sound, changedSource for one made against other bytes; the errors of reading, of the redirects
// and of the combi edits pass through. Nothing partial is returned.
LibraryReferenceIndex
referenceIndex(const KronosProject& project,
               const std::optional<std::vector<WholeSetMergePlacement>>& resolvedPlacements,
               const LibrarySnapshots& resolvedSnapshots);

// The uses of the object at `to` (referenceIndex planned and read afresh); empty when nobody uses it.
std::vector<LibraryReference> references(const PCGObjectAddress& to, const KronosProject& project);

} // namespace LibraryEditor

} // namespace tessaro
