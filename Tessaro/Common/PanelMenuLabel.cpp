/*
 * Paints a menu label of fixed size whose title adapts to the width instead of the other way
 * round. The constructor fixes the size and fills the button's text through retranslate; titleFont
 * then picks a font from that text and the current width. Both paintEvent and titlePixelSize go
 * through titleFont, so the size reported is the size drawn.
 */
#include "Tessaro/Common/PanelMenuLabel.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace tessaro::app {

namespace {

constexpr int kLabelGap = 6;
constexpr int kLabelSymbolSize = 14;
constexpr int kLabelChevronSize = 9;
constexpr qreal kLabelCornerRadius = 5;
constexpr int kLabelPixelSize = 12;
constexpr qreal kSmallestTitleScale = 0.75;

} // namespace

PanelMenuLabel::PanelMenuLabel(std::optional<QString> title, QIcon symbol, int width, QWidget* parent)
    : QAbstractButton(parent), title_(std::move(title)), symbol_(std::move(symbol)) {
    setLayoutDirection(Qt::LeftToRight);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_NoMouseReplay); // a click while its menu is open only closes the menu
    setFont(StudioTheme::font(kLabelPixelSize, QFont::Medium));
    setFixedSize(width, kHeight);
    retranslate();
}

QIcon PanelMenuLabel::checklistSymbol() {
    return StudioTheme::ownSymbol("Checklist");
}

// `title_` keeps the source text and only text() holds the translation, so this can be run again
// after each change of language. The size is fixed, so a repaint is enough.
void PanelMenuLabel::retranslate() {
    setText(title_ ? localized(*title_) : QString()); // for accessibility and tests; drawn by paintEvent
    update();
}

// The constructor fixed the size, so the hints simply repeat it, whatever the title's length.
QSize PanelMenuLabel::sizeHint() const {
    return size();
}

QSize PanelMenuLabel::minimumSizeHint() const {
    return size();
}

void PanelMenuLabel::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    update();
}

QFont PanelMenuLabel::titleFont() const {
    QFont shown = font();
    if (text().isEmpty()) {
        return shown;
    }
    // Takes off the two outer gaps, the symbol, the chevron and the gaps on both sides of the
    // title: 47 pixels in all. paintEvent repeats this sum and must stay equal to it, or the title
    // would be shrunk for one width and cut for another.
    const int room = width() - 2 * kLabelGap - kLabelSymbolSize - kLabelChevronSize - 2 * kLabelGap;
    const int needed = QFontMetrics(shown).horizontalAdvance(text());
    if (needed > room && needed > 0) {
        const qreal scale = std::max(kSmallestTitleScale, static_cast<qreal>(std::max(room, 0)) / needed);
        // Rounded down so that the title does not come out larger than the scale allows. At width
        // 120 the room is 73: a title needing 90 gets 12 * 0.81, so 9 pixels; one needing 146
        // would scale to 0.5, is held at 0.75 and also gets 9, and paintEvent cuts the rest.
        shown.setPixelSize(std::max(1, static_cast<int>(kLabelPixelSize * scale)));
    }
    return shown;
}

qreal PanelMenuLabel::titlePixelSize() const {
    return titleFont().pixelSize();
}

void PanelMenuLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kLabelCornerRadius,
                         kLabelCornerRadius);
    const qreal fill = isDown() || isChecked() ? 0.24 : underMouse() ? 0.18 : 0.14;
    painter.fillPath(shape, StudioTheme::withOpacity(Qt::white, isEnabled() ? fill : fill / 2));
    painter.setPen(QPen(hasFocus() ? StudioTheme::accent() : StudioTheme::withOpacity(Qt::white, 0.13), 1));
    painter.drawPath(shape);

    // The row is centred: symbol, title when there is one, chevron.
    const QFont shownFont = titleFont();
    const QFontMetrics metrics(shownFont);
    const int room = width() - 2 * kLabelGap - kLabelSymbolSize - kLabelChevronSize - 2 * kLabelGap;
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, std::max(0, room));
    // Includes the gap before the chevron, so that a label without a title has no double gap. At
    // width 44 the row is then 14 + 6 + 0 + 9 = 29 wide and starts at 7.
    const int titleWidth = shown.isEmpty() ? 0 : metrics.horizontalAdvance(shown) + kLabelGap;
    const int rowWidth = kLabelSymbolSize + kLabelGap + titleWidth + kLabelChevronSize;
    int left = std::max(kLabelGap, (width() - rowWidth) / 2);
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    symbol_.paint(&painter,
                  QRect(left, (height() - kLabelSymbolSize) / 2, kLabelSymbolSize, kLabelSymbolSize),
                  Qt::AlignCenter, mode);
    left += kLabelSymbolSize + kLabelGap;
    if (!shown.isEmpty()) {
        painter.setFont(shownFont);
        painter.setPen(isEnabled() ? StudioTheme::primaryText() : StudioTheme::secondaryText());
        painter.drawText(QRect(left, 0, titleWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        left += titleWidth;
    }
    StudioTheme::ownSymbol("Chevron").paint(
        &painter, QRect(left, (height() - kLabelChevronSize) / 2, kLabelChevronSize, kLabelChevronSize),
        Qt::AlignCenter, mode);
}

} // namespace tessaro::app
