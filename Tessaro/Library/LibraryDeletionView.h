#pragma once

#include "Tessaro/Library/LibrarySheet.h"

#include <vector>

class QLabel;
class QPushButton;

namespace tessaro::app {

// The sheet "Ausgewählte Klänge löschen": the sounds a deletion removes, the selected rows it leaves
// alone and why, the uses it adjusts with a way to open each, and the destructive button that confirms
// it. A preview that lists issues cannot be confirmed: its commit would be refused. It cannot be
// dismissed while work runs.
class LibraryDeletionView : public LibrarySheet {
    Q_OBJECT

public:
    static constexpr int kWidth = 850;
    static constexpr int kHeight = 640;

    // Fills `dialog` with the view of the preview waiting in the deletion sheet; nothing without one.
    static LibraryDeletionView* fill(QDialog& dialog, LibraryEditing& editing, WorkspacePresenter& presenter,
                                     TaskRunner& tasks);

    QLabel& summary() const { return *summary_; }
    QPushButton& applyButton() const { return *apply_; }
    const std::vector<QLabel*>& itemLines() const noexcept { return items_; }
    const std::vector<QLabel*>& issueLines() const noexcept { return issues_; }

private:
    LibraryDeletionView(QDialog& dialog, LibraryDeletionPreview preview, LibraryEditing& editing,
                        WorkspacePresenter& presenter, TaskRunner& tasks);
    void build();
    void refresh() override;

    LibraryDeletionPreview preview_;
    QLabel* summary_ = nullptr;
    QPushButton* apply_ = nullptr;
    std::vector<QLabel*> items_;
    std::vector<QLabel*> issues_;
};

} // namespace tessaro::app
