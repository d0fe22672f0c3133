/*
 * Declares the widget that presents the buffer held by SetlistSettingsEditor and hands its
 * controls to callers by reference. It keeps references to that editor, the export workflow and
 * the task runner, next to plain pointers to the widgets it shows. SlotInspectorPanel creates it
 * as one body of its stack and passes a change of the interface texts on to it through
 * retranslate.
 */
#pragma once

#include "Tessaro/Editors/SetlistSettingsEditor.h"
#include "Tessaro/Export/ExportWorkflow.h"
#include "Tessaro/Session/TaskRunner.h"

#include <QWidget>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

namespace tessaro::app {

// The inspector's tab "Setlist-EQ": the current set list's own EQ, bypass, input trim, slot display and
// control-surface settings, where to take them from, and saving them. Every control writes into the
// editor's working values; only the save buttons store. Rests while work runs and without a current set
// list.
class SetlistEQEditor : public QWidget {
    Q_OBJECT

public:
    // Taken from the settings type, so the widget arrays below have one entry per stored band and
    // a band index means the same here as in SetlistSettingsEditor::setBand.
    static constexpr std::size_t kBands = PCGSetlistSettings::kBands;

    // The three references are kept as members, so the objects behind them have to outlive the
    // widget.
    SetlistEQEditor(SetlistSettingsEditor& editor, ExportWorkflow& exportWorkflow, TaskRunner& tasks,
                    QWidget* parent = nullptr);

    QLabel& setlistName() const noexcept { return *setlistName_; }
    QLabel& caption() const noexcept { return *caption_; }
    QPushButton& startOwnButton() const noexcept { return *startOwn_; }
    QPushButton& readSourceButton() const noexcept { return *readSource_; }
    QPushButton& readBaseButton() const noexcept { return *readBase_; }
    QWidget& ownSettings() const noexcept { return *own_; }
    QCheckBox& keepBaseSwitch() const noexcept { return *keepBase_; }
    QCheckBox& bypassSwitch() const noexcept { return *bypass_; }
    QSpinBox& trimStepper() const noexcept { return *trim_; }
    QLabel& trimLabel() const noexcept { return *trimLabel_; }
    QPushButton& flattenButton() const noexcept { return *flatten_; }
    // The lookup with at throws std::out_of_range for a band of kBands or more, which is why these
    // three accessors are not noexcept.
    QSlider& bandSlider(std::size_t band) const { return *sliders_.at(band); }
    QLabel& bandValue(std::size_t band) const { return *values_.at(band); }
    QLabel& bandFrequency(std::size_t band) const { return *frequencies_.at(band); }
    QComboBox& slotStylePicker() const noexcept { return *slotStyle_; }
    QCheckBox& controlSurfaceSwitch() const noexcept { return *controlSurface_; }
    QPushButton& saveButton() const noexcept { return *save_; }
    QPushButton& discardButton() const noexcept { return *discard_; }
    QPushButton& basisButton() const noexcept { return *basis_; }
    QLabel& stateText() const noexcept { return *state_; }

    void retranslate();
    void refresh();

private:
    QWidget* buildBands();

    SetlistSettingsEditor& editor_;
    ExportWorkflow& exportWorkflow_;
    TaskRunner& tasks_;
    // These pointers have no initial value here: the constructor has to set each one before an
    // accessor dereferences it.
    QLabel* heading_;
    QLabel* setlistName_;
    QLabel* caption_;
    QPushButton* startOwn_;
    QPushButton* readSource_;
    QPushButton* readBase_;
    QWidget* own_;
    QCheckBox* keepBase_;
    QCheckBox* bypass_;
    QSpinBox* trim_;
    QLabel* trimLabel_;
    QPushButton* flatten_;
    QLabel* bandCaption_;
    // The three arrays start out as null pointers and share their index: slider, value text and
    // frequency text at one position belong to the same band.
    std::array<QSlider*, kBands> sliders_{};
    std::array<QLabel*, kBands> values_{};
    std::array<QLabel*, kBands> frequencies_{};
    QLabel* slotStyleLabel_;
    QComboBox* slotStyle_;
    QCheckBox* controlSurface_;
    QPushButton* save_;
    QPushButton* discard_;
    QPushButton* basis_;
    QLabel* state_;
    QLabel* footnote_;
};

} // namespace tessaro::app
