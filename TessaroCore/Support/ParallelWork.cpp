#include "Support/ParallelWork.h"

#include "Support/TaskLocal.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace tessaro {

namespace {

constexpr std::size_t kMostWorkers = 4;

// A container or a pinned process may use fewer cores than the machine has.
std::size_t usableCores() noexcept {
    static const std::size_t cores = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        const std::size_t usable = ::sched_getaffinity(0, sizeof set, &set) == 0
                                       ? static_cast<std::size_t>(CPU_COUNT(&set))
                                       : std::thread::hardware_concurrency();
        return std::max<std::size_t>(usable, 1);
    }();
    return cores;
}

// One call's share-out: the calling thread and the helpers that join it take indexes from `next` until
// none is left.
struct Job {
    Job(std::size_t count, const std::function<void(std::size_t)>& body)
        : count(count), body(body), failedIndex(count) {}

    const std::size_t count;
    const std::function<void(std::size_t)>& body;
    TaskContext context = TaskContext::capture();
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    std::mutex failureLock;
    std::size_t failedIndex; // `count` until a body fails
    std::exception_ptr failure;
    std::size_t openSeats = 0; // helpers that may still join; guarded by the pool's lock
    std::size_t running = 0;   // helpers at work on it; guarded by the pool's lock
    std::condition_variable finished;

    void work() {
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
    }
};

// Threads kept for the whole run of the program: starting threads for every call cost more than a large
// document's checks on them. A helper joins the oldest job with an open seat. The caller works on its own
// job as well and waits only for helpers that joined it, so a call never waits for a thread that is busy
// elsewhere — also when a body itself calls forEachInParallel. One helper per further core: one call takes
// at most parallelWorkers() threads, calls made at once (a body's own call among them) find helpers of
// their own.
//
// A child process made by fork() has none of its parent's helpers, only their pool's state: it starts a
// pool of its own on its first call.
class HelperPool {
public:
    static HelperPool& shared() {
        if (HelperPool* const pool = current_.load(std::memory_order_acquire)) {
            return *pool;
        }
        const std::lock_guard lock(creation_);
        if (current_.load(std::memory_order_relaxed) == nullptr) {
            // Registered once: a child inherits the registration with the memory that records it.
            [[maybe_unused]] static const int forkHandlers = ::pthread_atfork(
                [] { creation_.lock(); }, [] { creation_.unlock(); },
                [] {
                    creation_.unlock();
                    current_.store(nullptr, std::memory_order_relaxed);
                });
            // Never destroyed: helpers may still wait for work while the program ends.
            current_.store(new HelperPool(usableCores() - 1), std::memory_order_release);
        }
        return *current_.load(std::memory_order_relaxed);
    }

    // `beside`, when given, runs on the calling thread after the helpers were woken, before it joins them.
    void run(Job& job, std::size_t helpers, const std::function<void()>* beside = nullptr) {
        const std::size_t seats = std::min(helpers, threads_);
        if (seats > 0) {
            {
                const std::lock_guard lock(lock_);
                job.openSeats = seats;
                queue_.push_back(&job);
            }
            // As many helpers as may join: waking all of them each time costs more than it gains.
            for (std::size_t woken = 0; woken < seats; ++woken) {
                wake_.notify_one();
            }
        }
        if (beside != nullptr) {
            (*beside)();
        }
        job.work();
        std::unique_lock lock(lock_);
        if (job.openSeats > 0) {
            queue_.erase(std::find(queue_.begin(), queue_.end(), &job));
            job.openSeats = 0;
        }
        job.finished.wait(lock, [&] { return job.running == 0; });
    }

private:
    explicit HelperPool(std::size_t threads) {
        for (std::size_t started = 0; started < threads; ++started) {
            try {
                std::thread([this] { serve(); }).detach();
                ++threads_;
            } catch (...) {
                break; // a thread that cannot be started leaves its share to the others
            }
        }
    }

    void serve() {
        std::unique_lock lock(lock_);
        for (;;) {
            wake_.wait(lock, [&] { return !queue_.empty(); });
            Job& job = *queue_.front();
            if (--job.openSeats == 0) {
                queue_.pop_front();
            }
            ++job.running;
            lock.unlock();
            {
                const TaskContext::Binding binding(job.context);
                job.work();
            }
            lock.lock();
            if (--job.running == 0) {
                job.finished.notify_all();
            }
        }
    }

    static inline std::atomic<HelperPool*> current_{nullptr};
    static inline std::mutex creation_; // held across fork(), so that a child never sees a pool half made

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job*> queue_;
    std::size_t threads_ = 0;
};

} // namespace

std::size_t parallelWorkers() noexcept {
    return std::min(usableCores(), kMostWorkers);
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
    Job job(count, body);
    HelperPool::shared().run(job, workers - 1);
    if (job.failure) {
        std::rethrow_exception(job.failure);
    }
}

void forEachInParallelBeside(std::size_t count, const std::function<void(std::size_t)>& body,
                             std::size_t most, const std::function<void()>& beside) {
    const std::size_t workers = std::min({parallelWorkers(), most, count});
    if (workers <= 1) {
        beside();
        for (std::size_t index = 0; index < count; ++index) {
            body(index);
        }
        return;
    }
    Job job(count, body);
    std::exception_ptr besideFailure;
    const std::function<void()> guarded = [&] {
        try {
            beside();
        } catch (...) {
            besideFailure = std::current_exception();
            job.stopped.store(true, std::memory_order_relaxed);
        }
    };
    HelperPool::shared().run(job, workers - 1, &guarded);
    if (besideFailure) {
        std::rethrow_exception(besideFailure);
    }
    if (job.failure) {
        std::rethrow_exception(job.failure);
    }
}

} // namespace tessaro
