#pragma once

#include <QWidget>

class QPushButton;

namespace tessaro::app {

class WorkspaceBrand;

// The toolbar row across the top of the window, 78 pixels high, with the brand at its leading end and
// the action buttons "Rückgängig" and "Wiederholen" at its trailing end. The brand turns compact while
// the row is narrower than 1120 pixels. The window wires the buttons.
class WorkspaceToolbar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 78;
    static constexpr int kCompactBelowWidth = 1120;

    explicit WorkspaceToolbar(QWidget* parent = nullptr);

    WorkspaceBrand& brand() const noexcept { return *brand_; }
    QPushButton& undoButton() const noexcept { return *undo_; }
    QPushButton& redoButton() const noexcept { return *redo_; }
    // Shows the button texts again in the interface language.
    void retranslate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    WorkspaceBrand* brand_;
    QPushButton* undo_;
    QPushButton* redo_;
};

} // namespace tessaro::app
