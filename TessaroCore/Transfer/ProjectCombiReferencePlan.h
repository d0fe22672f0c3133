#pragma once

#include "PCG/TargetDemand.h"
#include "Support/Bytes.h"
#include "Support/UUID.h"
#include "Transfer/PCGObjectCopyOperation.h"
#include "Transfer/ProjectObjectSnapshot.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessaro {

// The timbre program references of one placed combi renumbered to where its programs are placed.
// Computed for each preparation, never stored.
struct ProjectCombiReferencePlan {
    UUID id;                                  // the combi placement's resourceID
    std::vector<PCGCombiProgramRemap> remaps; // one per settled timbre, in timbre order
    int requiredTimbreCount = 0;              // timbres playing an internal program, not muted
    std::vector<std::string> blockers;        // one per timbre without a usable mapping, in timbre order
    std::optional<Bytes> preparedCombiBytes;  // the renumbered record; present exactly without blockers

    // Renumbers `combi` (its sourceBytes with the project's combi edits applied) from its reference
    // placements (programs already in the target library, first match of source version and address)
    // or else its one snapshot among `snapshots`. A timbre counts when its status is INT or BTH and it is
    // not muted; a GM program (bank 6–16, index below 128) keeps its address. A program is written only
    // as a program of a readable bank (0–5, 17–30). Blockers, per timbre: "Timbre n: Program-Kopie nicht
    // vom Schreibprofil unterstützt", "Timbre n: ungültiges Program-Ziel", "Timbre n: Program-Zuordnung
    // fehlt oder ist nicht eindeutig" (n from 1). A snapshot that is not a combi, or records that are not
    // 7,810 bytes, give an empty plan without blockers or bytes. Never fails; only the program index and
    // bank bytes of counted timbres change.
    static ProjectCombiReferencePlan prepare(const ProjectObjectSnapshot& combi,
                                             std::span<const ProjectObjectSnapshot> snapshots,
                                             std::span<const TargetPlacement> referencePlacements);

    bool operator==(const ProjectCombiReferencePlan&) const = default;
};

} // namespace tessaro
