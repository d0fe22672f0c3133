#pragma once

#include "Document/ProjectRecords.h"
#include "Support/UUID.h"

#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tessaro {

// The dependencies of a project as adjacency lists in both directions, built once so that many
// reachability questions about one project each cost only the part of the graph they visit. Checks
// nothing: ids that name no resource are walked like any other. Cycles are walked once.
class ResourceGraphIndex {
public:
    explicit ResourceGraphIndex(const std::vector<Dependency>& dependencies);

    // The resources reachable from `startingAt` through dependencies (owner to required), those included.
    std::unordered_set<UUID> reachable(std::span<const UUID> startingAt) const;

    // The resources from which `resource` is reachable, itself included.
    std::unordered_set<UUID> reaching(const UUID& resource) const;

private:
    using Edges = std::unordered_map<UUID, std::vector<UUID>>;

    static std::unordered_set<UUID> walk(const Edges& edges, std::span<const UUID> startingAt);

    Edges required_; // owner → what it requires
    Edges owners_;   // required → who requires it
};

} // namespace tessaro
