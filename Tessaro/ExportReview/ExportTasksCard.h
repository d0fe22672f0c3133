#pragma once

#include "Tessaro/Common/StudioPanel.h"
#include "Tessaro/Export/ExportWorkflow.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Session/WorkspaceNavigation.h"
#include "Tessaro/Workspace/WorkspacePresenter.h"

#include <QPointer>

class QLabel;
class QPushButton;

namespace tessaro::app {

class ExportIssueCard;

// "Aufgaben und Lösungen" of the export sheets: the two review panels, what the prepared plan still needs
// (set-list values of the target base, the EXs libraries it names with the instrument profile, the free
// places and source files), a failed decision, and for a set on a whole-set base how far it is prepared
// and when it was last checked. Holds no state: everything is read from the export workflow, the project
// and the window's busy flag.
class ExportTasksCard : public StudioPanel {
    Q_OBJECT

public:
    ExportTasksCard(ExportWorkflow& exports, ProjectSession& project, TaskRunner& tasks,
                    WorkspacePresenter& presenter, WorkspaceNavigation& navigation,
                    QWidget* parent = nullptr);

    QPushButton& reviewButton() const noexcept { return *review_; }
    QPushButton& hardwareButton() const noexcept { return *hardware_; }
    QLabel& setlistText() const noexcept { return *setlistText_; }
    QPushButton& baseValuesButton() const noexcept { return *baseValues_; }
    QLabel& libraryText() const noexcept { return *libraryText_; }
    QPushButton& profileButton() const noexcept { return *profile_; }
    QWidget& navigationRow() const noexcept { return *navigationRow_; }
    QPushButton& freePlacesButton() const noexcept { return *freePlaces_; }
    QPushButton& sourcesButton() const noexcept { return *sources_; }
    QLabel& applicationNote() const noexcept { return *applicationNote_; }
    QWidget& checkingRow() const noexcept { return *checkingRow_; }
    QLabel& unpreparedText() const noexcept { return *unprepared_; }
    QLabel& allocationText() const noexcept { return *allocation_; }
    QWidget& preparedRow() const noexcept { return *preparedRow_; }
    QLabel& decisionError() const noexcept { return *decisionError_; }
    QLabel& checkedAtText() const noexcept { return *checkedAt_; }
    QLabel& checkNote() const noexcept { return *checkNote_; }
    // The song slots no export carries, named, with their solution "Song-Slots leeren".
    QLabel& songText() const noexcept { return *songText_; }
    QPushButton& clearSongsButton() const noexcept { return *clearSongs_; }
    // The programs whose drum track the set cannot carry, named, with their solution "Drum Track
    // abschalten".
    QLabel& drumTrackText() const noexcept { return *drumTrackText_; }
    QPushButton& releaseDrumTracksButton() const noexcept { return *releaseDrumTracks_; }

    // The issue cards shown now, in task order.
    std::vector<ExportIssueCard*> issueCards() const;

    void refresh();

    ~ExportTasksCard() override;

private:
    void showIssueCards(bool disabled);
    void leaveExportFor(WorkspaceSection section);
    void showStandardStatus();
    void showWholeSetStatus(bool allocating);
    void showSongSlots(bool disabled);
    void showUncarriedDrumTracks(bool disabled);

    ExportWorkflow& exports_;
    // The workflow is a member of the window, gone before the window's children (this card among them):
    // the destructor reaches it only while it lives.
    QPointer<ExportWorkflow> livingExports_;
    ProjectSession& project_;
    TaskRunner& tasks_;
    WorkspacePresenter& presenter_;
    WorkspaceNavigation& navigation_;

    QLabel* songText_ = nullptr;
    QPushButton* clearSongs_ = nullptr;
    QLabel* drumTrackText_ = nullptr;
    QPushButton* releaseDrumTracks_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* intro_ = nullptr;
    QPushButton* review_ = nullptr;
    QPushButton* hardware_ = nullptr;
    QLabel* setlistText_ = nullptr;
    QPushButton* baseValues_ = nullptr;
    QLabel* libraryText_ = nullptr;
    QPushButton* profile_ = nullptr;
    QWidget* navigationRow_ = nullptr;
    QPushButton* freePlaces_ = nullptr;
    QPushButton* sources_ = nullptr;
    QLabel* applicationNote_ = nullptr;
    QWidget* checkingRow_ = nullptr;
    QLabel* unprepared_ = nullptr;
    QLabel* allocation_ = nullptr;
    QWidget* preparedRow_ = nullptr;
    QLabel* decisionError_ = nullptr;
    QWidget* checkedRow_ = nullptr;
    QLabel* checkedAt_ = nullptr;
    QLabel* checkNote_ = nullptr;
    QWidget* cards_ = nullptr;
    // The requirement ids of the tasks the tone controllers were last loaded for.
    std::vector<std::string> loadedIssueIDs_;
};

} // namespace tessaro::app
