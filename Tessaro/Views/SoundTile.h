#pragma once

#include <QString>
#include <QWidget>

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
// It lays out left to right in every language. While interactive it reports clicks (mouse, or Space
// and Enter with the keyboard focus) and context-menu requests; what they do belongs to its owner. A
// double click counts as one click.
class SoundTile : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumHeight = 82;
    static constexpr int kMaximumHeight = 86;
    static constexpr double kDimmedOpacity = 0.18;

    explicit SoundTile(QWidget* parent = nullptr);

    void setContent(const SoundTileContent& content);
    const SoundTileContent& content() const noexcept { return content_; }

    // An inert tile takes no focus and reports nothing.
    void setInteractive(bool interactive);
    bool interactive() const noexcept { return interactive_; }

    // The three lines as shown (translated where the content asks for it).
    QString numberText() const;
    QString nameText() const;
    QString kindText() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // The tile was clicked (or pressed from the keyboard) with these modifier keys held.
    void clicked(Qt::KeyboardModifiers modifiers);
    // The user asked for the tile's context menu at this global position.
    void contextMenuRequested(const QPoint& globalPosition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    SoundTileContent content_;
    bool interactive_ = false;
    bool pressed_ = false;
};

} // namespace tessaro::app
