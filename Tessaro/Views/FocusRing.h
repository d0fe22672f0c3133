#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <vector>

class QApplication;

namespace tessaro::app {

// The ring of the accent colour around the control that has the keyboard, in every window of the
// application. It is drawn just outside the control, apart from it, so that it reads beside whatever the
// control shows itself: a button filled with the accent, the yellow export button, a dark field, a light
// slot tile. One ring follows the keyboard from control to control; a control that marks its focus
// itself (leaveFocusMarkTo) gets none, and neither does a scrolling page that Tab reads through.
class FocusRing : public QObject {
    Q_OBJECT

public:
    static constexpr int kWidth = 2; // pixels
    static constexpr int kGap = 1;   // pixels between the control and the ring

    // Starts following the keyboard; the application owns the ring.
    explicit FocusRing(QApplication& application);

    // `widget` shows by itself where the keyboard is (the tile grids: a ring around one tile).
    static void leaveFocusMarkTo(QWidget& widget);
    // The control the ring stands around now; none while no control of a window has the keyboard.
    QWidget* ringed() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QWidget* focused);
    void place();
    void stopWatching();

    QPointer<QWidget> target_;
    QPointer<QWidget> view_;
    // The control and its parents up to its window: moving any of them (scrolling too) moves the ring.
    std::vector<QPointer<QWidget>> watched_;
};

} // namespace tessaro::app
