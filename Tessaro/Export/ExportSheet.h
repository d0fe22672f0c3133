#pragma once

#include "Tessaro/Export/ExportWorkflow.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Workspace/WorkspacePresenter.h"

#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>

class QCheckBox;
class QDialog;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace tessaro::app {

class BusyIndicator;
class ExportFailureBanner;
class ExportPlanSummary;
class PlacementControls;

// The expert export sheet "Set für Kronos exportieren": how far the automatic preparation is (overview
// card), the target and its settings (destination card), a failed preparation with "Erneut versuchen",
// a failed write, the sampling-bank switch, the technical details with the diagnosis archive, and the
// action bar with the export button. Holds no state: everything it shows is read from the export
// workflow and the window's busy flag and status line.
class ExportSheet : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 850;
    static constexpr int kHeight = 740;

    // Shows a written folder in the desktop's file manager.
    using Revealer = std::function<void(const std::filesystem::path& folder)>;

    ExportSheet(ExportWorkflow& exports, ProjectSession& project, TaskRunner& tasks,
                WorkspacePresenter& presenter, QDialog& dialog);

    // Fills `dialog` (window-modal, 850 × 740) with a new export sheet.
    static ExportSheet* fill(QDialog& dialog, ExportWorkflow& exports, ProjectSession& project,
                             TaskRunner& tasks, WorkspacePresenter& presenter);

    void setRevealer(Revealer revealer) { revealer_ = std::move(revealer); }

    QPushButton& closeButton() const noexcept { return *close_; }
    QLabel& stateTitle() const noexcept { return *stateTitle_; }
    QLabel& stateMessage() const noexcept { return *stateMessage_; }
    QLabel& stateMark() const noexcept { return *mark_; }
    QLabel& packagePath() const noexcept { return *path_; }
    // Where the written set is loaded from and where its loading notes are, shown with its path.
    QLabel& loadingNote() const noexcept { return *usbNote_; }
    QLabel& setlistFigures() const noexcept { return *setlistFigures_; }
    QLabel& sampleFigures() const noexcept { return *sampleFigures_; }
    QLabel& destinationMode() const noexcept { return *destinationMode_; }
    QPushButton& advancedButton() const noexcept { return *advanced_; }
    QPushButton& standaloneButton() const noexcept { return *standalone_; }
    QLabel& destinationHint() const noexcept { return *destinationHint_; }
    QToolButton& placementFold() const noexcept { return *placementFold_; }
    PlacementControls& placementControls() const noexcept { return *placement_; }
    QCheckBox& preserveSwitch() const noexcept { return *preserve_; }
    QWidget& preparationPanel() const noexcept { return *preparationPanel_; }
    QLabel& preparationError() const noexcept { return *preparationError_; }
    QPushButton& retryButton() const noexcept { return *retry_; }
    QWidget& writeFailure() const noexcept { return *writeFailure_; }
    ExportFailureBanner& failureBanner() const noexcept { return *banner_; }
    QCheckBox& singleBankSwitch() const noexcept { return *singleBank_; }
    QToolButton& detailsFold() const noexcept { return *detailsFold_; }
    ExportPlanSummary& planSummary() const noexcept { return *summary_; }
    QPushButton& analyseButton() const noexcept { return *analyse_; }
    QPushButton& reviewButton() const noexcept { return *review_; }
    QLabel& actionTitle() const noexcept { return *actionTitle_; }
    QLabel& actionCaption() const noexcept { return *actionCaption_; }
    QPushButton& cancelButton() const noexcept { return *cancel_; }
    QPushButton& revealButton() const noexcept { return *reveal_; }
    QPushButton& exportButton() const noexcept { return *export_; }

    void retranslate();
    // The sheet as it is opened: scrolled to its top, the keyboard at its close button (when that can
    // take it).
    void showFromTop();
    // Puts the tasks card below the sampling-bank switch (a second part below the first, and so on); the
    // sheet owns it from then on.
    void addTasksCard(QWidget* card);
    // Puts `part` below the scrolling area, above the action bar.
    void addBelowBody(QWidget* part);

private:
    QWidget* buildOverview(QWidget* parent);
    QWidget* buildDestination(QWidget* parent);
    QWidget* buildDetails(QWidget* parent);
    QWidget* buildActionBar(QWidget* parent);
    void refresh();
    void refreshOverview();
    void refreshDestination();
    void refreshActionBar();
    // A text field of the scrolling part being typed into stays in view however the parts above it change.
    void keepTypedFieldInView();

    ExportWorkflow& exports_;
    ProjectSession& project_;
    TaskRunner& tasks_;
    WorkspacePresenter& presenter_;
    QDialog& dialog_;
    Revealer revealer_;

    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QPushButton* close_ = nullptr;
    QStackedWidget* markStack_ = nullptr;
    QLabel* mark_ = nullptr;
    BusyIndicator* busy_ = nullptr;
    QLabel* stateTitle_ = nullptr;
    QLabel* stateMessage_ = nullptr;
    QLabel* usbNote_ = nullptr;
    QLabel* path_ = nullptr;
    QWidget* sampleRow_ = nullptr;
    QLabel* setlistFigures_ = nullptr;
    QLabel* sampleFigures_ = nullptr;
    QLabel* overviewNote_ = nullptr;
    QLabel* destinationTitle_ = nullptr;
    QLabel* destinationMode_ = nullptr;
    QPushButton* advanced_ = nullptr;
    QPushButton* standalone_ = nullptr;
    QLabel* destinationHint_ = nullptr;
    QWidget* advancedArea_ = nullptr;
    QToolButton* placementFold_ = nullptr;
    PlacementControls* placement_ = nullptr;
    QCheckBox* preserve_ = nullptr;
    QWidget* preparationPanel_ = nullptr;
    QLabel* preparationTitle_ = nullptr;
    QLabel* preparationError_ = nullptr;
    QPushButton* retry_ = nullptr;
    QWidget* writeFailure_ = nullptr;
    ExportFailureBanner* banner_ = nullptr;
    QLabel* writeHint_ = nullptr;
    QCheckBox* singleBank_ = nullptr;
    QLabel* singleBankNote_ = nullptr;
    QToolButton* detailsFold_ = nullptr;
    ExportPlanSummary* summary_ = nullptr;
    QPushButton* analyse_ = nullptr;
    QLabel* archiveNote_ = nullptr;
    QPushButton* review_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* afterNote_ = nullptr;
    QLabel* actionTitle_ = nullptr;
    QLabel* actionCaption_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* reveal_ = nullptr;
    QPushButton* export_ = nullptr;
    QPointer<QWidget> lastAdded_;
    QScrollArea* scroll_ = nullptr;
};

// The yellow export button of the export sheets, with the export symbol, the default of its dialog.
void makeProminentExportButton(QPushButton& button);

// The symbol the export sheet shows for a state symbol name ("checkmark.circle.fill" …), in `color`.
QIcon exportStateSymbol(const QString& name, const QColor& color);

} // namespace tessaro::app
