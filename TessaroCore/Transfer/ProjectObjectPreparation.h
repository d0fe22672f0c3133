#pragma once

#include "PCG/TargetDemand.h"
#include "Transfer/PCGMultiSourceProgramCopy.h"
#include "Transfer/ProjectCombiReferencePlan.h"
#include "Transfer/ProjectObjectSnapshot.h"

#include <vector>

namespace tessaro {

// The records read for every placement of one planning run. Snapshots are ordered by source (ascending
// text of the source id) and within a source by placement; program copies and combi plans follow the
// snapshot order. It has no equality of its own because its program copies have none.
struct ProjectObjectPreparation {
    std::vector<ProjectObjectSnapshot> snapshots;     // placements not already in the target library
    std::vector<TargetPlacement> referencePlacements; // placements of objects already in the target library
    std::vector<PCGMultiSourceProgramCopy> programCopies; // same-bank program copies
    std::vector<ProjectCombiReferencePlan> combiPlans;    // one per combi snapshot

    // The snapshots that cannot be written: with writer blockers, or a combi whose first plan of the same
    // id is missing or has no prepared bytes.
    int blockedObjectCount() const;
};

} // namespace tessaro
