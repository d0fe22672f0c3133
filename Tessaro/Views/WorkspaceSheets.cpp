/*
 * Keeps at most one dialog in step with the presenter's open sheet. Each openSheetChanged runs
 * follow, which compares the presenter's sheet and item with those shown, takes down a dialog that
 * no longer matches and builds the next one. In the other direction, a dialog that finishes by
 * itself tells the presenter to close its sheet.
 */
#include "Tessaro/Views/WorkspaceSheets.h"

#include "Tessaro/Views/ReadingOrder.h"
#include "Tessaro/Views/ScreenFit.h"

#include <QDialog>
#include <QKeyEvent>
#include <QWidget>

namespace tessaro::app {

bool refuseSheetDismissal(QEvent& event) {
    if (event.type() == QEvent::KeyPress && static_cast<QKeyEvent&>(event).key() == Qt::Key_Escape) {
        return true;
    }
    if (event.type() == QEvent::Close) {
        event.ignore();
        return true;
    }
    return false;
}

WorkspaceSheets::WorkspaceSheets(WorkspacePresenter& presenter, QWidget& window)
    : QObject(&window), presenter_(presenter), window_(window) {
    connect(&presenter_, &WorkspacePresenter::openSheetChanged, this, &WorkspaceSheets::follow);
}

void WorkspaceSheets::registerView(WorkspaceSheet sheet, SheetView view) {
    views_[static_cast<std::size_t>(sheet)] = std::move(view);
}

void WorkspaceSheets::follow() {
    const std::optional<WorkspaceSheet> sheet = presenter_.openSheet();
    // The same sheet with another item gets a new dialog, and so does an unchanged sheet whose
    // dialog is gone.
    if (sheet == shownSheet_ && presenter_.openItemID() == shownItem_ && (dialog_ || !sheet)) {
        return;
    }
    if (dialog_) {
        // The presenter let go of this sheet already: closing its dialog must not close it again.
        QDialog* closing = dialog_;
        dialog_ = nullptr;
        closing->disconnect(this);
        closing->close();
    }
    shownSheet_ = sheet;
    shownItem_ = presenter_.openItemID();
    if (!sheet) {
        return;
    }
    const SheetView& view = views_[static_cast<std::size_t>(*sheet)];
    if (!view) {
        shownSheet_.reset();
        presenter_.close(*sheet);
        return;
    }
    auto* dialog = new ReadingOrderDialog(&window_);
    dialog->setObjectName(QStringLiteral("workspaceSheet"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The window's own shortcuts do not reach past a modal sheet.
    dialog->addActions(sheetActions_);
    ScreenFit::keepOnScreen(*dialog);
    view(*dialog);
    dialog_ = dialog;
    connect(dialog, &QDialog::finished, this, [this, dialog, shown = *sheet] {
        if (dialog_ != dialog) {
            return;
        }
        // The state is cleared before the presenter is told, so a follow started from within close
        // finds nothing shown and can open a waiting sheet.
        dialog_ = nullptr;
        shownSheet_.reset();
        presenter_.close(shown);
    });
    dialog->open();
}

} // namespace tessaro::app
