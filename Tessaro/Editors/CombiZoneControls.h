#pragma once

#include "Tessaro/Editors/CombiEditorController.h"

#include <QRectF>
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;

namespace tessaro::app {

class StepControl;

// The bar of a zone: a track over the whole scale `minimum`…127 and, when `high` is not below `low`, the
// range drawn over it, w × (high − low + 1) / (128 − minimum) wide and w × (low − minimum) / (128 −
// minimum) from the left. One accessible element, "Bereich von <low> bis <high>".
class CombiZoneRange : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 10;

    explicit CombiZoneRange(int minimum, QWidget* parent = nullptr);

    void setRange(int low, int high);
    int low() const noexcept { return low_; }
    int high() const noexcept { return high_; }
    // Where the range is drawn in a bar `width` wide; none for an inverted zone (the track alone).
    std::optional<QRectF> rangeRect(double width) const;

    QSize sizeHint() const override;
    void retranslate();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int minimum_;
    int low_;
    int high_ = 127;
};

// The zone box of the combi editor panel: the timbre's MIDI channel, its key zone and its velocity zone,
// each zone with its bar and scale, the warning of a lower bound above its upper bound and the note that
// slopes and routings stay. The controls change the editor's working values only; nothing is stored here,
// and a loaded value is never rewritten, also when it is inverted.
class CombiZoneControls : public QWidget {
    Q_OBJECT

public:
    static constexpr int kChannelWidth = 180;

    CombiZoneControls(CombiEditorController& editor, QWidget* parent = nullptr);

    QComboBox& channelPicker() const noexcept { return *channel_; }
    StepControl& keyLow() const noexcept { return *keyLow_; }
    StepControl& keyHigh() const noexcept { return *keyHigh_; }
    StepControl& velocityLow() const noexcept { return *velocityLow_; }
    StepControl& velocityHigh() const noexcept { return *velocityHigh_; }
    CombiZoneRange& keyBar() const noexcept { return *keyBar_; }
    CombiZoneRange& velocityBar() const noexcept { return *velocityBar_; }
    // The warning row; hidden while both zones are in order.
    QWidget& warning() const noexcept { return *warning_; }
    QLabel& warningLabel() const noexcept { return *warningText_; }

    // Shows the editor's working values.
    void refresh();
    void retranslate();

private:
    // The working values with one field changed, handed to the editor.
    void change(std::int64_t CombiTimbreValues::*field, int value);

    CombiEditorController& editor_;
    QLabel* channelCaption_;
    QComboBox* channel_;
    QLabel* channelHint_;
    QLabel* keyCaption_;
    StepControl* keyLow_;
    StepControl* keyHigh_;
    CombiZoneRange* keyBar_;
    QLabel* keyScaleLow_;
    QLabel* keyScaleHigh_;
    QLabel* velocityCaption_;
    StepControl* velocityLow_;
    StepControl* velocityHigh_;
    CombiZoneRange* velocityBar_;
    QLabel* velocityScaleLow_;
    QLabel* velocityScaleHigh_;
    QWidget* warning_;
    QLabel* warningText_;
    QLabel* note_;
};

} // namespace tessaro::app
