/*
 * Sizes and paints a menu button by hand and ties its click to a popover the owner supplies. The
 * setters store what to show and ask for a new layout as well as a repaint, because the size hints
 * depend on the stored symbol and title too. The size hints and paintEvent add up the same
 * paddings and gaps, so a change to one sum has to be made in the others.
 */
#include "Tessaro/Common/PanelMenuButton.h"

#include "Tessaro/Common/StudioTheme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <utility>

namespace tessaro::app {

namespace {

constexpr int kPadding = 10;
constexpr int kSpacing = 7;
constexpr int kSymbolSize = 16;
constexpr int kChevronSize = 12;
constexpr qreal kMenuButtonCornerRadius = 6;

QIcon chevron() {
    static const QIcon icon = StudioTheme::ownSymbol("Chevron");
    return icon;
}

} // namespace

PanelMenuButton::PanelMenuButton(QWidget* parent) : QAbstractButton(parent) {
    setLayoutDirection(Qt::LeftToRight);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // A click on the button while its popover is open only closes the popover, as with a combo box.
    setAttribute(Qt::WA_NoMouseReplay);
    setFont(StudioTheme::font(13));
    setFixedHeight(kHeight);
}

void PanelMenuButton::setSymbol(const QIcon& symbol) {
    symbol_ = symbol;
    updateGeometry();
    update();
}

void PanelMenuButton::setTitle(const QString& title) {
    title_ = title;
    setText(title); // for accessibility and tests; drawn by paintEvent
    updateGeometry();
    update();
}

// Asks `isOpen` at the moment of the click, so the button keeps no open state of its own that
// could fall out of step with the popover. Each call adds a further connection: after two calls
// one click would run both sets of functions.
void PanelMenuButton::togglesPopover(std::function<bool()> isOpen, std::function<void()> open,
                                     std::function<void()> close) {
    connect(this, &PanelMenuButton::clicked, this,
            [isOpen = std::move(isOpen), open = std::move(open), close = std::move(close)] {
                if (isOpen()) {
                    close();
                } else {
                    open();
                }
            });
}

// With a symbol and a title 40.3 pixels wide: 32 for paddings and chevron, 23 for the symbol, 41 +
// 7 for the title, 103 in all. paintEvent then has exactly 41 pixels for the title.
QSize PanelMenuButton::sizeHint() const {
    int width = kPadding * 2 + kChevronSize;
    if (!symbol_.isNull()) {
        width += kSymbolSize + kSpacing;
    }
    if (!title_.isEmpty()) {
        // Rounded up: the painted title is cut as soon as its fractional width exceeds the room.
        width += static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(title_))) + kSpacing;
    }
    return {width, kHeight};
}

// Leaves the title out, so that a layout may squeeze the button down to symbol and chevron: 55
// pixels with a symbol, 32 without.
QSize PanelMenuButton::minimumSizeHint() const {
    int width = kPadding * 2 + kChevronSize;
    if (!symbol_.isNull()) {
        width += kSymbolSize + kSpacing;
    }
    return {width, kHeight};
}

void PanelMenuButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PanelMenuButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PanelMenuButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    QPainterPath shape;
    // Half a pixel inwards, so that the 1-pixel outline centred on this path covers whole pixels
    // and stays inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kMenuButtonCornerRadius, kMenuButtonCornerRadius);
    QColor fill = StudioTheme::raised();
    // Tested first, so that a disabled button looks the same whether or not it is checked or
    // hovered.
    if (!enabled) {
        fill = StudioTheme::withOpacity(fill, 0.4);
    } else if (isDown() || isChecked()) {
        fill = StudioTheme::line();
    } else if (hovered_) {
        fill = fill.lighter(125);
    }
    painter.fillPath(shape, fill);
    painter.setPen(QPen(hasFocus() ? StudioTheme::accent() : StudioTheme::line(), 1));
    painter.drawPath(shape);

    const QIcon::Mode mode = enabled ? QIcon::Normal : QIcon::Disabled;
    int left = kPadding;
    if (!symbol_.isNull()) {
        symbol_.paint(&painter, QRect(left, (height() - kSymbolSize) / 2, kSymbolSize, kSymbolSize),
                      Qt::AlignCenter, mode);
        left += kSymbolSize + kSpacing;
    }
    const int chevronLeft = width() - kPadding - kChevronSize;
    if (!title_.isEmpty()) {
        const QFontMetrics metrics(font());
        // Negative at the minimum width: 33 - 7 - 33 = -7 with a symbol, hence the clamping to 0
        // below.
        const int available = chevronLeft - kSpacing - left;
        painter.setPen(enabled ? StudioTheme::primaryText() : StudioTheme::secondaryText());
        painter.setFont(font());
        // A title such as "000 · Mein Set" reads left to right in a right-to-left window too.
        painter.setLayoutDirection(layoutDirection());
        painter.drawText(QRect(left, 0, std::max(0, available), height()), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(title_, Qt::ElideRight, std::max(0, available)));
    }
    chevron().paint(&painter, QRect(chevronLeft, (height() - kChevronSize) / 2, kChevronSize, kChevronSize),
                    Qt::AlignCenter, mode);
}

} // namespace tessaro::app
