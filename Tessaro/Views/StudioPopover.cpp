/*
 * Builds a frameless popup card, places it next to an anchor widget and paints its rounded shape
 * by hand on a translucent window. The owner fills the column first and then calls showBelow,
 * because the position is worked out from the size the content gives the card. Each hide event
 * emits closed.
 */
#include "Tessaro/Views/StudioPopover.h"

#include "Tessaro/Views/StudioTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <algorithm>

namespace tessaro::app {

namespace {

constexpr int kMargin = 14;
constexpr int kSpacing = 10;
constexpr int kGap = 6;
constexpr qreal kCornerRadius = 10;

} // namespace

StudioPopover::StudioPopover(QWidget* parent, const QString& objectName, int width)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint), column_(new QVBoxLayout(this)) {
    setObjectName(objectName);
    setFixedWidth(width);
    // Closing deletes the card, so a plain pointer to it dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    column_->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column_->setSpacing(kSpacing);
}

void StudioPopover::showBelow(QWidget* anchor) {
    adjustSize();
    QPoint place = anchor->mapToGlobal(QPoint(0, anchor->height() + kGap));
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // The inner max keeps the bounds in order when the card is wider than the screen;
        // std::clamp is undefined with crossed bounds.
        place.setX(std::clamp(place.x(), area.left(), std::max(area.left(), area.right() - width())));
        if (place.y() + height() > area.bottom()) {
            place.setY(std::max(area.top(), anchor->mapToGlobal(QPoint(0, 0)).y() - kGap - height()));
        }
    }
    move(place);
    show();
}

void StudioPopover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset keeps the one-pixel outline inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    painter.fillPath(shape, StudioTheme::surface().lighter(112));
    painter.setPen(QPen(StudioTheme::line(), 1));
    painter.drawPath(shape);
}

void StudioPopover::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    Q_EMIT closed();
}

} // namespace tessaro::app
