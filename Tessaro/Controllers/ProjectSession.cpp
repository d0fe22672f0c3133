/*
 * Keeps the working project, its file and the id of the set list in use. Loading runs as a
 * background task and installs all of them together, while adopting a reloaded project replaces
 * only the document and keeps the id. The current set list is looked up by that id on each call,
 * so it follows a replaced document.
 */
#include "Tessaro/Controllers/ProjectSession.h"

#include "Tessaro/Controllers/DraftProjectLoading.h"
#include "Tessaro/Controllers/ErrorDescription.h"

#include <algorithm>

namespace tessaro::app {

namespace {

const QString kLoadKey = QStringLiteral("loadDraftProject");

} // namespace

ProjectSession::ProjectSession(TaskRunner& tasks, const AppSettings& settings,
                               std::filesystem::path dataFolder, QObject* parent)
    : QObject(parent), tasks_(tasks), settings_(settings), dataFolder_(std::move(dataFolder)) {}

void ProjectSession::loadDraftProject(std::vector<std::string> arguments) {
    // All inputs are gathered by value on the calling thread, so the job does not touch settings_
    // or this object.
    DraftProjectRequest request{std::move(arguments), settings_.text(AppSettings::activeProjectKey),
                                dataFolder_};
    tasks_.run<LoadedDraftProject>(
        kLoadKey, TaskRunner::Cancellation::runsToEnd, [request] { return app::loadDraftProject(request); },
        [this](TaskOutcome<LoadedDraftProject> outcome) {
            if (!outcome.value) {
                if (outcome.error) { // the loading runs to its end: no cancellation to report
                    tasks_.setStatus(QStringLiteral("Arbeitsprojekt nicht verfügbar: ") +
                                     QString::fromStdString(errorDescription(outcome.error)));
                }
                return;
            }
            project_ = std::move(outcome.value->project);
            projectURL_ = std::move(outcome.value->projectURL);
            // Needs project_ to be set already, since it dereferences it unchecked. It also has to
            // precede the signals, so that listeners find the project and its selection matching.
            selectFirstSetlist();
            Q_EMIT projectChanged();
            Q_EMIT currentSetlistChanged();
        });
}

void ProjectSession::adoptReloadedProject(KronosProject project) {
    project_ = std::move(project);
    Q_EMIT projectChanged();
    // Sent although the id is unchanged: the set list behind it is a new object, and pointers from
    // currentDraftSetlist() have to be fetched again.
    Q_EMIT currentSetlistChanged();
}

const DraftSetlist* ProjectSession::currentDraftSetlist() const {
    if (!project_) {
        return nullptr;
    }
    const auto& setlists = project_->draftSetlists;
    const auto found = std::find_if(setlists.begin(), setlists.end(), [this](const DraftSetlist& setlist) {
        return setlist.id == selectedDraftSetlist_;
    });
    return found == setlists.end() ? nullptr : &*found;
}

void ProjectSession::selectFirstSetlist() {
    // A project without set lists leaves id and name as they were; the lookup then finds nothing
    // and gives null.
    if (project_->draftSetlists.empty()) {
        return;
    }
    const DraftSetlist& first = project_->draftSetlists.front();
    selectedDraftSetlist_ = first.id;
    draftSetlistName_ = QString::fromStdString(first.name);
}

} // namespace tessaro::app
