#pragma once

#include "Document/ProjectRecords.h"
#include "Support/FlatHashSet.h"
#include "Support/UUID.h"

#include <cstdint>
#include <span>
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
    // Every id of a dependency gets a number, in order of first appearance; the edges of number n are
    // targets[starts[n]] up to targets[starts[n + 1]]. A project of tens of thousands of dependencies is
    // then indexed without one allocation per resource.
    struct Edges {
        std::vector<std::uint32_t> starts;
        std::vector<std::uint32_t> targets;
    };

    static Edges edges(std::size_t ids, const std::vector<std::uint32_t>& from,
                       const std::vector<std::uint32_t>& to);
    std::uint32_t numberOf(const UUID& id);
    std::unordered_set<UUID> walk(const Edges& edges, std::span<const UUID> startingAt) const;

    FlatHashMap<UUID, std::uint32_t> numbers_; // id → its number, which is also its place in the map
    std::vector<UUID> ids_;                    // by number
    Edges required_;                           // owner → what it requires
    Edges owners_;                             // required → who requires it
};

} // namespace tessaro
