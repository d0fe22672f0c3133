#include "Support/ParallelWork.h"

#include "Support/TaskLocal.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

namespace tessaro {

namespace {

constexpr std::size_t kMostWorkers = 4;

} // namespace

std::size_t parallelWorkers() noexcept {
    static const std::size_t workers = [] {
        // The cores the process may use, which a container or a pinned process limits below the machine's.
        cpu_set_t cores;
        CPU_ZERO(&cores);
        const std::size_t usable = ::sched_getaffinity(0, sizeof cores, &cores) == 0
                                       ? static_cast<std::size_t>(CPU_COUNT(&cores))
                                       : std::thread::hardware_concurrency();
        return std::clamp<std::size_t>(usable, 1, kMostWorkers);
    }();
    return workers;
}

void forEachInParallel(std::size_t count, const std::function<void(std::size_t)>& body) {
    forEachInParallel(count, body, parallelWorkers());
}

void forEachInParallel(std::size_t count, const std::function<void(std::size_t)>& body, std::size_t most) {
    const std::size_t workers = std::min({parallelWorkers(), most, count});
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
