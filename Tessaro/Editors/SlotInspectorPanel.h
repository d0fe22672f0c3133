#pragma once

#include "Tessaro/Common/StudioPanel.h"
#include "Tessaro/Editors/SetlistSettingsEditor.h"
#include "Tessaro/Export/ExportWorkflow.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Setlists/SlotInspector.h"
#include "Tessaro/Workspace/ProjectChecks.h"

class QPushButton;
class QStackedWidget;

namespace tessaro::app {

class BatchSlotInspector;
class DependencyInspectorView;
class DraftSlotEditorView;
class SetlistEQEditor;

// The panel below the two set-list panels: a tab switch over the slot settings of the focused target
// slot, the current set list's EQ and display settings, and the dependency checks. A pick of the switch goes
// through the inspector, which may refuse it or ask about unsaved values first; the switch always shows the
// tab the inspector holds.
class SlotInspectorPanel : public StudioPanel {
    Q_OBJECT

public:
    static constexpr int kSwitchMaximumWidth = 690;

    SlotInspectorPanel(SlotInspector& inspector, ProjectChecks& checks, TaskRunner& tasks,
                       SourceSession& source, SetlistController& setlists,
                       SetlistSettingsEditor& setlistSettings, ExportWorkflow& exportWorkflow,
                       QWidget* parent = nullptr);

    QPushButton& settingsTab() const noexcept { return *settingsTab_; }
    QPushButton& eqTab() const noexcept { return *eqTab_; }
    QPushButton& dependencyTab() const noexcept { return *dependencyTab_; }
    DraftSlotEditorView& editor() const noexcept { return *editor_; }
    DependencyInspectorView& dependencies() const noexcept { return *dependencies_; }
    SetlistEQEditor& eqEditor() const noexcept { return *eqEditor_; }
    // The settings tab while two or more target slots are active.
    BatchSlotInspector& batchEditor() const noexcept { return *batch_; }
    // The body shown now.
    QWidget* currentBody() const;

    void retranslate();

private:
    void refresh();

    SlotInspector& inspector_;
    QWidget* switch_;
    QPushButton* settingsTab_;
    QPushButton* eqTab_;
    QPushButton* dependencyTab_;
    QStackedWidget* bodies_;
    DraftSlotEditorView* editor_;
    DependencyInspectorView* dependencies_;
    SetlistEQEditor* eqEditor_;
    BatchSlotInspector* batch_;
};

} // namespace tessaro::app
