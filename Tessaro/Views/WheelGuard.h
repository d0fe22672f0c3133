#pragma once

#include <QObject>

namespace tessaro::app {

// The mouse wheel over a scrolling page scrolls the page: a picker, a number field or a slider inside it
// changes its value by the wheel only once it has the keyboard focus (a click gives it), so that scrolling
// past a bank filter does not change the filter. Outside scrolling areas, and for scroll bars, the wheel
// works as usual. Installed on the application; acts for as long as it lives.
class WheelGuard : public QObject {
    Q_OBJECT

public:
    explicit WheelGuard(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace tessaro::app
