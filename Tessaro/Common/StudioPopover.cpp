/*
 * Shows a frameless popup card next to an anchor widget and reports when it disappears. The owner
 * fills the column first and then calls showBelow, which measures, places and shows the card.
 * Hiding it emits closed, and closing it also deletes it, so a kept pointer must not be used
 * afterwards.
 */
#include "Tessaro/Common/StudioPopover.h"

#include "Tessaro/Common/StudioTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <algorithm>

namespace tessaro::app {

namespace {

constexpr int kPopoverMargin = 14;
constexpr int kPopoverSpacing = 10;
constexpr int kPopoverGap = 6;
constexpr qreal kPopoverCornerRadius = 10;

} // namespace

StudioPopover::StudioPopover(QWidget* parent, const QString& objectName, int width)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint), column_(new QVBoxLayout(this)) {
    setObjectName(objectName);
    setFixedWidth(width);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    column_->setContentsMargins(kPopoverMargin, kPopoverMargin, kPopoverMargin, kPopoverMargin);
    column_->setSpacing(kPopoverSpacing);
}

void StudioPopover::showBelow(QWidget* anchor) {
    // The size is needed for the placement below, before the first show would have laid the card
    // out.
    adjustSize();
    QPoint place = anchor->mapToGlobal(QPoint(0, anchor->height() + kPopoverGap));
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // The inner max keeps the upper bound from falling below the lower one, which clamp
        // requires; a card wider than the screen starts at its left edge.
        place.setX(std::clamp(place.x(), area.left(), std::max(area.left(), area.right() - width())));
        if (place.y() + height() > area.bottom()) {
            // With a screen bottom of 1079, an anchor at 1000 that is 30 high and a card of 200,
            // 1036 + 200 does not fit, so the card moves above to 794.
            place.setY(std::max(area.top(), anchor->mapToGlobal(QPoint(0, 0)).y() - kPopoverGap - height()));
        }
    }
    move(place);
    show();
}

void StudioPopover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kPopoverCornerRadius,
                         kPopoverCornerRadius);
    painter.fillPath(shape, StudioTheme::surface().lighter(112));
    painter.setPen(QPen(StudioTheme::line(), 1));
    painter.drawPath(shape);
}

void StudioPopover::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    Q_EMIT closed();
}

} // namespace tessaro::app
