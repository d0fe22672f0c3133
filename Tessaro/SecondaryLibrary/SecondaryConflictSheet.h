#pragma once

#include "Tessaro/SecondaryLibrary/SecondaryLibraryEditing.h"

#include <QWidget>
#include <vector>

class QDialog;
class QLabel;
class QPushButton;

namespace tessaro::app {

// The orange, selectable, wrapping line that shows why a drum-kit or wave-sequence edit failed.
QLabel* secondaryErrorLabel(QWidget* parent);

// The sheet in which the user decides a drum-kit or wave-sequence edit: the object, how many uses the
// slot has with what switching them off means, every use, the last error in orange, and the choices the
// edit allows. It cannot be dismissed while the edit is being saved.
class SecondaryConflictSheet : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 580;
    static constexpr int kMinimumHeight = 400;
    static constexpr int kWidth = 700;
    static constexpr int kHeight = 550;

    // Fills `dialog` with the sheet of the controller's waiting preview; nothing without one.
    static SecondaryConflictSheet* fill(QDialog& dialog, SecondaryLibraryEditing& editing);

    QLabel& titleLabel() const noexcept { return *title_; }
    QLabel& usesText() const noexcept { return *uses_; }
    QLabel& errorLabel() const noexcept { return *error_; }
    QPushButton& cancelButton() const noexcept { return *cancel_; }
    // The choice buttons in their order.
    const std::vector<QPushButton*>& choiceButtons() const noexcept { return choices_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SecondaryConflictSheet(QDialog& dialog, SecondaryLibraryPreview preview,
                           SecondaryLibraryEditing& editing);
    void build();
    void refresh();

    QDialog& dialog_;
    SecondaryLibraryPreview preview_;
    SecondaryLibraryEditing& editing_;
    QLabel* title_ = nullptr;
    QLabel* uses_ = nullptr;
    QLabel* error_ = nullptr;
    QWidget* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::vector<QPushButton*> choices_;
};

} // namespace tessaro::app
