#pragma once

#include "Tessaro/Controllers/ProjectSession.h"
#include "Tessaro/Controllers/SetlistController.h"
#include "Tessaro/Controllers/TaskRunner.h"

#include <QWidget>

class QLabel;
class QMenu;
class QToolButton;

namespace tessaro::app {

// The line under the target grid: how many positions are selected and how full the set list is, and
// the buttons that cut, copy, paste, move and remove the selection. Every button asks the controller,
// which reports in the status line; the buttons rest where their action would do nothing and while work
// runs. The move menu offers every position of the set list, page by page, and the first free run of
// each other set list. A row too narrow for the titles shows the buttons with their symbols only.
class TargetSelectionToolbar : public QWidget {
    Q_OBJECT

public:
    TargetSelectionToolbar(ProjectSession& project, SetlistController& setlists, TaskRunner& tasks,
                           QWidget* parent = nullptr);

    QLabel& selectionText() const noexcept { return *selection_; }
    QLabel& countText() const noexcept { return *count_; }
    QToolButton& cutButton() const noexcept { return *cut_; }
    QToolButton& copyButton() const noexcept { return *copy_; }
    QToolButton& pasteButton() const noexcept { return *paste_; }
    QToolButton& moveButton() const noexcept { return *move_; }
    QToolButton& removeButton() const noexcept { return *remove_; }
    // The move menu, built for the selection as it is now.
    QMenu& moveMenu();
    // True while the buttons show their symbols only.
    bool compact() const noexcept { return compact_; }

    void retranslate();
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildMoveMenu();
    // The width the row of buttons needs with their titles, or with their symbols only.
    int rowWidth(bool titled) const;
    void fitButtons();
    // How `button` shows in the titled or the compact row.
    Qt::ToolButtonStyle shownStyle(const QToolButton& button, bool compact) const;

    ProjectSession& project_;
    SetlistController& setlists_;
    TaskRunner& tasks_;
    QLabel* selection_;
    QLabel* count_;
    QToolButton* cut_;
    QToolButton* copy_;
    QToolButton* paste_;
    QToolButton* move_;
    QToolButton* remove_;
    QMenu* moveMenu_;
    bool compact_ = false;
};

} // namespace tessaro::app
