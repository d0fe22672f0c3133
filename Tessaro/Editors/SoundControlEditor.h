#pragma once

#include "Tessaro/Editors/SoundEditorController.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Workspace/SoundDetails.h"

#include "Tessaro/Common/StudioPanel.h"

#include <array>

class QCheckBox;
class QLabel;
class QPushButton;

namespace tessaro::app {

class AdvancedSoundEditor;
class StepControl;

// The catalogue's name of effect type `type`, or "Effekt " and the type, in the interface language.
QString shownEffectTypeName(std::int64_t type);

// "Klang · Effekte & KARMA" on the sound detail page: master volume, tempo, KARMA and latch, the sixteen
// effect switches in a grid of four columns (laid out left to right in every language), the two MFX
// returns, the advanced parameter group and the buttons that save, discard and restore. Shows what the
// editor controller holds and hands every change to it; hidden while no sound with a readable record is
// on display. A sound the project does not own is shown read-only as "Quellansicht", without buttons.
// The whole panel rests while the window is busy.
class SoundControlEditor : public StudioPanel {
    Q_OBJECT

public:
    SoundControlEditor(SoundEditorController& editor, SoundDetails& details, ProjectSession& project,
                       TaskRunner& tasks, QWidget* parent = nullptr);

    QLabel& title() const noexcept { return *title_; }
    // "Gespeichert", "Ungespeichert" or "Quellansicht".
    QLabel& stateLabel() const noexcept { return *state_; }
    // Each stepper's label carries its value ("Tempo · 120.00 BPM").
    StepControl& volumeStepper() const noexcept { return *volume_; }
    StepControl& tempoStepper() const noexcept { return *tempo_; }
    QCheckBox& karmaSwitch() const noexcept { return *karma_; }
    QCheckBox& latchSwitch() const noexcept { return *latch_; }
    QWidget& effectGrid() const noexcept { return *grid_; }
    QCheckBox& effectSwitch(int slot) const { return *effects_.at(static_cast<std::size_t>(slot)); }
    // The effect type's name below the slot's name.
    QLabel& effectTypeLabel(int slot) const { return *effectTypes_.at(static_cast<std::size_t>(slot)); }
    StepControl& returnStepper(int index) const { return *returns_.at(static_cast<std::size_t>(index)); }
    AdvancedSoundEditor& advancedEditor() const noexcept { return *advanced_; }
    QWidget& buttonRow() const noexcept { return *buttons_; }
    QPushButton& saveButton() const noexcept { return *save_; }
    QPushButton& discardButton() const noexcept { return *discard_; }
    QPushButton& originalButton() const noexcept { return *original_; }

    void retranslate();

private:
    void refresh();

    SoundEditorController& editor_;
    SoundDetails& details_;
    TaskRunner& tasks_;
    QLabel* title_;
    QLabel* stateIcon_;
    QLabel* state_;
    QWidget* mainRow_;
    StepControl* volume_;
    StepControl* tempo_;
    QCheckBox* karma_;
    QCheckBox* latch_;
    QWidget* grid_;
    std::array<QCheckBox*, 16> effects_{};
    std::array<QLabel*, 16> effectNames_{};
    std::array<QLabel*, 16> effectTypes_{};
    QWidget* returnRow_;
    std::array<StepControl*, 2> returns_{};
    QLabel* note_;
    AdvancedSoundEditor* advanced_;
    QWidget* buttons_;
    QPushButton* save_;
    QPushButton* discard_;
    QPushButton* original_;
};

} // namespace tessaro::app
