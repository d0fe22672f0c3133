#pragma once

#include "Support/Cancellation.h"
#include "Support/Error.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

namespace tessaro::app {

// How one background operation ended, as its continuation receives it on the interface thread:
// exactly one of a value, a cancellation or an error.
// How far a long operation is: `done` of `total` steps, with the German text the status bar shows beside
// its bar ("37 von 128 Slots").
struct TaskProgress {
    std::size_t done = 0;
    std::size_t total = 0;
    QString text;

    bool operator==(const TaskProgress&) const = default;
};

template <typename Result>
struct TaskOutcome {
    std::optional<Result> value;
    bool cancelled = false;
    std::exception_ptr error;
};

// The window's background work. Core work runs on a thread pool, never on the interface thread, and
// hands its outcome to a continuation on the interface thread. Each operation runs under a key; a new
// operation under a key that is still running asks the older one to stop and makes its outcome stale,
// so that only the newest request of a key is applied. The runner also keeps the window's one busy flag
// and its one status line.
//
// `loading` is true while any operation runs (quiet ones aside, see runQuietly): it counts the running
// operations, so the first to end does not clear it while another still works. A continuation runs before its
// operation stops counting, so an operation that continues with another keeps `loading` set throughout.
class TaskRunner : public QObject {
    Q_OBJECT

public:
    using RequestID = std::uint64_t;

    // Whether the window's cancel-all (the status bar's "Abbrechen", closing, quitting) reaches an
    // operation. Operations whose half-done state the user could not tell apart from a failure run on.
    enum class Cancellation { allowed, runsToEnd };

    // The status line starts with `initialStatus`.
    explicit TaskRunner(QString initialStatus, QObject* parent = nullptr);
    // Asks every operation to stop and waits for the pool; continuations still queued are dropped.
    ~TaskRunner() override;

    // Runs `work` on the pool with a cancellation scope bound to the operation; on the interface thread,
    // `apply` receives the outcome unless a newer operation of the same key started meanwhile. Work
    // receives only copies; it throws tessaro::Cancelled (through throwIfCancelled) when asked to stop.
    template <typename Result>
    RequestID run(const QString& key, Cancellation cancellation, std::function<Result()> work,
                  std::function<void(TaskOutcome<Result>)> apply) {
        return launch<Result>(key, cancellation, Presence::busy, std::move(work), std::move(apply));
    }

    // As run, for a look that the user did not ask for and need not wait for (reading the project file
    // again when the window is activated): it neither sets `loading` nor is reached by the cancel-all.
    // The window's actions go on meanwhile, so `apply` must check that what the work started from is
    // still what the window shows.
    template <typename Result>
    RequestID runQuietly(const QString& key, std::function<Result()> work,
                         std::function<void(TaskOutcome<Result>)> apply) {
        return launch<Result>(key, Cancellation::runsToEnd, Presence::quiet, std::move(work),
                              std::move(apply));
    }

    // True while the newest operation of `key` is the one with this identity and has not ended.
    bool isCurrent(const QString& key, RequestID request) const;

    bool loading() const noexcept { return running_ > 0; }
    const QString& status() const noexcept { return status_; }
    // Stores the German text of the status line; views translate it when they show it.
    void setStatus(const QString& status);
    // Shows `status` as the failure of work that has ended. The line belongs to that work: when further
    // work starts before another line is shown (an operation of this runner, or work beside it that calls
    // withdrawFailure) the line is emptied, so that a failure never stands beside work it does not concern.
    void setFailureStatus(const QString& status);
    // Empties the line while it still shows a failure of setFailureStatus; any other line stays.
    void withdrawFailure();

    // Asks every running operation that allows it to stop. Returns at once; each operation ends and
    // reports through its own continuation.
    void cancelWorkspaceTasks();
    // Asks the newest operation of `key` to stop, whatever its cancellation, and makes it stale: its
    // continuation does not run. For work whose owner knows it is no longer wanted (a keyed refresh
    // whose key changed, the window going away).
    void cancel(const QString& key);
    // Asks the newest operation of `key` to stop, whatever its cancellation, leaving it current: it ends
    // and reports through its continuation as on the cancel-all. For a cancel the user gave one operation.
    void requestStop(const QString& key);

    // The progress of the running work, none when no operation tells it. Cleared when `loading` falls.
    const std::optional<TaskProgress>& progress() const noexcept { return progress_; }
    // Shows `done` of `total` steps now; `describe` composes the German text for them.
    using DescribeProgress = std::function<QString(std::size_t done, std::size_t total)>;
    void setProgress(std::size_t done, std::size_t total, const DescribeProgress& describe);
    // An observer for core work that counts its steps: callable from any thread, it carries each count
    // to the interface thread and shows it through setProgress. Counts that arrive after every operation
    // ended are dropped.
    std::function<void(std::size_t done, std::size_t total)> progressObserver(DescribeProgress describe);

Q_SIGNALS:
    // Emitted when `loading` changes; the busy indicator, the cancel button and the guards follow it.
    void loadingChanged(bool loading);
    // Emitted after the status line changed.
    void statusChanged(const QString& status);
    // Emitted after progress() changed; the status bar shows or hides its bar.
    void progressChanged();

private:
    enum class Presence { busy, quiet };

    struct Request {
        RequestID id = 0;
        std::shared_ptr<std::stop_source> stop;
        Cancellation cancellation = Cancellation::allowed;
    };

    template <typename Result>
    RequestID launch(const QString& key, Cancellation cancellation, Presence presence,
                     std::function<Result()> work, std::function<void(TaskOutcome<Result>)> apply);
    std::shared_ptr<std::stop_source> begin(const QString& key, RequestID id, Cancellation cancellation);
    // Drops the request from its key when it is still the newest there; true when it was.
    bool finish(const QString& key, RequestID id);
    void started(Presence presence);
    void ended(Presence presence);

    QThreadPool pool_;
    // Work leaves the memory it freed with the allocator, in every worker's arena: a large project's
    // decoding alone frees several times the project's size. Once nothing has run for a moment it goes
    // back to the system, so that the window stays resident at what it holds, not at what it once used;
    // the pool gives it back, as that walk takes a while.
    static constexpr int kIdleBeforeReturningMemoryMilliseconds = 1000;
    QTimer idleMemoryReturn_;
    int active_ = 0;                           // every running operation, quiet ones included
    std::map<QString, Request> requests_;      // the newest operation of each key still running
    std::map<RequestID, Request> cancellable_; // every running operation, stale ones included
    RequestID nextRequest_ = 0;
    int running_ = 0;
    QString status_;
    bool statusIsFailure_ = false; // status_ was shown by setFailureStatus
    std::optional<TaskProgress> progress_;
};

template <typename Result>
TaskRunner::RequestID TaskRunner::launch(const QString& key, Cancellation cancellation, Presence presence,
                                         std::function<Result()> work,
                                         std::function<void(TaskOutcome<Result>)> apply) {
    const RequestID id = ++nextRequest_;
    std::shared_ptr<std::stop_source> stop = begin(key, id, cancellation);
    started(presence);
    // std::function needs copyable callables; the work and its continuation travel behind one pointer.
    struct Job {
        std::function<Result()> work;
        std::function<void(TaskOutcome<Result>)> apply;
    };
    auto job = std::make_shared<Job>(Job{std::move(work), std::move(apply)});
    pool_.start([this, key, id, stop, job, presence] {
        auto outcome = std::make_shared<TaskOutcome<Result>>();
        try {
            const CancellationScope scope(stop->get_token());
            throwIfCancelled();
            outcome->value.emplace(job->work());
        } catch (const Cancelled&) {
            outcome->cancelled = true;
        } catch (...) {
            outcome->error = std::current_exception();
        }
        // Queued to the runner, which lives on the interface thread; the destructor waits for the pool,
        // and events posted to a destroyed object are discarded, so a late outcome finds no dead runner.
        QMetaObject::invokeMethod(
            this,
            [this, key, id, job, outcome, presence] {
                if (finish(key, id)) {
                    job->apply(std::move(*outcome));
                }
                ended(presence);
            },
            Qt::QueuedConnection);
    });
    return id;
}

} // namespace tessaro::app
