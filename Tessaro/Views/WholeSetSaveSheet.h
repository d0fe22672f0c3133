#pragma once

#include "Tessaro/Controllers/ExportWorkflow.h"
#include "Tessaro/Controllers/ProjectSession.h"
#include "Tessaro/Controllers/TaskRunner.h"
#include "Tessaro/Controllers/WorkspaceGuard.h"
#include "Tessaro/Controllers/WorkspacePresenter.h"

#include <QWidget>

class QCheckBox;
class QDialog;
class QLabel;
class QPushButton;

namespace tessaro::app {

class BusyIndicator;
class ExportFailureBanner;

// The expert export of a project on a whole-set base, "Vollständiges Zielset speichern": what the save
// keeps and adds, how far the preparation of the additions is, the sampling-bank switch, the progress
// and result of the last save, and "Set speichern unter …". Holds no state: everything it shows is read
// from the export workflow, the project, the window's busy flag and its editors.
class WholeSetSaveSheet : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 850;
    static constexpr int kHeight = 700;

    WholeSetSaveSheet(ExportWorkflow& exports, ProjectSession& project, TaskRunner& tasks,
                      WorkspacePresenter& presenter, WorkspaceGuard& guard, QWidget* parent);

    QPushButton& closeButton() const noexcept { return *close_; }
    QLabel& removedPrograms() const noexcept { return *removed_; }
    QWidget& additionsProgress() const noexcept { return *additionsProgress_; }
    QWidget& keptLabel() const noexcept { return *kept_; }
    QCheckBox& singleBankSwitch() const noexcept { return *singleBank_; }
    QWidget& saveProgress() const noexcept { return *saveProgress_; }
    ExportFailureBanner& failureBanner() const noexcept { return *banner_; }
    QLabel& resultLine() const noexcept { return *result_; }
    QLabel& setlistCount() const noexcept { return *setlists_; }
    QPushButton& saveButton() const noexcept { return *save_; }

    // False while the save may not start: work runs, the additions are still being prepared or lack
    // their merge, an editor holds unsaved values, or decisions are staged.
    bool canSave() const;

    void retranslate();
    // Puts the tasks card and the decision parts above the sampling-bank switch, each below the one
    // added before it; the sheet owns them from then on.
    void addTasksPart(QWidget* part);
    // Puts `part` below the scrolling area, above the save row.
    void addBelowBody(QWidget* part);

private:
    void refresh();

    ExportWorkflow& exports_;
    ProjectSession& project_;
    TaskRunner& tasks_;
    WorkspacePresenter& presenter_;
    WorkspaceGuard& guard_;

    QLabel* title_ = nullptr;
    QPushButton* close_ = nullptr;
    QLabel* intro_ = nullptr;
    QLabel* keeps_ = nullptr;
    QLabel* removed_ = nullptr;
    QWidget* additionsProgress_ = nullptr;
    QLabel* additionsText_ = nullptr;
    QWidget* kept_ = nullptr;
    QLabel* keptText_ = nullptr;
    QCheckBox* singleBank_ = nullptr;
    QLabel* singleBankNote_ = nullptr;
    QLabel* originals_ = nullptr;
    QWidget* saveProgress_ = nullptr;
    QLabel* saveText_ = nullptr;
    ExportFailureBanner* banner_ = nullptr;
    QLabel* result_ = nullptr;
    QLabel* setlists_ = nullptr;
    QPushButton* save_ = nullptr;
};

// Fills the window's export dialog: the whole-set sheet (850 × 700) while the project has a whole-set
// base, else the export sheet (850 × 740), following the project while the dialog is open.
void fillExportDialog(QDialog& dialog, ExportWorkflow& exports, ProjectSession& project, TaskRunner& tasks,
                      WorkspacePresenter& presenter, WorkspaceGuard& guard);

} // namespace tessaro::app
