#pragma once

#include "Document/KronosProject.h"
#include "Support/FileStamp.h"
#include "Tessaro/Session/AppSettings.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Session/WorkspaceGuard.h"

#include <QObject>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessaro::app {

// Which way restoreHistory steps through the project's earlier states.
enum class HistoryStep { undo, redo };

// The window's working project: the document as last read from or committed to its file, that file,
// the set list the window works on, and the history of whole-project states for undo and redo.
// Interface thread only; the file work runs through the task runner, so the window never waits on a
// disk or a held project lock.
//
// History: whenever the project is replaced by a different project of the same identity, the one it
// replaces is kept for undo (at most 30, the oldest dropped first) and the redo states are forgotten; a
// project of another identity forgets both. States installed by undo, redo or the adoption of an
// outside change are not recorded, nor is the one replacement that follows setRestoringHistory(true).
// Every state is held once and never changed: the history, sharedProject() and the project shown share
// it, so that taking a state of a whole set for later (undo, a refresh, a comparison) copies nothing on
// the interface thread.
class ProjectSession : public QObject {
    Q_OBJECT

public:
    static constexpr std::size_t kHistoryLimit = 30;

    // `dataFolder` is the user's data folder ($XDG_DATA_HOME); the default project lives in its
    // "Tessaro" folder. The guard tells whether an editor holds values an outside change must not
    // overwrite.
    ProjectSession(TaskRunner& tasks, WorkspaceGuard& guard, const AppSettings& settings,
                   std::filesystem::path dataFolder, QObject* parent = nullptr);

    // Opens the window's working project (see loadDraftProject of DraftProjectLoading.h for which file):
    // on success the project and its first set list become current and the status line is left alone;
    // a failure writes "Arbeitsprojekt nicht verfügbar: " and the reason and leaves the window without
    // a project. Runs once, when the window is first shown; it cannot be cancelled.
    void loadDraftProject(std::vector<std::string> arguments);

    // Takes the project as read again from `projectURL` after a commit made elsewhere (the file stays).
    void adoptReloadedProject(KronosProject project);

    // While true, the next project offered to the session (adopted, reloaded or committed) is not recorded
    // for undo; that offer sets it back to false. For a project the window prepares by itself (an empty
    // target base, released Init slots, automatic review decisions), which the user did not make and cannot
    // sensibly undo.
    bool restoringHistory() const noexcept { return restoringHistory_; }
    void setRestoringHistory(bool restoring) { restoringHistory_ = restoring; }

    // The project sits on a whole existing set and adds something to it (library entries, entries of the
    // secondary library, or a draft slot from another source than the base). False without a project.
    bool hasWholeSetAdditions() const;
    // The PCG file of the project's whole-set base as its source records it; none without a project, a
    // base, the base's source or its PCG path.
    std::optional<std::filesystem::path> fullSetBasePCG() const;
    // Whether the project's target is a set the user builds anew: its own empty target, or a whole-set
    // base the window made from one (its library prepared) rather than a set the user opened. False
    // without a project, and for a base whose archive cannot tell (it then shows as the set it is).
    bool targetIsNewSet() const;
    // Whether `source`, one of the project's, is such a new set's base made by the window (its file
    // "Empty.PCG" says nothing to the user).
    bool isNewSetBase(const SourceVersion& source) const;

    // Reads the project file again in the background after a commit of the window's own and takes it
    // when it is the same project (same id) in the same file the window still shows; `then` runs
    // afterwards with no error, or with the error of the read (ProjectRepositoryError changedProject for
    // another project found in the file), the project left as it was.
    // Runs to its end once started (the commit it follows cannot be taken back by a cancel).
    void reloadProject(std::function<void(std::exception_ptr)> then);

    // A commit of the window's own, off the interface thread: `work` commits to the project file in the
    // background under `key`; a failure, refusal or cancel goes to `failed` and nothing is read. After a
    // commit the project is read back and shown (running to its end), then `saved` applies the result and
    // returns the status sentence. A read-back that fails after the commit still counts as saved: the
    // status line gives the sentence followed by "Aktueller Projektstand nicht geladen: " and why, and the
    // next external refresh takes the stored project.
    // The status sentence of a commit whose read-back failed: `saved` followed by "Aktueller
    // Projektstand nicht geladen: " and the reason.
    static QString savedButNotRead(const QString& saved, const std::exception_ptr& error);

    template <typename Result>
    void commit(const QString& key, TaskRunner::Cancellation cancellation, std::function<Result()> work,
                std::function<void(TaskOutcome<Result>)> failed, std::function<QString(const Result&)> saved);

    // The project shown. A reference taken before an install reads the state it was taken from while the
    // install's signals run, and until the next install.
    const std::optional<KronosProject>& project() const noexcept { return *shown_; }
    // The same project as a shared value that never changes, for what must remember the state it started
    // from (a refresh, a comparison with the last project seen, work in the background): the state the
    // session holds, so that one pointer stands for one state and nothing is copied. Null without a
    // project.
    std::shared_ptr<const KronosProject> sharedProject() const;
    const std::optional<std::filesystem::path>& projectURL() const noexcept { return projectURL_; }

    // Earlier states, oldest first, and undone states, the next one to redo last; shared, not copied.
    std::vector<std::shared_ptr<const KronosProject>> undoProjects() const;
    std::vector<std::shared_ptr<const KronosProject>> redoProjects() const;

    // Writes the last state of the undo (or redo) list back into the project file, in the background and
    // only while the file still holds the project shown, then shows it: "Projektänderung rückgängig
    // gemacht." or "Projektänderung wiederholt."; a refused write says "Projektstand nicht
    // wiederhergestellt: " and why, and keeps both lists. Nothing at all while work runs, without a
    // project or with nothing to restore. Runs to its end once started. Callers pass it through the
    // guard, so editor values are saved or discarded first.
    void restoreHistory(HistoryStep step);

    // Reads the project file again (quietly, in the background) and adopts a project changed outside
    // the window: both history lists emptied, "Änderungen aus einem anderen Fenster geladen.". Does
    // nothing while work runs, while an editor holds unsaved values or without a project; an unchanged
    // file changes nothing. An unreadable file writes "Aktueller Projektstand nicht geladen: " and why.
    // A read whose project the window no longer shows when it ends is dropped. A file whose stamp (identity,
    // size, time) is the one of the last refresh that found it shown is not read again: the refresh runs at
    // every change of the active window, and a large project is not to be parsed each time.
    void refreshExternalProjectIfNeeded();

    // The set list the window works on; matches nothing until a project is loaded.
    const UUID& selectedDraftSetlist() const noexcept { return selectedDraftSetlist_; }
    const QString& draftSetlistName() const noexcept { return draftSetlistName_; }
    // The project's set list of that id; null without a project or such a set list.
    const DraftSetlist* currentDraftSetlist() const;
    // Makes set list `id` the current one. Callers that act for the user pass it through the guard.
    void selectDraftSetlist(const UUID& id);

    // The user's data folder the session was given; "Tessaro" inside it is the application's own.
    const std::filesystem::path& dataFolder() const noexcept { return dataFolder_; }
    // Makes `project`, read from `projectFile`, the window's working project in place of the one shown:
    // both history lists emptied (the earlier project cannot be reached by undo), the project installed
    // without an undo step and without leaving the restoring flag set (also when it equals the project
    // shown), its first set list the current one (the current one stays when it has none). Then
    // workingSetActivated lets each controller forget what it held about the earlier project.
    void activateWorkingSet(std::filesystem::path projectFile, KronosProject project);
    // Takes `cleared`, just committed in place of the project shown in the same file, with the project it
    // replaced as one undo step (the oldest dropped beyond the limit) and no redo step; its first set list
    // becomes the current one. Then workingSetCleared lets each controller start over. Nothing without a
    // project.
    void installClearedProject(KronosProject cleared);

    // Lets go of the project once its folder is gone (moved to the trash after an export): no project,
    // no file and both history lists empty. The file is not touched.
    void closeProject();

Q_SIGNALS:
    // Emitted after `project` (and with a newly opened project also `projectURL`) was replaced; views
    // show the project's figures again.
    void projectChanged();
    // Emitted after another set list became the current one; the target panel starts over on it.
    void selectedSetlistChanged();
    // Emitted after either history list changed; the undo and redo buttons follow.
    void historyChanged();
    // Emitted after undo or redo installed a state: the slot open in the inspector is let go.
    void historyRestored();
    // Emitted after a project changed outside the window was adopted: selections of slots that are
    // gone are let go.
    void externalProjectAdopted();
    // Emitted after activateWorkingSet: selections, open sounds, planning state and the export controls
    // of the earlier project are let go, the new project's stored export controls taken.
    void workingSetActivated();
    // Emitted after installClearedProject: selections, open sounds and planning state are let go.
    void workingSetCleared();
    // Emitted after loadDraftProject installed the window's first project: what killed operations left in
    // and around it may be cleared.
    void draftProjectLoaded();

private:
    enum class Recording { record, skip };
    // One state of the project as the session holds it: never null, empty without a project.
    using State = std::shared_ptr<const std::optional<KronosProject>>;
    static State stateOf(std::optional<KronosProject> project);
    static std::vector<std::shared_ptr<const KronosProject>> shared(const std::vector<State>& states);

    void finishCommit(std::function<QString()> saved);

    // The change rule of the class comment; false when `next` equals the project shown.
    bool install(KronosProject next, Recording recording);
    bool install(State next, Recording recording);
    // Keeps the current set list when the project still has it, else takes the first; refreshes its
    // name either way.
    void keepOrSelectFirstSetlist();
    // Makes the project's first set list the current one and announces it, also when it was already.
    void startOnFirstSetlist();
    void finishRestore(HistoryStep step, const State& restored, const State& replaced,
                       const std::filesystem::path& url);

    TaskRunner& tasks_;
    WorkspaceGuard& guard_;
    const AppSettings& settings_;
    std::filesystem::path dataFolder_;
    State shown_ = stateOf(std::nullopt);
    // The state shown before the last install, held until the next one: a caller that took project()
    // before an install it set off (a continuation that installs and reads on) never reads a freed value.
    State replaced_;
    // How many states have been shown, counted at every change of shown_: work that started from a state
    // tells by it whether the window left that state meanwhile, also when undo or redo brought the very
    // same state back.
    std::uint64_t shownStates_ = 0;
    std::optional<std::filesystem::path> projectURL_;
    std::vector<State> undoProjects_;
    std::vector<State> redoProjects_;
    UUID selectedDraftSetlist_ = UUID::random();
    QString draftSetlistName_;
    bool restoringHistory_ = false;
    // The project file as the last refresh found it, when it held the project shown or was adopted.
    std::optional<std::pair<std::filesystem::path, FileStamp>> refreshedDocument_;
    // Whether an archived whole-set base is the window's own new set, by project file and archive path: an
    // archive's content never changes under its source's id, so its manifest is read once.
    mutable std::map<std::pair<std::string, std::string>, bool> newSetBases_;
};

template <typename Result>
void ProjectSession::commit(const QString& key, TaskRunner::Cancellation cancellation,
                            std::function<Result()> work, std::function<void(TaskOutcome<Result>)> failed,
                            std::function<QString(const Result&)> saved) {
    tasks_.run<Result>(
        key, cancellation, std::move(work),
        [this, failed = std::move(failed), saved = std::move(saved)](TaskOutcome<Result> outcome) {
            if (!outcome.value) {
                failed(std::move(outcome));
                return;
            }
            finishCommit([saved, result = std::move(*outcome.value)] { return saved(result); });
        });
}

} // namespace tessaro::app
