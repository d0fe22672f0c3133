#include "Support/ParallelWork.h"

#include "Support/TaskLocal.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tessaro {

std::size_t parallelWorkers() noexcept {
    constexpr std::size_t kMostWorkers = 4;
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMostWorkers);
}

void forEachInParallel(std::size_t count, const std::function<void(std::size_t)>& body) {
    const std::size_t workers = std::min(parallelWorkers(), count);
    if (workers <= 1) {
        for (std::size_t index = 0; index < count; ++index) {
            body(index);
        }
        return;
    }

    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    std::mutex failureLock;
    std::size_t failedIndex = count;
    std::exception_ptr failure;

    const auto work = [&] {
        for (;;) {
            if (stopped.load(std::memory_order_relaxed)) {
                return;
            }
            const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
            if (index >= count) {
                return;
            }
            try {
                body(index);
            } catch (...) {
                const std::lock_guard lock(failureLock);
                if (index < failedIndex) {
                    failedIndex = index;
                    failure = std::current_exception();
                }
                stopped.store(true, std::memory_order_relaxed);
            }
        }
    };

    const TaskContext context = TaskContext::capture();
    std::vector<std::thread> threads;
    threads.reserve(workers - 1);
    try {
        for (std::size_t started = 1; started < workers; ++started) {
            threads.emplace_back([&] {
                const TaskContext::Binding binding(context);
                work();
            });
        }
    } catch (...) {
        // A thread that cannot be started leaves its share to the others.
    }
    work();
    for (std::thread& thread : threads) {
        thread.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace tessaro
