/*
 * Holds callbacks for each window and asks them when the application wants to quit or update; it
 * keeps no window state of its own. Registration, removal and change all end in the one listener,
 * while requestTermination hands the quit to a single window and afterDialogs holds an action back
 * until no dialog is open.
 */
#include "Tessaro/Session/WorkspaceExitRegistry.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace tessaro::app {

namespace {

constexpr int kDialogPollMilliseconds = 25;

} // namespace

void WorkspaceExitRegistry::install(const QObject* window, Entry entry) {
    windows_[window] = std::move(entry);
    changed();
}

void WorkspaceExitRegistry::detach(const QObject* window) {
    if (windows_.erase(window) != 0) {
        changed();
    }
}

bool WorkspaceExitRegistry::blocksUpdates() const {
    return std::any_of(windows_.begin(), windows_.end(),
                       [](const auto& window) { return window.second.blocksUpdates && window.second.blocksUpdates(); });
}

void WorkspaceExitRegistry::changed() {
    if (listener_) {
        listener_();
    }
}

WorkspaceExitRegistry::Reply
WorkspaceExitRegistry::requestTermination(const std::function<void()>& terminateAgain) {
    // Stops at the first guarded window: with two of them only one is asked, and the other's turn
    // comes with a later call.
    for (const auto& [window, entry] : windows_) {
        if (entry.needsGuard()) {
            entry.show();
            entry.request(terminateAgain);
            return Reply::terminateCancel;
        }
    }
    return Reply::terminateNow;
}

void WorkspaceExitRegistry::afterDialogs(QObject* context, std::function<bool()> hasOpenDialog,
                                         std::function<void()> action) {
    auto* poll = new QTimer(context);
    poll->setInterval(kDialogPollMilliseconds);
    poll->setTimerType(Qt::PreciseTimer);
    auto check = [poll, hasOpenDialog = std::move(hasOpenDialog), action = std::move(action)] {
        if (hasOpenDialog()) {
            if (!poll->isActive()) {
                poll->start();
            }
            return;
        }
        // Stopping first keeps the action to one run even if it spins an event loop. The deletion
        // is deferred because this closure may be running from the timer's own connection.
        poll->stop();
        poll->deleteLater();
        action();
    };
    QObject::connect(poll, &QTimer::timeout, poll, check);
    // First let the work already waiting on the interface thread run (a dialog being closed, say).
    QTimer::singleShot(0, poll, check);
}

} // namespace tessaro::app
