#pragma once

#include "Tessaro/Views/LibrarySheet.h"

#include <vector>

class QLabel;
class QPushButton;

namespace tessaro::app {

// The sheet in which the user decides how a library edit meets a taken place or a used sound: what is
// moved or deleted and where, the sound a copy or move would replace there, whether the bank type fits, every use with a way to open it, and the
// choices the edit allows. It hands the choice to the editing controller; it cannot be dismissed while
// work runs.
class LibraryConflictView : public LibrarySheet {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 720;
    static constexpr int kMinimumHeight = 440;
    static constexpr int kWidth = 900;
    static constexpr int kHeight = 620;

    // Fills `dialog` with the view of the preview waiting in the conflict sheet; nothing without one.
    static LibraryConflictView* fill(QDialog& dialog, LibraryEditing& editing, WorkspacePresenter& presenter,
                                     TaskRunner& tasks);

    QLabel& subject() const { return *subject_; }
    // For a copy or move onto a taken place: the place and the sound there that the edit replaces;
    // hidden when the place shows no sound.
    QLabel& replaced() const { return *replaced_; }
    QLabel& warning() const { return *warning_; }
    QLabel& usesText() const { return *uses_; }
    // The choice buttons in their order.
    const std::vector<QPushButton*>& choiceButtons() const noexcept { return choices_; }

private:
    LibraryConflictView(QDialog& dialog, LibraryEditPreview preview, LibraryEditing& editing,
                        WorkspacePresenter& presenter, TaskRunner& tasks);
    void build();
    void refresh() override;

    LibraryEditPreview preview_;
    QLabel* subject_ = nullptr;
    QLabel* replaced_ = nullptr;
    QLabel* warning_ = nullptr;
    QLabel* uses_ = nullptr;
    std::vector<QPushButton*> choices_;
    std::vector<bool> needsCompatible_;
};

} // namespace tessaro::app
