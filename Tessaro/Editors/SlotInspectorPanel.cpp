/*
 * Places a three-part switch above a stack of four bodies and shows the body that fits the tab
 * held by SlotInspector. A click only passes the wish to the inspector; refresh then reads back
 * the tab that really applies and sets the check marks and the body from it. The settings tab has
 * two bodies, one for a single slot and one for a batch selection, so a change of the target slots
 * leads to refresh as well.
 */
#include "Tessaro/Editors/SlotInspectorPanel.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Editors/SetlistEQEditor.h"
#include "Tessaro/Setlists/BatchSlotInspector.h"
#include "Tessaro/Setlists/DraftSlotEditorView.h"
#include "Tessaro/Workspace/DependencyInspectorView.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>

namespace tessaro::app {

// The four bodies get bodies_ as their parent, so that member has to stay declared before them:
// members are initialised in the order of their declaration.
SlotInspectorPanel::SlotInspectorPanel(SlotInspector& inspector, ProjectChecks& checks, TaskRunner& tasks,
                                       SourceSession& source, SetlistController& setlists,
                                       SetlistSettingsEditor& setlistSettings, ExportWorkflow& exportWorkflow,
                                       QWidget* parent)
    : StudioPanel(parent), inspector_(inspector), switch_(new QWidget(this)),
      settingsTab_(new QPushButton(this)), eqTab_(new QPushButton(this)),
      dependencyTab_(new QPushButton(this)), bodies_(new QStackedWidget(this)),
      editor_(new DraftSlotEditorView(inspector, tasks, bodies_)),
      dependencies_(new DependencyInspectorView(checks, tasks, source, setlists, bodies_)),
      eqEditor_(new SetlistEQEditor(setlistSettings, exportWorkflow, tasks, bodies_)),
      batch_(new BatchSlotInspector(inspector, setlists, tasks, bodies_)) {
    switch_->setMaximumWidth(kSwitchMaximumWidth);
    auto* row = new QHBoxLayout(switch_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // A segmented switch: the buttons are exclusive, but the inspector decides which one is checked.
    for (QPushButton* tab : {settingsTab_, eqTab_, dependencyTab_}) {
        tab->setCheckable(true);
        tab->setAutoExclusive(false);
        row->addWidget(tab, 1);
    }
    settingsTab_->setObjectName(QStringLiteral("settingsTab"));
    eqTab_->setObjectName(QStringLiteral("eqTab"));
    dependencyTab_->setObjectName(QStringLiteral("dependencyTab"));
    column()->addWidget(switch_);
    column()->addWidget(StudioTheme::dividerLine(Qt::Horizontal, this));
    // The stack can only show widgets that were added to it. Their order does not matter, because
    // refresh selects by pointer and not by index.
    bodies_->addWidget(editor_);
    bodies_->addWidget(dependencies_);
    bodies_->addWidget(batch_);
    bodies_->addWidget(eqEditor_);
    column()->addWidget(bodies_);

    connect(settingsTab_, &QPushButton::clicked, this, [this] {
        inspector_.chooseInspectorTab(SlotInspector::kSettingsTab);
        // The click has already toggled the button's check mark. If the inspector keeps its old
        // tab, no change signal need follow, and this call puts the marks right again.
        refresh();
    });
    connect(eqTab_, &QPushButton::clicked, this, [this] {
        inspector_.chooseInspectorTab(SlotInspector::kEQTab);
        refresh();
    });
    connect(dependencyTab_, &QPushButton::clicked, this, [this] {
        inspector_.chooseInspectorTab(SlotInspector::kDependencyTab);
        refresh();
    });
    connect(&inspector_, &SlotInspector::inspectorTabChanged, this, &SlotInspectorPanel::refresh);
    // Another choice of target slots can switch between the single and the batch editor while the
    // tab stays the same.
    connect(&setlists, &SetlistController::targetChanged, this, &SlotInspectorPanel::refresh);
    retranslate();
    refresh();
}

QWidget* SlotInspectorPanel::currentBody() const {
    return bodies_->currentWidget();
}

void SlotInspectorPanel::retranslate() {
    settingsTab_->setText(localized(std::string_view("Slot-Einstellungen")));
    eqTab_->setText(localized(std::string_view("Setlist-EQ")));
    dependencyTab_->setText(localized(std::string_view("Abhängigkeiten")));
    switch_->setAccessibleName(localized(std::string_view("Inspektor")));
    // The bodies get their new texts whether they are shown or not, so one brought up later does
    // not appear in the old language.
    editor_->retranslate();
    dependencies_->retranslate();
    batch_->retranslate();
    eqEditor_->retranslate();
}

void SlotInspectorPanel::refresh() {
    const bool dependencies = inspector_.inspectorTab() == SlotInspector::kDependencyTab;
    const bool eq = inspector_.inspectorTab() == SlotInspector::kEQTab;
    // The settings tab is the fallback for a value that is neither of the other two, so exactly
    // one button is checked.
    settingsTab_->setChecked(!dependencies && !eq);
    eqTab_->setChecked(eq);
    dependencyTab_->setChecked(dependencies);
    // The cast gives both branches the common type QWidget*, which the conditional operator cannot
    // find between two sibling classes.
    QWidget* settings = inspector_.batchSelection() ? static_cast<QWidget*>(batch_) : editor_;
    // A batch selection matters on the settings tab only; the dependency and EQ tabs show the same
    // body with or without one.
    QWidget* shown = dependencies ? static_cast<QWidget*>(dependencies_) : eq ? eqEditor_ : settings;
    bodies_->setCurrentWidget(shown);
}

} // namespace tessaro::app
