/*
 * Gives each thread its own zeroed slot table and hands out the indices that are valid in all of
 * them.
 */
#include "Support/TaskLocal.h"

#include <atomic>
#include <stdexcept>

namespace tessaro::detail {

TaskLocalSlots& currentTaskLocalSlots() noexcept {
    thread_local TaskLocalSlots slots{};
    return slots;
}

std::size_t allocateTaskLocalSlot() {
    static std::atomic<std::size_t> next{0};
    const std::size_t slot = next.fetch_add(1);
    // Indices 0 to 15 pass; the seventeenth call throws.
    if (slot >= kMaximumTaskLocals) {
        throw std::logic_error("more task-local values than kMaximumTaskLocals");
    }
    return slot;
}

} // namespace tessaro::detail
