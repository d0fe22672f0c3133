#include "Document/ResourceGraphIndex.h"

namespace tessaro {

ResourceGraphIndex::ResourceGraphIndex(const std::vector<Dependency>& dependencies)
    : numbers_(2 * dependencies.size()) {
    std::vector<std::uint32_t> owners(dependencies.size());
    std::vector<std::uint32_t> required(dependencies.size());
    for (std::size_t index = 0; index < dependencies.size(); ++index) {
        owners[index] = numberOf(dependencies[index].ownerID);
        required[index] = numberOf(dependencies[index].requiredID);
    }
    required_ = edges(ids_.size(), owners, required);
    owners_ = edges(ids_.size(), required, owners);
}

std::uint32_t ResourceGraphIndex::numberOf(const UUID& id) {
    const auto next = static_cast<std::uint32_t>(ids_.size());
    if (numbers_.emplace(id, next)) {
        ids_.push_back(id);
        return next;
    }
    return *numbers_.find(id);
}

ResourceGraphIndex::Edges ResourceGraphIndex::edges(std::size_t ids, const std::vector<std::uint32_t>& from,
                                                    const std::vector<std::uint32_t>& to) {
    Edges made{std::vector<std::uint32_t>(ids + 1, 0), std::vector<std::uint32_t>(from.size())};
    for (const std::uint32_t start : from) {
        ++made.starts[start + 1];
    }
    for (std::size_t number = 0; number < ids; ++number) {
        made.starts[number + 1] += made.starts[number];
    }
    std::vector<std::uint32_t> next(made.starts.begin(), made.starts.end() - 1);
    for (std::size_t index = 0; index < from.size(); ++index) {
        made.targets[next[from[index]]++] = to[index];
    }
    return made;
}

std::unordered_set<UUID> ResourceGraphIndex::reachable(std::span<const UUID> startingAt) const {
    return walk(required_, startingAt);
}

std::unordered_set<UUID> ResourceGraphIndex::reaching(const UUID& resource) const {
    return walk(owners_, std::span<const UUID>(&resource, 1));
}

std::unordered_set<UUID> ResourceGraphIndex::walk(const Edges& edges, std::span<const UUID> startingAt) const {
    std::unordered_set<UUID> visited;
    std::vector<std::uint32_t> stack;
    for (const UUID& start : startingAt) {
        // A start that no dependency names is reached all the same, with nothing beyond it.
        if (visited.insert(start).second) {
            if (const std::uint32_t* number = numbers_.find(start)) {
                stack.push_back(*number);
            }
        }
    }
    while (!stack.empty()) {
        const std::uint32_t current = stack.back();
        stack.pop_back();
        for (std::uint32_t edge = edges.starts[current]; edge < edges.starts[current + 1]; ++edge) {
            const std::uint32_t target = edges.targets[edge];
            // A resource seen before is not followed again, which ends every cycle.
            if (visited.insert(ids_[target]).second) {
                stack.push_back(target);
            }
        }
    }
    return visited;
}

} // namespace tessaro
