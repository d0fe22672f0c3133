#pragma once

#include "Tessaro/Controllers/ExportWorkflow.h"
#include "Tessaro/Controllers/LibraryController.h"
#include "Tessaro/Controllers/ProjectSession.h"
#include "Tessaro/Controllers/SoundDetails.h"
#include "Tessaro/Controllers/TaskRunner.h"
#include "Tessaro/Controllers/WorkspaceGuard.h"
#include "Tessaro/Controllers/WorkspacePresenter.h"
#include "Tessaro/Views/FileManager.h"

#include <QScrollArea>
#include <functional>

class QLabel;
class QListWidget;
class QVBoxLayout;
class QPushButton;
class QWidget;

namespace tessaro::app {


// The page of the work area while a sound detail is shown, rebuilt from the window's state on every
// change: the way back ("Zurück zur Aufgabe" while an export task waits, "Zurück" through the history) and
// the breadcrumb; the name with its kind badge and whether the project owns this version; a help line; where
// the sound comes from with "In Liste anzeigen", "Verwendungen anzeigen" for a sound of the whole-set base
// and the planned target address ("Ziel geplant") of a project source's sound; for a program its overview and origin panels, for a combi its timbres. Holds no
// state of its own. Buttons that start work rest while the window is busy.
class SoundDetailPage : public QScrollArea {
    Q_OBJECT

public:
    SoundDetailPage(SoundDetails& details, LibraryController& library, ProjectSession& project,
                    TaskRunner& tasks, ExportWorkflow& exports, WorkspacePresenter& presenter,
                    WorkspaceGuard& guard, QWidget* parent = nullptr);

    QPushButton& returnButton() const noexcept { return *return_; }
    QPushButton& backButton() const noexcept { return *back_; }
    QLabel& breadcrumb() const noexcept { return *breadcrumb_; }
    QLabel& nameLabel() const noexcept { return *name_; }
    QLabel& kindBadge() const noexcept { return *badge_; }
    QLabel& stateLabel() const noexcept { return *state_; }
    QLabel& helpLine() const noexcept { return *help_; }
    // The slot text beside "Quelle".
    QLabel& slotLabel() const noexcept { return *slot_; }
    QPushButton& revealButton() const noexcept { return *reveal_; }
    // "Verwendungen anzeigen", shown for a sound of the project's whole-set base.
    QPushButton& usesButton() const noexcept { return *uses_; }
    // "Ziel geplant" and its address; hidden for a sound of no project source.
    QWidget& plannedRow() const noexcept { return *plannedRow_; }
    QLabel& plannedLabel() const noexcept { return *planned_; }
    // The program's panels "Program-Übersicht" and "Herkunft"; hidden for a combi.
    QWidget& programPanels() const noexcept { return *programPanels_; }
    QLabel& overviewName() const noexcept { return *overviewName_; }
    // The slot text of "Bank / Platz", a link that reveals the sound in the library list.
    QPushButton& slotLink() const noexcept { return *slotLink_; }
    QLabel& engineLabel() const noexcept { return *engine_; }
    QLabel& fileLabel() const noexcept { return *file_; }
    QPushButton& folderButton() const noexcept { return *folder_; }
    // The program's oscillator lines, under "Oszillatoren & Sample-Verweise".
    QListWidget& rows() const noexcept { return *rows_; }
    // The combi's timbres, in their own panel; hidden for a program.
    QWidget& timbrePanel() const noexcept { return *timbrePanel_; }
    QListWidget& timbres() const noexcept { return *timbres_; }

    // Puts an editor panel of the shown sound at the foot of the page (the sound editor); the page shows
    // and hides nothing of it.
    void addEditorPanel(QWidget* panel);

    // Where "Quellordner im Dateimanager" opens the folder; the desktop's file manager unless replaced.
    void setFolderOpener(FolderOpener opener) { opener_ = std::move(opener); }

    // Puts the program's sample links below its oscillator lines; once.
    void addProgramSampleLinks(QWidget* links);
    // Puts the combi's timbre table in place of the plain timbre list; once.
    void addCombiTable(QWidget* table);
    // Puts the combi's variant box above its timbres; once. The box shows and hides itself.
    void addCombiVariantBox(QWidget* box);

    // Puts the combi's timbre editor right below its timbre table; once. The panel shows and hides itself.
    void addCombiEditorPanel(QWidget* panel);

    // "Umbenennen …" in the header, shown for sounds the project can rename; `rename` receives the sound on
    // display and its name in its file.
    using Renamer = std::function<void(const SoundDetail& detail, const QString& shownName)>;
    void setRenamer(Renamer rename);
    QPushButton& renameButton() const noexcept { return *rename_; }

    // "Verwendungen anzeigen" beside "In Liste anzeigen", shown for a sound of the whole-set base;
    // `inspect` receives the sound's address in the base.
    using UsageInspector = std::function<void(const PCGObjectAddress& address)>;
    void setUsageInspector(UsageInspector inspect);

    // Shows every text again in the interface language.
    void retranslate();

private:
    void refresh();
    void refreshEnabled();
    void revealInLibrary();
    void returnToExportIssue();

    SoundDetails& details_;
    LibraryController& library_;
    ProjectSession& project_;
    TaskRunner& tasks_;
    ExportWorkflow& exports_;
    WorkspacePresenter& presenter_;
    WorkspaceGuard& guard_;
    FolderOpener opener_ = desktopFolderOpener();
    QVBoxLayout* column_;
    QPushButton* return_;
    QPushButton* back_;
    QLabel* breadcrumb_;
    QLabel* name_;
    QLabel* badge_;
    QLabel* state_;
    QLabel* stateIcon_;
    QPushButton* rename_;
    Renamer renamer_;
    QLabel* help_;
    QLabel* sourceTitle_;
    QLabel* slot_;
    QPushButton* reveal_;
    QPushButton* uses_;
    UsageInspector usageInspector_;
    QWidget* plannedRow_;
    QLabel* plannedTitle_;
    QLabel* planned_;
    QWidget* programPanels_;
    QLabel* overviewTitle_;
    QLabel* overviewNameTitle_;
    QLabel* overviewName_;
    QLabel* slotTitle_;
    QPushButton* slotLink_;
    QLabel* engineTitle_;
    QLabel* engine_;
    QLabel* oscillatorTitle_;
    QLabel* originTitle_;
    QLabel* file_;
    QLabel* originText_;
    QPushButton* folder_;
    QListWidget* rows_;
    QWidget* timbrePanel_;
    QListWidget* timbres_;
};

} // namespace tessaro::app
