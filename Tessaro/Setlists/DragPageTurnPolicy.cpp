/*
 * Works out the page step from geometry alone: unusable input is turned away first, then the left
 * zone is tested before the right one.
 */
#include "Tessaro/Setlists/DragPageTurnPolicy.h"

#include <algorithm>

namespace tessaro::app {

namespace {

constexpr int kLastPage = 7;
constexpr double kEdgeZone = 30.0;

// Edges count as inside, as the area's own hit test counts them.
bool holds(const QRectF& rect, QPointF point) {
    return point.x() >= rect.left() && point.x() <= rect.right() && point.y() >= rect.top() &&
           point.y() <= rect.bottom();
}

} // namespace

int DragPageTurnPolicy::direction(QPointF point, QRectF bounds, QRectF visible, int page) {
    if (page < 0 || page > kLastPage || bounds.width() <= 0 || bounds.height() <= 0) {
        return 0;
    }
    if (!holds(bounds, point) || !holds(visible, point)) {
        return 0;
    }
    // An area 200 wide gets zones of 30, one 40 wide gets zones of 20, so the two zones never
    // overlap.
    const double zone = std::min(bounds.width() * 0.5, kEdgeZone);
    if (page != 0 && point.x() < bounds.left() + zone) {
        return -1;
    }
    if (point.x() > bounds.right() - zone) {
        return page != kLastPage ? 1 : 0;
    }
    return 0;
}

} // namespace tessaro::app
