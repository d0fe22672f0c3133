#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QDialog;
class QWidget;

namespace tessaro::app::ScreenFit {

// `design` made no larger than `available` in either direction, for a window whose frame takes `frame`
// around it: the size its contents get.
QSize fitted(QSize design, QSize available, QMargins frame = {});

// The part of the screen that shows `widget` (the primary screen's before it is shown) that windows may
// use, without panels and docks.
QRect availableArea(const QWidget& widget);

// The frame the window system draws around `widget`'s window once it is shown; before that the frame of
// its parent's window, as its own will look alike; none on a platform without frames.
QMargins frameOf(const QWidget& widget);

// Keeps `sheet` within the available area of its screen for as long as it lives: a size the sheet's view
// asks for (a fixed design size too) shrinks to the area, the sheet stands centred over its window each time
// it is shown or changes its size, and a sheet that would stand over the area's edge moves inside it. A view
// whose sheet may shrink scrolls its contents and keeps its buttons outside the scrolling part.
void keepOnScreen(QDialog& sheet);

} // namespace tessaro::app::ScreenFit
