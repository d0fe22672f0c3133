/*
 * Draws a slot tile from one stored SoundTileContent. setContent() replaces that content, renews
 * the accessible name and asks for a repaint; paintEvent() then works from the stored content
 * alone. The accessible name and the painting take their lines from the same three text methods,
 * so what is read aloud matches what is shown.
 */
#include "Tessaro/Views/SoundTile.h"

#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/StudioTheme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace tessaro::app {

namespace {

constexpr int kHorizontalPadding = 11;
constexpr int kVerticalPadding = 9;
constexpr int kLineSpacing = 5;
constexpr int kNumberPixels = 12;
constexpr int kNamePixels = 16;
constexpr int kKindPixels = 11;
constexpr double kSmallestNameScale = 0.8;
constexpr qreal kCornerRadius = 2;

// The name's font: shrunk down to 80 % before the text is cut with an ellipsis.
QFont nameFont(const QString& text, int width) {
    // The lower bound is 16 × 0.8 = 12.8, cut to 12, so the sizes 16, 15, 14, 13 and 12 are tried
    // in turn and the first that fits is returned. If none fits, the font stays at 12 and the
    // caller shortens the text.
    QFont font = StudioTheme::font(kNamePixels, QFont::DemiBold);
    for (int pixels = kNamePixels; pixels >= static_cast<int>(kNamePixels * kSmallestNameScale); --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(text) <= width) {
            break;
        }
    }
    return font;
}

} // namespace

SoundTile::SoundTile(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(kMinimumHeight);
    setMaximumHeight(kMaximumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setLayoutDirection(Qt::LeftToRight);
    setContent({});
}

void SoundTile::setContent(const SoundTileContent& content) {
    content_ = content;
    // Slot 7 with the name "Piano" and the kind "PROG" reads "007, Piano, PROG". An empty kind
    // leaves out its comma too.
    setAccessibleName(numberText() + QStringLiteral(", ") + nameText() +
                      (kindText().isEmpty() ? QString() : QStringLiteral(", ") + kindText()));
    update();
}

QString SoundTile::numberText() const {
    // Pads with zeros to three digits: 7 becomes 007, while 1234 stays whole.
    return localized(QStringLiteral("%1").arg(content_.number, 3, 10, QLatin1Char('0')));
}

QString SoundTile::nameText() const {
    if (!content_.name.isEmpty()) {
        return content_.name;
    }
    return localized(content_.empty ? std::string_view("Freier Platz") : std::string_view("Ohne Namen"));
}

QString SoundTile::kindText() const {
    return content_.empty ? QString() : localized(content_.kind);
}

QSize SoundTile::sizeHint() const {
    return {140, 84};
}

void SoundTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = content_.selected;
    const qreal outline = selected ? 3.0 : 1.0;
    // A pen draws half its width on either side of the path. Moving the frame in by half the
    // outline, 1.5 pixels when selected, keeps the whole stroke inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(outline / 2, outline / 2, -outline / 2, -outline / 2);
    QPainterPath shape;
    shape.addRoundedRect(frame, kCornerRadius, kCornerRadius);
    painter.fillPath(shape, content_.empty ? StudioTheme::withOpacity(StudioTheme::raised(), 0.35)
                                           : StudioTheme::paletteColor(content_.color));
    // Selection comes first, so a selected empty tile gets the accent outline. An occupied tile
    // that is not selected has no outline.
    if (selected) {
        painter.setPen(QPen(StudioTheme::accent(), outline));
        painter.drawPath(shape);
    } else if (content_.empty) {
        painter.setPen(QPen(StudioTheme::withOpacity(StudioTheme::line(), 0.5), outline));
        painter.drawPath(shape);
    }

    const QColor textColor = content_.empty ? StudioTheme::secondaryText() : QColor(Qt::white);
    const QRect area =
        rect().adjusted(kHorizontalPadding, kVerticalPadding, -kHorizontalPadding, -kVerticalPadding);
    int top = area.top();
    // Draws one line and moves top below it, so the order of the calls is the order on the tile.
    // Text wider than the area ends in an ellipsis.
    const auto drawLine = [&](const QString& text, const QFont& font, double opacity) {
        const QFontMetrics metrics(font);
        painter.setFont(font);
        painter.setPen(StudioTheme::withOpacity(textColor, opacity));
        painter.drawText(QRect(area.left(), top, area.width(), metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(text, Qt::ElideRight, area.width()));
        top += metrics.height() + kLineSpacing;
    };
    drawLine(numberText(), StudioTheme::font(kNumberPixels, QFont::Medium), 0.9);
    // The font is fitted to the same width the line is cut to, so the name is shortened only when
    // the smallest size is still too wide.
    drawLine(nameText(), nameFont(nameText(), area.width()), 1.0);
    drawLine(kindText(), StudioTheme::font(kKindPixels, QFont::Medium), 0.85);
}

} // namespace tessaro::app
