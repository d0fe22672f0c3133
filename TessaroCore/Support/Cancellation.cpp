/*
 * Links the scopes bound to a task into a chain through outer_, which each cancellation check
 * walks from the innermost outward.
 */
#include "Support/Cancellation.h"

#include "Support/Error.h"

namespace tessaro {

namespace {

TaskLocal<const CancellationScope>& boundScope() {
    static TaskLocal<const CancellationScope> local;
    return local;
}

} // namespace

// outer_ must read the current scope before binding_ installs this one; otherwise the scope would
// link to itself and isCancelled() could loop forever.
CancellationScope::CancellationScope(std::stop_token token)
    : token_(std::move(token)), outer_(boundScope().current()), binding_(boundScope(), this) {}

bool isCancelled() noexcept {
    for (const CancellationScope* scope = boundScope().current(); scope != nullptr; scope = scope->outer_) {
        if (scope->token_.stop_requested()) {
            return true;
        }
    }
    return false;
}

void throwIfCancelled() {
    if (isCancelled()) {
        throw Cancelled();
    }
}

} // namespace tessaro
