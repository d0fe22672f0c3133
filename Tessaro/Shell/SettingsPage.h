#pragma once

#include "Tessaro/Common/FileManager.h"
#include "Tessaro/Editors/SetlistSettingsEditor.h"
#include "Tessaro/Export/ExportWorkflow.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/SourceSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Shell/WorkingSetController.h"
#include "Tessaro/Workspace/ProjectChecks.h"
#include "Tessaro/Workspace/WorkspacePresenter.h"

#include <QScrollArea>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tessaro::app {

class AppUpdateSettings;
class ExternalLibraryControls;
class ProjectActionsMenu;
class ProjectSourcesPanel;
class SetlistEQEditor;

// "Projekt & Einstellungen", the page of the section "Einstellungen": one scrolling column of the
// application's updates (once attached), the working project's file with the actions that open another
// project or a resumable export package, the project's sources (collapsed), the instrument's installed
// EXs, the set-list EQ and a note on the display colours. Holds no state of its own; the project buttons
// rest while the window is busy, the EXs button never does.
class SettingsPage : public QScrollArea {
    Q_OBJECT

public:
    SettingsPage(WorkingSetController& workingSets, ProjectSession& project, SourceSession& source,
                 ProjectChecks& checks, TaskRunner& tasks, ExportWorkflow& exports, WorkspacePresenter& presenter,
                 SetlistSettingsEditor& setlistSettings, QWidget* parent = nullptr);

    QLabel& title() const noexcept { return *title_; }
    // The project file's path, or "Kein Projekt geöffnet".
    QLabel& projectPath() const noexcept { return *path_; }
    ProjectActionsMenu& projectActions() const noexcept { return *actions_; }
    QPushButton& openProjectButton() const noexcept { return *openProject_; }
    QPushButton& resumePackageButton() const noexcept { return *resume_; }
    QPushButton& projectFolderButton() const noexcept { return *folder_; }
    ProjectSourcesPanel& sourcesPanel() const noexcept { return *sources_; }
    QPushButton& installedEXsButton() const noexcept { return *exs_; }
    SetlistEQEditor& eqEditor() const noexcept { return *eq_; }
    // The confirmations of the EXs libraries and piano types the chosen export base must hold.
    ExternalLibraryControls& externalLibraryControls() const noexcept { return *libraries_; }
    // The update settings; none before addUpdateSettings.
    AppUpdateSettings* updateSettings() const noexcept { return updates_; }

    // Puts the update settings below the title, in a panel of their own; once.
    void addUpdateSettings(AppUpdateSettings* settings);
    // Puts the instrument's sample-memory form above "Mein Kronos · Installierte EXs auswählen …"; once.
    void addSampleMemorySettings(QWidget* form);
    // Where "Projektordner im Dateimanager" opens the folder; the desktop's file manager unless replaced.
    void setFolderOpener(FolderOpener opener) { opener_ = std::move(opener); }

    void retranslate();

private:
    void refresh();

    ProjectSession& project_;
    TaskRunner& tasks_;
    FolderOpener opener_ = desktopFolderOpener();
    QVBoxLayout* column_;
    QLabel* title_;
    QLabel* projectHeadline_;
    QLabel* path_;
    QLabel* projectNote_;
    QWidget* projectButtons_;
    ProjectActionsMenu* actions_;
    QPushButton* openProject_;
    QPushButton* resume_;
    QPushButton* folder_;
    ProjectSourcesPanel* sources_;
    QPushButton* exs_;
    SetlistEQEditor* eq_;
    ExternalLibraryControls* libraries_;
    QLabel* displayHeadline_;
    QLabel* displayLine_;
    QLabel* displayNote_;
    AppUpdateSettings* updates_ = nullptr;
};

} // namespace tessaro::app
