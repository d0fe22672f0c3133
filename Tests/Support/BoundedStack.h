#pragma once

#include <cstddef>
#include <functional>

namespace tessaro::test {

// Runs `work` on a thread of its own whose stack holds `bytes` (rounded up to whole pages), waits for it
// and rethrows what it threw. A walk as deep as its input overflows such a stack at an input a test can
// afford to build; one that needs no more stack for a longer input passes at any length.
void runWithStack(std::size_t bytes, const std::function<void()>& work);

} // namespace tessaro::test
