#pragma once

#include "Tessaro/Library/LibraryEditing.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Workspace/WorkspacePresenter.h"

#include <QWidget>
#include <functional>
#include <vector>

class QDialog;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tessaro::app {

// The label of a target address as the library sheets show it ("Program U-A 005").
QString libraryAddressLabel(const PCGObjectAddress& address);

// What the library conflict and deletion sheets share: the dialog they fill, the window's controllers,
// the rows of uses with their "Öffnen" buttons, the error line and the progress line, and the refusal to
// be dismissed while work runs. A sheet builds its rows once and refreshes its enabled states whenever
// the window's busy flag or the library error changes.
class LibrarySheet : public QWidget {
    Q_OBJECT

public:
    QLabel& errorLabel() const { return *error_; }
    QPushButton& cancelButton() const { return *cancel_; }
    const std::vector<QPushButton*>& openButtons() const noexcept { return opens_; }
    // The second line of each use, in the order of the uses.
    const std::vector<QLabel*>& useDetails() const noexcept { return details_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    LibrarySheet(QDialog& dialog, LibraryEditing& editing, WorkspacePresenter& presenter, TaskRunner& tasks);

    // Wires the refresh and the dismissal guard; called by the sheet once it has built its widgets.
    void start();
    // The sheet's column with its margins and the title row: the title and "Abbrechen" calling `cancel`.
    QVBoxLayout* beginColumn(const QString& title, std::function<void()> cancel);
    // One use: its owner's address and name, `detail` below it, and "Öffnen" calling `open`.
    void addUse(QVBoxLayout& rows, QWidget& list, const LibraryReference& reference, const QString& detail,
                std::function<void()> open);
    // The error line and the progress line titled `progress`, both hidden until needed.
    void addErrorAndProgress(QVBoxLayout& column, const QString& progress);
    // Shows the error and progress lines and enables "Abbrechen" and "Öffnen" for the busy state.
    void refreshCommon(bool busy);
    virtual void refresh() = 0;
    // Shows `label` in the orange of texts that ask for attention.
    static void paintWarning(QLabel& label);

    QDialog& dialog_;
    LibraryEditing& editing_;
    WorkspacePresenter& presenter_;
    TaskRunner& tasks_;

private:
    QLabel* error_ = nullptr;
    QWidget* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::vector<QPushButton*> opens_;
    std::vector<QLabel*> details_;
};

} // namespace tessaro::app
