#pragma once

#include "Tessaro/Controllers/SetlistController.h"
#include "Tessaro/Controllers/SlotInspector.h"
#include "Tessaro/Controllers/TaskRunner.h"

#include <QAbstractButton>
#include <QWidget>
#include <array>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;

namespace tessaro::app {

class SoundTile;

// One colour of the slot palette as a 20 × 20 button, outlined in white while it is the chosen colour.
class ColorSwatch : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kSize = 20;

    ColorSwatch(int color, QWidget* parent = nullptr);

    int color() const noexcept { return color_; }
    void setChosen(bool chosen);
    bool chosen() const noexcept { return chosen_; }
    // The outline as drawn: white while chosen, clear otherwise.
    QColor outlineColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int color_;
    bool chosen_ = false;
};

// A number with − and + buttons: by default a word ("Lautstärke") beside a field that takes a typed value
// (with `unit` after it, and its sign when set signed); with a format, one label text per
// value (a key name, a tempo) instead. The buttons rest at the ends of the range; a typed value outside it
// stops at its end.
class StepControl : public QWidget {
    Q_OBJECT

public:
    StepControl(QString word, QString unit, int minimum, int maximum, QWidget* parent = nullptr);

    void setValue(int value);
    // The word before the number, for a new interface language.
    void setWord(QString word);
    // How far one press steps (1 unless set); a step past an end stops at it.
    void setStep(int step);
    // The label's whole text for a value, in place of the word and the field, which is then hidden.
    void setFormat(std::function<QString(int value)> format);
    // Shows the value with its sign, "+0" too (a transposition).
    void setSigned(bool shown);
    int value() const noexcept { return value_; }
    QLabel& label() const noexcept { return *label_; }
    // Where the value is typed; hidden while a format shows it.
    QSpinBox& field() const noexcept { return *field_; }
    QToolButton& downButton() const noexcept { return *down_; }
    QToolButton& upButton() const noexcept { return *up_; }

Q_SIGNALS:
    // The user stepped or typed `value`.
    void stepped(int value);

private:
    void refresh();

    QString word_;
    int minimum_;
    int maximum_;
    int value_;
    int step_ = 1;
    std::function<QString(int)> format_;
    QLabel* label_;
    QSpinBox* field_;
    QToolButton* down_;
    QToolButton* up_;
};

// The first tab of the slot inspector: the focused target slot's settings as working values, with the
// slot as stored on a tile beside them and "Änderungen speichern". Without a focused slot of the current
// set list it shows where to start; with two or more active slots the editor rests. Everything rests
// while work runs.
class DraftSlotEditorView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSwatchColumns = 4;

    DraftSlotEditorView(SlotInspector& inspector, TaskRunner& tasks, QWidget* parent = nullptr);

    bool showsPlaceholder() const;
    QLabel& placeholder() const noexcept { return *placeholder_; }
    SoundTile& tile() const noexcept { return *tile_; }
    QLineEdit& nameField() const noexcept { return *name_; }
    QPlainTextEdit& commentField() const noexcept { return *comment_; }
    ColorSwatch& swatch(int color) const { return *swatches_.at(static_cast<std::size_t>(color)); }
    QComboBox& fontPicker() const noexcept { return *font_; }
    StepControl& volumeControl() const noexcept { return *volume_; }
    StepControl& transposeControl() const noexcept { return *transpose_; }
    StepControl& holdControl() const noexcept { return *hold_; }
    QPushButton& saveButton() const noexcept { return *save_; }
    QWidget& editor() const noexcept { return *editor_; }

    void retranslate();

private:
    QWidget* buildEditor();
    void refresh();

    SlotInspector& inspector_;
    TaskRunner& tasks_;
    QStackedWidget* pages_;
    QLabel* placeholder_;
    QWidget* editor_ = nullptr;
    SoundTile* tile_ = nullptr;
    QLabel* nameCaption_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLabel* commentCaption_ = nullptr;
    QPlainTextEdit* comment_ = nullptr;
    QLabel* colorCaption_ = nullptr;
    std::array<ColorSwatch*, 16> swatches_{};
    QLabel* fontLabel_ = nullptr;
    QComboBox* font_ = nullptr;
    StepControl* volume_ = nullptr;
    StepControl* transpose_ = nullptr;
    StepControl* hold_ = nullptr;
    QPushButton* save_ = nullptr;
};

} // namespace tessaro::app
