#pragma once

#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Setlists/SetlistController.h"

#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace tessaro::app {

class PanelMenuButton;
class SetlistChooserTable;
class StudioPopover;

// The target panel's chooser of the current set list: a button titled with it ("%03d · name") and a
// popover "Setlists im Ziel" with the table of every set list of the working project, the menu
// "Aktionen" on the current one and "Fertig". Choosing, reordering and every action pass the
// unsaved-changes guard. Disabled while work runs or without a project.
class SetlistChooser : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPopoverWidth = 430;
    static constexpr int kListHeight = 350;

    SetlistChooser(ProjectSession& project, SetlistController& setlists, TaskRunner& tasks,
                   QWidget* parent = nullptr);

    PanelMenuButton& button() const noexcept { return *button_; }
    // The popover, its table and its "Aktionen" menu, while open; null otherwise.
    StudioPopover* popover() const noexcept { return popover_; }
    SetlistChooserTable* table() const noexcept { return table_; }
    QMenu* actionsMenu() const noexcept { return actionsMenu_; }

    void showPopover();
    void closePopover();
    // Shows the texts again in the interface language.
    void retranslate();

private:
    void buildPopover();
    void refresh();
    void fillTable();
    void fillActionsMenu();

    ProjectSession& project_;
    SetlistController& setlists_;
    TaskRunner& tasks_;
    PanelMenuButton* button_;
    StudioPopover* popover_ = nullptr;
    SetlistChooserTable* table_ = nullptr;
    QMenu* actionsMenu_ = nullptr;
};

} // namespace tessaro::app
