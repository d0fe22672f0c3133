#pragma once

#include "PCG/TargetDemand.h"
#include "Support/UUID.h"

#include <cstddef>
#include <set>
#include <unordered_map>
#include <vector>

namespace tessaro {

// How much room in the target the project's draft slots need before any slot is chosen: the merged
// demands of every analysed draft slot, which slots need each resource, and how many slots could not be
// analysed. The counters are derived from the fields on every call.
struct ProjectDemandPlan {
    // The demands collected for one analysed draft slot: its object and what that depends on.
    struct Entry {
        UUID draftID;
        std::vector<TargetDemand> demands;
    };

    std::vector<TargetDemand> demands; // one per needed source object, in first-seen order
    std::unordered_map<UUID, std::set<UUID>> draftIDsByResource; // resource → draft slots that need it
    std::size_t unanalysedDraftCount = 0;                        // draft slots that contributed no demands

    // No demands and nothing left out.
    ProjectDemandPlan() = default;
    // The plan of `entries` (in the audit's order) and the number of draft slots that have no entry.
    // Throws TargetPlanError::conflictingRepeatedDemand when demands for one object or resource disagree.
    ProjectDemandPlan(const std::vector<Entry>& entries, std::size_t unanalysedDraftCount);

    bool isComplete() const noexcept { return unanalysedDraftCount == 0; }
    // Resources that two or more draft slots need.
    std::size_t sharedResourceCount() const noexcept;
    // Demands by engine; a demand without engine counts in neither.
    std::size_t hd1Count() const noexcept;
    std::size_t exiCount() const noexcept;
    std::size_t combiCount() const noexcept;
};

} // namespace tessaro
