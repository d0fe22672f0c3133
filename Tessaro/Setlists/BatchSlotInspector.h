#pragma once

#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Setlists/SetlistController.h"
#include "Tessaro/Setlists/SlotInspector.h"

#include <QWidget>
#include <array>

class QCheckBox;
class QLabel;
class QPushButton;

namespace tessaro::app {

class ColorSwatch;
class StepControl;

// The slot inspector's settings tab while two or more target slots are active: volume, transpose,
// colour and hold time for all of them at once. Only the settings switched on are written, and only by
// "Auf Auswahl anwenden"; names, comments and sounds stay each slot's own. The values start from the
// focused slot's.
class BatchSlotInspector : public QWidget {
    Q_OBJECT

public:
    BatchSlotInspector(SlotInspector& inspector, SetlistController& setlists, TaskRunner& tasks,
                       QWidget* parent = nullptr);

    QLabel& title() const noexcept { return *title_; }
    QCheckBox& volumeSwitch() const noexcept { return *volumeSwitch_; }
    QCheckBox& transposeSwitch() const noexcept { return *transposeSwitch_; }
    QCheckBox& colorSwitch() const noexcept { return *colorSwitch_; }
    QCheckBox& holdSwitch() const noexcept { return *holdSwitch_; }
    StepControl& volume() const noexcept { return *volume_; }
    StepControl& transpose() const noexcept { return *transpose_; }
    StepControl& hold() const noexcept { return *hold_; }
    ColorSwatch& swatch(int color) const { return *swatches_.at(static_cast<std::size_t>(color)); }
    QPushButton& applyButton() const noexcept { return *apply_; }
    QPushButton& clearButton() const noexcept { return *clear_; }

    void retranslate();
    void refresh();

private:
    SlotInspector& inspector_;
    SetlistController& setlists_;
    TaskRunner& tasks_;
    QLabel* title_;
    QPushButton* clear_;
    QLabel* note_;
    QCheckBox* volumeSwitch_;
    StepControl* volume_;
    QCheckBox* transposeSwitch_;
    StepControl* transpose_;
    QCheckBox* colorSwitch_;
    std::array<ColorSwatch*, 16> swatches_{};
    QCheckBox* holdSwitch_;
    StepControl* hold_;
    QPushButton* apply_;
};

} // namespace tessaro::app
