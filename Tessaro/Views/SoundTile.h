#pragma once

#include <QMimeData>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>

namespace tessaro::app {

// What one set-list slot tile shows.
struct SoundTileContent {
    int number = 0; // the slot number, shown with at least three digits
    QString name;   // verbatim; empty shows "Ohne Namen" (occupied) or "Freier Platz" (empty)
    QString kind;   // a short German word such as "PROG" or "COMBI"; not shown on an empty tile
    int color = 0;  // slot colour number, clamped to 0–15
    bool selected = false;
    bool empty = true;
    bool dimmed = false; // drawn faint: the tile does not match the panel's search

    bool operator==(const SoundTileContent&) const = default;
};

// One slot drawn as a tile: number, name and kind on the slot's colour, an accent outline when selected.
// It lays out left to right in every language. While interactive it reports clicks and context-menu
// requests; what they do belongs to its owner. A double click counts as one click. A tile never takes
// the keyboard itself: the grid it stands in does (SlotTileGrid).
class SoundTile : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumHeight = 82;
    static constexpr int kMaximumHeight = 86;
    static constexpr double kDimmedOpacity = 0.18;

    explicit SoundTile(QWidget* parent = nullptr);

    void setContent(const SoundTileContent& content);
    const SoundTileContent& content() const noexcept { return content_; }

    // An inert tile reports nothing.
    void setInteractive(bool interactive);
    bool interactive() const noexcept { return interactive_; }

    // The text a drag of this tile carries; a drag starts only while it is not empty and the tile is
    // interactive.
    void setDragText(const QString& text) { dragText_ = text; }
    const QString& dragText() const noexcept { return dragText_; }
    // Makes the tile a drop target: `canReceive` answers whether a dragged text may land here (the tile
    // then shows the drop mark), `receive` takes it. Empty functions take no drops.
    void setDropHandlers(std::function<bool(const QString&)> canReceive,
                         std::function<bool(const QString&)> receive);
    // True while a tile's drag runs.
    static bool dragRunning() noexcept;
    // A drag starts once the pointer moved this far from the press (in pixels).
    static constexpr int kDragDistance = 4;
    // The drag's snapshot: this opaque, its left edge this far right of the pointer.
    static constexpr double kSnapshotOpacity = 0.75;
    static constexpr int kSnapshotOffset = 12;
    // The snapshot a drag of this tile shows.
    QPixmap dragSnapshot() const;

    // The blue outline shown while a drag over the tile would be taken.
    bool showsDropMark() const noexcept { return dropMark_; }
    static constexpr int kDropMarkWidth = 3;

    // The three lines as shown (translated where the content asks for it).
    QString numberText() const;
    QString nameText() const;
    QString kindText() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // The tile was clicked with these modifier keys held.
    void clicked(Qt::KeyboardModifiers modifiers);
    // The user asked for the tile's context menu at this global position.
    void contextMenuRequested(const QPoint& globalPosition);
    // The tile was double-clicked.
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    SoundTileContent content_;
    bool interactive_ = false;
    bool pressed_ = false;
    QPoint pressPosition_;
    QString dragText_;
    std::function<bool(const QString&)> canReceive_;
    std::function<bool(const QString&)> receive_;
    bool dropMark_ = false;

    bool accepts(const QMimeData* data) const;
    void setDropMark(bool shown);
};

} // namespace tessaro::app
