#pragma once

#include <QWidget>
#include <array>

namespace tessaro::app {

class SoundTile;

// The 16 tiles of one page of a set-list panel, four to a row, 8 pixels apart, laid out left to right in
// every language. The cells stay in place when the page changes; the panel fills them and handles what
// the user does with them.
class SlotTileGrid : public QWidget {
    Q_OBJECT

public:
    static constexpr int kColumns = 4;
    static constexpr int kTiles = 16;

    explicit SlotTileGrid(QWidget* parent = nullptr);

    SoundTile& tile(int index) const { return *tiles_.at(static_cast<std::size_t>(index)); }

Q_SIGNALS:
    // The tile at `index` (0–15 on the page) was clicked with these modifier keys.
    void tileClicked(int index, Qt::KeyboardModifiers modifiers);
    // The user asked for the context menu of the tile at `index` at this global position.
    void tileMenuRequested(int index, const QPoint& globalPosition);

private:
    std::array<SoundTile*, kTiles> tiles_{};
};

} // namespace tessaro::app
