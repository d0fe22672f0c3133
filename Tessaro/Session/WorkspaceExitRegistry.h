#pragma once

#include <QObject>
#include <functional>
#include <map>

namespace tessaro::app {

// Knows every open workspace window of the process and decides whether quitting may go on now. One
// instance serves the whole application; it lives on the interface thread.
class WorkspaceExitRegistry {
public:
    struct Entry {
        // True while leaving the window now would cut off work or lose editor values.
        std::function<bool()> needsGuard;
        // True while no application update may be looked for or installed: work runs, an editor holds
        // unsaved values or export decisions wait to be applied.
        std::function<bool()> blocksUpdates;
        // Brings the window to the front, restoring it when it is minimised.
        std::function<void()> show;
        // Asks the window to get ready for leaving: it calls the continuation once leaving may go on
        // and no dialog of the window is open any more, or never when leaving was abandoned.
        std::function<void(std::function<void()> continuation)> request;
    };

    enum class Reply { terminateNow, terminateCancel };

    // Registers `window` (by identity), replacing an earlier entry of it. Both tell the listener.
    void install(const QObject* window, Entry entry);
    void detach(const QObject* window);
    bool contains(const QObject* window) const { return windows_.contains(window); }

    // True when at least one registered window blocks updates; false without windows.
    bool blocksUpdates() const;
    // A window calls this whenever what its entry answers may have changed; the listener is told.
    void changed();
    // The one listener told of every registration, removal and change (the updater); empty for none.
    void setChangeListener(std::function<void()> listener) { listener_ = std::move(listener); }

    // Quit: the first window (in no promised order) that needs the guard is shown and asked to get
    // ready, with `terminateAgain` as its continuation, and the quit is cancelled for now; without such
    // a window the application may terminate at once.
    Reply requestTermination(const std::function<void()>& terminateAgain);

    // Runs `action` once `hasOpenDialog` answers false: after one turn of the event loop, then looking
    // every 25 ms. Dropped when `context` is destroyed first.
    static void afterDialogs(QObject* context, std::function<bool()> hasOpenDialog,
                             std::function<void()> action);

private:
    std::map<const QObject*, Entry> windows_;
    std::function<void()> listener_;
};

} // namespace tessaro::app
