#pragma once

#include "Document/KronosProject.h"
#include "Tessaro/Controllers/AppSettings.h"
#include "Tessaro/Controllers/TaskRunner.h"

#include <QObject>
#include <QString>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessaro::app {

// The window's working project: the document as last read from or committed to its file, that file,
// and the set list the window works on. Interface thread only; the file work runs through the task
// runner, so the window never waits on a disk or a held project lock.
class ProjectSession : public QObject {
    Q_OBJECT

public:
    // `dataFolder` is the user's data folder ($XDG_DATA_HOME); the default project lives in its
    // "Tessaro" folder.
    ProjectSession(TaskRunner& tasks, const AppSettings& settings, std::filesystem::path dataFolder,
                   QObject* parent = nullptr);

    // Opens the window's working project (see loadDraftProject of DraftProjectLoading.h for which file):
    // on success the project and its first set list become current and the status line is left alone;
    // a failure writes "Arbeitsprojekt nicht verfügbar: " and the reason and leaves the window without
    // a project. Runs once, when the window is first shown; it cannot be cancelled.
    void loadDraftProject(std::vector<std::string> arguments);

    // Takes the project as read again from `projectURL` after a commit made elsewhere (the file stays).
    void adoptReloadedProject(KronosProject project);

    const std::optional<KronosProject>& project() const noexcept { return project_; }
    const std::optional<std::filesystem::path>& projectURL() const noexcept { return projectURL_; }

    // The set list the window works on; matches nothing until a project is loaded.
    const UUID& selectedDraftSetlist() const noexcept { return selectedDraftSetlist_; }
    const QString& draftSetlistName() const noexcept { return draftSetlistName_; }
    // The project's set list of that id; null without a project or such a set list.
    const DraftSetlist* currentDraftSetlist() const;

Q_SIGNALS:
    // Emitted after `project` (and with a newly opened project also `projectURL`) was replaced; views
    // show the project's figures again.
    void projectChanged();
    // Emitted after the current set list changed.
    void currentSetlistChanged();

private:
    void selectFirstSetlist();

    TaskRunner& tasks_;
    const AppSettings& settings_;
    std::filesystem::path dataFolder_;
    std::optional<KronosProject> project_;
    std::optional<std::filesystem::path> projectURL_;
    UUID selectedDraftSetlist_ = UUID::random();
    QString draftSetlistName_;
};

} // namespace tessaro::app
