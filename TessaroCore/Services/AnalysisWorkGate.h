#pragma once

#include "Support/TaskLocal.h"

#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>

// Heavy analyses (placement planning, merge plans, the export review and overview, sample previews) read
// and decode many files and build large plans. The gate lets one of them run at a time in the whole process.
namespace tessaro::AnalysisWorkGate {

namespace detail {

// True while the running operation, or work it handed on with its TaskContext, runs a body in the gate.
bool entered() noexcept;

// Owns the occupied gate. The constructor waits until the gate is free and takes it; it throws
// tessaro::Cancelled, leaving the gate as it was, when the operation is cancelled before it gets in. The
// destructor frees the gate and wakes every waiter.
class Hold {
public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

// A body's stay in the gate: the gate is taken first and freed last, so `entered` is never true for an
// operation that does not hold the gate.
class Occupancy {
public:
    Occupancy();

private:
    Hold hold_;
    TaskLocal<const bool>::Binding entered_;
};

} // namespace detail

// Runs `body` on the calling thread with the gate held and returns what it returns; an exception from the
// body reaches the caller unchanged, and the gate is freed either way.
//
// A call made while the operation is already inside the gate (from the body itself, or from another thread
// that installed the operation's TaskContext) runs `body` at once, without touching the gate and without a
// cancellation check of its own. Any other caller blocks until the gate is free; there is no queue and no
// fairness among waiters. A waiting caller notices cancellation within about 50 ms, even when nobody frees
// the gate, and throws tessaro::Cancelled without running `body`; so does a caller that is already
// cancelled when it finds the gate free.
template <std::invocable Body>
std::invoke_result_t<Body> perform(Body&& body) {
    if (detail::entered()) {
        return std::invoke(std::forward<Body>(body));
    }
    const detail::Occupancy occupancy;
    return std::invoke(std::forward<Body>(body));
}

} // namespace tessaro::AnalysisWorkGate
