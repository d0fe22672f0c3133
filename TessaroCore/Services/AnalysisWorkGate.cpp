#include "Services/AnalysisWorkGate.h"

#include "Support/Cancellation.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tessaro::AnalysisWorkGate::detail {

namespace {

// A waiter wakes at least this often to look at its cancellation, so a cancelled analysis gives up
// promptly even when the body inside the gate runs on for minutes.
constexpr auto kWaitSlice = std::chrono::milliseconds(50);

struct State {
    std::mutex mutex;
    std::condition_variable condition;
    bool busy = false; // guarded by mutex
};

// Made on first use and never destroyed: work still finishing while the process exits must not meet a
// destroyed mutex.
State& state() {
    static State* const instance = new State();
    return *instance;
}

const TaskLocal<const bool>& enteredFlag() {
    static const TaskLocal<const bool> local;
    return local;
}

constexpr bool kEntered = true;

} // namespace

bool entered() noexcept {
    return enteredFlag().current() != nullptr;
}

Hold::Hold() {
    State& gate = state();
    std::unique_lock lock(gate.mutex);
    while (gate.busy) {
        throwIfCancelled();
        gate.condition.wait_until(lock, std::chrono::steady_clock::now() + kWaitSlice);
    }
    // Also when the gate was free at once: a cancelled analysis must not start its body.
    throwIfCancelled();
    gate.busy = true;
}

Hold::~Hold() {
    State& gate = state();
    const std::lock_guard lock(gate.mutex);
    gate.busy = false;
    gate.condition.notify_all();
}

Occupancy::Occupancy() : entered_(enteredFlag(), &kEntered) {}

} // namespace tessaro::AnalysisWorkGate::detail
