/*
 * Paints a rounded card behind a vertical layout that is created with the panel. The fill and
 * outline share one path, and the outline is drawn last so that the fill does not cover it.
 */
#include "Tessaro/Common/StudioPanel.h"

#include "Tessaro/Common/StudioTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace tessaro::app {

namespace {

constexpr int kPanelPadding = 16;
constexpr int kPanelSpacing = 14;
constexpr qreal kPanelCornerRadius = 12;

} // namespace

StudioPanel::StudioPanel(QWidget* parent) : QFrame(parent), column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding, kPanelPadding);
    column_->setSpacing(kPanelSpacing);
}

void StudioPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A one-pixel pen is centred on its path, so the half-pixel inset keeps the outline inside:
    // 100 pixels of width run from 0.5 to 99.5.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, kPanelCornerRadius, kPanelCornerRadius);
    painter.fillPath(shape, StudioTheme::surface());
    painter.setPen(QPen(StudioTheme::withOpacity(StudioTheme::line(), 0.65), 1));
    painter.drawPath(shape);
}

} // namespace tessaro::app
