#include "Tessaro/Session/ProjectSession.h"

#include "Document/WholeSetMergePlan.h"
#include "Project/EmptySetTarget.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Support/Error.h"
#include "Tessaro/Common/ErrorDescription.h"
#include "Tessaro/Session/DraftProjectLoading.h"

#include <algorithm>
#include <utility>

namespace tessaro::app {

namespace {

namespace fs = std::filesystem;

const QString kLoadKey = QStringLiteral("loadDraftProject");
const QString kReloadKey = QStringLiteral("reloadProject");
const QString kRestoreKey = QStringLiteral("restoreHistory");
const QString kRefreshKey = QStringLiteral("refreshExternalProject");

} // namespace

ProjectSession::ProjectSession(TaskRunner& tasks, WorkspaceGuard& guard, const AppSettings& settings,
                               fs::path dataFolder, QObject* parent)
    : QObject(parent), tasks_(tasks), guard_(guard), settings_(settings), dataFolder_(std::move(dataFolder)) {
}

void ProjectSession::loadDraftProject(std::vector<std::string> arguments) {
    DraftProjectRequest request{std::move(arguments), settings_.text(AppSettings::activeProjectKey),
                                dataFolder_};
    tasks_.run<LoadedDraftProject>(
        kLoadKey, TaskRunner::Cancellation::runsToEnd, [request] { return app::loadDraftProject(request); },
        [this](TaskOutcome<LoadedDraftProject> outcome) {
            if (!outcome.value) {
                if (outcome.error) { // the loading runs to its end: no cancellation to report
                    tasks_.setStatus(QStringLiteral("Arbeitsprojekt nicht verfügbar: %1")
                                         .arg(describe(outcome.error)));
                }
                return;
            }
            projectURL_ = std::move(outcome.value->projectURL);
            install(std::move(outcome.value->project), Recording::record);
            keepOrSelectFirstSetlist();
            Q_EMIT draftProjectLoaded();
        });
}

ProjectSession::State ProjectSession::stateOf(std::optional<KronosProject> project) {
    return std::make_shared<const std::optional<KronosProject>>(std::move(project));
}

std::vector<std::shared_ptr<const KronosProject>> ProjectSession::shared(const std::vector<State>& states) {
    std::vector<std::shared_ptr<const KronosProject>> projects;
    projects.reserve(states.size());
    for (const State& state : states) {
        projects.emplace_back(state, &**state); // the history holds projects only
    }
    return projects;
}

std::shared_ptr<const KronosProject> ProjectSession::sharedProject() const {
    if (!project()) {
        return nullptr;
    }
    return std::shared_ptr<const KronosProject>(shown_, &**shown_);
}

std::vector<std::shared_ptr<const KronosProject>> ProjectSession::undoProjects() const {
    return shared(undoProjects_);
}

std::vector<std::shared_ptr<const KronosProject>> ProjectSession::redoProjects() const {
    return shared(redoProjects_);
}

void ProjectSession::adoptReloadedProject(KronosProject project) {
    install(std::move(project), Recording::record);
}

void ProjectSession::closeProject() {
    const bool hadHistory = !undoProjects_.empty() || !redoProjects_.empty();
    undoProjects_.clear();
    redoProjects_.clear();
    if (hadHistory) {
        Q_EMIT historyChanged();
    }
    if (!project() && !projectURL_) {
        return;
    }
    replaced_ = std::exchange(shown_, stateOf(std::nullopt));
    ++shownStates_;
    projectURL_.reset();
    draftSetlistName_.clear();
    Q_EMIT projectChanged();
}

void ProjectSession::activateWorkingSet(fs::path projectFile, KronosProject project) {
    undoProjects_.clear();
    redoProjects_.clear();
    projectURL_ = std::move(projectFile);
    // Installed as an adoption: no undo step, and the flag is used up even when the project equals the
    // one shown, so that the next change of the user is recorded.
    setRestoringHistory(true);
    if (!install(std::move(project), Recording::record)) {
        Q_EMIT projectChanged(); // the same project may come from another file
    }
    startOnFirstSetlist();
    Q_EMIT historyChanged();
    Q_EMIT workingSetActivated();
}

void ProjectSession::installClearedProject(KronosProject cleared) {
    if (!project()) {
        return;
    }
    undoProjects_.push_back(shown_);
    if (undoProjects_.size() > kHistoryLimit) {
        undoProjects_.erase(undoProjects_.begin());
    }
    redoProjects_.clear();
    // The cleared project has an identity of its own, which the change rule would take for another
    // project and forget the history for.
    install(std::move(cleared), Recording::skip);
    startOnFirstSetlist();
    Q_EMIT historyChanged();
    Q_EMIT workingSetCleared();
}

void ProjectSession::startOnFirstSetlist() {
    if (project() && !project()->draftSetlists.empty()) {
        const DraftSetlist& first = project()->draftSetlists.front();
        selectedDraftSetlist_ = first.id;
        draftSetlistName_ = QString::fromStdString(first.name);
    }
    Q_EMIT selectedSetlistChanged();
}

void ProjectSession::reloadProject(std::function<void(std::exception_ptr)> then) {
    if (!projectURL_ || !project()) {
        return;
    }
    const fs::path url = *projectURL_;
    const UUID id = project()->id;
    tasks_.run<KronosProject>(
        kReloadKey, TaskRunner::Cancellation::runsToEnd, [url] { return ProjectStore::load(url); },
        [this, url, id, then = std::move(then)](TaskOutcome<KronosProject> outcome) {
            if (!outcome.value) {
                then(outcome.error);
                return;
            }
            // The window shows another project by now: what was read belongs to none it shows.
            if (projectURL_ != url || !project() || project()->id != id) {
                then(nullptr);
                return;
            }
            // The same file may hold another project meanwhile; taking it would swap the project under
            // the user's hands as if it were the next state of this one.
            if (outcome.value->id != id) {
                then(std::make_exception_ptr(ProjectRepositoryError::changedProject()));
                return;
            }
            install(std::move(*outcome.value), Recording::record);
            then(nullptr);
        });
}

QString ProjectSession::savedButNotRead(const QString& saved, const std::exception_ptr& error) {
    return QStringLiteral("%1 Aktueller Projektstand nicht geladen: %2").arg(saved, describe(error));
}

void ProjectSession::finishCommit(std::function<QString()> saved) {
    // The commit stands whatever the read brings; a cancel meanwhile cannot take it back.
    reloadProject([this, saved = std::move(saved)](const std::exception_ptr& error) {
        const QString status = saved();
        if (error) {
            tasks_.setStatus(savedButNotRead(status, error));
            return;
        }
        tasks_.setStatus(status);
    });
}

bool ProjectSession::install(KronosProject next, Recording recording) {
    return install(stateOf(std::move(next)), recording);
}

bool ProjectSession::install(State next, Recording recording) {
    // The flag covers one offered project, taken or equal, so it never reaches a later change.
    if (std::exchange(restoringHistory_, false)) {
        recording = Recording::skip;
    }
    if (next == shown_ || *next == project()) {
        return false;
    }
    if (recording == Recording::record) {
        if (project() && project()->id == (*next)->id) {
            undoProjects_.push_back(shown_);
            if (undoProjects_.size() > kHistoryLimit) {
                undoProjects_.erase(undoProjects_.begin());
            }
            redoProjects_.clear();
        } else {
            undoProjects_.clear();
            redoProjects_.clear();
        }
    }
    replaced_ = std::exchange(shown_, std::move(next));
    ++shownStates_;
    // A renamed set list shows its new name in the name field too.
    const DraftSetlist* current = currentDraftSetlist();
    draftSetlistName_ = current ? QString::fromStdString(current->name) : QString();
    Q_EMIT projectChanged();
    Q_EMIT historyChanged();
    return true;
}

void ProjectSession::restoreHistory(HistoryStep step) {
    const std::vector<State>& source = step == HistoryStep::undo ? undoProjects_ : redoProjects_;
    if (tasks_.loading() || !project() || !projectURL_ || source.empty()) {
        return;
    }
    // Both states are shared, never changed: the work reads them beside the window.
    State restored = source.back();
    State replaced = shown_;
    const fs::path url = *projectURL_;
    tasks_.run<bool>(
        kRestoreKey, TaskRunner::Cancellation::runsToEnd,
        [restored, replaced, url] {
            ProjectRepository::replace(**restored, url, **replaced);
            return true;
        },
        [this, step, restored, replaced, url](TaskOutcome<bool> outcome) {
            if (!outcome.value) {
                if (outcome.error) {
                    // A file changed elsewhere is adopted by the next refresh, which the busy window
                    // would refuse now; the user sees why nothing was restored first.
                    tasks_.setStatus(QStringLiteral("Projektstand nicht wiederhergestellt: %1")
                                         .arg(describe(outcome.error)));
                }
                return;
            }
            finishRestore(step, restored, replaced, url);
        });
}

void ProjectSession::finishRestore(HistoryStep step, const State& restored, const State& replaced,
                                   const fs::path& url) {
    // The file holds the restored state now; a window that meanwhile shows another project or another
    // state of it stays as it is and says nothing.
    if (projectURL_ != url || (shown_ != replaced && project() != *replaced)) {
        return;
    }
    if (step == HistoryStep::undo) {
        undoProjects_.pop_back();
        redoProjects_.push_back(replaced);
    } else {
        redoProjects_.pop_back();
        undoProjects_.push_back(replaced);
    }
    install(restored, Recording::skip);
    keepOrSelectFirstSetlist();
    Q_EMIT historyRestored();
    tasks_.setStatus(step == HistoryStep::undo ? QStringLiteral("Projektänderung rückgängig gemacht.")
                                               : QStringLiteral("Projektänderung wiederholt."));
}

namespace {

// What a refresh found: the file's stamp before it was read, and the project read, unless the stamp showed
// the file unchanged since the last refresh.
struct RefreshRead {
    std::optional<FileStamp> stamp;
    std::optional<KronosProject> project;
};

} // namespace

void ProjectSession::refreshExternalProjectIfNeeded() {
    if (tasks_.loading() || guard_.hasUnsavedEdits() || !projectURL_ || !project()) {
        return;
    }
    // The state shown, shared rather than copied: a whole set's slots are not copied at every change of
    // the active window. Undo and redo show a state held in the history again, so whether the window left
    // it meanwhile is told by the count of states shown, not by the pointer.
    const std::shared_ptr<const KronosProject> shown = sharedProject();
    const std::uint64_t shownState = shownStates_;
    const fs::path url = *projectURL_;
    std::optional<FileStamp> known;
    if (refreshedDocument_ && refreshedDocument_->first == url) {
        known = refreshedDocument_->second;
    }
    tasks_.runQuietly<RefreshRead>(
        kRefreshKey,
        [url, known] {
            // Stamped before the read: a write during the read gives the next refresh another stamp.
            RefreshRead read{FileStamp::of(url), std::nullopt};
            if (!read.stamp || read.stamp != known) {
                read.project = ProjectStore::load(url);
            }
            return read;
        },
        [this, shown, shownState, url](TaskOutcome<RefreshRead> outcome) {
            // The read ran beside the window's work: it counts only while the window is idle, has shown
            // nothing but what the read started from and holds no editor values.
            if (tasks_.loading() || guard_.hasUnsavedEdits() || projectURL_ != url ||
                shownStates_ != shownState) {
                return;
            }
            if (!outcome.value) {
                if (outcome.error) {
                    tasks_.setStatus(QStringLiteral("Aktueller Projektstand nicht geladen: %1")
                                         .arg(describe(outcome.error)));
                }
                return;
            }
            RefreshRead& read = *outcome.value;
            if (read.stamp) {
                refreshedDocument_.emplace(url, *read.stamp);
            }
            if (!read.project || *read.project == *shown) {
                return;
            }
            undoProjects_.clear();
            redoProjects_.clear();
            install(std::move(*read.project), Recording::skip);
            keepOrSelectFirstSetlist();
            Q_EMIT externalProjectAdopted();
            tasks_.setStatus(QStringLiteral("Änderungen aus einem anderen Fenster geladen."));
        });
}

bool ProjectSession::hasWholeSetAdditions() const {
    return project() && WholeSetMergePlan::hasAdditions(*project());
}

std::optional<fs::path> ProjectSession::fullSetBasePCG() const {
    if (!project() || !project()->fullSetBaseSourceID) {
        return std::nullopt;
    }
    const auto& sources = project()->sources;
    const auto base = std::find_if(sources.begin(), sources.end(), [this](const SourceVersion& source) {
        return source.id == *project()->fullSetBaseSourceID;
    });
    if (base == sources.end() || !base->pcgLocationHint) {
        return std::nullopt;
    }
    return fs::path(*base->pcgLocationHint);
}

bool ProjectSession::targetIsNewSet() const {
    if (!project()) {
        return false;
    }
    if (!project()->fullSetBaseSourceID) {
        return project()->emptyTarget;
    }
    const auto& sources = project()->sources;
    const auto base = std::find_if(sources.begin(), sources.end(), [this](const SourceVersion& source) {
        return source.id == *project()->fullSetBaseSourceID;
    });
    return base != sources.end() && isNewSetBase(*base);
}

bool ProjectSession::isNewSetBase(const SourceVersion& source) const {
    if (source.pcgLocationHint && EmptySetTarget::isOwnBase(fs::path(*source.pcgLocationHint))) {
        return true;
    }
    if (!projectURL_ || !source.archiveRelativePath) {
        return false;
    }
    const std::pair key{projectURL_->string(), *source.archiveRelativePath};
    if (const auto known = newSetBases_.find(key); known != newSetBases_.end()) {
        return known->second;
    }
    bool own = false;
    try {
        own = EmptySetTarget::isOwnBase(source, *projectURL_);
    } catch (const Error&) {
        // An archive that cannot tell is taken for the user's own set: its file name is then shown, which
        // is never wrong, only less friendly.
    }
    newSetBases_.emplace(key, own);
    return own;
}

const DraftSetlist* ProjectSession::currentDraftSetlist() const {
    if (!project()) {
        return nullptr;
    }
    const auto& setlists = project()->draftSetlists;
    const auto found = std::find_if(setlists.begin(), setlists.end(), [this](const DraftSetlist& setlist) {
        return setlist.id == selectedDraftSetlist_;
    });
    return found == setlists.end() ? nullptr : &*found;
}

void ProjectSession::selectDraftSetlist(const UUID& id) {
    if (id == selectedDraftSetlist_) {
        return;
    }
    selectedDraftSetlist_ = id;
    const DraftSetlist* current = currentDraftSetlist();
    draftSetlistName_ = current ? QString::fromStdString(current->name) : QString();
    Q_EMIT selectedSetlistChanged();
}

void ProjectSession::keepOrSelectFirstSetlist() {
    if (currentDraftSetlist() == nullptr && project() && !project()->draftSetlists.empty()) {
        selectDraftSetlist(project()->draftSetlists.front().id);
        return;
    }
    const DraftSetlist* current = currentDraftSetlist();
    draftSetlistName_ = current ? QString::fromStdString(current->name) : QString();
}

} // namespace tessaro::app
