#pragma once

#include "Document/KronosProject.h"
#include "Document/WholeSetMergePlan.h"
#include "Transfer/PCGSecondaryTransferPlan.h"

#include <functional>
#include <vector>

namespace tessaro {

// Where the additions of a whole-set project would land in the target set, planned but not written.
struct WholeSetAllocationSnapshot {
    std::vector<WholeSetMergePlacement> primary; // programs and combis, in planning order
    std::vector<PCGSecondaryCopy> secondary;     // wave sequences and drum kits, in planning order

    bool operator==(const WholeSetAllocationSnapshot&) const = default;
};

// Plans the allocation of a project as it will be exported; fails with the planner's error, whose
// description says why. Given by callers that can plan a merge to the features below the merge planning.
using WholeSetAllocationPlanner = std::function<WholeSetAllocationSnapshot(const KronosProject& exportView)>;

} // namespace tessaro
