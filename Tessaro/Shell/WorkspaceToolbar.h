#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace tessaro::app {

class WorkspaceBrand;

// The toolbar row across the top of the window, 78 pixels high, with the brand at its leading end and
// the action buttons "Rückgängig", "Wiederholen" and "Exportieren" at its trailing end; under the export
// button a mark tells whether the editors hold unsaved values. The brand turns compact while the row is
// narrower than 1120 pixels. The window wires the buttons.
class WorkspaceToolbar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 78;
    static constexpr int kCompactBelowWidth = 1120;

    // What the mark under "Exportieren" shows: nothing (no working project), "Gespeichert" in green or
    // "Ungespeichert" in yellow.
    enum class SavedMark { none, saved, unsaved };

    explicit WorkspaceToolbar(QWidget* parent = nullptr);

    WorkspaceBrand& brand() const noexcept { return *brand_; }
    QPushButton& undoButton() const noexcept { return *undo_; }
    QPushButton& redoButton() const noexcept { return *redo_; }
    QPushButton& exportButton() const noexcept { return *export_; }
    // "Zurück zur Aufgabe": hidden unless the window offers the way back to an export task.
    QPushButton& returnButton() const noexcept { return *return_; }
    QLabel& savedMarkLabel() const noexcept { return *savedMarkLabel_; }
    SavedMark savedMark() const noexcept { return savedMark_; }
    void showSavedMark(SavedMark mark);
    // Shows the button texts again in the interface language.
    void retranslate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    WorkspaceBrand* brand_;
    QPushButton* undo_;
    QPushButton* redo_;
    QPushButton* export_;
    QLabel* savedMarkLabel_;
    QPushButton* return_;
    SavedMark savedMark_ = SavedMark::none;
};

} // namespace tessaro::app
