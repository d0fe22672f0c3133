/*
 * Builds the form for a set list's graphic EQ, bypass, input trim and display options and keeps it
 * in step with the controllers. The widgets are only a view: input goes straight to
 * SetlistSettingsEditor or ExportWorkflow, and their change signals, like the TaskRunner's, run
 * refresh, which writes the current state back into the widgets. The constructor creates and
 * connects everything once and ends in retranslate, which sets the fixed texts and then calls
 * refresh for those that depend on state. While refresh writes a value, that widget's signals are
 * blocked, so showing a setting is not mistaken for editing it.
 */
#include "Tessaro/Views/SetlistEQEditor.h"

#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/StudioTheme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tessaro::app {

namespace {

constexpr int kEQEditorGap = 14;
constexpr int kEQRowGap = 24;
constexpr int kBandGap = 12;
constexpr int kCaptionSize = 11;
constexpr int kPickerMaximumWidth = 330;
constexpr int kSliderHeight = 150;

// Runs inside the constructor's initialiser list, so it relies on nothing but the parent passed
// in. The label starts empty and gets its text from retranslate or refresh; word wrap lets a long
// sentence break instead of widening the editor.
QLabel* captionLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(StudioTheme::font(kCaptionSize));
    label->setWordWrap(true);
    StudioTheme::useSecondaryText(label);
    return label;
}

} // namespace

// Members are initialised in the order the class declares them, not in the order of this list.
// own_ is the parent of bypass_ and of the members listed after it, so it has to be declared
// before them, or they would receive an uninitialised pointer.
SetlistEQEditor::SetlistEQEditor(SetlistSettingsEditor& editor, ExportWorkflow& exportWorkflow,
                                 TaskRunner& tasks, QWidget* parent)
    : QWidget(parent), editor_(editor), exportWorkflow_(exportWorkflow), tasks_(tasks),
      heading_(new QLabel(this)), setlistName_(new QLabel(this)), caption_(captionLabel(this)),
      startOwn_(new QPushButton(this)), readSource_(new QPushButton(this)), readBase_(new QPushButton(this)),
      own_(new QWidget(this)), keepBase_(new QCheckBox(this)), bypass_(new QCheckBox(own_)),
      trim_(new QSpinBox(own_)), trimLabel_(new QLabel(own_)), flatten_(new QPushButton(own_)),
      bandCaption_(captionLabel(own_)), slotStyleLabel_(new QLabel(own_)), slotStyle_(new QComboBox(own_)),
      controlSurface_(new QCheckBox(own_)), save_(new QPushButton(own_)), discard_(new QPushButton(own_)),
      basis_(new QPushButton(own_)), state_(new QLabel(own_)), footnote_(captionLabel(own_)) {
    setObjectName(QStringLiteral("setlistEQEditor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kEQEditorGap);

    auto* header = new QHBoxLayout();
    auto* symbol = new QLabel(this);
    symbol->setPixmap(StudioTheme::ownSymbol("Sliders").pixmap(16, 16));
    heading_->setFont(StudioTheme::font(14, QFont::DemiBold));
    // A name is user data: with plain text, one that contains something like "<b>" appears
    // literally instead of being rendered as markup.
    setlistName_->setTextFormat(Qt::PlainText);
    StudioTheme::useSecondaryText(setlistName_);
    header->addWidget(symbol);
    header->addWidget(heading_);
    header->addStretch(1);
    header->addWidget(setlistName_);
    column->addLayout(header);
    column->addWidget(caption_);

    auto* sources = new QHBoxLayout();
    // The order here is the order on screen. Refresh shows and hides each button separately, and
    // the stretch after them keeps the visible ones together on the left.
    for (QPushButton* button : {startOwn_, readSource_, readBase_}) {
        sources->addWidget(button);
    }
    sources->addStretch(1);
    column->addLayout(sources);

    auto* ownColumn = new QVBoxLayout(own_);
    ownColumn->setContentsMargins(0, 0, 0, 0);
    ownColumn->setSpacing(kEQEditorGap);
    auto* levels = new QHBoxLayout();
    levels->setSpacing(kEQRowGap);
    trim_->setRange(0, static_cast<int>(PCGSetlistSettings::kMaximumInputTrim));
    trim_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    auto* trimRow = new QHBoxLayout();
    trimRow->addWidget(trimLabel_);
    trimRow->addWidget(trim_);
    levels->addWidget(bypass_);
    levels->addLayout(trimRow);
    levels->addStretch(1);
    levels->addWidget(flatten_);
    ownColumn->addLayout(levels);
    ownColumn->addWidget(bandCaption_);
    ownColumn->addWidget(buildBands());

    auto* display = new QHBoxLayout();
    display->setSpacing(kEQRowGap);
    // The three entries are placeholders that retranslate names by index. Adding them moves the
    // current index from -1 to 0, which must happen before currentIndexChanged is connected below,
    // or building the form would already set a slot style.
    slotStyle_->addItems({QString(), QString(), QString()});
    slotStyle_->setMaximumWidth(kPickerMaximumWidth);
    auto* picker = new QHBoxLayout();
    picker->addWidget(slotStyleLabel_);
    picker->addWidget(slotStyle_);
    display->addLayout(picker);
    display->addWidget(controlSurface_);
    display->addStretch(1);
    ownColumn->addLayout(display);

    auto* saving = new QHBoxLayout();
    save_->setDefault(true);
    // The :enabled selector limits the accent colour to the state in which there is something to
    // save; a disabled button does not get it.
    save_->setStyleSheet(QStringLiteral("QPushButton:enabled { background: %1; color: white; }")
                             .arg(StudioTheme::accent().name()));
    saving->addWidget(save_);
    saving->addWidget(discard_);
    saving->addWidget(basis_);
    saving->addStretch(1);
    state_->setFont(StudioTheme::font(kCaptionSize));
    saving->addWidget(state_);
    ownColumn->addLayout(saving);
    ownColumn->addWidget(footnote_);
    // own_ and keepBase_ both stand in the column, but refresh shows exactly one of them,
    // depending on whether the set list has its own settings.
    column->addWidget(own_);
    column->addWidget(keepBase_);
    column->addStretch(1);

    connect(startOwn_, &QPushButton::clicked, &editor_, &SetlistSettingsEditor::startOwnSettings);
    connect(readSource_, &QPushButton::clicked, &editor_, &SetlistSettingsEditor::readFromSource);
    connect(readBase_, &QPushButton::clicked, &editor_, &SetlistSettingsEditor::readFromExportBase);
    connect(bypass_, &QCheckBox::toggled, &editor_, &SetlistSettingsEditor::setBypass);
    connect(trim_, &QSpinBox::valueChanged, &editor_, &SetlistSettingsEditor::setInputTrim);
    connect(flatten_, &QPushButton::clicked, &editor_, &SetlistSettingsEditor::resetBands);
    connect(slotStyle_, &QComboBox::currentIndexChanged, &editor_, &SetlistSettingsEditor::setSlotStyle);
    connect(controlSurface_, &QCheckBox::toggled, &editor_, &SetlistSettingsEditor::setControlAssignFromSlot);
    // A lambda is needed because clicked carries the button's checked state. Connected directly,
    // that bool would become the argument of saveEQEditor, and as neither button is checkable,
    // save_ and basis_ would both pass false.
    connect(save_, &QPushButton::clicked, this, [this] { editor_.saveEQEditor(false); });
    connect(discard_, &QPushButton::clicked, &editor_, &SetlistSettingsEditor::loadEQEditor);
    connect(basis_, &QPushButton::clicked, this, [this] { editor_.saveEQEditor(true); });
    connect(keepBase_, &QCheckBox::toggled, &exportWorkflow_,
            &ExportWorkflow::setPreserveBaseSetlistSettings);
    // These three signals are what makes the form follow its controllers. A change made elsewhere,
    // such as another set list becoming current, shows here only if one of them is emitted.
    connect(&editor_, &SetlistSettingsEditor::settingsChanged, this, &SetlistEQEditor::refresh);
    connect(&exportWorkflow_, &ExportWorkflow::changed, this, &SetlistEQEditor::refresh);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &SetlistEQEditor::refresh);
    // Has to stay last: it writes to the band sliders and, through refresh, to nearly every widget
    // made above.
    retranslate();
}

// Makes one column per band, with frequency, slider and value, and stores the widgets in arrays
// indexed by band. Runs once from the constructor, before retranslate and refresh go through those
// arrays. The returned frame already belongs to own_; the caller only places it in a layout.
QWidget* SetlistEQEditor::buildBands() {
    auto* area = new QFrame(own_);
    area->setObjectName(QStringLiteral("setlistEQBands"));
    // The selector names this frame, so the background and the rounded corners do not spread to
    // the labels and sliders inside it.
    area->setStyleSheet(
        QStringLiteral("#setlistEQBands { background: rgba(255, 255, 255, 9); border-radius: 8px; }"));
    auto* columns = new QHBoxLayout(area);
    columns->setContentsMargins(kBandGap, kBandGap, kBandGap, kBandGap);
    columns->setSpacing(kBandGap);
    for (std::size_t band = 0; band < kBands; ++band) {
        auto* bandColumn = new QVBoxLayout();
        bandColumn->setSpacing(6);
        frequencies_[band] =
            new QLabel(SetlistSettingsEditor::frequencyLabel(PCGSetlistSettings::frequencies[band]), area);
        frequencies_[band]->setFont(StudioTheme::font(kCaptionSize, QFont::DemiBold));
        sliders_[band] = new QSlider(Qt::Vertical, area);
        // Slider positions are half decibels, because a QSlider holds only integers: 7 stands for
        // 3.5 dB and -7 for -3.5 dB. The limit is cast to int before the minus is applied, so the
        // negation is done on a signed number.
        sliders_[band]->setRange(-static_cast<int>(PCGSetlistSettings::kBandLimitHalfDB),
                                 static_cast<int>(PCGSetlistSettings::kBandLimitHalfDB));
        sliders_[band]->setSingleStep(1);
        // Two half-decibel positions, so a page step moves a band by one whole dB while a single
        // step moves it by 0.5 dB.
        sliders_[band]->setPageStep(2);
        sliders_[band]->setMinimumHeight(kSliderHeight);
        values_[band] = new QLabel(area);
        values_[band]->setFont(StudioTheme::font(kCaptionSize));
        // As wide as the widest value, so the column does not jitter while a slider moves.
        values_[band]->setMinimumWidth(
            QFontMetrics(values_[band]->font()).horizontalAdvance(QStringLiteral("-18.0")));
        values_[band]->setAlignment(Qt::AlignCenter);
        for (QWidget* item :
             std::initializer_list<QWidget*>{frequencies_[band], sliders_[band], values_[band]}) {
            bandColumn->addWidget(item, 0, Qt::AlignHCenter);
        }
        columns->addLayout(bandColumn, 1);
        // band is captured by value, since the loop variable is gone when the slider moves. The
        // value label is not written here; it changes when refresh next runs.
        connect(sliders_[band], &QSlider::valueChanged, this,
                [this, band](int value) { editor_.setBand(static_cast<int>(band), value); });
    }
    return area;
}

void SetlistEQEditor::retranslate() {
    heading_->setText(localized(std::string_view("Setlist · Graphic EQ")));
    startOwn_->setText(localized(std::string_view("Eigene Einstellungen anlegen")));
    readSource_->setText(localized(std::string_view("Aus linker Setlist lesen")));
    readBase_->setText(localized(std::string_view("Aus Exportbasis lesen")));
    bypass_->setText(localized(std::string_view("EQ-Bypass")));
    flatten_->setText(localized(std::string_view("Bänder auf 0 dB")));
    bandCaption_->setText(localized(std::string_view("Bandpegel · −18 bis +18 dB in 0,5-dB-Schritten")));
    for (std::size_t band = 0; band < kBands; ++band) {
        // The frequency is inserted before the lookup, so localized receives the finished text.
        // The name tells assistive technology which band a slider belongs to, as the visible
        // frequency is a separate label.
        sliders_[band]->setAccessibleName(
            localized(QStringLiteral("EQ %1 Hz").arg(PCGSetlistSettings::frequencies[band])));
    }
    slotStyleLabel_->setText(localized(std::string_view("Anzeige am Kronos")));
    slotStyle_->setItemText(0, localized(std::string_view("16 Slots")));
    slotStyle_->setItemText(1, localized(std::string_view("8 Slots")));
    slotStyle_->setItemText(2, localized(std::string_view("4 Slots")));
    controlSurface_->setText(localized(std::string_view("Control Surface folgt Slot")));
    save_->setText(localized(std::string_view("Einstellungen speichern")));
    discard_->setText(localized(std::string_view("Entwurf verwerfen")));
    basis_->setText(localized(std::string_view("Wieder Basis verwenden")));
    footnote_->setText(localized(std::string_view("Die Slotanzeige gilt für den Kronos. Weitere "
                                                  "Setlist-Felder bleiben aus der Exportbasis erhalten.")));
    keepBase_->setText(
        localized(std::string_view("Basis-Einstellungen für Setlists ohne eigene Werte beibehalten")));
    // The caption, the saved state, the trim label and the text for no set list are chosen in
    // refresh, so a language change has to run it too.
    refresh();
}

void SetlistEQEditor::refresh() {
    const DraftSetlist* setlist = editor_.currentSetlist();
    // Disabling the editor disables all its children, so one call blocks input both while work
    // runs and when there is no set list to edit.
    setEnabled(!tasks_.loading() && setlist != nullptr);
    // The name is data, shown as stored.
    setlistName_->setText(setlist != nullptr ? QString::fromStdString(setlist->name)
                                             : localized(std::string_view("Keine Setlist")));
    // Decides which form is on screen: with own settings the controls in own_, without them the
    // button to create some and the check box for keeping the base's values.
    const bool own = editor_.eqUsesOwnSettings();
    caption_->setText(
        own ? localized(std::string_view("Eigene Einstellungen für diese gesamte Setlist"))
            : localized(std::string_view("Keine eigenen Werte gespeichert. Beim Export gilt die "
                                         "gewählte Regel für die Basis.")));
    startOwn_->setVisible(!own);
    readSource_->setVisible(editor_.canReadFromSource());
    readBase_->setVisible(editor_.exportBaseSetlist().has_value());
    own_->setVisible(own);
    keepBase_->setVisible(!own);
    {
        // Without the blocker, setChecked would emit toggled whenever the state differs and send
        // the value just read back to the export workflow.
        const QSignalBlocker quiet(keepBase_);
        keepBase_->setChecked(exportWorkflow_.preserveBaseSetlistSettings());
    }

    // Read even when own_ is hidden, so its controls already hold the working values when the
    // block appears.
    const PCGSetlistSettings& settings = editor_.eqWorkingSettings();
    {
        // All four are blocked before the first is written. Otherwise a changed bypass would call
        // the editor in the middle of the refresh, while the other controls still show old values.
        const QSignalBlocker quietBypass(bypass_);
        const QSignalBlocker quietTrim(trim_);
        const QSignalBlocker quietStyle(slotStyle_);
        const QSignalBlocker quietSurface(controlSurface_);
        bypass_->setChecked(settings.bypass);
        // The spin box clamps to the range set in the constructor. As its signals are blocked, a
        // clamped value is shown but not written back to the settings.
        trim_->setValue(static_cast<int>(settings.inputTrim));
        // The enum's number is used directly as the index, so the entries must keep its order: 0
        // is 16 slots, 1 is 8 and 2 is 4.
        slotStyle_->setCurrentIndex(static_cast<int>(settings.slotStyle));
        controlSurface_->setChecked(settings.controlAssignFromSlot);
    }
    // The value stands in the field beside it, once.
    trimLabel_->setText(localized(std::string_view("Input Trim")));
    // Bounded by both the widget arrays and the stored levels. If fewer levels than bands were
    // stored, the remaining sliders would keep what they last showed.
    for (std::size_t band = 0; band < kBands && band < settings.bandHalfDB.size(); ++band) {
        const QSignalBlocker quiet(sliders_[band]);
        sliders_[band]->setValue(static_cast<int>(settings.bandHalfDB[band]));
        values_[band]->setText(SetlistSettingsEditor::decibelText(settings.bandHalfDB[band]));
    }

    const bool unsaved = editor_.hasUnsavedSetlistSettings();
    // Saving and discarding make sense only with a pending draft, so both buttons follow the same
    // flag as the state text and its colour. basis_ does not depend on it.
    save_->setEnabled(unsaved);
    discard_->setEnabled(unsaved);
    state_->setText(unsaved ? localized(std::string_view("Ungespeichert"))
                            : localized(std::string_view("Gespeichert")));
    state_->setStyleSheet(unsaved ? QStringLiteral("color: #FFD60A;")
                                  : QStringLiteral("color: %1;").arg(StudioTheme::secondaryText().name()));
}

} // namespace tessaro::app
