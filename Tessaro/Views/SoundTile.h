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

    bool operator==(const SoundTileContent&) const = default;
};

// One slot drawn as a tile: number, name and kind on the slot's colour, an accent outline when selected.
// It lays out left to right in every language. Clicks, drags and menus belong to its owner.
class SoundTile : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumHeight = 82;
    static constexpr int kMaximumHeight = 86;

    explicit SoundTile(QWidget* parent = nullptr);

    void setContent(const SoundTileContent& content);
    const SoundTileContent& content() const noexcept { return content_; }

    // The three lines as shown (translated where the content asks for it).
    QString numberText() const;
    QString nameText() const;
    QString kindText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SoundTileContent content_;
};

} // namespace tessaro::app
