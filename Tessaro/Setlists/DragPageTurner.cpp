#include "Tessaro/Setlists/DragPageTurner.h"

#include <algorithm>

namespace tessaro::app {

namespace {

constexpr int kLastTargetPage = 7;

} // namespace

DragPageTurner::DragPageTurner(RefreshClock& clock, std::function<int()> page,
                               std::function<void(int)> change)
    : clock_(clock), page_(std::move(page)), change_(std::move(change)) {}

void DragPageTurner::move(int direction) {
    if (direction != direction_) {
        pending_.reset();
        waiting_ = false;
        direction_ = direction;
    }
    if (direction != 0 && !waiting_) {
        waiting_ = true;
        pending_ = clock_.after(kHold, [this, direction] { elapsed(direction); });
    }
}

void DragPageTurner::elapsed(int direction) {
    // The wait stays owned until the next movement replaces it: it is not destroyed from its own call.
    waiting_ = false;
    if (direction_ != direction) {
        return;
    }
    change_(std::clamp(page_() + direction, 0, kLastTargetPage));
}

} // namespace tessaro::app
