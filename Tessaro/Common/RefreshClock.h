#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace tessaro::app {

// Calls back once after a wait, unless the wait is given up first. The window uses single-shot timers;
// tests turn a clock of their own by hand.
class RefreshClock {
public:
    // A wait under way; destroying it gives the wait up.
    class Wait {
    public:
        virtual ~Wait() = default;
    };

    virtual ~RefreshClock() = default;
    // Calls `elapsed` on the interface thread once `wait` has passed.
    virtual std::unique_ptr<Wait> after(std::chrono::milliseconds wait, std::function<void()> elapsed) = 0;
};

// The clock of the window: a single-shot QTimer per wait.
class TimerRefreshClock final : public RefreshClock {
public:
    std::unique_ptr<Wait> after(std::chrono::milliseconds wait, std::function<void()> elapsed) override;
};

} // namespace tessaro::app
