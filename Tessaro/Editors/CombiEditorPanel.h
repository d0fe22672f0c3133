#pragma once

#include "Tessaro/Common/StudioPanel.h"
#include "Tessaro/Editors/CombiEditorController.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Workspace/SoundDetails.h"
#include "Tessaro/Workspace/WorkspacePresenter.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace tessaro::app {

class CombiZoneControls;
class StepControl;

// The editor of one timbre below the combi table: the timbre at the editor's selected index, with its
// program (and the way to change it), status, volume, pan and transpose, and its zones. The controls
// change the draft only; "Änderungen speichern" stores it, "Entwurf verwerfen" reloads it and
// "Quellwerte wiederherstellen" removes the stored edit. Without an editable timbre it says why (a combi
// not of the project is locked). Hidden for a program; the whole panel rests while the window is busy.
class CombiEditorPanel : public StudioPanel {
    Q_OBJECT

public:
    static constexpr int kStatusWidth = 210;

    CombiEditorPanel(CombiEditorController& editor, SoundDetails& details, TaskRunner& tasks,
                     WorkspacePresenter& presenter, QWidget* parent = nullptr);

    // Why nothing can be edited; hidden while the editor shows.
    QLabel& messageLabel() const noexcept { return *message_; }
    QWidget& editorArea() const noexcept { return *editorArea_; }
    QLabel& titleLabel() const noexcept { return *title_; }
    // "Ungespeicherte Änderungen" or "Gespeichert".
    QLabel& stateLabel() const noexcept { return *state_; }
    QPushButton& programButton() const noexcept { return *program_; }
    QComboBox& statusPicker() const noexcept { return *status_; }
    StepControl& volumeStepper() const noexcept { return *volume_; }
    StepControl& panStepper() const noexcept { return *pan_; }
    StepControl& transposeStepper() const noexcept { return *transpose_; }
    QPushButton& saveButton() const noexcept { return *save_; }
    QPushButton& discardButton() const noexcept { return *discard_; }
    QPushButton& restoreButton() const noexcept { return *restore_; }
    CombiZoneControls& zones() const noexcept { return *zones_; }

    void retranslate();

private:
    void refresh();
    // The working values with one field changed, handed to the editor.
    void change(std::int64_t CombiTimbreValues::*field, std::int64_t value);

    CombiEditorController& editor_;
    SoundDetails& details_;
    TaskRunner& tasks_;
    WorkspacePresenter& presenter_;
    QWidget* messageRow_;
    QLabel* lock_;
    QLabel* message_;
    QWidget* editorArea_;
    QLabel* title_;
    QLabel* stateIcon_;
    QLabel* state_;
    QPushButton* program_;
    QLabel* statusCaption_;
    QComboBox* status_;
    QLabel* programNote_;
    QLabel* volumeCaption_;
    StepControl* volume_;
    QLabel* panCaption_;
    StepControl* pan_;
    QLabel* transposeCaption_;
    StepControl* transpose_;
    QPushButton* save_;
    QPushButton* discard_;
    QPushButton* restore_;
    CombiZoneControls* zones_;
    QLabel* exportNote_;
};

} // namespace tessaro::app
