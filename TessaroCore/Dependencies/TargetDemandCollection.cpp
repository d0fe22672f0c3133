#include "Dependencies/TargetDemandCollection.h"

#include "PCG/TargetPlanError.h"

#include <compare>
#include <cstddef>
#include <map>
#include <unordered_map>

namespace tessaro {

namespace {

// The identity of one source object.
struct SourceKey {
    UUID sourceVersionID;
    PCGObjectAddress address;

    auto operator<=>(const SourceKey&) const = default;
};

// Folds the repeated demand `repeat` into `first`, the demand already kept for the same source object.
void merge(TargetDemand& first, const TargetDemand& repeat) {
    if (first.resourceID != repeat.resourceID || first.programEngine != repeat.programEngine) {
        throw TargetPlanError::conflictingRepeatedDemand();
    }
    if (!repeat.pinnedTarget) {
        return;
    }
    if (!first.pinnedTarget) {
        first.pinnedTarget = repeat.pinnedTarget;
    } else if (*first.pinnedTarget != *repeat.pinnedTarget) {
        throw TargetPlanError::conflictingRepeatedDemand();
    }
}

} // namespace

namespace TargetPlanner {

std::vector<TargetDemand> mergeDemands(const std::vector<std::vector<TargetDemand>>& demandLists) {
    std::vector<TargetDemand> result;
    std::map<SourceKey, std::size_t> positionBySource;
    std::unordered_map<UUID, SourceKey> sourceByResource;
    for (const std::vector<TargetDemand>& demands : demandLists) {
        for (const TargetDemand& demand : demands) {
            const SourceKey key{demand.sourceVersionID, demand.sourceAddress};
            const auto [known, isNewResource] = sourceByResource.try_emplace(demand.resourceID, key);
            if (!isNewResource && known->second != key) {
                throw TargetPlanError::conflictingRepeatedDemand();
            }
            const auto [position, isNewSource] = positionBySource.try_emplace(key, result.size());
            if (isNewSource) {
                result.push_back(demand);
            } else {
                merge(result[position->second], demand);
            }
        }
    }
    return result;
}

} // namespace TargetPlanner

} // namespace tessaro
