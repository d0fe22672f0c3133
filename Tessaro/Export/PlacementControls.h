#pragma once

#include "Tessaro/Export/ExportPanelLines.h"
#include "Tessaro/Export/ExportWorkflow.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/TaskRunner.h"

#include <QWidget>
#include <array>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tessaro::app {

// "Program U-AA 005", "Combi I-A 127", "Program Bank 10 003": the kind, the instrument's bank name and the
// index with three digits.
QString placementAddress(const PCGObjectAddress& address);

// The lines of a placement preview, German unless verbatim.
struct PlacementPreview {
    std::vector<ExportPanelLine> summary;    // the counts, from the unique targets to the sampling-RAM banks
    QString slotTitle;                       // "Slot-Zuordnungen (<n>)"
    std::vector<ExportPanelLine> slots;      // each slot's target and its blockers
    std::vector<ExportPanelLine> placements; // each placement with its timbre mapping and blockers
    ExportPanelLine closing;
};
PlacementPreview placementPreview(const ProjectPlacementReport& report,
                                  const std::optional<KronosProject>& project);

// The target of an export and the target slots it may overwrite: the target mode with its switch, the
// target PCG among the project's sources, the release texts (the secondary ones folded away), the first
// target set list, "Projektbelegung prüfen" and the preview of the last placement. Holds no state: every
// control shows and edits a field of the export workflow.
class PlacementControls : public QWidget {
    Q_OBJECT

public:
    PlacementControls(ExportWorkflow& exports, ProjectSession& project, TaskRunner& tasks,
                      QWidget* parent = nullptr);

    QLabel& headline() const noexcept { return *headline_; }
    // The target's user program banks with their engines, hidden while none are known.
    QLabel& bankTypes() const noexcept { return *bankTypes_; }
    QPushButton& modeButton() const noexcept { return *mode_; }
    QComboBox& targetPicker() const noexcept { return *picker_; }
    QLineEdit& field(ExportText text) const { return *fields_[static_cast<std::size_t>(text)]; }
    QPushButton& planButton() const noexcept { return *plan_; }
    // The preview's lines as shown, the slot section's title and contents included; empty without one.
    std::vector<QString> previewLines() const;

    void retranslate();

private:
    void refresh();
    void refreshPicker();
    void refreshBankTypes();
    void refreshPreview();

    ExportWorkflow& exports_;
    ProjectSession& project_;
    TaskRunner& tasks_;
    QLabel* headline_;
    QPushButton* mode_;
    QLabel* pickerTitle_;
    QComboBox* picker_;
    QLabel* emptyNote_;
    QLabel* releaseNote_;
    QLabel* bankTypes_; // the target's user program banks and their engines
    QLabel* bankNote_;
    QToolButton* extraFold_;
    QLabel* extraNote_;
    QLabel* startNote_;
    std::array<QLineEdit*, kExportTexts.size()> fields_{};
    QPushButton* plan_;
    QWidget* preview_ = nullptr;
    QVBoxLayout* previewColumn_;
    std::vector<QWidget*> previewShown_;
};

} // namespace tessaro::app
