#pragma once

#include <QWidget>
#include <array>

namespace tessaro::app {

class SoundTile;

// The 16 tiles of one page of a set-list panel, four to a row, 8 pixels apart, laid out left to right in
// every language. The cells stay in place when the page changes; the panel fills them and handles what
// the user does with them. The grid is one stop of the keyboard, its tiles none (a click on a tile gives
// the grid the keyboard): while it has it, a ring of the accent colour marks the current cell (the first
// one when there is none), the arrow keys move by one slot or one row, Page Up/Down by one page of 16 and
// Home/End to the first and last slot of the set list (Umschalt extends the selection), and Return
// activates.
class SlotTileGrid : public QWidget {
    Q_OBJECT

public:
    static constexpr int kColumns = 4;
    static constexpr int kTiles = 16;

    explicit SlotTileGrid(QWidget* parent = nullptr);

    // Moves in `step` slots (Home and End ask for the furthest step there is, ±kLongestStep).
    static constexpr int kLongestStep = 128;

    SoundTile& tile(int index) const { return *tiles_.at(static_cast<std::size_t>(index)); }
    // The cell (0–15) the panel's selection stands on; -1 for none.
    void setCurrentCell(int index);
    int currentCell() const noexcept { return currentCell_; }
    // The cell the keyboard works from, marked by the ring while the grid has the keyboard: the current
    // cell, else the first.
    int ringCell() const noexcept { return currentCell_ >= 0 ? currentCell_ : 0; }
    // The ring: this wide, in the gap around the cell and this far from the tile.
    static constexpr int kRingWidth = 3;
    static constexpr int kRingGap = 2;

Q_SIGNALS:
    // The tile at `index` (0–15 on the page) was clicked with these modifier keys.
    void tileClicked(int index, Qt::KeyboardModifiers modifiers);
    // The user asked for the context menu of the tile at `index` at this global position.
    void tileMenuRequested(int index, const QPoint& globalPosition);
    // The tile at `index` was double-clicked.
    void tileDoubleClicked(int index);
    // A navigation key asked to move from the ring's cell by `step` slots (negative: backwards);
    // `extending` while Umschalt was held.
    void stepRequested(int step, bool extending);
    // Return or Enter while the grid has the keyboard.
    void activated();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::array<SoundTile*, kTiles> tiles_{};
    int currentCell_ = -1;
};

} // namespace tessaro::app
