// The resource-graph queries of KronosProject: which resources a root needs, which all roots keep
// alive, and which only one root keeps alive.

#include "Document/KronosProject.h"

#include <algorithm>
#include <unordered_map>

namespace tessaro {

std::unordered_set<UUID> KronosProject::reachableResources(const std::vector<UUID>& startingAt) const {
    std::unordered_map<UUID, std::vector<UUID>> required;
    for (const Dependency& dependency : dependencies) {
        required[dependency.ownerID].push_back(dependency.requiredID);
    }
    std::unordered_set<UUID> visited;
    std::vector<UUID> stack(startingAt.begin(), startingAt.end());
    while (!stack.empty()) {
        const UUID current = stack.back();
        stack.pop_back();
        // A resource seen before is dropped without looking at its edges again, which ends every cycle.
        if (!visited.insert(current).second) {
            continue;
        }
        const auto edges = required.find(current);
        if (edges != required.end()) {
            stack.insert(stack.end(), edges->second.begin(), edges->second.end());
        }
    }
    return visited;
}

std::unordered_set<UUID> KronosProject::resourcesNeeded(const UUID& byRoot) const {
    validate();
    const auto root =
        std::find_if(roots.begin(), roots.end(), [&](const ProjectRoot& r) { return r.id == byRoot; });
    if (root == roots.end()) {
        throw ProjectError::missingRoot();
    }
    return reachableResources({root->resourceID});
}

std::unordered_set<UUID> KronosProject::retainedResources(const std::optional<UUID>& removingRoot) const {
    validate();
    std::vector<UUID> starts;
    for (const ProjectRoot& root : roots) {
        if (root.id != removingRoot) {
            starts.push_back(root.resourceID);
        }
    }
    return reachableResources(starts);
}

std::unordered_set<UUID> KronosProject::removableResources(const UUID& afterRemovingRoot) const {
    if (std::none_of(roots.begin(), roots.end(),
                     [&](const ProjectRoot& r) { return r.id == afterRemovingRoot; })) {
        throw ProjectError::missingRoot();
    }
    std::unordered_set<UUID> removable = retainedResources(std::nullopt);
    for (const UUID& kept : retainedResources(afterRemovingRoot)) {
        removable.erase(kept);
    }
    return removable;
}

} // namespace tessaro
