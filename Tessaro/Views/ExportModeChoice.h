#pragma once

#include "Tessaro/Controllers/ExportWorkflow.h"
#include "Tessaro/Controllers/TaskRunner.h"
#include "Tessaro/Controllers/WholeSetWorkflow.h"
#include "Tessaro/Controllers/WorkspaceGuard.h"
#include "Tessaro/Controllers/WorkspacePresenter.h"

#include <QPushButton>
#include <QWidget>

class QDialog;
class QLabel;

namespace tessaro::app {

// A large button of the mode choice: a symbol and a bold title above a wrapped description.
class ExportModeOption : public QPushButton {
    Q_OBJECT

public:
    ExportModeOption(const QIcon& symbol, QWidget* parent);

    QLabel& titleLabel() const noexcept { return *title_; }
    QLabel& descriptionLabel() const noexcept { return *description_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
};

// "Wie möchtest du exportieren?": the easy export, which solves every task by itself, or the expert
// export, in which the user chooses; "Abbrechen" closes the export sheet. Above the two, what either
// writes for this project: a new set, the user's existing set completed, or the released places of a
// target base in a compact set folder. Disabled as a whole while work runs. Holds no state.
class ExportModeChoice : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 560;

    ExportModeChoice(ExportWorkflow& exports, ProjectSession& project, TaskRunner& tasks,
                     WorkspacePresenter& presenter, QWidget* parent);

    QLabel& titleLabel() const noexcept { return *title_; }
    // What the export writes: its kind (with the target's file where there is one) and what that means.
    QLabel& targetLabel() const noexcept { return *target_; }
    QLabel& targetDetailLabel() const noexcept { return *targetDetail_; }
    ExportModeOption& easyButton() const noexcept { return *easy_; }
    ExportModeOption& expertButton() const noexcept { return *expert_; }
    QPushButton& cancelButton() const noexcept { return *cancel_; }

    void retranslate();

private:
    void showTarget();

    ExportWorkflow& exports_;
    ProjectSession& project_;
    TaskRunner& tasks_;
    QLabel* title_ = nullptr;
    QLabel* target_ = nullptr;
    QLabel* targetDetail_ = nullptr;
    ExportModeOption* easy_ = nullptr;
    ExportModeOption* expert_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// Fills the window's export dialog with the content the chosen way of exporting asks for
// (ExportWorkflow::exportSheetContent): the mode choice (560 wide), the easy export (700 × 540, 660 with
// a failure banner), the export sheet (850 × 740) or the whole-set sheet (850 × 700), following the
// workflow and the project while the dialog is open. While work runs, the easy and whole-set contents
// cannot be closed by Escape or by the window's own means.
void fillExportDialog(QDialog& dialog, ExportWorkflow& exports, WholeSetWorkflow& wholeSet,
                      ProjectSession& project, TaskRunner& tasks, WorkspacePresenter& presenter,
                      WorkspaceGuard& guard);

} // namespace tessaro::app
