#pragma once

#include "Tessaro/Export/ExportWorkflow.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Session/WorkspaceGuard.h"
#include "Tessaro/Workspace/WorkspacePresenter.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace tessaro::app {

class BusyIndicator;

// The automatic target allocation at a glance, above the library panes: a spinner while it plans, which
// kind of target the project has, its base, how the allocation went (orange while nothing is planned on a
// target without a complete base; the tooltip always holds the allocation's own sentence), and the button
// that leads on to the export, past the unsaved-changes guard.
class AllocationSummary : public QWidget {
    Q_OBJECT

public:
    AllocationSummary(ExportWorkflow& exports, ProjectSession& project, TaskRunner& tasks,
                      WorkspaceGuard& guard, WorkspacePresenter& presenter, QWidget* parent = nullptr);

    BusyIndicator& spinner() const noexcept { return *spinner_; }
    QLabel& title() const noexcept { return *title_; }
    QLabel& baseLine() const noexcept { return *base_; }
    QLabel& statusLine() const noexcept { return *status_; }
    QPushButton& exportButton() const noexcept { return *button_; }
    // Whether the status line shows in the warning colour.
    bool statusWarns() const noexcept { return warns_; }

    // Shows the texts again, in the interface language.
    void refresh();

private:
    ExportWorkflow& exports_;
    ProjectSession& project_;
    TaskRunner& tasks_;
    BusyIndicator* spinner_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* base_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* button_ = nullptr;
    bool warns_ = false;
};

} // namespace tessaro::app
