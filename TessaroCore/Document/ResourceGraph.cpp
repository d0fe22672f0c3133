// The resource-graph queries of KronosProject: which resources a root needs, which all roots keep
// alive, and which only one root keeps alive.

#include "Document/KronosProject.h"
#include "Document/ResourceGraphIndex.h"

#include <algorithm>

namespace tessaro {

std::unordered_set<UUID> KronosProject::resourcesNeeded(const UUID& byRoot) const {
    validate();
    const auto root =
        std::find_if(roots.begin(), roots.end(), [&](const ProjectRoot& r) { return r.id == byRoot; });
    if (root == roots.end()) {
        throw ProjectError::missingRoot();
    }
    return ResourceGraphIndex(dependencies).reachable(std::span<const UUID>(&root->resourceID, 1));
}

std::unordered_set<UUID> KronosProject::retainedResources(const std::optional<UUID>& removingRoot) const {
    validate();
    std::vector<UUID> starts;
    for (const ProjectRoot& root : roots) {
        if (root.id != removingRoot) {
            starts.push_back(root.resourceID);
        }
    }
    return ResourceGraphIndex(dependencies).reachable(starts);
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
