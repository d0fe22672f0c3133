#pragma once

#include <QPointF>
#include <QRectF>

namespace tessaro::app {

// When a slot drag held near an end of the target panel's page control turns the page. Window geometry,
// so it lives with the window's controllers rather than in the core.
namespace DragPageTurnPolicy {

// The page step a drag point asks for: −1 in the left edge zone (not on page 0), +1 in the right one (not
// on page 7), else 0. Each zone is half the area wide at most and 30 pixels at most. A page outside 0–7,
// an empty area or a point outside the bounds or the visible part asks for nothing. All in the area's
// own coordinates.
int direction(QPointF point, QRectF bounds, QRectF visible, int page);

} // namespace DragPageTurnPolicy

} // namespace tessaro::app
