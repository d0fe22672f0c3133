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
// applies(i) is false match nothing and are left out. For each redirect, the position of the last
// redirect of its chain; kChainLoops when the chain comes back to a redirect it met or runs into such a
// loop; kChainNotApplying for a redirect left out. Every table, the result among them, lies in scratch
// memory (Support/ScratchMemory.h).
//
// The ends hold only when the originals of the redirects that apply are distinct. The set of them built
// here tells that too, so callers check the repeats with originalsDistinct instead of indexing the same
// originals once more; with repeats the ends are still found, in bounded time, but mean nothing.
inline constexpr std::uint32_t kChainLoops = static_cast<std::uint32_t>(-2);
inline constexpr std::uint32_t kChainNotApplying = static_cast<std::uint32_t>(-1);

// A hash for identities packed into 64-bit numbers (a source's place above an address): the bits mixed, so
// that objects of neighbouring sources do not share table slots.
struct ChainNumberHash {
    std::size_t operator()(std::uint64_t number) const noexcept {
        number = (number ^ (number >> 30)) * 0xBF58476D1CE4E5B9ULL;
        number = (number ^ (number >> 27)) * 0x94D049BB133111EBULL;
        return static_cast<std::size_t>(number ^ (number >> 31));
    }
};

struct RedirectChainEnds {
    ScratchArray<std::uint32_t> ends;
    bool originalsDistinct = true;
};

template <typename ID, typename Hash, typename Applies, typename OriginalOf, typename ReplacementOf>
RedirectChainEnds redirectChainEnds(std::size_t count, Applies applies, OriginalOf originalOf,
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
    const ScratchArray<std::uint32_t> next =
        originals.positions(memberCount, [&](std::size_t k) { return replacementOf(members[k]); });

    constexpr std::uint32_t kUnknown = static_cast<std::uint32_t>(-1);
    constexpr std::uint32_t kWalking = static_cast<std::uint32_t>(-3);
    ScratchArray<std::uint32_t> lasts(memberCount); // by member, as members
    std::fill(lasts.data(), lasts.data() + memberCount, kUnknown);
    // A walk meets each member at most once, so the path never holds more than all of them.
    ScratchArray<std::uint32_t> path(memberCount);
    for (std::size_t first = 0; first < memberCount; ++first) {
        if (lasts[first] != kUnknown) {
            continue;
        }
        std::size_t pathLength = 0;
        std::uint32_t at = static_cast<std::uint32_t>(first);
        std::uint32_t last = kUnknown;
        while (last == kUnknown) {
            path[pathLength++] = at;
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
        for (std::size_t step = 0; step < pathLength; ++step) {
            lasts[path[step]] = last;
        }
    }
    RedirectChainEnds result{ScratchArray<std::uint32_t>(count), originals.distinct()};
    ScratchArray<std::uint32_t>& ends = result.ends;
    std::fill(ends.begin(), ends.end(), kChainNotApplying);
    for (std::size_t k = 0; k < memberCount; ++k) {
        ends[members[k]] = lasts[k] == kChainLoops ? kChainLoops : members[lasts[k]];
    }
    return result;
}

} // namespace tessaro
