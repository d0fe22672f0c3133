#pragma once

#include "Tessaro/Controllers/ProjectSession.h"
#include "Tessaro/Controllers/SetlistController.h"
#include "Tessaro/Controllers/TaskRunner.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;

namespace tessaro::app {

class PanelMenuButton;
class StudioPopover;

// The target panel's chooser of the current set list: a button titled with it ("%03d · name") and a
// popover "Setlists im Ziel" listing every set list of the working project; choosing one passes the
// unsaved-changes guard. Disabled while work runs or without a project.
class SetlistChooser : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPopoverWidth = 430;
    static constexpr int kListHeight = 350;
    static constexpr int kRowHeight = 30;

    SetlistChooser(ProjectSession& project, SetlistController& setlists, TaskRunner& tasks,
                   QWidget* parent = nullptr);

    PanelMenuButton& button() const noexcept { return *button_; }
    // The popover and its list, while open; null otherwise.
    StudioPopover* popover() const noexcept { return popover_; }
    QListWidget* list() const noexcept { return list_; }

    void showPopover();
    void closePopover();
    // Shows the texts again in the interface language.
    void retranslate();

private:
    void buildPopover();
    void refresh();
    void fillList();
    void selectCurrentRow();

    ProjectSession& project_;
    SetlistController& setlists_;
    TaskRunner& tasks_;
    PanelMenuButton* button_;
    StudioPopover* popover_ = nullptr;
    QListWidget* list_ = nullptr;
};

} // namespace tessaro::app
