#pragma once

#include "PCG/TargetPlanError.h"
#include "Support/FlatHashSet.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace tessaro {

// Chains of redirects between library identities, followed to their end. Built once from the redirects
// in stored order (the first redirect of an identity wins, as a scan in stored order would find it), it
// remembers every chain end it has found, so following all redirects of a document costs time linear in
// their number however long the chains are. A chain that comes back to an identity it met throws
// TargetPlanError invalidPinnedAddress, and so does every chain that runs into such a loop. Not for use
// from several threads at once.
template <typename ID>
class RedirectChains {
public:
    explicit RedirectChains(std::size_t expected = 0) : next_(expected), ends_(expected) {}

    void add(const ID& original, const ID& replacement) { next_.emplace(original, replacement); }

    // The identity reached from `id`, `id` itself when no redirect applies.
    ID end(const ID& id) const {
        if (const ID* known = ends_.find(id)) {
            return *known;
        }
        if (!next_.contains(id)) {
            return id;
        }
        // Every identity has at most one redirect, so a walk that takes more hops than there are
        // redirects has come back to an identity it met.
        std::vector<ID> path{id};
        ID reached = id;
        while (true) {
            if (const ID* remembered = ends_.find(reached)) {
                reached = *remembered;
                break;
            }
            const ID* hop = next_.find(reached);
            if (hop == nullptr) {
                break;
            }
            if (path.size() > next_.size()) {
                throw TargetPlanError::invalidPinnedAddress();
            }
            path.push_back(*hop);
            reached = *hop;
        }
        for (const ID& met : path) {
            ends_.assign(met, reached);
        }
        return reached;
    }

private:
    FlatHashMap<ID, ID> next_;
    mutable FlatHashMap<ID, ID> ends_;
};

} // namespace tessaro
