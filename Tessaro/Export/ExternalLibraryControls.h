#pragma once

#include "Tessaro/Export/ExportWorkflow.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Workspace/WorkspacePresenter.h"

#include <QWidget>
#include <cstdint>
#include <vector>

class QCheckBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tessaro::app {

// The confirmations of the external libraries the chosen export base must hold: a switch for each EXs
// library the current plan needs (six to a row, in a scroll area of at most 150 pixels) and for each
// SGX-2 piano type listed for the target, each stored in the project at once. Hidden while no target is
// chosen; the explanations show only while the export sheet is closed. Rests while the window is busy.
class ExternalLibraryControls : public QWidget {
    Q_OBJECT

public:
    static constexpr int kEXsColumns = 6;
    static constexpr int kEXsRowHeight = 30;
    static constexpr int kEXsAreaLimit = 150;

    ExternalLibraryControls(ExportWorkflow& exports, ProjectSession& project, TaskRunner& tasks,
                            WorkspacePresenter& presenter, QWidget* parent = nullptr);

    // The height of the EXs area for `count` switches: a row of 30 pixels per six, at most 150.
    static int exsAreaHeight(std::size_t count);

    QLabel& title() const noexcept { return *title_; }
    // The plan's line: waiting for the export check, or that no EXs confirmation is needed.
    QLabel& planLine() const noexcept { return *planLine_; }
    QLabel& targetLine() const noexcept { return *targetLine_; }
    QScrollArea& exsArea() const noexcept { return *exsArea_; }
    const std::vector<QCheckBox*>& exsSwitches() const noexcept { return exsSwitches_; }
    const std::vector<QCheckBox*>& pianoSwitches() const noexcept { return pianoSwitches_; }

    void retranslate();

private:
    void refresh();
    void clearSwitches();

    ExportWorkflow& exports_;
    ProjectSession& project_;
    TaskRunner& tasks_;
    WorkspacePresenter& presenter_;
    QLabel* title_;
    QLabel* explanation_;
    QLabel* targetLine_;
    QLabel* planLine_;
    QScrollArea* exsArea_;
    QWidget* exsGrid_ = nullptr;
    QWidget* pianoBlock_;
    QLabel* pianoTitle_;
    QLabel* pianoNote_;
    QVBoxLayout* pianoRows_;
    QLabel* closingNote_;
    std::vector<QCheckBox*> exsSwitches_;
    std::vector<QCheckBox*> pianoSwitches_;
    std::vector<QWidget*> pianoWidgets_;
};

} // namespace tessaro::app
