#pragma once

#include "Support/TaskLocal.h"

#include <stop_token>

namespace tessaro {

// Binds a stop token to the running operation for the scope's lifetime. Scopes nest: an operation is
// cancelled when the token of any enclosing scope asks it to stop.
class CancellationScope {
public:
    explicit CancellationScope(std::stop_token token);
    CancellationScope(const CancellationScope&) = delete;
    CancellationScope& operator=(const CancellationScope&) = delete;

private:
    friend bool isCancelled() noexcept;
    std::stop_token token_;
    const CancellationScope* outer_;
    TaskLocal<const CancellationScope>::Binding binding_;
};

// True when a bound scope asks the running operation to stop; false when none is bound.
bool isCancelled() noexcept;

// Throws tessaro::Cancelled when isCancelled(). Core code calls it between steps and inside long loops.
void throwIfCancelled();

} // namespace tessaro
