#pragma once

#include <QFrame>
#include <QVBoxLayout>

namespace tessaro::app {

// A popover of the window: a rounded card of a fixed width that opens below the control it belongs to
// and closes when the user clicks elsewhere or presses Escape; closed, it deletes itself. Callers put
// their items into `column()`, 10 pixels apart with 14 pixels of margin.
class StudioPopover : public QFrame {
    Q_OBJECT

public:
    // `objectName` lets tests find it.
    StudioPopover(QWidget* parent, const QString& objectName, int width);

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
