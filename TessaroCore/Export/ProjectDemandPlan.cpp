/*
 * Merges the demands of several draft slots into one list and records which slots need each
 * resource; the counters read these two results. Sharing has to be counted from the slot map,
 * since the merged list holds one demand per object however many slots asked for it.
 */
#include "Export/ProjectDemandPlan.h"

#include "Dependencies/TargetDemandCollection.h"

#include <algorithm>

namespace tessaro {

namespace {

template <typename Predicate>
std::size_t countDemands(const std::vector<TargetDemand>& demands, Predicate predicate) {
    return static_cast<std::size_t>(std::count_if(demands.begin(), demands.end(), predicate));
}

} // namespace

ProjectDemandPlan::ProjectDemandPlan(const std::vector<Entry>& entries, std::size_t unanalysedDraftCount)
    : unanalysedDraftCount(unanalysedDraftCount) {
    std::vector<std::vector<TargetDemand>> lists;
    lists.reserve(entries.size());
    for (const Entry& entry : entries) {
        lists.push_back(entry.demands);
    }
    demands = TargetPlanner::mergeDemands(lists);
    for (const Entry& entry : entries) {
        for (const TargetDemand& demand : entry.demands) {
            // The set absorbs repeats, so a slot that names a resource twice is still one slot.
            draftIDsByResource[demand.resourceID].insert(entry.draftID);
        }
    }
}

// A resource needed by slots A and B counts once; one that slot A alone needs does not count,
// however often A names it.
std::size_t ProjectDemandPlan::sharedResourceCount() const noexcept {
    return static_cast<std::size_t>(
        std::count_if(draftIDsByResource.begin(), draftIDsByResource.end(),
                      [](const auto& resource) { return resource.second.size() >= 2; }));
}

std::size_t ProjectDemandPlan::hd1Count() const noexcept {
    return countDemands(demands,
                        [](const TargetDemand& d) { return d.programEngine == PCGProgramEngine::hd1; });
}

std::size_t ProjectDemandPlan::exiCount() const noexcept {
    return countDemands(demands,
                        [](const TargetDemand& d) { return d.programEngine == PCGProgramEngine::exi; });
}

std::size_t ProjectDemandPlan::combiCount() const noexcept {
    return countDemands(demands,
                        [](const TargetDemand& d) { return d.sourceAddress.kind == PCGObjectKind::combi; });
}

} // namespace tessaro
