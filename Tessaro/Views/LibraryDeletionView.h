#pragma once

#include "Tessaro/Controllers/LibraryEditing.h"
#include "Tessaro/Controllers/TaskRunner.h"
#include "Tessaro/Controllers/WorkspacePresenter.h"

#include <QWidget>
#include <vector>

class QDialog;
class QLabel;
class QPushButton;

namespace tessaro::app {

// The sheet "Ausgewählte Klänge löschen": the sounds a deletion removes, the selected rows it leaves
// alone and why, the uses it adjusts with a way to open each, and the destructive button that confirms
// it. A preview that lists issues cannot be confirmed: its commit would be refused. It cannot be
// dismissed while work runs.
class LibraryDeletionView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 850;
    static constexpr int kHeight = 640;

    // Fills `dialog` with the view of the preview waiting in the deletion sheet; nothing without one.
    static LibraryDeletionView* fill(QDialog& dialog, LibraryEditing& editing, WorkspacePresenter& presenter,
                                     TaskRunner& tasks);

    QLabel& summary() const { return *summary_; }
    QLabel& errorLabel() const { return *error_; }
    QPushButton& cancelButton() const { return *cancel_; }
    QPushButton& applyButton() const { return *apply_; }
    const std::vector<QLabel*>& itemLines() const noexcept { return items_; }
    const std::vector<QLabel*>& issueLines() const noexcept { return issues_; }
    // The second line of each use ("Timbre 1 → Off", "Drum Track → Aus", "<list> · Platz <p>").
    const std::vector<QLabel*>& useDetails() const noexcept { return details_; }
    const std::vector<QPushButton*>& openButtons() const noexcept { return opens_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LibraryDeletionView(QDialog& dialog, LibraryDeletionPreview preview, LibraryEditing& editing,
                        WorkspacePresenter& presenter, TaskRunner& tasks);
    void build();
    void refresh();

    QDialog& dialog_;
    LibraryDeletionPreview preview_;
    LibraryEditing& editing_;
    WorkspacePresenter& presenter_;
    TaskRunner& tasks_;
    QLabel* summary_ = nullptr;
    QLabel* error_ = nullptr;
    QWidget* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* apply_ = nullptr;
    std::vector<QLabel*> items_;
    std::vector<QLabel*> issues_;
    std::vector<QLabel*> details_;
    std::vector<QPushButton*> opens_;
};

} // namespace tessaro::app
