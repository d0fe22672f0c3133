#pragma once

#include "Tessaro/Export/ExportWorkflow.h"
#include "Tessaro/Export/WholeSetWorkflow.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Workspace/WorkspacePresenter.h"

#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tessaro::app {

class ExportFailureBanner;

// The easy export, "Easy Mode": the progress of the automatic solving, the solutions it applied, what it
// could not solve, the result of a save, the sampling-bank switch, the way to the expert export and "Set
// speichern unter …", which writes a compact set or, on a whole-set base, the whole working set. Holds
// no state: everything it shows is read from the export workflow, the project and the window's busy flag.
class EasyExportSheet : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 700;
    static constexpr int kHeight = 540;
    static constexpr int kBannerHeight = 660;

    EasyExportSheet(ExportWorkflow& exports, WholeSetWorkflow& wholeSet, ProjectSession& project,
                    TaskRunner& tasks, WorkspacePresenter& presenter, QWidget* parent);

    // 660 while a failure banner shows, else 540.
    int sheetHeight() const;

    QPushButton& closeButton() const noexcept { return *close_; }
    QWidget& progressLine() const noexcept { return *progress_; }
    QLabel& countLine() const noexcept { return *count_; }
    QToolButton& actionsFold() const noexcept { return *actionsFold_; }
    // The label and the joined names of each applied solution, in result order.
    const std::vector<std::pair<QLabel*, QLabel*>>& actionRows() const noexcept { return actionRows_; }
    QLabel& problemTitle() const noexcept { return *problemTitle_; }
    QLabel& problemText() const noexcept { return *problemText_; }
    QLabel& messageLine() const noexcept { return *message_; }
    ExportFailureBanner& messageBanner() const noexcept { return *messageBanner_; }
    ExportFailureBanner& writeBanner() const noexcept { return *writeBanner_; }
    QCheckBox& singleBankSwitch() const noexcept { return *singleBank_; }
    QPushButton& expertButton() const noexcept { return *expert_; }
    QPushButton& saveButton() const noexcept { return *save_; }

    void retranslate();
    // Puts the export overview offer above the divider of the button row; the sheet owns it from then on.
    void addOverviewOffer(QWidget* offer);

private:
    void refresh();
    void showActions();
    void save();

    ExportWorkflow& exports_;
    WholeSetWorkflow& wholeSet_;
    ProjectSession& project_;
    TaskRunner& tasks_;

    QLabel* title_ = nullptr;
    QPushButton* close_ = nullptr;
    QLabel* intro_ = nullptr;
    QWidget* progress_ = nullptr;
    QLabel* progressText_ = nullptr;
    QLabel* count_ = nullptr;
    QToolButton* actionsFold_ = nullptr;
    QVBoxLayout* actionList_ = nullptr;
    std::vector<std::pair<QLabel*, QLabel*>> actionRows_;
    // The actions the list shows; none when it must be built anew.
    std::optional<std::vector<EasyExportAction>> shownActions_;
    QLabel* problemTitle_ = nullptr;
    QLabel* problemText_ = nullptr;
    QLabel* message_ = nullptr;
    ExportFailureBanner* messageBanner_ = nullptr;
    ExportFailureBanner* writeBanner_ = nullptr;
    QCheckBox* singleBank_ = nullptr;
    QLabel* singleBankNote_ = nullptr;
    QPushButton* expert_ = nullptr;
    QPushButton* save_ = nullptr;
};

} // namespace tessaro::app
