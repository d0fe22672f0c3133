/*
 * A timer advances the start angle and requests a repaint, which draws a faint full ring with a
 * brighter arc over it. Show and hide events start and stop the timer, and the angle survives
 * hiding.
 */
#include "Tessaro/Common/BusyIndicator.h"

#include "Tessaro/Common/StudioTheme.h"

#include <QPainter>

namespace tessaro::app {

namespace {

constexpr int kFrameMilliseconds = 40;
constexpr int kStepDegrees = 30;

} // namespace

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
    timer_.setInterval(kFrameMilliseconds);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees make a turn, 480 ms at 40 ms each; 330 wraps to 0.
        angle_ = (angle_ + kStepDegrees) % 360;
        update();
    });
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(StudioTheme::withOpacity(StudioTheme::secondaryText(), 0.3), 2));
    painter.drawEllipse(circle);
    painter.setPen(QPen(StudioTheme::primaryText(), 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the negated start turns the
    // arc clockwise.
    painter.drawArc(circle, -angle_ * 16, 100 * 16);
}

void BusyIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_.start();
}

void BusyIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

} // namespace tessaro::app
