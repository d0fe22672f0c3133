#include "Document/ResourceGraphIndex.h"

namespace tessaro {

ResourceGraphIndex::ResourceGraphIndex(const std::vector<Dependency>& dependencies) {
    for (const Dependency& dependency : dependencies) {
        required_[dependency.ownerID].push_back(dependency.requiredID);
        owners_[dependency.requiredID].push_back(dependency.ownerID);
    }
}

std::unordered_set<UUID> ResourceGraphIndex::reachable(std::span<const UUID> startingAt) const {
    return walk(required_, startingAt);
}

std::unordered_set<UUID> ResourceGraphIndex::reaching(const UUID& resource) const {
    return walk(owners_, std::span<const UUID>(&resource, 1));
}

std::unordered_set<UUID> ResourceGraphIndex::walk(const Edges& edges, std::span<const UUID> startingAt) {
    std::unordered_set<UUID> visited;
    std::vector<UUID> stack(startingAt.begin(), startingAt.end());
    while (!stack.empty()) {
        const UUID current = stack.back();
        stack.pop_back();
        // A resource seen before is dropped without looking at its edges again, which ends every cycle.
        if (!visited.insert(current).second) {
            continue;
        }
        const auto next = edges.find(current);
        if (next != edges.end()) {
            stack.insert(stack.end(), next->second.begin(), next->second.end());
        }
    }
    return visited;
}

} // namespace tessaro
