/*
 * Keeps the books for keyed background work: which request of a key is newest, which operations
 * the cancel-all reaches, and when busy flag, progress and status line change. The header's launch
 * calls begin and started before queueing the work; afterwards finish, the continuation and ended
 * run in one event on the interface thread. The maps and counters have no lock, so pool threads
 * reach them only through queued calls.
 */
#include "Tessaro/Session/TaskRunner.h"

#include "Support/Bytes.h"

namespace tessaro::app {

TaskRunner::TaskRunner(QString initialStatus, QObject* parent)
    : QObject(parent), status_(std::move(initialStatus)) {
    idleMemoryReturn_.setSingleShot(true);
    idleMemoryReturn_.setInterval(kIdleBeforeReturningMemoryMilliseconds);
    connect(&idleMemoryReturn_, &QTimer::timeout, this, [this] { pool_.start([] { returnFreedMemory(); }); });
}

TaskRunner::~TaskRunner() {
    // Both maps are needed: this one still holds stale requests, requests_ the newest ones that
    // run to their end. A stale one of that kind was asked to stop when begin or cancel displaced
    // it.
    for (auto& [id, request] : cancellable_) {
        request.stop->request_stop();
    }
    for (auto& [key, request] : requests_) {
        request.stop->request_stop();
    }
    pool_.waitForDone();
}

std::shared_ptr<std::stop_source> TaskRunner::begin(const QString& key, RequestID id,
                                                    Cancellation cancellation) {
    auto stop = std::make_shared<std::stop_source>();
    if (const auto older = requests_.find(key); older != requests_.end()) {
        // The older request of this key is stale from now on: whatever it produces is not applied.
        older->second.stop->request_stop();
    }
    const Request request{id, stop, cancellation};
    requests_[key] = request;
    if (cancellation == Cancellation::allowed) {
        cancellable_.emplace(id, request);
    }
    return stop;
}

bool TaskRunner::finish(const QString& key, RequestID id) {
    // Comes before the test because a stale request must leave this map too. With requests 4 and 5
    // under one key, finish for 4 finds 5, leaves it and returns false; finish for 5 removes it
    // and returns true.
    cancellable_.erase(id);
    const auto current = requests_.find(key);
    if (current == requests_.end() || current->second.id != id) {
        return false;
    }
    requests_.erase(current);
    return true;
}

bool TaskRunner::isCurrent(const QString& key, RequestID request) const {
    const auto current = requests_.find(key);
    return current != requests_.end() && current->second.id == request;
}

void TaskRunner::setStatus(const QString& status) {
    // Cleared even when the text stays the same, so that a line shown again as ordinary status is
    // not emptied by withdrawFailure.
    statusIsFailure_ = false;
    if (status == status_) {
        return;
    }
    status_ = status;
    Q_EMIT statusChanged(status_);
}

void TaskRunner::setFailureStatus(const QString& status) {
    setStatus(status);
    // Set last, since setStatus clears the flag.
    statusIsFailure_ = true;
}

void TaskRunner::withdrawFailure() {
    if (statusIsFailure_) {
        setStatus(QString());
    }
}

void TaskRunner::cancelWorkspaceTasks() {
    for (auto& [id, request] : cancellable_) {
        request.stop->request_stop();
    }
}

void TaskRunner::cancel(const QString& key) {
    const auto current = requests_.find(key);
    if (current == requests_.end()) {
        return;
    }
    current->second.stop->request_stop();
    // With the key gone, finish returns false and the continuation is skipped; ended still runs,
    // so a busy operation keeps loading set until its work has returned.
    requests_.erase(current);
}

void TaskRunner::requestStop(const QString& key) {
    if (const auto current = requests_.find(key); current != requests_.end()) {
        current->second.stop->request_stop();
    }
}

void TaskRunner::setProgress(std::size_t done, std::size_t total, const DescribeProgress& describe) {
    if (running_ == 0) {
        return;
    }
    TaskProgress progress{done, total, describe(done, total)};
    if (progress_ == progress) {
        return;
    }
    progress_ = std::move(progress);
    Q_EMIT progressChanged();
}

std::function<void(std::size_t, std::size_t)> TaskRunner::progressObserver(DescribeProgress describe) {
    auto shared = std::make_shared<DescribeProgress>(std::move(describe));
    // The runner waits for its pool before it goes, and events queued to a destroyed object are
    // discarded, so the work may tell its count until its end.
    return [this, shared](std::size_t done, std::size_t total) {
        QMetaObject::invokeMethod(
            this, [this, shared, done, total] { setProgress(done, total, *shared); }, Qt::QueuedConnection);
    };
}

void TaskRunner::started(Presence presence) {
    ++active_;
    idleMemoryReturn_.stop();
    if (presence == Presence::busy) {
        withdrawFailure();
        if (++running_ == 1) {
            Q_EMIT loadingChanged(true);
        }
    }
}

void TaskRunner::ended(Presence presence) {
    if (--active_ == 0) {
        idleMemoryReturn_.start();
    }
    // Quiet work leaves running_ alone. With two busy operations the count goes 2, 1, 0 and only
    // the last step signals, when loading() is already false.
    if (presence == Presence::busy && --running_ == 0) {
        if (progress_) {
            progress_.reset();
            Q_EMIT progressChanged();
        }
        Q_EMIT loadingChanged(false);
    }
}

} // namespace tessaro::app
