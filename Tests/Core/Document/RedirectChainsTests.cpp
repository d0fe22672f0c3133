#include "Document/RedirectChainEnds.h"
#include "Document/RedirectChains.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace tessaro {
namespace {

using Links = std::vector<std::pair<int, int>>;

RedirectChains<int> chains(const Links& links) {
    RedirectChains<int> made;
    for (const auto& [original, replacement] : links) {
        made.add(original, replacement);
    }
    return made;
}

struct Walk {
    std::string name;
    Links links;
    int from;
    int end; // -1: the walk meets a loop
};

TEST(RedirectChains, FollowsEveryChainToItsEndOrRefusesALoop) {
    const std::vector<Walk> walks{
        {"no redirect", {}, 4, 4},
        {"one hop", {{1, 2}}, 1, 2},
        {"long chain", {{1, 2}, {2, 3}, {3, 4}, {4, 5}}, 1, 5},
        {"first redirect of an identity wins", {{1, 2}, {1, 9}}, 1, 2},
        {"into itself", {{7, 7}}, 7, -1},
        {"two-step loop", {{1, 2}, {2, 1}}, 1, -1},
        {"chain into a loop", {{0, 1}, {1, 2}, {2, 3}, {3, 1}}, 0, -1},
    };
    for (const Walk& walk : walks) {
        const RedirectChains<int> made = chains(walk.links);
        if (walk.end < 0) {
            EXPECT_THROW(made.end(walk.from), TargetPlanError) << walk.name;
            EXPECT_THROW(made.end(walk.from), TargetPlanError) << walk.name << ", asked again";
        } else {
            EXPECT_EQ(made.end(walk.from), walk.end) << walk.name;
        }
    }
}

TEST(RedirectChains, RemembersEndsWithoutChangingLaterAnswers) {
    // 0 → 1 → 2 → 3, and 10 → 2: asking from the middle first must not change what the start gets, and a
    // chain that joins a remembered one ends where that one ends.
    const RedirectChains<int> made = chains({{0, 1}, {1, 2}, {2, 3}, {10, 2}, {20, 21}, {21, 20}});
    EXPECT_EQ(made.end(1), 3);
    EXPECT_EQ(made.end(0), 3);
    EXPECT_EQ(made.end(10), 3);
    EXPECT_EQ(made.end(3), 3);
    EXPECT_THROW(made.end(20), TargetPlanError);
    EXPECT_EQ(made.end(2), 3);
}

// The batch form gives every redirect the end the chains give its original, or marks the loop, also
// for chains longer than one group of the batch and for redirects left out.
TEST(RedirectChains, BatchEndsAgreeWithFollowingEachChain) {
    Links links{{0, 1}, {1, 2}, {2, 3}, {10, 2}, {20, 21}, {21, 20}, {30, 30}, {40, 20}};
    for (int hop = 100; hop < 5'100; ++hop) {
        links.emplace_back(hop, hop + 1); // one long chain ending at 5,100
    }
    const auto applies = [&](std::size_t index) { return links[index].first != 10; };
    const RedirectChainEnds batch = redirectChainEnds<int, std::hash<int>>(
        links.size(), applies, [&](std::size_t index) { return links[index].first; },
        [&](std::size_t index) { return links[index].second; });
    const ScratchArray<std::uint32_t>& ends = batch.ends;
    EXPECT_TRUE(batch.originalsDistinct);
    const RedirectChains<int> made = chains(links);
    ASSERT_EQ(ends.size(), links.size());
    for (std::size_t index = 0; index < links.size(); ++index) {
        const int from = links[index].first;
        if (!applies(index)) {
            EXPECT_EQ(ends[index], kChainNotApplying) << from;
        } else if (ends[index] == kChainLoops) {
            EXPECT_THROW(made.end(from), TargetPlanError) << from;
        } else {
            EXPECT_EQ(links[ends[index]].second, made.end(from)) << from;
        }
    }
    EXPECT_EQ(ends[4], kChainLoops);         // 20 → 21 → 20
    EXPECT_EQ(ends[6], kChainLoops);         // into itself
    EXPECT_EQ(ends[7], kChainLoops);         // into a loop
    EXPECT_EQ(links[ends[8]].second, 5'100); // the long chain from its start
    EXPECT_EQ(links[ends[ends.size() - 1]].second, 5'100);
}

// The batch tells whether an original repeats among the redirects that apply, so that callers need not
// index the originals a second time; a repeat among those left out does not count.
TEST(RedirectChains, BatchTellsRepeatedOriginalsAmongThoseThatApply) {
    const Links links{{0, 1}, {1, 2}, {0, 3}};
    const auto endsOf = [&](std::size_t leftOut) {
        return redirectChainEnds<int, std::hash<int>>(
            links.size(), [&](std::size_t index) { return index != leftOut; },
            [&](std::size_t index) { return links[index].first; },
            [&](std::size_t index) { return links[index].second; });
    };
    EXPECT_FALSE(endsOf(links.size()).originalsDistinct);
    EXPECT_FALSE(endsOf(1).originalsDistinct);
    EXPECT_TRUE(endsOf(2).originalsDistinct);
    EXPECT_TRUE(endsOf(0).originalsDistinct);
}

} // namespace
} // namespace tessaro
