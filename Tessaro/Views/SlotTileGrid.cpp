/*
 * Lays out the tiles of a page and turns mouse and keyboard input into signals that carry a tile
 * index or a step. The grid does not move its current cell itself: a key emits stepRequested, and
 * the mark moves only when setCurrentCell is called in return. The focus ring is painted by the
 * grid around ringCell, in the gap that the layout leaves between the tiles.
 */
#include "Tessaro/Views/SlotTileGrid.h"

#include "Tessaro/Views/FocusRing.h"
#include "Tessaro/Views/SoundTile.h"
#include "Tessaro/Views/StudioTheme.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace tessaro::app {

namespace {

// The ring takes up 2 + 3 = 5 pixels beside its tile, so a gap of 8 leaves 3 before the next one.
constexpr int kSpacing = 8;
// The ring lies in the gap around a tile, apart from it, so that it reads beside a tile of any colour
// and beside a selected tile's own outline; the grid keeps that much room at its edges too.
constexpr int kRingRoom = SlotTileGrid::kRingGap + SlotTileGrid::kRingWidth;

} // namespace

SlotTileGrid::SlotTileGrid(QWidget* parent) : QWidget(parent) {
    // Fixed, because the keys count on it: Left is always one slot back, even in a right-to-left
    // interface.
    setLayoutDirection(Qt::LeftToRight);
    setFocusPolicy(Qt::StrongFocus);
    FocusRing::leaveFocusMarkTo(*this);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(kRingRoom, kRingRoom, kRingRoom, kRingRoom);
    grid->setSpacing(kSpacing);
    for (int index = 0; index < kTiles; ++index) {
        auto* tile = new SoundTile(this);
        tiles_[static_cast<std::size_t>(index)] = tile;
        // Fills row by row: index 6 goes to row 6 / 4 = 1, column 6 % 4 = 2.
        grid->addWidget(tile, index / kColumns, index % kColumns);
        connect(tile, &SoundTile::clicked, this,
                [this, index](Qt::KeyboardModifiers modifiers) { Q_EMIT tileClicked(index, modifiers); });
        connect(tile, &SoundTile::contextMenuRequested, this,
                [this, index](const QPoint& place) { Q_EMIT tileMenuRequested(index, place); });
        connect(tile, &SoundTile::doubleClicked, this, [this, index] { Q_EMIT tileDoubleClicked(index); });
    }
}

void SlotTileGrid::setCurrentCell(int index) {
    // An index outside the page, such as 16, becomes -1 before the comparison, so going from none
    // to another invalid index does not repaint.
    index = index >= 0 && index < kTiles ? index : -1;
    if (index == currentCell_) {
        return;
    }
    currentCell_ = index;
    update();
}

void SlotTileGrid::keyPressEvent(QKeyEvent* event) {
    const bool extending = event->modifiers().testFlag(Qt::ShiftModifier);
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        step = -1;
        break;
    case Qt::Key_Right:
        step = 1;
        break;
    case Qt::Key_Up:
        step = -kColumns;
        break;
    case Qt::Key_Down:
        step = kColumns;
        break;
    case Qt::Key_PageUp:
        step = -kTiles;
        break;
    case Qt::Key_PageDown:
        step = kTiles;
        break;
    case Qt::Key_Home:
        // The step is emitted without regard to the current cell and may lead past either end, so
        // the receiver has to limit it.
        step = -kLongestStep;
        break;
    case Qt::Key_End:
        step = kLongestStep;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Q_EMIT activated();
        return;
    default:
        // The base class ignores the event, which lets the parent widgets handle keys the grid has
        // no use for.
        QWidget::keyPressEvent(event);
        return;
    }
    Q_EMIT stepRequested(step, extending);
}

void SlotTileGrid::paintEvent(QPaintEvent*) {
    if (!hasFocus()) {
        return;
    }
    // The pen is centred on its path: 2 + 1.5 = 3.5 pixels out, a 3-pixel line covers 2 to 5
    // pixels from the tile and exactly fills kRingRoom.
    constexpr qreal kMiddle = kRingGap + kRingWidth / 2.0;
    const QRectF cell = QRectF(tile(ringCell()).geometry()).adjusted(-kMiddle, -kMiddle, kMiddle, kMiddle);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(StudioTheme::accent(), kRingWidth));
    QPainterPath ring;
    ring.addRoundedRect(cell, 4, 4);
    painter.drawPath(ring);
}

void SlotTileGrid::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void SlotTileGrid::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

} // namespace tessaro::app
