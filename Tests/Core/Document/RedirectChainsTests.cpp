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

} // namespace
} // namespace tessaro
