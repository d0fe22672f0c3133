#pragma once

#include "Tessaro/Session/TaskRunner.h"

#include <QObject>
#include <array>
#include <functional>

namespace tessaro::app {

// The editors of the window that hold working values until the user saves them.
enum class EditorRole { slotInspector, soundEditor, combiEditor, setlistSettings };

// What the guard asks of a registered editor. `save` calls `afterSave` once its values are stored and
// reports its own failure in the status line without calling it; `discard` reloads the editor from the
// project.
struct EditorHooks {
    std::function<bool()> hasUnsavedEdits;
    std::function<void(std::function<void()> afterSave)> save;
    std::function<void()> discard;
};

// Protects running work and unsaved editor values from actions that would leave or replace what the
// window shows, and from closing and quitting. An action is refused without a word while work runs;
// while an editor holds unsaved values it waits, as the one parked action, for the answer to the
// question "Ungespeicherte Änderungen" (a further action meanwhile is dropped, not queued); otherwise
// it runs at once. Interface thread only.
class WorkspaceGuard : public QObject {
    Q_OBJECT

public:
    enum class Answer { save, discard, cancel };

    explicit WorkspaceGuard(TaskRunner& tasks, QObject* parent = nullptr);

    // Makes `hooks` the editor of `role`, replacing an earlier one; empty hooks unregister it.
    void registerEditor(EditorRole role, EditorHooks hooks);

    // Tested in the order slot inspector, sound editor, combi editor, set-list settings.
    bool hasUnsavedEdits() const;
    // Leaving the window now would cut off work or lose editor values.
    bool needsGuard() const;
    bool hasPendingAction() const noexcept { return static_cast<bool>(pendingDetailNavigation_); }

    // Editors call this after their working values changed or were stored or reloaded; whatever shows
    // whether values are unsaved follows.
    void noteEditorChange();

    // Runs `action` now, parks it behind the question, or drops it (see the class comment).
    void requestDetailNavigation(std::function<void()> action);

    // The user's answer to the question. `save` saves the dirty editors in the order slot inspector,
    // set-list settings, sound editor, combi editor and runs the parked action after the last save, not
    // at all when a save fails; `discard` reloads every editor, then runs it; `cancel` drops it.
    void answer(Answer answer);

    // Loads the editor of `role` again from the project, as "Verwerfen" would, dropping its working
    // values; nothing when no such editor is registered. For a change of the project that the window
    // made itself and that the editor must show.
    void reloadEditor(EditorRole role);

    // A close or quit that waits for the window. While work runs, the continuation is parked (replacing
    // an older one), every operation is asked to stop and the status line says that closing follows;
    // once the work has ended the request is made again. Without running work the continuation goes
    // through requestDetailNavigation. A parked exit also emits exitWaits, so that sound stops at once
    // rather than when the work has ended. While an export is written (see setExportRunning) nothing is
    // stopped before the user agreed: the continuation waits behind exportExitQuestion instead.
    void requestWorkspaceExit(std::function<void()> continuation);

    // Tells the guard whether a set is being written now; unset, no write ever runs.
    void setExportRunning(std::function<bool()> running) { exportRunning_ = std::move(running); }
    bool hasPendingExportExit() const noexcept { return static_cast<bool>(pendingExportExit_); }
    // The user's answer to "Export läuft. Abbrechen und beenden?": true cancels the export and every other
    // operation and leaves once they have ended (as requestWorkspaceExit does for running work); false
    // drops the close or quit and the export goes on.
    void answerExportExit(bool cancelAndLeave);
    // The write has ended while the question waits for its answer: the question no longer asks what it
    // says, so the close or quit behind it is dropped and exportExitQuestionWithdrawn tells the window to
    // take the question away. The export's own end is what the user is told; a later close or quit goes
    // on as usual. Nothing when no question waits.
    void exportEnded();

Q_SIGNALS:
    // Emitted when an action was parked: the window shows the question "Ungespeicherte Änderungen" and
    // hands the user's choice to answer().
    void unsavedChangesQuestion();
    // Emitted after an editor reported a change of its values, or an editor was registered.
    void editorsChanged();
    // Emitted when a close or quit was parked behind running work, after the work was asked to stop.
    void exitWaits();
    // Emitted when a close or quit met an export being written: the window asks "Export läuft. Abbrechen
    // und beenden?" and hands the answer to answerExportExit().
    void exportExitQuestion();
    // Emitted when the export ended before the question was answered: the window closes the question.
    void exportExitQuestionWithdrawn();

private:
    const EditorHooks* editor(EditorRole role) const;
    void saveInOrder(std::size_t next, std::function<void()> action);
    void loadingChanged(bool loading);
    // The part of requestWorkspaceExit after the export question: stop the work or go on.
    void leaveAfterWork(std::function<void()> continuation);

    TaskRunner& tasks_;
    std::array<EditorHooks, 4> editors_{};
    std::function<void()> pendingDetailNavigation_;
    std::function<void()> pendingWindowExit_;
    std::function<void()> pendingExportExit_;
    std::function<bool()> exportRunning_;
};

} // namespace tessaro::app
