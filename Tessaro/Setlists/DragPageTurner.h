#pragma once

#include "Tessaro/Common/RefreshClock.h"

#include <chrono>
#include <functional>
#include <memory>

namespace tessaro::app {

// Turns the target panel's page while a slot drag is held in an edge zone of its page control: 0.7 s
// after the movement that entered a zone the page steps that way, and again 0.7 s after each further
// movement inside the zone, never past the first or last page. Leaving the zone, moving into the other
// one or ending the drag gives the wait up. Interface thread only.
class DragPageTurner {
public:
    static constexpr std::chrono::milliseconds kHold{700};

    // `page` tells the page shown, `change` asks for another one (always 0–7).
    DragPageTurner(RefreshClock& clock, std::function<int()> page, std::function<void(int)> change);

    // A movement of the drag, with the step its position asks for (DragPageTurnPolicy::direction).
    void move(int direction);
    // The drag left the control or ended.
    void stop() { move(0); }

    int direction() const noexcept { return direction_; }
    bool waiting() const noexcept { return waiting_; }

private:
    void elapsed(int direction);

    RefreshClock& clock_;
    std::function<int()> page_;
    std::function<void(int)> change_;
    int direction_ = 0;
    bool waiting_ = false;
    std::unique_ptr<RefreshClock::Wait> pending_;
};

} // namespace tessaro::app
