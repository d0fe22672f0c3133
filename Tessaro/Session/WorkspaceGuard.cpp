/*
 * Decides whether the window may move to other details or close while work runs or editors hold
 * unsaved values. Editors take part through hooks stored by role. An exit passes up to three
 * stages: the export question, the wait for running work, then the unsaved-changes question. Each
 * stage holds the continuation in its own pending member until an answer or the end of the work
 * takes it out.
 */
#include "Tessaro/Session/WorkspaceGuard.h"

namespace tessaro::app {

namespace {

constexpr std::array kTestOrder = {EditorRole::slotInspector, EditorRole::soundEditor,
                                   EditorRole::combiEditor, EditorRole::setlistSettings};
// The slot inspector and the set-list settings save at once and may refuse; the sound and combi editors
// save in the background and continue from there, so they come last.
constexpr std::array kSaveOrder = {EditorRole::slotInspector, EditorRole::setlistSettings,
                                   EditorRole::soundEditor, EditorRole::combiEditor};
// Reloading order of "Verwerfen": combi editor, sound editor, set-list settings, slot inspector.
constexpr std::array kDiscardOrder = {EditorRole::combiEditor, EditorRole::soundEditor,
                                      EditorRole::setlistSettings, EditorRole::slotInspector};

const QString kExitWaits =
    QStringLiteral("Laufender Vorgang wird beendet. Anschließend wird das Schließen fortgesetzt.");

} // namespace

WorkspaceGuard::WorkspaceGuard(TaskRunner& tasks, QObject* parent) : QObject(parent), tasks_(tasks) {
    connect(&tasks_, &TaskRunner::loadingChanged, this, &WorkspaceGuard::loadingChanged);
}

void WorkspaceGuard::registerEditor(EditorRole role, EditorHooks hooks) {
    editors_[static_cast<std::size_t>(role)] = std::move(hooks);
    Q_EMIT editorsChanged();
}

void WorkspaceGuard::noteEditorChange() {
    Q_EMIT editorsChanged();
}

const EditorHooks* WorkspaceGuard::editor(EditorRole role) const {
    const EditorHooks& hooks = editors_[static_cast<std::size_t>(role)];
    // This hook doubles as the mark of a registered editor: without it the role counts as absent,
    // and its save and discard are not called either.
    return hooks.hasUnsavedEdits ? &hooks : nullptr;
}

bool WorkspaceGuard::hasUnsavedEdits() const {
    for (const EditorRole role : kTestOrder) {
        if (const EditorHooks* hooks = editor(role); hooks && hooks->hasUnsavedEdits()) {
            return true;
        }
    }
    return false;
}

bool WorkspaceGuard::needsGuard() const {
    return tasks_.loading() || hasUnsavedEdits();
}

void WorkspaceGuard::requestDetailNavigation(std::function<void()> action) {
    // While work runs the action is dropped, not kept for later; leaveAfterWork therefore comes
    // here only once loading is false.
    if (tasks_.loading()) {
        return;
    }
    if (!hasUnsavedEdits()) {
        action();
        return;
    }
    if (pendingDetailNavigation_) {
        return;
    }
    pendingDetailNavigation_ = std::move(action);
    Q_EMIT unsavedChangesQuestion();
}

void WorkspaceGuard::answer(Answer answer) {
    // Emptied before anything runs, so that the action can raise a new question; for cancel this
    // alone drops the navigation.
    std::function<void()> action = std::exchange(pendingDetailNavigation_, {});
    switch (answer) {
    case Answer::save:
        saveInOrder(0, std::move(action));
        return;
    case Answer::discard:
        for (const EditorRole role : kDiscardOrder) {
            reloadEditor(role);
        }
        if (action) {
            action();
        }
        return;
    case Answer::cancel:
        return;
    }
}

void WorkspaceGuard::reloadEditor(EditorRole role) {
    if (const EditorHooks* hooks = editor(role); hooks && hooks->discard) {
        hooks->discard();
    }
}

void WorkspaceGuard::saveInOrder(std::size_t next, std::function<void()> action) {
    for (; next < kSaveOrder.size(); ++next) {
        const EditorHooks* hooks = editor(kSaveOrder[next]);
        if (hooks && hooks->save && hooks->hasUnsavedEdits()) {
            // The index travels in the continuation: if only the set-list settings at 1 hold
            // edits, their save resumes at 2, finds nothing more to save and runs the action. An
            // editor that does not call back ends the chain, and the action does not run.
            hooks->save([this, next, action = std::move(action)] { saveInOrder(next + 1, action); });
            return;
        }
    }
    if (action) {
        action();
    }
}

void WorkspaceGuard::requestWorkspaceExit(std::function<void()> continuation) {
    // Once an exit already waits for work, the export question is passed over and the new
    // continuation replaces the waiting one.
    if (exportRunning_ && exportRunning_() && !pendingWindowExit_) {
        // A half-written set is the user's to give up; asking twice would only stack the question.
        const bool asking = static_cast<bool>(pendingExportExit_);
        pendingExportExit_ = std::move(continuation);
        if (!asking) {
            Q_EMIT exportExitQuestion();
        }
        return;
    }
    leaveAfterWork(std::move(continuation));
}

void WorkspaceGuard::answerExportExit(bool cancelAndLeave) {
    std::function<void()> continuation = std::exchange(pendingExportExit_, {});
    if (cancelAndLeave && continuation) {
        leaveAfterWork(std::move(continuation));
    }
}

void WorkspaceGuard::exportEnded() {
    if (!pendingExportExit_) {
        return;
    }
    // Dropped without being run: when the export ends by itself the question goes away, and
    // leaving has to be requested anew.
    pendingExportExit_ = {};
    Q_EMIT exportExitQuestionWithdrawn();
}

void WorkspaceGuard::leaveAfterWork(std::function<void()> continuation) {
    if (!tasks_.loading()) {
        requestDetailNavigation(std::move(continuation));
        return;
    }
    // Stored before the stop is asked, so that loadingChanged finds it. Operations that run to
    // their end are not asked, but the exit waits for the busy ones among them too.
    pendingWindowExit_ = std::move(continuation);
    tasks_.cancelWorkspaceTasks();
    Q_EMIT exitWaits();
    tasks_.setStatus(kExitWaits);
}

void WorkspaceGuard::loadingChanged(bool loading) {
    if (loading || !pendingWindowExit_) {
        return;
    }
    // leaveAfterWork tests loading again: if another listener has started busy work by now, the
    // exit is stored once more and waits on.
    leaveAfterWork(std::exchange(pendingWindowExit_, {}));
}

} // namespace tessaro::app
