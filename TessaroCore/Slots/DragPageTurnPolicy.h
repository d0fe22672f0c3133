#pragma once

namespace tessaro {

// A point of a drag, in the coordinates of the area it moves over.
struct DragPoint {
    double x = 0;
    double y = 0;
};

// An area in those coordinates: its top-left corner and its size. Right and bottom are the corner plus the
// size, as the window measures its areas.
struct DragArea {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;

    double right() const noexcept { return left + width; }
    double bottom() const noexcept { return top + height; }
};

// When a slot drag held near an end of the target panel's page control turns the page.
namespace DragPageTurnPolicy {

// The page step a drag point asks for: −1 in the left edge zone (not on page 0), +1 in the right one (not
// on page 7), else 0. Each zone is half the area wide at most and 30 pixels at most. A page outside 0–7,
// an empty area or a point outside the bounds or the visible part asks for nothing. All in the area's
// own coordinates.
int direction(DragPoint point, DragArea bounds, DragArea visible, int page);

} // namespace DragPageTurnPolicy

} // namespace tessaro
