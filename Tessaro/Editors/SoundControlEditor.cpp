/*
 * Builds the form for a sound's volume, tempo, KARMA switches, effect slots and master returns,
 * with AdvancedSoundEditor below it. The controls pass user input straight to
 * SoundEditorController, and the form keeps no values of its own. Changes of the controller, the
 * sound details, the project or the running work lead to refresh, which fetches the settings to
 * show and rewrites the controls from them. A sound whose controls are not owned is shown as a
 * read-only source view without the save buttons.
 */
#include "Tessaro/Editors/SoundControlEditor.h"

#include "PCG/SoundParameterCatalog.h"
#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Editors/AdvancedSoundEditor.h"
#include "Tessaro/Setlists/DraftSlotEditorView.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace tessaro::app {

namespace {

constexpr int kSoundColumnGap = 18;
constexpr int kSoundMainGap = 24;
constexpr int kSoundReturnGap = 28;
constexpr int kSoundGridRowGap = 14;
constexpr int kSoundGridColumns = 4;
constexpr int kSoundVolumeWidth = 250;
constexpr int kSoundTempoWidth = 270;
constexpr int kSoundSymbolSize = 14;
// Tempo is counted in hundredths of a BPM, so one step is a whole BPM.
constexpr int kTempoStep = 100;

// The byte before the slot's switch byte holds the slot's effect type.
std::int64_t effectTypeIn(ByteView record, int slot) {
    // The slot is used as an index without a check, so callers have to keep it below the number of
    // effect slots. A record too short to hold the byte gives type 0.
    const std::size_t offset = SoundCommonSettings::effectOffsets[static_cast<std::size_t>(slot)] - 1;
    return offset < record.size() ? record[offset] : 0;
}

} // namespace

QString shownEffectTypeName(std::int64_t type) {
    // The name is a string view, which need not end in a null character, so its length is passed
    // along.
    if (const std::optional<std::string_view> name = PCGEffectCatalog::name(type)) {
        return localized(QString::fromUtf8(name->data(), static_cast<qsizetype>(name->size())));
    }
    // A type the catalog does not know is shown by its number, for example "Effekt 250".
    return localized(QStringLiteral("Effekt %1").arg(type));
}

// editor, details and tasks are kept as references and have to outlive the form; project is needed
// only to connect its signal.
SoundControlEditor::SoundControlEditor(SoundEditorController& editor, SoundDetails& details,
                                       ProjectSession& project, TaskRunner& tasks, QWidget* parent)
    : StudioPanel(parent), editor_(editor), details_(details), tasks_(tasks) {
    setObjectName(QStringLiteral("soundControlEditor"));
    QVBoxLayout* layout = column();
    layout->setSpacing(kSoundColumnGap);

    auto* header = new QHBoxLayout();
    title_ = new QLabel(this);
    title_->setFont(StudioTheme::font(20, QFont::Bold));
    stateIcon_ = new QLabel(this);
    state_ = StudioTheme::secondaryLabel(this, 11);
    state_->setWordWrap(false);
    header->addWidget(title_);
    header->addStretch(1);
    header->addWidget(stateIcon_);
    header->addWidget(state_);
    layout->addLayout(header);

    mainRow_ = new QWidget(this);
    auto* main = new QHBoxLayout(mainRow_);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(kSoundMainGap);
    volume_ = new StepControl({}, {}, 0, static_cast<int>(SoundEditorController::kMaximumLevel), mainRow_);
    volume_->setFixedWidth(kSoundVolumeWidth);
    // The text is put together anew at each call, so it follows the language in use at that
    // moment.
    volume_->setFormat(
        [](int value) { return localized(QStringLiteral("Master-Lautstärke · %1").arg(value)); });
    main->addWidget(volume_);
    tempo_ = new StepControl({}, {}, static_cast<int>(SoundEditorController::kMinimumTempo),
                             static_cast<int>(SoundEditorController::kMaximumTempo), mainRow_);
    tempo_->setFixedWidth(kSoundTempoWidth);
    tempo_->setStep(kTempoStep);
    tempo_->setFormat([](int value) {
        // Two decimals, as the value is in hundredths: 12050 reads "120.50 BPM".
        return localized(QStringLiteral("Tempo · %1 BPM").arg(static_cast<double>(value) / 100.0, 0, 'f', 2));
    });
    main->addWidget(tempo_);
    main->addStretch(1);
    karma_ = new QCheckBox(mainRow_);
    latch_ = new QCheckBox(mainRow_);
    main->addWidget(karma_);
    main->addWidget(latch_);
    layout->addWidget(mainRow_);

    layout->addWidget(StudioTheme::dividerLine(Qt::Horizontal, this));

    grid_ = new QWidget(this);
    // The slots read IFX 1 to TFX 2 in the instrument's order in every language.
    grid_->setLayoutDirection(Qt::LeftToRight);
    auto* cells = new QGridLayout(grid_);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setVerticalSpacing(kSoundGridRowGap);
    for (int slot = 0; slot < SoundParameterCatalog::kEffectSlotCount; ++slot) {
        // The same index links the switch, the name and the type label of a slot, which refresh
        // relies on when it fills them.
        const auto index = static_cast<std::size_t>(slot);
        auto* cell = new QWidget(grid_);
        auto* row = new QHBoxLayout(cell);
        row->setContentsMargins(0, 0, 0, 0);
        effects_[index] = new QCheckBox(cell);
        auto* names = new QVBoxLayout();
        names->setSpacing(3);
        effectNames_[index] = new QLabel(cell);
        effectNames_[index]->setFont(StudioTheme::font(13, QFont::Medium));
        effectTypes_[index] = StudioTheme::secondaryLabel(cell, 11);
        effectTypes_[index]->setWordWrap(false);
        names->addWidget(effectNames_[index]);
        names->addWidget(effectTypes_[index]);
        row->addWidget(effects_[index], 0, Qt::AlignTop);
        row->addLayout(names, 1);
        // Fills the grid row by row: with four columns, slot 5 lands in row 1, column 1, both
        // counted from 0.
        cells->addWidget(cell, slot / kSoundGridColumns, slot % kSoundGridColumns, Qt::AlignLeft);
        // The slot is captured by value, because the handler runs long after the loop has ended.
        // toggled also fires when code changes the check mark, so refresh has to block it.
        connect(effects_[index], &QCheckBox::toggled, &editor_,
                [this, slot](bool on) { editor_.setEffectEnabled(slot, on); });
    }
    for (int column = 0; column < kSoundGridColumns; ++column) {
        // Equal stretch and an equal minimum width keep the columns even, although the effect
        // names differ in length.
        cells->setColumnStretch(column, 1);
        cells->setColumnMinimumWidth(column, 10);
    }
    layout->addWidget(grid_);

    returnRow_ = new QWidget(this);
    auto* returns = new QHBoxLayout(returnRow_);
    returns->setContentsMargins(0, 0, 0, 0);
    returns->setSpacing(kSoundReturnGap);
    for (int index = 0; index < 2; ++index) {
        const auto at = static_cast<std::size_t>(index);
        returns_[at] = new StepControl({}, {}, 0, static_cast<int>(SoundEditorController::kMaximumLevel), returnRow_);
        returns_[at]->setFixedWidth(kSoundVolumeWidth);
        // Captured by value for the same reason as the slot above. The label counts from 1 while
        // setMasterReturn gets the index from 0, so index 0 reads "MFX 1 Return".
        returns_[at]->setFormat([index](int value) {
            return localized(QStringLiteral("MFX %1 Return · %2").arg(index + 1).arg(value));
        });
        returns->addWidget(returns_[at]);
        connect(returns_[at], &StepControl::stepped, &editor_,
                [this, index](int value) { editor_.setMasterReturn(index, value); });
    }
    returns->addStretch(1);
    layout->addWidget(returnRow_);

    note_ = StudioTheme::secondaryLabel(this, 11);
    layout->addWidget(note_);
    // Works on the same controller and details as this form, so both parts edit one sound.
    advanced_ = new AdvancedSoundEditor(editor_, details_, this);
    layout->addWidget(advanced_);

    buttons_ = new QWidget(this);
    auto* buttonRow = new QHBoxLayout(buttons_);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    save_ = new QPushButton(buttons_);
    save_->setDefault(true);
    discard_ = new QPushButton(buttons_);
    original_ = new QPushButton(buttons_);
    buttonRow->addStretch(1);
    buttonRow->addWidget(save_);
    buttonRow->addWidget(discard_);
    buttonRow->addWidget(original_);
    buttonRow->addStretch(1);
    layout->addWidget(buttons_);

    connect(volume_, &StepControl::stepped, &editor_, [this](int value) { editor_.setMasterVolume(value); });
    connect(tempo_, &StepControl::stepped, &editor_, [this](int value) { editor_.setTempo(value); });
    connect(karma_, &QCheckBox::toggled, &editor_, &SoundEditorController::setKarmaEnabled);
    connect(latch_, &QCheckBox::toggled, &editor_, &SoundEditorController::setKarmaLatch);
    // Saving the edits and going back to the original settings use the same controller call and
    // differ only in its last argument.
    connect(save_, &QPushButton::clicked, &editor_, [this] { editor_.saveSoundEditor({}, false); });
    connect(discard_, &QPushButton::clicked, &editor_, [this] { editor_.loadSoundEditor(true); });
    connect(original_, &QPushButton::clicked, &editor_, [this] { editor_.saveSoundEditor({}, true); });
    connect(&editor_, &SoundEditorController::changed, this, &SoundControlEditor::refresh);
    connect(&details_, &SoundDetails::detailChanged, this, &SoundControlEditor::refresh);
    connect(&project, &ProjectSession::projectChanged, this, &SoundControlEditor::refresh);
    // Running work locks the form, so the start and the end of it have to lead to refresh too.
    connect(&tasks_, &TaskRunner::loadingChanged, this, &SoundControlEditor::refresh);
    // Has to come last: it sets texts on widgets created above and ends in refresh, which also
    // gives the controls their first values.
    retranslate();
}

void SoundControlEditor::retranslate() {
    title_->setText(localized(std::string_view("Klang · Effekte & KARMA")));
    karma_->setText(localized(std::string_view("KARMA")));
    latch_->setText(localized(std::string_view("Latch")));
    note_->setText(localized(std::string_view("Erweiterte Engine-, Effekt- und KARMA-Parameter findest du unten. "
                                              "Änderungen gelten für alle Verwendungen dieser Fassung.")));
    save_->setText(localized(std::string_view("Klangeinstellungen speichern")));
    discard_->setText(localized(std::string_view("Klangentwurf verwerfen")));
    original_->setText(localized(std::string_view("Original-Klangeinstellungen")));
    advanced_->retranslate();
    // The state word and the effect names and types are translated in refresh, so a change of
    // language is complete only after it has run.
    refresh();
}

void SoundControlEditor::refresh() {
    const std::optional<SoundDetail>& detail = details_.detail();
    const std::optional<SoundCommonSettings> shown =
        detail ? editor_.shownSettings(*detail) : std::optional<SoundCommonSettings>();
    // Without a sound, or without settings to show for it, the form hides itself. Everything below
    // the early return may therefore dereference both detail and shown.
    setVisible(shown.has_value());
    if (!shown) {
        return;
    }
    const bool owned = editor_.ownsSoundControls(*detail);
    const bool unsaved = editor_.hasUnsavedSoundEdits();
    // Locks the whole form during work. The finer settings below stay in force, because a child
    // widget is usable only if its parents are enabled as well.
    setEnabled(!tasks_.loading());
    // Ownership is looked at first, so a source view is never labelled as saved or unsaved.
    state_->setText(!owned ? localized(std::string_view("Quellansicht"))
                    : unsaved ? localized(std::string_view("Ungespeichert"))
                              : localized(std::string_view("Gespeichert")));
    stateIcon_->setPixmap((owned ? StudioTheme::ownSymbol("Sliders")
                                 : StudioTheme::symbol({"object-locked", "changes-prevent"},
                                                       QStyle::SP_MessageBoxInformation))
                              .pixmap(kSoundSymbolSize, kSoundSymbolSize));

    // Only the rows are disabled here, not the form, so a source view still shows its values and
    // advanced_ is left to decide for itself.
    mainRow_->setEnabled(owned);
    returnRow_->setEnabled(owned);
    volume_->setValue(static_cast<int>(shown->masterVolume));
    tempo_->setValue(static_cast<int>(shown->tempo));
    {
        // setChecked emits toggled when the state changes. Unblocked, merely showing another sound
        // would send its values to the controller as if the user had edited them. The braces end
        // the blocking right after the two calls.
        const QSignalBlocker karmaBlock(karma_);
        const QSignalBlocker latchBlock(latch_);
        karma_->setChecked(shown->karmaEnabled);
        latch_->setChecked(shown->karmaLatch);
    }

    // The view does not own its bytes, so current has to stay alive as long as record is used.
    // Without a current record the original one is shown, which then has to be present.
    const std::optional<Bytes> current = editor_.currentSoundRecord(*detail);
    const ByteView record = current ? ByteView(*current) : ByteView(*detail->originalRecord);
    for (int slot = 0; slot < SoundParameterCatalog::kEffectSlotCount; ++slot) {
        const auto index = static_cast<std::size_t>(slot);
        const QString name = effectSlotName(slot);
        effectNames_[index]->setText(localized(name));
        // The type comes from the bytes of the record, while the check mark below comes from the
        // shown settings.
        effectTypes_[index]->setText(shownEffectTypeName(effectTypeIn(record, slot)));
        const QSignalBlocker block(effects_[index]);
        // A slot for which the settings hold no entry is shown as switched off.
        effects_[index]->setChecked(index < shown->effectsEnabled.size() && shown->effectsEnabled[index]);
        effects_[index]->setEnabled(owned);
        effects_[index]->setAccessibleName(localized(QStringLiteral("%1 aktiv").arg(name)));
    }
    for (int index = 0; index < 2; ++index) {
        const auto at = static_cast<std::size_t>(index);
        // A missing return level is shown as 0 instead of being read past the end of the list.
        const std::int64_t value = at < shown->masterReturns.size() ? shown->masterReturns[at] : 0;
        returns_[at]->setValue(static_cast<int>(value));
    }

    // In a source view there is nothing to save, so the row of buttons disappears instead of being
    // greyed out.
    buttons_->setVisible(owned);
    save_->setEnabled(unsaved);
    discard_->setEnabled(unsaved);
    // This button does not depend on unsaved edits, unlike the other two, but on whether the
    // controller holds a previous state.
    original_->setEnabled(editor_.soundPrevious().has_value());
}

} // namespace tessaro::app
