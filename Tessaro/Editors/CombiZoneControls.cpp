/*
 * Shows a combi timbre's MIDI channel, key zone and velocity zone as a picker and four steppers,
 * with a painted bar per zone, and turns input into new working values of the editor. Input runs
 * from a control's signal to change, which copies the working values, sets one field and hands the
 * copy over. Display runs the other way: refresh reads the working values back into picker,
 * steppers, bars and warning. retranslate sets the texts and ends in refresh, so one call fills
 * the widgets at construction. The editor is held by reference and has to outlive the controls.
 */
#include "Tessaro/Editors/CombiZoneControls.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Setlists/DraftSlotEditorView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace tessaro::app {

namespace {

// Highest key number and highest velocity alike. Both bars end here, so a scale that starts at
// `minimum` has 127 + 1 − minimum steps: 128 for keys, 127 for velocities.
constexpr int kZoneTop = 127;
constexpr int kZoneColumnGap = 24;
constexpr int kZoneItemGap = 10;
constexpr int kZoneStepperGap = 18;
constexpr int kZoneBoxGap = 14;
constexpr double kZoneCorner = 4.0;
// The stored value for "Global (Gch)": one past 0–15, which stand for channels 1–16. It doubles as
// the end of the loop that fills the picker.
constexpr int kZoneGlobalChannel = 16;
constexpr int kZoneSymbolSize = 12;

// The parts of a column: leading-aligned, 10 pixels apart.
QVBoxLayout* zoneColumn() {
    auto* column = new QVBoxLayout();
    column->setSpacing(kZoneItemGap);
    column->setContentsMargins(0, 0, 0, 0);
    return column;
}

// The small end labels of a scale line start without text; retranslate fills them in.
QLabel* zoneScaleLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(StudioTheme::font(10));
    StudioTheme::useSecondaryText(label);
    return label;
}

// A scale line: the lowest value at the left, the highest at the right.
QHBoxLayout* zoneScale(QLabel* low, QLabel* high) {
    auto* line = new QHBoxLayout();
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(low);
    line->addStretch(1);
    line->addWidget(high);
    return line;
}

} // namespace

// Starts with the full scale, `minimum` to 127, so the bar has a valid range before the first
// setRange. The accessible name is built from both bounds and therefore set here as well.
CombiZoneRange::CombiZoneRange(int minimum, QWidget* parent)
    : QWidget(parent), minimum_(minimum), low_(minimum) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    retranslate();
}

// Takes the bounds as they come, inverted ones included; rangeRect decides what can be drawn. The
// accessible name quotes the bounds, so it has to be renewed together with the picture.
void CombiZoneRange::setRange(int low, int high) {
    if (low == low_ && high == high_) {
        return;
    }
    low_ = low;
    high_ = high;
    retranslate();
    update();
}

// Both bounds belong to the range, hence the + 1: a zone of a single key is still one step wide.
// With minimum 0 and width 256, keys 36 to 59 start at 256 × 36 / 128 = 72 and are 256 × 24 / 128
// = 48 wide.
std::optional<QRectF> CombiZoneRange::rangeRect(double width) const {
    if (high_ < low_) {
        return std::nullopt;
    }
    // A double, so that the divisions below keep their fractions; whole numbers would make the bar
    // jump in pixel steps. With minimum 1 the span is 127, and 1 to 127 fills the whole width.
    const double span = static_cast<double>(kZoneTop + 1 - minimum_);
    return QRectF(width * (low_ - minimum_) / span, 0, width * (high_ - low_ + 1) / span, kHeight);
}

// The 200 is a preferred width alone: the expanding policy lets the layout stretch the bar, while
// the height stays fixed.
QSize CombiZoneRange::sizeHint() const {
    return {200, kHeight};
}

void CombiZoneRange::retranslate() {
    setAccessibleName(localized(QStringLiteral("Bereich von %1 bis %2").arg(low_).arg(high_)));
}

// The track is painted first and the range over it, so an inverted zone leaves the bare track.
void CombiZoneRange::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(StudioTheme::withOpacity(Qt::white, 0.07));
    painter.drawRoundedRect(QRectF(rect()), kZoneCorner, kZoneCorner);
    if (const std::optional<QRectF> range = rangeRect(width())) {
        painter.setBrush(StudioTheme::withOpacity(StudioTheme::accent(), 0.8));
        painter.drawRoundedRect(*range, kZoneCorner, kZoneCorner);
    }
}

CombiZoneControls::CombiZoneControls(CombiEditorController& editor, QWidget* parent)
    : QWidget(parent), editor_(editor) {
    setObjectName(QStringLiteral("combiZoneControls"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(kZoneBoxGap);
    auto* columns = new QHBoxLayout();
    columns->setSpacing(kZoneColumnGap);

    // The stretch at the end of this column keeps the picker at the top beside the taller zone
    // columns. It is added without a stretch factor, so spare width goes to the two zones in equal
    // shares.
    QVBoxLayout* channelColumn = zoneColumn();
    channelCaption_ = StudioTheme::secondaryLabel(this, 11);
    channel_ = new QComboBox(this);
    channel_->setFixedWidth(kChannelWidth);
    channelHint_ = StudioTheme::secondaryLabel(this, 11);
    channelHint_->setFixedWidth(kChannelWidth);
    channelColumn->addWidget(channelCaption_);
    channelColumn->addWidget(channel_);
    channelColumn->addWidget(channelHint_);
    channelColumn->addStretch(1);
    columns->addLayout(channelColumn);

    QVBoxLayout* keyColumn = zoneColumn();
    keyCaption_ = StudioTheme::secondaryLabel(this, 11);
    keyLow_ = new StepControl({}, {}, 0, kZoneTop, this);
    keyHigh_ = new StepControl({}, {}, 0, kZoneTop, this);
    // The formatter runs for a value at the time it is shown and looks up the text then, so the
    // wording follows the current language. Key 60 reads as its note name followed by "· 60".
    keyLow_->setFormat([](int value) {
        return localized(QStringLiteral("Von %1 · %2").arg(combiNoteName(value)).arg(value));
    });
    keyHigh_->setFormat([](int value) {
        return localized(QStringLiteral("Bis %1 · %2").arg(combiNoteName(value)).arg(value));
    });
    auto* keySteppers = new QHBoxLayout();
    keySteppers->setSpacing(kZoneStepperGap);
    keySteppers->addWidget(keyLow_);
    keySteppers->addWidget(keyHigh_);
    keyBar_ = new CombiZoneRange(0, this);
    keyScaleLow_ = zoneScaleLabel(this);
    keyScaleHigh_ = zoneScaleLabel(this);
    keyColumn->addWidget(keyCaption_);
    keyColumn->addLayout(keySteppers);
    keyColumn->addWidget(keyBar_);
    keyColumn->addLayout(zoneScale(keyScaleLow_, keyScaleHigh_));
    columns->addLayout(keyColumn, 1);

    QVBoxLayout* velocityColumn = zoneColumn();
    velocityCaption_ = StudioTheme::secondaryLabel(this, 11);
    // Velocity zones begin at 1, not 0. The steppers here and the bar below have to share that
    // minimum, or the painted range would not match the scale labels.
    velocityLow_ = new StepControl({}, {}, 1, kZoneTop, this);
    velocityHigh_ = new StepControl({}, {}, 1, kZoneTop, this);
    velocityLow_->setFormat([](int value) { return localized(QStringLiteral("Von %1").arg(value)); });
    velocityHigh_->setFormat([](int value) { return localized(QStringLiteral("Bis %1").arg(value)); });
    auto* velocitySteppers = new QHBoxLayout();
    velocitySteppers->setSpacing(kZoneStepperGap);
    velocitySteppers->addWidget(velocityLow_);
    velocitySteppers->addWidget(velocityHigh_);
    velocityBar_ = new CombiZoneRange(1, this);
    velocityScaleLow_ = zoneScaleLabel(this);
    velocityScaleHigh_ = zoneScaleLabel(this);
    velocityColumn->addWidget(velocityCaption_);
    velocityColumn->addLayout(velocitySteppers);
    velocityColumn->addWidget(velocityBar_);
    velocityColumn->addLayout(zoneScale(velocityScaleLow_, velocityScaleHigh_));
    columns->addLayout(velocityColumn, 1);
    box->addLayout(columns);

    // Icon and text sit in a widget of their own so that refresh can show or hide the whole row
    // with one call.
    warning_ = new QWidget(this);
    auto* warningRow = new QHBoxLayout(warning_);
    warningRow->setContentsMargins(0, 0, 0, 0);
    auto* warningIcon = new QLabel(warning_);
    warningIcon->setPixmap(StudioTheme::symbol({"dialog-information"}, QStyle::SP_MessageBoxInformation)
                               .pixmap(kZoneSymbolSize, kZoneSymbolSize));
    warningText_ = new QLabel(warning_);
    warningText_->setWordWrap(true);
    warningText_->setFont(StudioTheme::font(11));
    warningText_->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(StudioTheme::warning().name()));
    warningRow->addWidget(warningIcon, 0, Qt::AlignTop);
    warningRow->addWidget(warningText_, 1);
    box->addWidget(warning_);
    note_ = StudioTheme::secondaryLabel(this, 11);
    box->addWidget(note_);

    // `activated` is sent for a choice by the user and not for setCurrentIndex, so refilling the
    // picker changes no value. The value comes from the item's data because position and channel
    // differ: index 0 holds 16, index 10 holds channel value 9.
    connect(channel_, &QComboBox::activated, this, [this](int index) {
        change(&CombiTimbreValues::midiChannel, channel_->itemData(index).toInt());
    });
    connect(keyLow_, &StepControl::stepped, this,
            [this](int value) { change(&CombiTimbreValues::keyLow, value); });
    connect(keyHigh_, &StepControl::stepped, this,
            [this](int value) { change(&CombiTimbreValues::keyHigh, value); });
    connect(velocityLow_, &StepControl::stepped, this,
            [this](int value) { change(&CombiTimbreValues::velocityLow, value); });
    connect(velocityHigh_, &StepControl::stepped, this,
            [this](int value) { change(&CombiTimbreValues::velocityHigh, value); });
    retranslate();
}

// Works on a copy, because the editor has to receive the new values through setWorking. The member
// pointer names the one field to replace; the others go back as they were, and a bound that
// crosses its partner is neither clamped nor swapped.
void CombiZoneControls::change(std::int64_t CombiTimbreValues::*field, int value) {
    CombiTimbreValues values = editor_.working();
    values.*field = value;
    editor_.setWorking(values);
}

void CombiZoneControls::retranslate() {
    channelCaption_->setText(localized(std::string_view("MIDI-Kanal")));
    channel_->setAccessibleName(localized(std::string_view("MIDI-Kanal")));
    channelHint_->setText(localized(std::string_view("Kanal 1–16 oder Global (Gch).")));
    keyCaption_->setText(localized(std::string_view("Tastaturzone")));
    keyLow_->setAccessibleName(localized(std::string_view("Tastaturzone Untergrenze")));
    keyHigh_->setAccessibleName(localized(std::string_view("Tastaturzone Obergrenze")));
    // The key scale is set without a lookup. Its numbers repeat the limits of the key steppers and
    // have to be changed along with them.
    keyScaleLow_->setText(QStringLiteral("C\u22121 · 0"));
    keyScaleHigh_->setText(QStringLiteral("G9 · 127"));
    velocityCaption_->setText(localized(std::string_view("Velocity-Bereich")));
    velocityLow_->setAccessibleName(localized(std::string_view("Velocity Untergrenze")));
    velocityHigh_->setAccessibleName(localized(std::string_view("Velocity Obergrenze")));
    velocityScaleLow_->setText(localized(std::string_view("Leicht · 1")));
    velocityScaleHigh_->setText(localized(std::string_view("Stark · 127")));
    warningText_->setText(localized(std::string_view("Untergrenze liegt über Obergrenze. Die Werte werden "
                                                     "unverändert gespeichert; daraus wird keine Hörbarkeit "
                                                     "abgeleitet.")));
    note_->setText(localized(std::string_view("Die Balken zeigen nur die eingestellten Grenzen. Vorhandene "
                                              "Slopes und MIDI-/KARMA-Routings werden nicht verändert.")));
    // setRange renews the accessible name only when a bound changes, so after a change of language
    // the bars need this call of their own.
    keyBar_->retranslate();
    velocityBar_->retranslate();
    // The picker's entries are translated texts too, and refresh is what builds them.
    refresh();
}

void CombiZoneControls::refresh() {
    const CombiTimbreValues& values = editor_.working();
    {
        // Clearing and refilling moves the current index several times; the blocker keeps those
        // steps from listeners of the picker.
        const QSignalBlocker blocker(channel_);
        channel_->clear();
        channel_->addItem(localized(std::string_view("Global (Gch)")), kZoneGlobalChannel);
        for (int channel = 0; channel < kZoneGlobalChannel; ++channel) {
            channel_->addItem(localized(QStringLiteral("Kanal %1").arg(channel + 1)), channel);
        }
        // The stored number is searched among the item data, which are ints, hence the cast. A
        // value outside 0 to 16 is not found: findData gives −1, the picker stands empty, and the
        // working value stays as it is.
        channel_->setCurrentIndex(channel_->findData(static_cast<int>(values.midiChannel)));
    }
    keyLow_->setValue(static_cast<int>(values.keyLow));
    keyHigh_->setValue(static_cast<int>(values.keyHigh));
    velocityLow_->setValue(static_cast<int>(values.velocityLow));
    velocityHigh_->setValue(static_cast<int>(values.velocityHigh));
    keyBar_->setRange(static_cast<int>(values.keyLow), static_cast<int>(values.keyHigh));
    velocityBar_->setRange(static_cast<int>(values.velocityLow), static_cast<int>(values.velocityHigh));
    // One row serves both zones and appears as soon as either is inverted. Equal bounds are in
    // order: key 60 to 60 is a zone of one key, while 60 to 59 brings up the warning and empties
    // the bar.
    warning_->setVisible(values.keyHigh < values.keyLow || values.velocityHigh < values.velocityLow);
}

} // namespace tessaro::app
