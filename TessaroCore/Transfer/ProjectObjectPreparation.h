#pragma once

#include "Document/CombiTimbreEdit.h"
#include "Document/LibraryRecords.h"
#include "Document/SoundControlEdit.h"
#include "Document/SourceVersion.h"
#include "PCG/TargetDemand.h"
#include "Transfer/PCGMultiSourceProgramCopy.h"
#include "Transfer/ProjectCombiReferencePlan.h"
#include "Transfer/ProjectObjectSnapshot.h"

#include <filesystem>
#include <span>
#include <unordered_map>
#include <vector>

namespace tessaro {

// The records read for every placement of one planning run. Snapshots are ordered by source (ascending
// text of the source id) and within a source by placement; program copies and combi plans follow the
// snapshot order. It has no equality of its own because its program copies have none.
struct ProjectObjectPreparation {
    // A source version and the location of its archived PCG.
    struct Source {
        SourceVersion version;
        std::filesystem::path pcg;
    };

    std::vector<ProjectObjectSnapshot> snapshots;     // placements not already in the target library
    std::vector<TargetPlacement> referencePlacements; // placements of objects already in the target library
    std::vector<PCGMultiSourceProgramCopy> programCopies; // same-bank program copies
    std::vector<ProjectCombiReferencePlan> combiPlans;    // one per combi snapshot

    // The snapshots that cannot be written: with writer blockers, or a combi whose first plan of the same
    // id is missing or has no prepared bytes.
    int blockedObjectCount() const;

    // Reads the records of every placement: the placed object's raw record in its source and the record
    // now at its target address in `targetURL`. `placements` has one entry per demand of `demands`;
    // placements whose (source, source address) is a key of `referenceTargets` (objects already in the
    // target library) are only listed, the others become snapshots. Every file is read once: the target
    // once for all target addresses (an address shared by several placements is requested once), each
    // source once for all of its records. The target and each source are fingerprinted before and after
    // their reading. Combis get their reference plan from a copy of their record as the project exports
    // it (ProjectCombiEditor::exportedRecord with the stored `soundEdits` and `combiEdits`), so the plan's
    // prepared bytes carry the combi's sound edit too; snapshots keep the unedited bytes. Writes nothing.
    //
    // Throws TargetPlanError duplicateDemand when two demands share a resource id, before anything is
    // read; FingerprintError sourceChanged when the target or a source (with side files) differs from its
    // fingerprint before or after its reading; TargetPlanError invalidSourceAddress for a placement
    // without a demand or a record that a read did not give, sourceEngineMismatch for two placements on
    // one target address whose demands name different engines, missingSourcePCG for a source not in
    // `sources`; Cancelled before each source; and the errors of PCGObjectRawReader::read, of the
    // fingerprint and of ProjectCombiEditor::exportedRecord. No partial result.
    static ProjectObjectPreparation
    prepare(std::span<const TargetDemand> demands, std::span<const TargetPlacement> placements,
            const std::unordered_map<UUID, Source>& sources, const SourceVersion& target,
            const std::filesystem::path& targetURL, std::span<const SoundControlEdit> soundEdits,
            std::span<const CombiTimbreEdit> combiEdits,
            const std::unordered_map<LibraryObjectID, PCGObjectAddress>& referenceTargets);
};

} // namespace tessaro
