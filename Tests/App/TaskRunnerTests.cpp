/*
 * Runs small pieces of work through TaskRunner and checks where they run, when the runner counts
 * as loading and which outcomes reach their continuation. Work goes to another thread, and its
 * TaskOutcome comes back to the test's thread with a value, an error or the cancelled flag. Gates
 * hold work at a known point so that a test can look at the runner in between, and waitFor then
 * lets a condition come true before the checks go on. The key given to a run decides whether it
 * stands beside earlier work or replaces it.
 */
#include "Tessaro/Session/TaskRunner.h"
#include "Tests/App/AppTestSupport.h"

#include <QSignalSpy>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace tessaro::app {
namespace {

using test::Gate;
using test::waitFor;

// The ordinary status line each runner starts with; comparing against it later shows whether a run
// has touched the line.
const QString kStatus = QStringLiteral("Bereit.");

TEST(TaskRunner, RunsWorkOffTheInterfaceThreadAndAppliesTheResultOnIt) {
    TaskRunner tasks(kStatus);
    std::thread::id workThread;
    std::optional<int> applied;
    std::thread::id applyThread;
    tasks.run<int>(
        QStringLiteral("sum"), TaskRunner::Cancellation::allowed,
        [&workThread] {
            workThread = std::this_thread::get_id();
            return 42;
        },
        [&](TaskOutcome<int> outcome) {
            applied = outcome.value;
            applyThread = std::this_thread::get_id();
        });
    // Read straight after the call, with no wait: loading has to rise inside run itself, not when
    // the worker gets going.
    EXPECT_TRUE(tasks.loading());
    // Loading is awaited, but the applied value is checked next, so the continuation must have run
    // by the time loading falls.
    ASSERT_TRUE(waitFor([&] { return !tasks.loading(); }));
    EXPECT_EQ(applied, 42);
    // An id that was never assigned would also differ from this thread's; the 42 above shows that
    // the work really ran.
    EXPECT_NE(workThread, std::this_thread::get_id());
    EXPECT_EQ(applyThread, std::this_thread::get_id());
    EXPECT_EQ(tasks.status(), kStatus);
}

TEST(TaskRunner, StaysLoadingUntilTheLastOfSeveralOperationsEnds) {
    // One busy flag that the first finished operation clears would let work run on unguarded.
    TaskRunner tasks(kStatus);
    QSignalSpy changes(&tasks, &TaskRunner::loadingChanged);
    Gate first;
    Gate second;
    int applied = 0;
    // Continuations run on the test's thread, so a plain int is enough for counting here.
    const auto apply = [&applied](TaskOutcome<int>) { ++applied; };
    tasks.run<int>(
        QStringLiteral("a"), TaskRunner::Cancellation::allowed,
        [&first] {
            first.wait();
            return 1;
        },
        apply);
    // The key differs from "a" on purpose: a second run with the same key would stop the first
    // instead of standing beside it.
    tasks.run<int>(
        QStringLiteral("b"), TaskRunner::Cancellation::allowed,
        [&second] {
            second.wait();
            return 2;
        },
        apply);

    first.open();
    ASSERT_TRUE(waitFor([&] { return applied == 1; }));
    EXPECT_TRUE(tasks.loading());
    second.open();
    ASSERT_TRUE(waitFor([&] { return applied == 2; }));
    EXPECT_FALSE(tasks.loading());
    // One true when "a" starts and one false when "b" ends; neither the start of "b" nor the end
    // of "a" may emit.
    ASSERT_EQ(changes.size(), 2);
    EXPECT_TRUE(changes.at(0).at(0).toBool());
    EXPECT_FALSE(changes.at(1).at(0).toBool());
}

TEST(TaskRunner, AContinuationThatStartsMoreWorkKeepsLoadingSetThroughout) {
    TaskRunner tasks(kStatus);
    QSignalSpy changes(&tasks, &TaskRunner::loadingChanged);
    bool finished = false;
    tasks.run<int>(
        QStringLiteral("first"), TaskRunner::Cancellation::allowed, [] { return 1; },
        [&](TaskOutcome<int>) {
            // Started from inside the first continuation. If the first run stopped counting before
            // its continuation returned, the spy would see true, false, true, false: four changes
            // instead of two.
            tasks.run<int>(
                QStringLiteral("second"), TaskRunner::Cancellation::allowed, [] { return 2; },
                [&finished](TaskOutcome<int>) { finished = true; });
        });
    ASSERT_TRUE(waitFor([&] { return finished && !tasks.loading(); }));
    EXPECT_EQ(changes.size(), 2); // true once, false once: never false in between
}

TEST(TaskRunner, ANewerRequestOfTheSameKeyStopsTheOlderAndDropsItsOutcome) {
    TaskRunner tasks(kStatus);
    Gate gate;
    // An outcome without a value is stored as -1, so a stopped older run that still reached its
    // continuation would leave an extra -1 beside the 2.
    std::vector<int> applied;
    // Atomic because the worker would write it while the test's thread may read it.
    std::atomic<bool> olderFinished = false;
    const auto older = tasks.run<int>(
        QStringLiteral("refresh"), TaskRunner::Cancellation::allowed,
        [&] {
            gate.waitCancellably(); // the gate never opens: only being stopped ends this work
            olderFinished = true;
            return 1;
        },
        [&applied](TaskOutcome<int> outcome) { applied.push_back(outcome.value.value_or(-1)); });
    const auto newer = tasks.run<int>(
        QStringLiteral("refresh"), TaskRunner::Cancellation::allowed, [] { return 2; },
        [&applied](TaskOutcome<int> outcome) { applied.push_back(outcome.value.value_or(-1)); });
    // Both answers hold as soon as the second run call returns, before the older work has noticed
    // that it was stopped.
    EXPECT_FALSE(tasks.isCurrent(QStringLiteral("refresh"), older));
    EXPECT_TRUE(tasks.isCurrent(QStringLiteral("refresh"), newer));
    ASSERT_TRUE(waitFor([&] { return !tasks.loading(); }));
    // The line after the wait is never reached, so a stop has to leave the work from within
    // waitCancellably rather than let it return.
    EXPECT_FALSE(olderFinished);
    EXPECT_EQ(applied, std::vector<int>{2});
}

TEST(TaskRunner, CancelAllReachesCancellableOperationsOnly) {
    TaskRunner tasks(kStatus);
    Gate cancellableGate;
    Gate steadyGate;
    // The outer optional tells "no outcome yet" from "an outcome without a value", which is what a
    // cancelled run delivers.
    std::optional<TaskOutcome<int>> cancellable;
    std::optional<TaskOutcome<int>> steady;
    tasks.run<int>(
        QStringLiteral("cancellable"), TaskRunner::Cancellation::allowed,
        [&] {
            cancellableGate.waitCancellably();
            return 1;
        },
        [&](TaskOutcome<int> outcome) { cancellable = std::move(outcome); });
    tasks.run<int>(
        QStringLiteral("steady"), TaskRunner::Cancellation::runsToEnd,
        [&] {
            // The wait could be cut short here too. That the run still yields 2 at the end shows
            // that the cancel did not reach it, not that it failed to listen.
            steadyGate.waitCancellably();
            return 2;
        },
        [&](TaskOutcome<int> outcome) { steady = std::move(outcome); });

    tasks.cancelWorkspaceTasks();
    ASSERT_TRUE(waitFor([&] { return cancellable.has_value(); }));
    // A cancelled run still gets its continuation, with the flag set and no value, unlike a run
    // replaced by a newer one of its key, whose outcome is dropped.
    EXPECT_TRUE(cancellable->cancelled);
    EXPECT_FALSE(cancellable->value);
    EXPECT_TRUE(tasks.loading());

    steadyGate.open();
    ASSERT_TRUE(waitFor([&] { return steady.has_value(); }));
    EXPECT_EQ(steady->value, 2);
    EXPECT_FALSE(tasks.loading());
}

TEST(TaskRunner, HandsAnErrorToTheContinuation) {
    TaskRunner tasks(kStatus);
    std::optional<TaskOutcome<int>> result;
    // A lambda that only throws would deduce void, so the work names int as its return type to
    // suit run<int>.
    tasks.run<int>(
        QStringLiteral("failing"), TaskRunner::Cancellation::allowed,
        []() -> int { throw std::runtime_error("kaputt"); },
        [&](TaskOutcome<int> outcome) { result = std::move(outcome); });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_FALSE(result->value);
    EXPECT_FALSE(result->cancelled);
    ASSERT_TRUE(result->error);
    // The exception keeps its type on the way between the threads, so a continuation can rethrow
    // it and catch by type.
    EXPECT_THROW(std::rethrow_exception(result->error), std::runtime_error);
}

TEST(TaskRunner, EndingTheRunnerStopsItsWorkAndAppliesNothing) {
    // The gate and both flags stand outside the block because the work refers to them until the
    // runner's destructor has returned.
    Gate gate;
    bool applied = false;
    std::atomic<bool> finished = false;
    {
        TaskRunner tasks(kStatus);
        // runsToEnd shields work from cancelWorkspaceTasks only; the end of the runner stops it
        // all the same.
        tasks.run<int>(
            QStringLiteral("long"), TaskRunner::Cancellation::runsToEnd,
            [&] {
                gate.waitCancellably(); // the gate never opens: only being stopped ends this work
                finished = true;
                return 1;
            },
            [&applied](TaskOutcome<int>) { applied = true; });
    } // returns only once the work has ended
    // A continuation already queued for this thread would run now; without this call the check on
    // applied could pass merely because no event had been handled.
    QCoreApplication::processEvents();
    EXPECT_FALSE(finished);
    EXPECT_FALSE(applied);
}

TEST(TaskRunner, AQuietLookNeitherMakesTheWindowBusyNorStopsForTheCancelAll) {
    TaskRunner tasks(kStatus);
    QSignalSpy changes(&tasks, &TaskRunner::loadingChanged);
    Gate gate;
    std::optional<TaskOutcome<int>> outcome;
    tasks.runQuietly<int>(
        QStringLiteral("look"),
        [&gate] {
            gate.waitCancellably();
            return 7;
        },
        [&outcome](TaskOutcome<int> result) { outcome = std::move(result); });
    EXPECT_FALSE(tasks.loading());
    // Called while the look still waits at its gate, where a stop would end it without the 7
    // expected below.
    tasks.cancelWorkspaceTasks();
    gate.open();
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->value, 7);
    EXPECT_TRUE(changes.isEmpty());
}

// A failure is the line of the work that failed: the next work that makes the window busy, or work beside
// the runner that withdraws it, empties it; a quiet look does not, and an ordinary line always stays.
TEST(TaskRunner, AFailureLeavesTheStatusLineWhenOtherWorkStarts) {
    TaskRunner tasks(kStatus);
    const QString failure = QStringLiteral("Bibliotheksaktion nicht vorbereitet: Die Datei fehlt.");
    // Starts one run and returns once its continuation has been called, or false when the wait
    // gives up; waiting here also keeps the local flag alive for as long as the continuation needs
    // it.
    const auto runAndWait = [&tasks](bool quietly) {
        bool applied = false;
        const auto apply = [&applied](TaskOutcome<int>) { applied = true; };
        if (quietly) {
            tasks.runQuietly<int>(QStringLiteral("look"), [] { return 1; }, apply);
        } else {
            tasks.run<int>(QStringLiteral("work"), TaskRunner::Cancellation::allowed, [] { return 1; }, apply);
        }
        return waitFor([&applied] { return applied; });
    };

    // The quiet look comes first, while the failure still stands; the ordinary run after it is the
    // one that empties the line.
    tasks.setFailureStatus(failure);
    ASSERT_TRUE(runAndWait(true));
    EXPECT_EQ(tasks.status(), failure) << "a quiet look is no work of the user's";
    ASSERT_TRUE(runAndWait(false));
    // Empty, not back to the line the runner was constructed with.
    EXPECT_EQ(tasks.status(), QString());

    tasks.setFailureStatus(failure);
    tasks.withdrawFailure();
    EXPECT_EQ(tasks.status(), QString());

    // Set through setStatus, the line is no failure, so neither withdrawing nor a run that makes
    // the window busy removes it.
    tasks.setStatus(kStatus);
    tasks.withdrawFailure();
    ASSERT_TRUE(runAndWait(false));
    EXPECT_EQ(tasks.status(), kStatus);
}

} // namespace
} // namespace tessaro::app
