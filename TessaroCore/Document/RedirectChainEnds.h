#pragma once

#include "Support/PartitionedHashSet.h"
#include "Support/ScratchMemory.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessaro {

// The ends of all chains of a list of redirects, worked out together for validating documents of a million
// redirects: the redirect that follows each one is found in one batch, and the chains are then followed
// over list positions alone. Redirect i leads from originalOf(i) to replacementOf(i); redirects for which
// applies(i) is false match nothing and are left out. The originals of the redirects that apply must be
// distinct (the document's checks refuse repeats first). For each redirect, the position of the last
// redirect of its chain; kChainLoops when the chain comes back to a redirect it met or runs into such a
// loop; kChainNotApplying for a redirect left out.
inline constexpr std::uint32_t kChainLoops = static_cast<std::uint32_t>(-2);
inline constexpr std::uint32_t kChainNotApplying = static_cast<std::uint32_t>(-1);

template <typename ID, typename Hash, typename Applies, typename OriginalOf, typename ReplacementOf>
std::vector<std::uint32_t> redirectChainEnds(std::size_t count, Applies applies, OriginalOf originalOf,
                                             ReplacementOf replacementOf) {
    using Set = PartitionedHashSet<ID, Hash>;
    ScratchArray<std::uint32_t> members(count); // the positions of the redirects that apply
    std::size_t memberCount = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (applies(i)) {
            members[memberCount++] = static_cast<std::uint32_t>(i);
        }
    }
    const Set originals(memberCount, [&](std::size_t k) { return originalOf(members[k]); });
    const std::vector<std::uint32_t> next =
        originals.positions(memberCount, [&](std::size_t k) { return replacementOf(members[k]); });

    constexpr std::uint32_t kUnknown = static_cast<std::uint32_t>(-1);
    constexpr std::uint32_t kWalking = static_cast<std::uint32_t>(-3);
    ScratchArray<std::uint32_t> lasts(memberCount); // by member, as members
    std::fill(lasts.data(), lasts.data() + memberCount, kUnknown);
    std::vector<std::uint32_t> path;
    for (std::size_t first = 0; first < memberCount; ++first) {
        if (lasts[first] != kUnknown) {
            continue;
        }
        path.clear();
        std::uint32_t at = static_cast<std::uint32_t>(first);
        std::uint32_t last = kUnknown;
        while (last == kUnknown) {
            path.push_back(at);
            lasts[at] = kWalking;
            const std::uint32_t hop = next[at];
            if (hop == Set::npos) {
                last = at;
            } else if (lasts[hop] == kWalking) {
                last = kChainLoops;
            } else if (lasts[hop] != kUnknown) {
                last = lasts[hop];
            } else {
                at = hop;
            }
        }
        for (const std::uint32_t met : path) {
            lasts[met] = last;
        }
    }
    std::vector<std::uint32_t> ends(count, kChainNotApplying);
    for (std::size_t k = 0; k < memberCount; ++k) {
        ends[members[k]] = lasts[k] == kChainLoops ? kChainLoops : members[lasts[k]];
    }
    return ends;
}

} // namespace tessaro
