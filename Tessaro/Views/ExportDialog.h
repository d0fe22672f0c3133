#pragma once

#include "Tessaro/Controllers/ExportWorkflow.h"
#include "Tessaro/Controllers/ProjectSession.h"
#include "Tessaro/Controllers/TaskRunner.h"

#include <QWidget>

class QCheckBox;
class QDialog;
class QLabel;
class QPushButton;

namespace tessaro::app {

class ExportPlanSummary;
class PlacementControls;

// The content of the export dialog "Set für Kronos exportieren": the placement controls with the set-list
// settings switch, the sampling-bank switch, the summary of the prepared plan, and the actions "Dateien
// erneut analysieren", "Diagnosearchiv speichern …", "Schließen" and "Set exportieren …".
class ExportDialog : public QWidget {
    Q_OBJECT

public:
    ExportDialog(ExportWorkflow& exports, ProjectSession& project, TaskRunner& tasks, QDialog& dialog);

    // Fills `dialog` (window-modal, titled) with a new export dialog.
    static ExportDialog* fill(QDialog& dialog, ExportWorkflow& exports, ProjectSession& project,
                              TaskRunner& tasks);

    PlacementControls& placementControls() const noexcept { return *placement_; }
    ExportPlanSummary& planSummary() const noexcept { return *summary_; }
    QCheckBox& preserveSwitch() const noexcept { return *preserve_; }
    QCheckBox& singleBankSwitch() const noexcept { return *singleBank_; }
    QPushButton& analyseButton() const noexcept { return *analyse_; }
    QPushButton& reviewButton() const noexcept { return *review_; }
    QPushButton& exportButton() const noexcept { return *export_; }

    void retranslate();

private:
    void refresh();

    ExportWorkflow& exports_;
    TaskRunner& tasks_;
    QDialog& dialog_;
    QLabel* title_;
    PlacementControls* placement_;
    QCheckBox* preserve_;
    QCheckBox* singleBank_;
    QLabel* singleBankNote_;
    QLabel* detailsTitle_;
    ExportPlanSummary* summary_;
    QLabel* problem_;
    QPushButton* analyse_;
    QPushButton* review_;
    QPushButton* close_;
    QPushButton* export_;
};

} // namespace tessaro::app
