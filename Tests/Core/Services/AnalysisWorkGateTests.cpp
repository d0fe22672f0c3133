#include "Services/AnalysisWorkGate.h"
#include "Support/Cancellation.h"
#include "Support/Error.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <vector>

namespace tessaro {

namespace {

using namespace std::chrono_literals;

// Far beyond anything a working gate needs, even on a loaded machine under sanitizers.
constexpr auto kPatience = 10s;

// perform, but a call still outside the gate after kPatience is cancelled, so a gate that is never freed
// (or a nested call that waits for itself) fails the test instead of hanging it.
template <typename Body>
auto performWithPatience(Body&& body) {
    std::stop_source giveUp;
    std::jthread watchdog([&giveUp](std::stop_token finished) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        wake.wait_for(lock, finished, kPatience, [] { return false; });
        if (!finished.stop_requested()) {
            giveUp.request_stop();
        }
    });
    const CancellationScope scope(giveUp.get_token());
    return AnalysisWorkGate::perform(std::forward<Body>(body));
}

struct BodyFailure : std::runtime_error {
    explicit BodyFailure(int code) : std::runtime_error("body failed"), code(code) {}
    int code;
};

TEST(AnalysisWorkGate, RunsOneBodyAtATimeAcrossThreadsAndFreesTheGateAfterFailures) {
    constexpr int kThreads = 4;
    constexpr int kCallsPerThread = 20; // even: every second call fails
    std::atomic<int> inside = 0;
    std::atomic<bool> overlapped = false;
    std::atomic<int> bodiesRun = 0;
    std::atomic<int> failuresSeen = 0;
    {
        std::vector<std::jthread> callers;
        for (int thread = 0; thread < kThreads; ++thread) {
            callers.emplace_back([&] {
                for (int call = 0; call < kCallsPerThread; ++call) {
                    try {
                        performWithPatience([&] {
                            if (++inside > 1) {
                                overlapped = true;
                            }
                            std::this_thread::sleep_for(100us);
                            ++bodiesRun;
                            --inside;
                            if (call % 2 == 1) {
                                throw BodyFailure(call);
                            }
                        });
                    } catch (const BodyFailure&) {
                        ++failuresSeen;
                    }
                }
            });
        }
    }
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(bodiesRun, kThreads * kCallsPerThread);
    EXPECT_EQ(failuresSeen, kThreads * (kCallsPerThread / 2));
}

TEST(AnalysisWorkGate, ReturnsTheBodysResultAndPassesItsErrorOnUnchanged) {
    const std::unique_ptr<int> result = performWithPatience([] { return std::make_unique<int>(7); });
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(*result, 7);

    try {
        performWithPatience([]() -> int { throw BodyFailure(42); });
        ADD_FAILURE() << "the body's error was lost";
    } catch (const BodyFailure& failure) {
        EXPECT_EQ(failure.code, 42);
    }
    // The failed body freed the gate, so this call gets in instead of running out of patience.
    EXPECT_EQ(performWithPatience([] { return 1; }), 1);
}

TEST(AnalysisWorkGate, TheOperationInsideEntersAgainWhileUnrelatedWorkWaits) {
    std::stop_source operation;
    const CancellationScope scope(operation.get_token());
    std::atomic<bool> outerBodyEnded = false;
    std::atomic<bool> unrelatedRanWhileOuterInside = false;
    std::future<void> unrelated;

    const int sum = performWithPatience([&] {
        const int direct = performWithPatience([] { return 1; });

        const TaskContext context = TaskContext::capture();
        auto child = std::async(std::launch::async, [&] {
            const TaskContext::Binding binding(context);
            return performWithPatience([] { return 2; });
        });
        const int fromChild = child.get();

        // A thread without the operation's context is someone else and must wait for the gate.
        unrelated = std::async(std::launch::async, [&] {
            performWithPatience([&] { unrelatedRanWhileOuterInside = !outerBodyEnded; });
        });
        std::this_thread::sleep_for(50ms); // a chance for a faulty gate to let it in

        // A nested call leaves the cancellation check to the body.
        operation.request_stop();
        const int afterCancellation = performWithPatience([] { return 4; });

        outerBodyEnded = true;
        return direct + fromChild + afterCancellation;
    });

    EXPECT_EQ(sum, 7);
    unrelated.get();
    EXPECT_FALSE(unrelatedRanWhileOuterInside);
}

TEST(AnalysisWorkGate, AnAlreadyCancelledCallerNeverRunsItsBodyEvenWhenTheGateIsFree) {
    bool ran = false;
    {
        std::stop_source stop;
        stop.request_stop();
        const CancellationScope scope(stop.get_token());
        EXPECT_THROW(performWithPatience([&] { ran = true; }), Cancelled);
    }
    EXPECT_FALSE(ran);
    // The refused call left the gate free.
    EXPECT_EQ(performWithPatience([] { return 1; }), 1);
}

TEST(AnalysisWorkGate, AWaitingCallerGivesUpPromptlyWhenCancelledWhileTheBodyInsideGoesOn) {
    std::promise<void> holderInside;
    std::promise<void> releaseHolder;
    auto holder = std::async(std::launch::async, [&] {
        return performWithPatience([&] {
            holderInside.set_value();
            releaseHolder.get_future().wait();
            return true;
        });
    });
    holderInside.get_future().wait();

    std::stop_source stopWaiter;
    std::atomic<bool> waiterRan = false;
    auto waiter = std::async(std::launch::async, [&] {
        const CancellationScope scope(stopWaiter.get_token());
        performWithPatience([&] { waiterRan = true; });
    });
    std::this_thread::sleep_for(100ms); // lets the waiter reach the gate; passing it sooner proves less
    const auto cancelledAt = std::chrono::steady_clock::now();
    stopWaiter.request_stop();
    const bool waiterGaveUp = waiter.wait_for(kPatience) == std::future_status::ready;
    const auto reaction = std::chrono::steady_clock::now() - cancelledAt;
    const bool holderStillInside = holder.wait_for(0s) == std::future_status::timeout;
    releaseHolder.set_value();

    EXPECT_TRUE(waiterGaveUp);
    EXPECT_LT(reaction, 1s);
    EXPECT_THROW(waiter.get(), Cancelled);
    EXPECT_FALSE(waiterRan);
    EXPECT_TRUE(holderStillInside);
    EXPECT_TRUE(holder.get());
}

} // namespace

} // namespace tessaro
