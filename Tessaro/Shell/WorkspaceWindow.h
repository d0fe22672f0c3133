#pragma once

#include "Tessaro/Editors/CombiEditorController.h"
#include "Tessaro/Editors/SetlistSettingsEditor.h"
#include "Tessaro/Editors/SoundEditorController.h"
#include "Tessaro/Editors/SoundPromptDialogs.h"
#include "Tessaro/Export/ExportWorkflow.h"
#include "Tessaro/Export/PostExportCleanup.h"
#include "Tessaro/Export/WholeSetWorkflow.h"
#include "Tessaro/Library/LibraryController.h"
#include "Tessaro/Library/LibraryEditing.h"
#include "Tessaro/Library/LibrarySetlistRows.h"
#include "Tessaro/Refreshes/AutomaticAllocation.h"
#include "Tessaro/Refreshes/WindowRefreshes.h"
#include "Tessaro/Samples/ProgramSampleLinks.h"
#include "Tessaro/Samples/SampleController.h"
#include "Tessaro/SecondaryLibrary/SecondaryLibrarySection.h"
#include "Tessaro/Session/AppSettings.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/SourceSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Session/WorkspaceExitRegistry.h"
#include "Tessaro/Session/WorkspaceGuard.h"
#include "Tessaro/Session/WorkspaceNavigation.h"
#include "Tessaro/Setlists/SetlistController.h"
#include "Tessaro/Setlists/SetlistPromptDialogs.h"
#include "Tessaro/Setlists/SlotInspector.h"
#include "Tessaro/Setlists/SystemClipboard.h"
#include "Tessaro/Shell/WorkingSetController.h"
#include "Tessaro/Usage/TargetUsageController.h"
#include "Tessaro/Workspace/DetailEditors.h"
#include "Tessaro/Workspace/ProjectChecks.h"
#include "Tessaro/Workspace/SoundDetails.h"
#include "Tessaro/Workspace/WorkspacePresenter.h"

#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QStackedWidget;
class QVBoxLayout;

namespace tessaro::app {

class AppUpdater;
class AppUpdateSettings;
class AppUpdateWindows;
class LibraryWorkspace;
class SecondaryLibraryWorkspace;
class SampleWorkspace;
class SlotInspectorPanel;
class SettingsPage;
class CombiEditorPanel;
class CombiTimbreTable;
class CombiVariantBox;
class SoundControlEditor;
class SoundDetailPage;
class ProjectActionsMenu;
class ProjectSourcesPanel;
class SourceSetlistPanel;
class TargetSetlistPanel;
class WorkspaceSidebar;
class WorkspaceStatusBar;
class WorkspaceSheets;
class WorkspaceToolbar;
class WorkspaceMemoryHeader;

// The workspace window "Tessaro": it owns the window's controllers, wires them to the views and guards
// closing and quitting. Nothing else knows all of them. Loads the working project when first shown. The
// window and every dialog of it take the locale of the interface language and are laid out left to right
// in every language.
class WorkspaceWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kDefaultWidth = 1480;
    static constexpr int kDefaultHeight = 940;
    static constexpr int kMinimumWidth = 1000;
    static constexpr int kMinimumHeight = 540;

    // `arguments` are the process arguments (for "--project"); `dataFolder` the user's data folder.
    // Registers with `exits` for as long as the window lives.
    WorkspaceWindow(std::vector<std::string> arguments, AppSettings& settings, WorkspaceExitRegistry& exits,
                    std::filesystem::path dataFolder, QWidget* parent = nullptr);
    ~WorkspaceWindow() override;

    TaskRunner& tasks() noexcept { return tasks_; }
    WorkspaceGuard& guard() noexcept { return guard_; }
    WorkspaceNavigation& navigation() noexcept { return navigation_; }
    ProjectSession& project() noexcept { return project_; }
    SourceSession& source() noexcept { return source_; }
    SetlistController& setlists() noexcept { return setlists_; }
    SlotInspector& slotInspector() noexcept { return slotInspector_; }
    ProjectChecks& checks() noexcept { return checks_; }
    SoundDetails& soundDetails() noexcept { return soundDetails_; }
    WorkspacePresenter& presenter() noexcept { return presenter_; }
    WindowRefreshes& refreshes() noexcept { return refreshes_; }
    AutomaticAllocation& allocation() noexcept { return allocation_; }
    LibraryController& library() noexcept { return library_; }
    SampleController& samples() noexcept { return samples_; }
    // The sample links of the program on the detail page and its opened multisample.
    ProgramSampleLinks& programSampleLinks() noexcept { return programSampleLinks_; }
    // The sample-memory row above the work area.
    WorkspaceMemoryHeader& memoryHeader() const noexcept { return *memoryHeader_; }
    // The page of the "Samples" section.
    SampleWorkspace& sampleWorkspace() const noexcept { return *sampleWorkspace_; }
    LibraryEditing& libraryEditing() noexcept { return libraryEditing_; }
    TargetUsageController& targetUsage() noexcept { return targetUsage_; }
    // The page of the "Programs" and "Combis" sections.
    LibraryWorkspace& libraryWorkspace() const noexcept { return *libraryWorkspace_; }
    // The drum-kit and wave-sequence lists and the page of the "Drumkits" and "WaveSeq" sections.
    SecondaryLibrarySection& secondarySection() noexcept { return secondarySection_; }
    SecondaryLibraryWorkspace& secondaryWorkspace() const noexcept { return *secondaryWorkspace_; }
    ExportWorkflow& exportWorkflow() noexcept { return exportWorkflow_; }
    WholeSetWorkflow& wholeSet() noexcept { return wholeSet_; }
    SetlistSettingsEditor& setlistSettings() noexcept { return setlistSettings_; }
    PostExportCleanup& postExportCleanup() noexcept { return postExportCleanup_; }
    DetailEditors& detailEditors() noexcept { return detailEditors_; }
    SoundEditorController& soundEditor() noexcept { return soundEditor_; }
    CombiEditorController& combiEditor() noexcept { return combiEditor_; }
    // The combi's timbres on the detail page.
    CombiTimbreTable& combiTable() const noexcept { return *combiTable_; }
    // The editor of the timbre open in the combi editor, below the table.
    CombiEditorPanel& combiPanel() const noexcept { return *combiPanel_; }
    CombiVariantBox& combiVariantBox() const noexcept { return *combiVariantBox_; }
    // "Klang · Effekte & KARMA" at the foot of the detail page.
    SoundControlEditor& soundControlEditor() const noexcept { return *soundControlEditor_; }
    WorkingSetController& workingSets() noexcept { return workingSets_; }
    LibrarySetlistRows& librarySetlistRows() noexcept { return librarySetlistRows_; }
    // The "Ziel" menu in the target panel's header.
    ProjectActionsMenu& projectActions() const noexcept { return *projectActions_; }
    WorkspaceSheets& sheets() const noexcept { return *sheets_; }
    SoundDetailPage& detailPage() const noexcept { return *detailPage_; }
    WorkspaceSidebar& sidebar() const noexcept { return *sidebar_; }
    WorkspaceStatusBar& statusBar() const noexcept { return *statusBar_; }
    WorkspaceToolbar& toolbar() const noexcept { return *toolbar_; }
    SourceSetlistPanel& sourcePanel() const noexcept { return *sourcePanel_; }
    TargetSetlistPanel& targetPanel() const noexcept { return *targetPanel_; }
    SlotInspectorPanel& inspectorPanel() const noexcept { return *inspectorPanel_; }
    ProjectSourcesPanel& projectSourcesPanel() const noexcept { return *projectSourcesPanel_; }
    // "Projekt & Einstellungen", the page of the section "Einstellungen".
    SettingsPage& settingsPage() const noexcept { return *settingsPage_; }
    // The update settings of the settings page and the update windows; none before attachUpdater().
    AppUpdateSettings* updateSettings() const noexcept { return updateSettings_; }
    AppUpdateWindows* updateWindows() const noexcept { return updateWindows_; }

    // Offers the process's updater in this window: "Nach Updates suchen …" in the menu bar's "Tessaro"
    // menu, the block "App-Updates" on the settings page and the update windows over this window. Once;
    // the updater must outlive the window.
    void attachUpdater(AppUpdater& updater);

    // "Quelle öffnen …": past the unsaved-changes guard, the file dialog; a chosen file is opened as
    // the window's source.
    void chooseSourcePCG();
    // Strg+Q: quits once no window needs to finish work or ask about unsaved values first.
    void requestQuit();
    // "Rückgängig" and "Wiederholen" (also Strg+Z, and Umschalt+Strg+Z or Strg+Y, outside text fields),
    // past the unsaved-changes guard.
    void restoreHistory(HistoryStep step);
    // True while a dialog of this window is open.
    bool hasOpenDialog() const;
    // Runs `hook` whenever the window shuts down (closed or the application quitting), after its work
    // was cancelled, and when a close waits for running work: whatever plays sound stops there.
    void addStopHook(std::function<void()> hook);

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Tab follows the reading order of the section shown.
    bool focusNextPrevChild(bool next) override;

private:
    // On the first show: the window and its frame within the screen's free area.
    void fitFirstShowToScreen();
    QWidget* buildSetlistWorkspace();
    // "Einstellungen": the project and settings page.
    QWidget* buildSettingsPage();
    void installEditShortcuts();
    // A key name of the workspace's key filter: undo and redo anywhere, the slot clipboard in "Setlists".
    void handleWorkspaceKey(const QString& key);
    // The desktop's keys for `key`, followed by those of `always` it lacks.
    static QList<QKeySequence> standardKeys(QKeySequence::StandardKey key, const QList<QKeySequence>& always);
    // A key of the whole window (Quit, Open, Find, Undo, Redo).
    QAction* addWindowAction(const QList<QKeySequence>& keys, std::function<void()> action);
    // Find: the search field of the panel the keyboard works in.
    void focusSearch();
    void refreshToolbar();
    void applyInterfaceLocale(QWidget& widget) const;
    void askAboutUnsavedChanges();
    // "Export läuft. Abbrechen und beenden?", over the sheet on top; the answer goes to the guard, and
    // the export sheet closes when the user gives the export up.
    void askToCancelExport();
    // The presenter's clear question, as a window-modal confirmation.
    void askToClearWorkingSet();
    void showWorkingSetPanel(const WorkingSetPanel& panel,
                             std::function<void(std::optional<std::filesystem::path>)> chosen);
    void retranslate();
    // The dialog "Zur Setlist hinzufügen …" follows the set-list controller's request, and the import
    // sheet the presenter's working import.
    void installPlacementSheets();
    // The platform's players, which previews play through.
    static AudioPlayerFactory mediaPlayers();
    // The samples' comparison, source key, target refresh, stop hooks and page.
    void installSamples();
    // The program's sample links on the detail page, the multisample sheet and the memory header.
    void installProgramSamples();
    // The library panes' row actions and drags, and the library conflict and deletion sheets.
    void installLibraryEditing();
    // Cancels what still runs: the window is going away.
    void shutDown();
    void runStopHooks();

    std::vector<std::string> arguments_;
    AppSettings& settings_;
    WorkspaceExitRegistry& exits_;
    TaskRunner tasks_;
    WorkspaceGuard guard_;
    WorkspaceNavigation navigation_;
    ProjectSession project_;
    SourceSession source_;
    SetlistController setlists_;
    SlotInspector slotInspector_;
    SystemClipboard clipboard_;
    ProjectChecks checks_;
    SoundDetails soundDetails_{tasks_, guard_, project_, source_, setlists_};
    WorkspacePresenter presenter_{tasks_, project_, setlists_, navigation_, soundDetails_};
    TimerRefreshClock refreshClock_;
    ExportWorkflow exportWorkflow_{tasks_, project_, checks_, settings_};
    WholeSetWorkflow wholeSet_{tasks_, project_, exportWorkflow_};
    SetlistSettingsEditor setlistSettings_{tasks_, guard_, project_, source_, exportWorkflow_};
    SetlistPromptDialogs setlistPrompts_{*this};
    PostExportCleanup postExportCleanup_{tasks_,        project_,  source_,
                                         soundDetails_, checks_,   exportWorkflow_,
                                         presenter_,    settings_, [this] { runStopHooks(); }};
    WindowRefreshes refreshes_{tasks_, project_, source_, presenter_, exportWorkflow_, refreshClock_};
    AutomaticAllocation allocation_{tasks_, project_, exportWorkflow_, presenter_, refreshes_};
    LibraryController library_{tasks_,        project_,        source_,   navigation_,
                               soundDetails_, exportWorkflow_, refreshes_};
    SampleController samples_{tasks_, source_, project_, refreshClock_, mediaPlayers()};
    ProgramSampleLinks programSampleLinks_{tasks_, soundDetails_, project_, exportWorkflow_, samples_};
    DetailEditors detailEditors_{soundDetails_, presenter_};
    SoundEditorController soundEditor_{tasks_, guard_, project_, soundDetails_};
    CombiEditorController combiEditor_{tasks_,    guard_,   project_, soundDetails_,
                                       detailEditors_, source_, library_, exportWorkflow_};
    SoundPromptDialogs soundPrompts_{*this};
    TargetUsageController targetUsage_{
        tasks_, guard_, project_, presenter_, {setlists_, slotInspector_, soundDetails_, detailEditors_, navigation_}};
    LibraryEditing libraryEditing_{tasks_,    guard_,           project_,   source_,     library_,
                                   setlists_, exportWorkflow_, presenter_, targetUsage_};
    SecondaryLibrarySection secondarySection_{tasks_,   navigation_,     library_,    source_,
                                              project_, exportWorkflow_, targetUsage_};
    WorkingSetController workingSets_;
    // The placement dialog's rows: those the library lists show.
    LibrarySetlistRows librarySetlistRows_{library_};
    std::vector<std::function<void()>> stopHooks_;
    WorkspaceSheets* sheets_ = nullptr;
    SoundDetailPage* detailPage_ = nullptr;
    SoundControlEditor* soundControlEditor_ = nullptr;
    CombiTimbreTable* combiTable_ = nullptr;
    CombiEditorPanel* combiPanel_ = nullptr;
    CombiVariantBox* combiVariantBox_ = nullptr;
    LibraryWorkspace* libraryWorkspace_ = nullptr;
    SampleWorkspace* sampleWorkspace_ = nullptr;
    SecondaryLibraryWorkspace* secondaryWorkspace_ = nullptr;
    WorkspaceToolbar* toolbar_ = nullptr;
    WorkspaceSidebar* sidebar_ = nullptr;
    WorkspaceStatusBar* statusBar_ = nullptr;
    WorkspaceMemoryHeader* memoryHeader_ = nullptr;
    SourceSetlistPanel* sourcePanel_ = nullptr;
    TargetSetlistPanel* targetPanel_ = nullptr;
    SlotInspectorPanel* inspectorPanel_ = nullptr;
    ProjectSourcesPanel* projectSourcesPanel_ = nullptr;
    ProjectActionsMenu* projectActions_ = nullptr;
    QPointer<QMessageBox> clearQuestion_;
    QPointer<QMessageBox> exportQuestion_; // "Export läuft. Abbrechen und beenden?" while it is open
    SettingsPage* settingsPage_ = nullptr;
    AppUpdateSettings* updateSettings_ = nullptr;
    AppUpdateWindows* updateWindows_ = nullptr;
    QStackedWidget* workArea_ = nullptr;
    bool started_ = false;
    bool stopped_ = true;
    bool approvedClose_ = false;
};

} // namespace tessaro::app
