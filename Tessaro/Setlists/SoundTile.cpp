/*
 * Draws one slot as a rounded tile and turns mouse and drag events into signals and handler calls.
 * setContent only stores the content and asks for a repaint; paintEvent works out fonts, wrapping
 * and colours afresh from it each time. A left press arms pressed_, and then either a release
 * inside the tile makes it a click or a move past the drag distance makes it a drag, not both.
 * Incoming drags are judged by accepts() while hovering and again on the drop. A tile that is not
 * interactive still paints, but starts no click or drag and refuses drops.
 */
#include "Tessaro/Setlists/SoundTile.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace tessaro::app {

namespace {

constexpr int kHorizontalPadding = 11;
constexpr int kVerticalPadding = 9;
constexpr int kLineSpacing = 5;
constexpr int kNumberPixels = 12;
constexpr int kNamePixels = 16;
constexpr int kKindPixels = 11;
constexpr double kSmallestNameScale = 0.8;
constexpr qreal kTileCornerRadius = 2;
// A name too long for one line even at 80 % is broken into two lines of this size, between its
// words, with less padding and spacing around it.
constexpr int kWrappedNamePixels = 13;
constexpr int kWrappedVerticalPadding = 7;
constexpr int kWrappedLineSpacing = 2;

// The name's font: shrunk down to 80 % before the text is cut with an ellipsis.
QFont nameFont(const QString& text, int width) {
    QFont font = StudioTheme::font(kNamePixels, QFont::DemiBold);
    // The lower bound 16 * 0.8 = 12.8 is cut to 12, so the sizes tried are 16, 15, 14, 13 and 12.
    // If even 12 is too wide, the loop runs out with the font left at 12 and the caller has to
    // wrap or cut the text.
    for (int pixels = kNamePixels; pixels >= static_cast<int>(kNamePixels * kSmallestNameScale); --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(text) <= width) {
            break;
        }
    }
    return font;
}

// The name broken after the words that fit `width` on a first line, the rest on a second; each cut with
// an ellipsis when still too long.
QStringList wrappedName(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    // Only the first line is laid out, to find the break; the rest of the text is cut by
    // elidedText. An empty text yields no valid line.
    QTextLine first = layout.createLine();
    if (first.isValid()) {
        first.setLineWidth(width);
    }
    layout.endLayout();
    // For "Grand Piano Layer" with room for two words, the first line covers 12 characters
    // including the space; trimming then gives "Grand Piano" and "Layer".
    const int end = first.isValid() ? first.textLength() : static_cast<int>(text.size());
    const QFontMetrics metrics(font);
    return {metrics.elidedText(text.left(end).trimmed(), Qt::ElideRight, width),
            metrics.elidedText(text.mid(end).trimmed(), Qt::ElideRight, width)};
}

} // namespace

SoundTile::SoundTile(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(kMinimumHeight);
    setMaximumHeight(kMaximumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Fixed, so that a right-to-left window does not mirror the tile and the left alignment in
    // paintEvent stays at the left edge.
    setLayoutDirection(Qt::LeftToRight);
    setContent({});
}

// The accessible name is built from the same three texts that are painted, for example "007,
// Piano, PROG". A free slot has no kind, so its separator is left out too.
void SoundTile::setContent(const SoundTileContent& content) {
    content_ = content;
    setAccessibleName(numberText() + QStringLiteral(", ") + nameText() +
                      (kindText().isEmpty() ? QString() : QStringLiteral(", ") + kindText()));
    update();
}

QString SoundTile::numberText() const {
    // Pads to at least three digits: 7 becomes "007".
    return QStringLiteral("%1").arg(content_.number, 3, 10, QLatin1Char('0'));
}

QString SoundTile::nameText() const {
    if (!content_.name.isEmpty()) {
        return content_.name;
    }
    return content_.empty ? localizedInContext("Freier Platz", "Setlist-Slot")
                          : localized(std::string_view("Ohne Namen"));
}

QString SoundTile::kindText() const {
    return content_.empty ? QString() : localized(content_.kind);
}

QSize SoundTile::sizeHint() const {
    return {140, 84};
}

// Drops a pending press even when the value stays the same, so a refresh between press and release
// cancels the click.
void SoundTile::setInteractive(bool interactive) {
    interactive_ = interactive;
    pressed_ = false;
    setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// The event is accepted even when the tile is not interactive, otherwise it would travel on to the
// parent widget.
void SoundTile::mousePressEvent(QMouseEvent* event) {
    pressed_ = interactive_ && event->button() == Qt::LeftButton;
    pressPosition_ = event->position().toPoint();
    event->accept();
}

namespace {

// One flag shared by all tiles, since a drag that starts on one tile passes over others.
bool tileDragRunning = false;

} // namespace

bool SoundTile::dragRunning() noexcept {
    return tileDragRunning;
}

QPixmap SoundTile::dragSnapshot() const {
    // grab() is not a const function, though no member of the tile is changed here.
    const QPixmap tile = const_cast<SoundTile*>(this)->grab();
    QPixmap ghost(tile.size());
    // The pixmap size counts device pixels: a 140 x 84 tile at ratio 2 gives 280 x 168. The ratio
    // has to be set before painting, or the tile would be drawn at the wrong scale.
    ghost.setDevicePixelRatio(tile.devicePixelRatio());
    // A new pixmap holds undefined pixels, which would show through the half-transparent tile.
    ghost.fill(Qt::transparent);
    QPainter painter(&ghost);
    painter.setOpacity(kSnapshotOpacity);
    painter.drawPixmap(0, 0, tile);
    return ghost;
}

void SoundTile::mouseMoveEvent(QMouseEvent* event) {
    const QPoint moved = event->position().toPoint() - pressPosition_;
    // Compares squared lengths, which saves the root. An empty drag text is how an owner switches
    // dragging off for this tile.
    if (!pressed_ || dragText_.isEmpty() || !(event->buttons() & Qt::LeftButton) ||
        moved.x() * moved.x() + moved.y() * moved.y() < kDragDistance * kDragDistance) {
        return;
    }
    pressed_ = false; // a drag is no click
    // The drag takes ownership of the data, and Qt deletes the drag object when it is done, so
    // neither is deleted here.
    auto* data = new QMimeData();
    data->setText(dragText_);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(dragSnapshot());
    // The snapshot follows beside the pointer, so that the tile under it stays visible.
    drag->setHotSpot(QPoint(-kSnapshotOffset, height() / 2));
    tileDragRunning = true;
    // exec runs its own event loop until the drag ends, so other code can ask dragRunning()
    // meanwhile. Its result is not used: whatever a drop changes is up to the receiver.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    tileDragRunning = false;
}

void SoundTile::setDropHandlers(std::function<bool(const QString&)> canReceive,
                                std::function<bool(const QString&)> receive) {
    canReceive_ = std::move(canReceive);
    receive_ = std::move(receive);
    // Both handlers are needed; passing an empty one switches drops off.
    setAcceptDrops(canReceive_ && receive_);
    setDropMark(false);
}

// The order matters: an unset handler or null data stops the test before canReceive_ is called.
bool SoundTile::accepts(const QMimeData* data) const {
    return interactive_ && canReceive_ && data != nullptr && data->hasText() && canReceive_(data->text());
}

// Moves arrive in quick succession while a drag hovers, so a repaint is asked for only when the
// mark changes.
void SoundTile::setDropMark(bool shown) {
    if (shown != dropMark_) {
        dropMark_ = shown;
        update();
    }
}

void SoundTile::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event); // entering is the first move: the same mark and the same answer
}

void SoundTile::dragMoveEvent(QDragMoveEvent* event) {
    const bool taken = accepts(event->mimeData());
    setDropMark(taken);
    if (taken) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void SoundTile::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropMark(false);
    event->accept();
}

void SoundTile::dropEvent(QDropEvent* event) {
    // Qt sends no leave event after a drop, so the mark has to be removed here.
    setDropMark(false);
    // The drop is checked again: the project may have changed while the drag hovered.
    if (accepts(event->mimeData()) && receive_(event->mimeData()->text())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void SoundTile::mouseReleaseEvent(QMouseEvent* event) {
    const bool click =
        pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the signal goes out, because a receiver may refresh this tile.
    pressed_ = false;
    if (click) {
        Q_EMIT clicked(event->modifiers());
    }
    event->accept();
}

void SoundTile::mouseDoubleClickEvent(QMouseEvent* event) {
    // The first click of the pair already selected the tile; the second does not toggle it back.
    pressed_ = false;
    if (interactive_ && event->button() == Qt::LeftButton) {
        Q_EMIT doubleClicked();
    }
    event->accept();
}

// Passes on the screen position, which a popup menu needs, not the one inside the tile.
void SoundTile::contextMenuEvent(QContextMenuEvent* event) {
    if (interactive_) {
        Q_EMIT contextMenuRequested(event->globalPos());
    }
    event->accept();
}

void SoundTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (content_.dimmed) {
        painter.setOpacity(kDimmedOpacity);
    }
    const bool selected = content_.selected;
    const qreal outline = selected ? 3.0 : 1.0;
    // A pen paints half its width on each side of the path. Moving the frame in by that half (1.5
    // for the selected outline of 3) keeps the outline inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(outline / 2, outline / 2, -outline / 2, -outline / 2);
    QPainterPath shape;
    shape.addRoundedRect(frame, kTileCornerRadius, kTileCornerRadius);
    painter.fillPath(shape, content_.empty ? StudioTheme::withOpacity(StudioTheme::raised(), 0.35)
                                           : StudioTheme::paletteColor(content_.color));
    if (selected) {
        painter.setPen(QPen(StudioTheme::accent(), outline));
        painter.drawPath(shape);
    } else if (content_.empty) {
        painter.setPen(QPen(StudioTheme::withOpacity(StudioTheme::line(), 0.5), outline));
        painter.drawPath(shape);
    }

    const QColor textColor = content_.empty ? StudioTheme::secondaryText() : QColor(Qt::white);
    const QString name = nameText();
    const int textWidth = width() - 2 * kHorizontalPadding;
    const QFont oneLineFont = nameFont(name, textWidth);
    // Wrapping needs a space to break at. A single long word stays on one line at the smallest
    // size and is cut with an ellipsis.
    const bool wraps = QFontMetrics(oneLineFont).horizontalAdvance(name) > textWidth &&
                       name.trimmed().contains(QLatin1Char(' '));
    const int verticalPadding = wraps ? kWrappedVerticalPadding : kVerticalPadding;
    const int spacing = wraps ? kWrappedLineSpacing : kLineSpacing;
    const QRect area =
        rect().adjusted(kHorizontalPadding, verticalPadding, -kHorizontalPadding, -verticalPadding);
    int top = area.top();
    // Each call moves `top` below the line just drawn, so the order of the calls is the order on
    // the tile.
    const auto drawLine = [&](const QString& text, const QFont& font, double opacity) {
        const QFontMetrics metrics(font);
        painter.setFont(font);
        painter.setPen(StudioTheme::withOpacity(textColor, opacity));
        painter.drawText(QRect(area.left(), top, area.width(), metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(text, Qt::ElideRight, area.width()));
        top += metrics.height() + spacing;
    };
    drawLine(numberText(), StudioTheme::font(kNumberPixels, QFont::Medium), 0.9);
    if (wraps) {
        const QFont font = StudioTheme::font(kWrappedNamePixels, QFont::DemiBold);
        for (const QString& line : wrappedName(name, font, area.width())) {
            drawLine(line, font, 1.0);
        }
    } else {
        drawLine(name, oneLineFont, 1.0);
    }
    drawLine(kindText(), StudioTheme::font(kKindPixels, QFont::Medium), 0.85);
    if (dropMark_) {
        // Lifts the dimming, so the mark shows at full strength on a dimmed tile as well.
        painter.setOpacity(1.0);
        const qreal half = kDropMarkWidth / 2.0;
        QPainterPath mark;
        mark.addRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), kTileCornerRadius, kTileCornerRadius);
        painter.setPen(QPen(StudioTheme::accent(), kDropMarkWidth));
        painter.drawPath(mark);
    }
}

} // namespace tessaro::app
