#pragma once

#include "PCG/TargetPlanError.h"
#include "Support/FlatHashSet.h"

#include <cstddef>
#include <cstdint>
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
    explicit RedirectChains(std::size_t expected = 0) : next_(expected) { lasts_.reserve(expected); }

    void add(const ID& original, const ID& replacement) {
        if (next_.emplace(original, replacement)) {
            lasts_.push_back(kUnknown);
        }
    }

    // The identity reached from `id`, `id` itself when no redirect applies.
    ID end(const ID& id) const {
        const std::size_t first = next_.position(id);
        if (first == Map::npos) {
            return id;
        }
        if (lasts_[first] == kUnknown) {
            follow(first);
        }
        return next_.valueAt(lasts_[first]);
    }

private:
    using Map = FlatHashMap<ID, ID>;
    static constexpr std::uint32_t kUnknown = static_cast<std::uint32_t>(-1);

    // Walks from the redirect at `first` to the last redirect of its chain and notes that one for every
    // redirect met. Only places are kept, so a walk through a million redirects copies no identity.
    void follow(std::size_t first) const {
        std::vector<std::uint32_t> path{static_cast<std::uint32_t>(first)};
        std::uint32_t last = path.front();
        while (true) {
            if (lasts_[last] != kUnknown) {
                last = lasts_[last];
                break;
            }
            const std::size_t hop = next_.position(next_.valueAt(last));
            if (hop == Map::npos) {
                break;
            }
            // Every identity has at most one redirect, so a walk that takes more hops than there are
            // redirects has come back to an identity it met.
            if (path.size() > next_.size()) {
                throw TargetPlanError::invalidPinnedAddress();
            }
            last = static_cast<std::uint32_t>(hop);
            path.push_back(last);
        }
        for (const std::uint32_t met : path) {
            lasts_[met] = last;
        }
    }

    Map next_;
    // For each redirect, by its place in `next_`: the place of the last redirect of its chain, once known.
    mutable std::vector<std::uint32_t> lasts_;
};

} // namespace tessaro
