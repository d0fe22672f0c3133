#pragma once

#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Shell/WorkingSetController.h"

#include <QWidget>

class QPushButton;

namespace tessaro::app {

class PanelMenuButton;
class StudioPopover;

// The "Ziel" button of the target panel and its popover: "Neues Set …" (Strg+N while it is open), "Set
// öffnen …", "Exportpaket öffnen …" and, below a line, "Aktuelles Set löschen und neu beginnen …", which
// needs a project. Each entry closes the popover before it acts. Disabled while work runs.
class ProjectActionsMenu : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPopoverWidth = 300;

    ProjectActionsMenu(WorkingSetController& workingSets, ProjectSession& project, TaskRunner& tasks,
                       QWidget* parent = nullptr);

    PanelMenuButton& button() const noexcept { return *button_; }
    // The popover, while open; null otherwise.
    StudioPopover* popover() const noexcept { return popover_; }
    // The entry of the open popover with `objectName` ("newSetButton", "openSetButton",
    // "resumePackageButton", "clearSetButton"); null while closed.
    QPushButton* entry(const QString& objectName) const;

    void showPopover();
    void closePopover();
    // Shows the texts again in the interface language.
    void retranslate();

private:
    void buildPopover();
    QPushButton* addEntry(const char* objectName, std::string_view title, std::function<void()> action);

    WorkingSetController& workingSets_;
    ProjectSession& project_;
    TaskRunner& tasks_;
    PanelMenuButton* button_;
    StudioPopover* popover_ = nullptr;
};

} // namespace tessaro::app
