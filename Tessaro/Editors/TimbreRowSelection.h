#pragma once

#include <QWidget>
#include <functional>

namespace tessaro::app {

// The selection area laid over the number and program cells of one timbre row: it turns presses, drags
// and releases into the three steps of a selection gesture. A drag reports the row under the pointer (the
// pressed row plus whole row pitches, kept within 0–15) and scrolls the enclosing scroll area near its top
// and bottom edges; a release counts as a double click only when the press was the second of a double
// click and the mouse did not move meanwhile. Disabled, it lets every click through to what lies beneath
// and is no accessibility element; Space presses it like one click.
class TimbreRowSelection : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRowPitch = 51;     // a 50-pixel row and a 1-pixel divider
    static constexpr int kAutoscrollEdge = 12; // pixels at the top and bottom of the visible area
    static constexpr int kLastRow = 15;

    using Begin = std::function<void(int row, bool shift, bool command)>;
    using Drag = std::function<void(int row)>;
    using End = std::function<void(int row, bool isDouble)>;

    explicit TimbreRowSelection(QWidget* parent = nullptr);

    void setRow(int row);
    int row() const noexcept { return row_; }
    void setSelectionEnabled(bool enabled);
    bool selectionEnabled() const noexcept { return enabled_; }
    void setSelected(bool selected);
    void setActions(Begin begin, Drag drag, End end);

    // The row a drag reaches at `y` pixels below the top of this area.
    int rowAt(int y) const;

    // Re-reads the accessible name in the interface language.
    void retranslate();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void press(QMouseEvent* event, bool secondClick);
    void autoscroll(const QPoint& global);

    int row_ = 0;
    bool enabled_ = false;
    bool selected_ = false;
    bool dragged_ = false;
    bool secondClick_ = false;
    Begin begin_;
    Drag drag_;
    End end_;
};

} // namespace tessaro::app
