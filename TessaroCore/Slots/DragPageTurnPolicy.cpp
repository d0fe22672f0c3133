/*
 * Turns a drag position into a page step of −1, 0 or +1 from its arguments alone; no state is kept
 * from one call to the next.
 */
#include "Slots/DragPageTurnPolicy.h"

#include <algorithm>

namespace tessaro {

namespace {

constexpr int kLastPage = 7;
constexpr double kEdgeZone = 30.0;

// Edges count as inside, as the area's own hit test counts them.
bool areaHolds(const DragArea& area, DragPoint point) {
    return point.x >= area.left && point.x <= area.right() && point.y >= area.top && point.y <= area.bottom();
}

} // namespace

int DragPageTurnPolicy::direction(DragPoint point, DragArea bounds, DragArea visible, int page) {
    if (page < 0 || page > kLastPage || bounds.width <= 0 || bounds.height <= 0) {
        return 0;
    }
    if (!areaHolds(bounds, point) || !areaHolds(visible, point)) {
        return 0;
    }
    // Halving keeps the two zones from overlapping: an area 40 wide gets zones of 20, and a point
    // 20 from its left lies in neither.
    const double zone = std::min(bounds.width * 0.5, kEdgeZone);
    if (page != 0 && point.x < bounds.left + zone) {
        return -1;
    }
    if (point.x > bounds.right() - zone) {
        return page != kLastPage ? 1 : 0;
    }
    return 0;
}

} // namespace tessaro
