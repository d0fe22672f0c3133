#pragma once

#include "Tessaro/Controllers/LibraryEditing.h"
#include "Tessaro/Controllers/TaskRunner.h"
#include "Tessaro/Controllers/WorkspacePresenter.h"

#include <QWidget>
#include <vector>

class QDialog;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tessaro::app {

class BusyIndicator;

// The sheet in which the user decides how a library edit meets a taken place or a used sound: what is
// moved or deleted and where, whether the bank type fits, every use with a way to open it, and the
// choices the edit allows. It hands the choice to the editing controller; it cannot be dismissed while
// work runs.
class LibraryConflictView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 720;
    static constexpr int kMinimumHeight = 440;
    static constexpr int kWidth = 900;
    static constexpr int kHeight = 620;

    // Fills `dialog` with the view of the preview waiting in the conflict sheet; nothing without one.
    static LibraryConflictView* fill(QDialog& dialog, LibraryEditing& editing, WorkspacePresenter& presenter,
                                     TaskRunner& tasks);

    QLabel& title() const { return *title_; }
    QLabel& subject() const { return *subject_; }
    QLabel& warning() const { return *warning_; }
    QLabel& usesText() const { return *uses_; }
    QLabel& errorLabel() const { return *error_; }
    QPushButton& cancelButton() const { return *cancel_; }
    // The choice buttons in their order, and the "Öffnen" button of each use.
    const std::vector<QPushButton*>& choiceButtons() const noexcept { return choices_; }
    const std::vector<QPushButton*>& openButtons() const noexcept { return opens_; }
    // The second line of each use ("Timbre 1", "Drum Track", "<list> · Slot <p>").
    const std::vector<QLabel*>& useDetails() const noexcept { return details_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LibraryConflictView(QDialog& dialog, LibraryEditPreview preview, LibraryEditing& editing,
                        WorkspacePresenter& presenter, TaskRunner& tasks);
    void build();
    void refresh();

    QDialog& dialog_;
    LibraryEditPreview preview_;
    LibraryEditing& editing_;
    WorkspacePresenter& presenter_;
    TaskRunner& tasks_;
    QLabel* title_ = nullptr;
    QLabel* subject_ = nullptr;
    QLabel* warning_ = nullptr;
    QLabel* uses_ = nullptr;
    QLabel* error_ = nullptr;
    QWidget* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::vector<QPushButton*> choices_;
    std::vector<bool> needsCompatible_;
    std::vector<QPushButton*> opens_;
    std::vector<QLabel*> details_;
};

// The label of a target address as the library sheets show it ("Program U-A 005").
QString libraryAddressLabel(const PCGObjectAddress& address);
// The first line of a use in the library sheets: the user's address and name, verbatim.
QString libraryUseLine(const LibraryReference& reference);

} // namespace tessaro::app
