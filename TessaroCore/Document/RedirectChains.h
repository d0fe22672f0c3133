#pragma once

#include "PCG/TargetPlanError.h"

#include <unordered_map>
#include <unordered_set>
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
    void add(const ID& original, const ID& replacement) { next_.emplace(original, replacement); }

    // The identity reached from `id`, `id` itself when no redirect applies.
    const ID& end(const ID& id) const {
        if (const auto known = ends_.find(id); known != ends_.end()) {
            return known->second;
        }
        std::vector<ID> path{id};
        std::unordered_set<ID> onPath{id};
        const ID* reached = &id;
        while (true) {
            const auto remembered = ends_.find(*reached);
            if (remembered != ends_.end()) {
                reached = &remembered->second;
                break;
            }
            const auto hop = next_.find(*reached);
            if (hop == next_.end()) {
                break;
            }
            if (!onPath.insert(hop->second).second) {
                throw TargetPlanError::invalidPinnedAddress();
            }
            path.push_back(hop->second);
            reached = &hop->second;
        }
        const ID result = *reached;
        for (const ID& met : path) {
            ends_.insert_or_assign(met, result);
        }
        return ends_.at(id);
    }

private:
    std::unordered_map<ID, ID> next_;
    mutable std::unordered_map<ID, ID> ends_;
};

} // namespace tessaro
