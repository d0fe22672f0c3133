#pragma once

#include <QFrame>
#include <QVBoxLayout>

namespace tessaro::app {

// A popover of the window: a rounded card that opens below the control it belongs to and closes when
// the user clicks elsewhere or presses Escape. Callers put their items into `column()`, 10 pixels apart
// with 14 pixels of margin, and give it a fixed width.
class StudioPopover : public QFrame {
    Q_OBJECT

public:
    explicit StudioPopover(QWidget* parent);

    QVBoxLayout* column() const noexcept { return column_; }

    // Opens the popover below `anchor`, its leading edges aligned, kept on `anchor`'s screen.
    void showBelow(QWidget* anchor);

Q_SIGNALS:
    // Emitted whenever the popover was closed, by its owner or by the user.
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVBoxLayout* column_;
};

} // namespace tessaro::app
