/*
 * Puts one single-shot QTimer inside each wait it hands out.
 */
#include "Tessaro/Common/RefreshClock.h"

#include <QTimer>

namespace tessaro::app {

namespace {

class TimerWait final : public RefreshClock::Wait {
public:
    TimerWait(std::chrono::milliseconds wait, std::function<void()> elapsed) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(elapsed));
        timer_.start(wait);
    }

private:
    // Held by value: destroying the wait destroys the timer, and `elapsed` is not called any more.
    // The caller must therefore keep the returned pointer until the call.
    QTimer timer_;
};

} // namespace

std::unique_ptr<RefreshClock::Wait> TimerRefreshClock::after(std::chrono::milliseconds wait,
                                                             std::function<void()> elapsed) {
    return std::make_unique<TimerWait>(wait, std::move(elapsed));
}

} // namespace tessaro::app
