#pragma once

#include "Tessaro/Controllers/WorkspacePresenter.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <array>
#include <functional>

class QAction;
class QDialog;
class QEvent;
class QWidget;

namespace tessaro::app {

// Fills a sheet's dialog with the view of the presenter's open sheet; the view reads its item from the
// presenter and closes the dialog (or the presenter's sheet) when it is done.
using SheetView = std::function<void(QDialog& sheet)>;

// For a sheet that must stay open for now: true, having ignored it, when `event` (sent to the sheet's
// dialog) would dismiss it, that is the Escape key or a close; the caller's event filter then returns it.
bool refuseSheetDismissal(QEvent& event);

// Shows the presenter's open sheet as a window-modal dialog of the window, one at a time: a sheet asked
// for while one is open waits in the presenter until that one has closed. The views of the sheets are
// registered by their own code; a sheet without a view closes again at once.
class WorkspaceSheets : public QObject {
    Q_OBJECT

public:
    WorkspaceSheets(WorkspacePresenter& presenter, QWidget& window);

    void registerView(WorkspaceSheet sheet, SheetView view);
    // Actions that keep working while a sheet has the keyboard (quitting): each sheet's dialog carries them.
    void addSheetAction(QAction* action) { sheetActions_.push_back(action); }
    // The dialog shown now, if any.
    QDialog* openDialog() const { return dialog_; }

private:
    void follow();

    WorkspacePresenter& presenter_;
    QWidget& window_;
    std::array<SheetView, kWorkspaceSheetCount> views_{};
    QPointer<QDialog> dialog_;
    QList<QAction*> sheetActions_;
    std::optional<WorkspaceSheet> shownSheet_;
    QString shownItem_;
};

} // namespace tessaro::app
