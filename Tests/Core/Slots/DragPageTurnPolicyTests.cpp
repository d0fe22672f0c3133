/*
 * Checks, from one table, which way a drag at a given point turns the page: -1 back, 1 forward, 0
 * for no turn.
 */
#include "Slots/DragPageTurnPolicy.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaro {
namespace {

TEST(DragPageTurnPolicy, TurnsInTheEdgeZonesWithinThePages) {
    const DragArea wide{0, 0, 200, 24};
    const DragArea narrow{0, 0, 40, 24};
    struct Case {
        const char* name;
        DragPoint point;
        DragArea bounds;
        DragArea visible;
        int page;
        int expected;
    };
    // Pages run from 0 to 7, so page 0 cannot go back and page 7 cannot go forward. In the
    // 40-pixel area the two 20-pixel zones meet in the middle: 19 turns back, 21 forward. The far
    // edge counts as inside, since 50 + 200 = 250 and 6 + 24 = 30 still turn. A point must lie in
    // both areas: 190 is within the bounds but past a visible width of 150.
    const std::vector<Case> cases = {
        {"page 0, left zone", {10, 12}, wide, wide, 0, 0},
        {"page 0, right zone", {190, 12}, wide, wide, 0, 1},
        {"page 0, middle", {100, 12}, wide, wide, 0, 0},
        {"page 3, left zone", {10, 12}, wide, wide, 3, -1},
        {"page 3, just past the left zone", {30, 12}, wide, wide, 3, 0},
        {"page 7, right zone", {190, 12}, wide, wide, 7, 0},
        {"page 7, left zone", {10, 12}, wide, wide, 7, -1},
        {"narrow: 20-pixel zones, left", {19, 12}, narrow, narrow, 3, -1},
        {"narrow: 20-pixel zones, right", {21, 12}, narrow, narrow, 3, 1},
        {"page 8", {190, 12}, wide, wide, 8, 0},
        {"page -1", {190, 12}, wide, wide, -1, 0},
        {"no width", {0, 12}, DragArea{0, 0, 0, 24}, DragArea{0, 0, 0, 24}, 3, 0},
        {"no height", {10, 0}, DragArea{0, 0, 200, 0}, DragArea{0, 0, 200, 0}, 3, 0},
        {"outside the bounds", {210, 12}, wide, wide, 3, 0},
        {"outside the visible part", {190, 12}, wide, DragArea{0, 0, 150, 24}, 3, 0},
        {"on the far edge of an offset area", {250, 30}, DragArea{50, 6, 200, 24}, DragArea{50, 6, 200, 24}, 3, 1},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(DragPageTurnPolicy::direction(item.point, item.bounds, item.visible, item.page), item.expected)
            << item.name;
    }
}

} // namespace
} // namespace tessaro
