/*
 * Edits one timbre of the combi shown in the sound details: its program, status, volume, pan,
 * transpose and zones. The controls hold no values of their own. User input goes through change()
 * into the controller's working values, and refresh() copies those values back into the controls
 * whenever the controller, the details or the task runner report a change. Saving, discarding and
 * restoring are left to the controller. The constructor builds the widgets, connects them and ends
 * with retranslate(), which sets the fixed texts and then calls refresh() for the first fill.
 */
#include "Tessaro/Views/CombiEditorPanel.h"

#include "Tessaro/Controllers/SlotLabels.h"
#include "Tessaro/Views/CombiTimbreTable.h"
#include "Tessaro/Views/CombiZoneControls.h"
#include "Tessaro/Views/DraftSlotEditorView.h"
#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/StudioTheme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaro::app {

namespace {

constexpr int kPanelPartGap = 16;
constexpr int kPanelProgramGap = 20;
constexpr int kPanelValueGap = 28;
constexpr int kPanelValueCaptionGap = 10;
constexpr int kPanelButtonGap = 10;
constexpr int kPanelSymbolSize = 14;
constexpr int kPanelVolumeWidth = 170;
constexpr int kPanelPanWidth = 190;
constexpr int kPanelTransposeWidth = 170;
// Used for both ends of the transpose stepper, which so runs from -60 to 60.
constexpr int kPanelTransposeRange = 60;
// Upper end of the volume and pan steppers alike; both start at 0.
constexpr int kPanelLevelTop = 127;

// A value column: the caption above its stepper.
QVBoxLayout* panelValueColumn(QLabel* caption, StepControl* stepper, int width) {
    // The layout is created without a parent. The caller has to add it to another layout, which
    // takes ownership; until then nothing would delete it.
    auto* column = new QVBoxLayout();
    column->setSpacing(kPanelValueCaptionGap);
    stepper->setFixedWidth(width);
    column->addWidget(caption);
    column->addWidget(stepper);
    // Caption and stepper stay together at the top beside the taller button column.
    column->addStretch(1);
    return column;
}

} // namespace

// The four references are kept for the panel's whole life, so the objects behind them have to
// outlive it.
CombiEditorPanel::CombiEditorPanel(CombiEditorController& editor, SoundDetails& details, TaskRunner& tasks,
                                   WorkspacePresenter& presenter, QWidget* parent)
    : StudioPanel(parent), editor_(editor), details_(details), tasks_(tasks), presenter_(presenter) {
    setObjectName(QStringLiteral("combiEditorPanel"));

    // The message row and the editor area below are alternatives: while a combi is shown,
    // refresh() makes exactly one of them visible, depending on whether there is an editable
    // timbre.
    messageRow_ = new QWidget(this);
    auto* messageLine = new QHBoxLayout(messageRow_);
    messageLine->setContentsMargins(0, 0, 0, 0);
    lock_ = new QLabel(messageRow_);
    lock_->setPixmap(
        StudioTheme::symbol({"object-locked", "changes-prevent"}, QStyle::SP_MessageBoxInformation)
            .pixmap(kPanelSymbolSize, kPanelSymbolSize));
    message_ = StudioTheme::secondaryLabel(messageRow_, 13);
    messageLine->addWidget(lock_, 0, Qt::AlignTop);
    messageLine->addWidget(message_, 1);
    column()->addWidget(messageRow_);

    editorArea_ = new QWidget(this);
    auto* parts = new QVBoxLayout(editorArea_);
    parts->setContentsMargins(0, 0, 0, 0);
    parts->setSpacing(kPanelPartGap);

    auto* titleLine = new QHBoxLayout();
    title_ = new QLabel(editorArea_);
    title_->setFont(StudioTheme::font(20, QFont::Bold));
    stateIcon_ = new QLabel(editorArea_);
    state_ = new QLabel(editorArea_);
    state_->setFont(StudioTheme::font(11));
    titleLine->addWidget(title_);
    titleLine->addStretch(1);
    titleLine->addWidget(stateIcon_);
    titleLine->addWidget(state_);
    parts->addLayout(titleLine);

    auto* programLine = new QHBoxLayout();
    programLine->setSpacing(kPanelProgramGap);
    program_ = new QPushButton(editorArea_);
    program_->setObjectName(QStringLiteral("combiProgramChange"));
    program_->setIcon(StudioTheme::symbol({"audio-x-generic", "media-playback-start"}, QStyle::SP_MediaPlay));
    statusCaption_ = new QLabel(editorArea_);
    status_ = new QComboBox(editorArea_);
    status_->setFixedWidth(kStatusWidth);
    auto* statusPair = new QHBoxLayout();
    statusPair->addWidget(statusCaption_);
    statusPair->addWidget(status_);
    programLine->addWidget(program_);
    programLine->addLayout(statusPair);
    programLine->addStretch(1);
    parts->addLayout(programLine);

    programNote_ = StudioTheme::secondaryLabel(editorArea_, 11);
    parts->addWidget(programNote_);

    auto* valueLine = new QHBoxLayout();
    valueLine->setSpacing(kPanelValueGap);
    volumeCaption_ = StudioTheme::secondaryLabel(editorArea_, 11);
    // Each value is typed or stepped; its caption stands above it.
    volume_ = new StepControl({}, {}, 0, kPanelLevelTop, editorArea_);
    panCaption_ = StudioTheme::secondaryLabel(editorArea_, 11);
    // The steppers are given no word of their own, as the caption stands above. Their field
    // therefore takes its accessible name from the control, which retranslate() sets.
    pan_ = new StepControl({}, {}, 0, kPanelLevelTop, editorArea_);
    transposeCaption_ = StudioTheme::secondaryLabel(editorArea_, 11);
    transpose_ = new StepControl({}, {}, -kPanelTransposeRange, kPanelTransposeRange, editorArea_);
    transpose_->setSigned(true);
    valueLine->addLayout(panelValueColumn(volumeCaption_, volume_, kPanelVolumeWidth), 0);
    valueLine->addLayout(panelValueColumn(panCaption_, pan_, kPanelPanWidth), 0);
    valueLine->addLayout(panelValueColumn(transposeCaption_, transpose_, kPanelTransposeWidth), 0);
    valueLine->addStretch(1);
    auto* buttons = new QVBoxLayout();
    buttons->setSpacing(kPanelButtonGap);
    save_ = new QPushButton(editorArea_);
    StudioTheme::useProminentStyle(save_);
    discard_ = new QPushButton(editorArea_);
    restore_ = new QPushButton(editorArea_);
    buttons->addWidget(save_, 0, Qt::AlignRight);
    buttons->addWidget(discard_, 0, Qt::AlignRight);
    buttons->addWidget(restore_, 0, Qt::AlignRight);
    valueLine->addLayout(buttons);
    parts->addLayout(valueLine);

    parts->addWidget(StudioTheme::dividerLine(Qt::Horizontal, editorArea_));
    zones_ = new CombiZoneControls(editor_, editorArea_);
    parts->addWidget(zones_);
    exportNote_ = StudioTheme::secondaryLabel(editorArea_, 13);
    parts->addWidget(exportNote_);
    column()->addWidget(editorArea_);

    // Detail and timbre are looked up at the moment of the click, not captured, because the
    // selection can change after the connection is made. If either is missing, the click does
    // nothing.
    connect(program_, &QPushButton::clicked, this, [this] {
        const std::optional<SoundDetail>& detail = details_.detail();
        if (const DetailTimbre* timbre = editor_.editableCombiTimbre(); detail && timbre != nullptr) {
            editor_.openProgramChange(*detail, *timbre, presenter_);
        }
    });
    // `activated` fires for a choice by the user and not for changes made in code, so refilling
    // the picker in refresh() doesn't write back. The value is read from the item's data because
    // the row number need not equal the status value.
    connect(status_, &QComboBox::activated, this,
            [this](int index) { change(&CombiTimbreValues::status, status_->itemData(index).toLongLong()); });
    // `stepped` comes from the user's input alone; StepControl::setValue(), which refresh() calls,
    // doesn't emit it. This keeps the round trip from control to controller and back from looping.
    connect(volume_, &StepControl::stepped, this,
            [this](int value) { change(&CombiTimbreValues::volume, value); });
    connect(pan_, &StepControl::stepped, this, [this](int value) { change(&CombiTimbreValues::pan, value); });
    connect(transpose_, &StepControl::stepped, this,
            [this](int value) { change(&CombiTimbreValues::transpose, value); });
    connect(save_, &QPushButton::clicked, this, [this] { editor_.saveCombiEditor({}); });
    // Discarding loads the selected timbre into the editor again instead of resetting the controls
    // here; they follow through refresh().
    connect(discard_, &QPushButton::clicked, this,
            [this] { editor_.loadCombiEditor(editor_.selectedTimbreIndex()); });
    connect(restore_, &QPushButton::clicked, this, [this] { editor_.restoreCombiTimbre(); });
    connect(&editor_, &CombiEditorController::changed, this, &CombiEditorPanel::refresh);
    connect(&details_, &SoundDetails::detailChanged, this, &CombiEditorPanel::refresh);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &CombiEditorPanel::refresh);
    retranslate();
}

// Serves all the value controls through a pointer to the member to replace. The working values are
// copied, one field is changed and the whole set is handed back, so the other fields keep their
// unsaved edits. With volume 100, pan 64 and transpose 0, a step of the pan to 65 hands over 100,
// 65 and 0.
void CombiEditorPanel::change(std::int64_t CombiTimbreValues::*field, std::int64_t value) {
    CombiTimbreValues values = editor_.working();
    values.*field = value;
    editor_.setWorking(values);
}

// Sets the texts that don't depend on the timbre. Title, state, program button and messages mix
// translated words with current values, so refresh() writes them, and it has to run last here to
// bring them into the new language. It also passes the new accessible names on to the stepper
// fields.
void CombiEditorPanel::retranslate() {
    statusCaption_->setText(localized(std::string_view("Status")));
    status_->setAccessibleName(localized(std::string_view("Status")));
    programNote_->setText(
        localized(std::string_view("Beim Programwechsel kannst du Combi-Effekte behalten oder "
                                   "Program-Effekte mit geprüfter Platzzuordnung übernehmen.")));
    volumeCaption_->setText(localized(std::string_view("Lautstärke")));
    volume_->setAccessibleName(localized(std::string_view("Timbre-Lautstärke")));
    panCaption_->setText(localized(std::string_view("Pan · 0 Zufall / 64 Mitte")));
    pan_->setAccessibleName(localized(std::string_view("Timbre-Pan")));
    transposeCaption_->setText(localized(std::string_view("Transpose · Halbtöne")));
    transpose_->setAccessibleName(localized(std::string_view("Timbre-Transpose")));
    save_->setText(localized(std::string_view("Änderungen speichern")));
    discard_->setText(localized(std::string_view("Entwurf verwerfen")));
    restore_->setText(localized(std::string_view("Quellwerte wiederherstellen")));
    exportNote_->setText(localized(std::string_view(
        "Gespeicherte Änderungen gelten beim Export für alle Slots, die diese Combi-Fassung verwenden. Eine "
        "eigene Variante trennt die Bearbeitung vom bisherigen Klang. Die Original-PCG bleibt "
        "unverändert.")));
    zones_->retranslate();
    refresh();
}

void CombiEditorPanel::refresh() {
    const std::optional<SoundDetail>& detail = details_.detail();
    // The kind is read only if there is a detail. Any other kind of sound hides the whole panel,
    // and the return below keeps the rest of the method free to use `*detail`.
    const bool combi = detail && detail->entry.address.kind == PCGObjectKind::combi;
    setVisible(combi);
    if (!combi) {
        return;
    }
    // Null means that the combi can be shown but no timbre of it can be edited right now. The
    // message then depends on ownership: an owned combi asks for another timbre, any other one
    // shows the lock and asks to open an adopted combi.
    const DetailTimbre* timbre = editor_.editableCombiTimbre();
    messageRow_->setVisible(timbre == nullptr);
    editorArea_->setVisible(timbre != nullptr);
    if (timbre == nullptr) {
        const bool owned = editor_.ownsCombi(*detail);
        lock_->setVisible(!owned);
        message_->setText(
            owned ? localized(std::string_view("Wähle ein Timbre mit unterstützten Steuerwerten "
                                               "aus. Nicht ausgewertete Felder bleiben "
                                               "schreibgeschützt."))
                  : localized(std::string_view("Öffne eine übernommene Combi über Mein Set, um ihre "
                                               "Timbres im Arbeitsprojekt zu bearbeiten.")));
        return;
    }
    // Disabling the area rests all its children at once while work runs. Qt keeps the enabled
    // state set on a single button apart from this, so the settings made for the save, discard and
    // restore buttons below still hold when the area is enabled again.
    editorArea_->setEnabled(!tasks_.loading());
    const CombiTimbreValues& values = editor_.working();
    const CombiProgramName name = editor_.effectiveCombiName(*detail, *timbre);
    // Timbre ids count from 0 but are shown from 1 with two digits: id 0 becomes "01" and id 11
    // becomes "12". The name goes through the translation only if it is marked as German;
    // otherwise it is shown unchanged.
    title_->setText(QStringLiteral("%1 · %2")
                        .arg(timbre->id + 1, 2, 10, QLatin1Char('0'))
                        .arg(name.german ? localized(name.text) : name.text));
    const bool unsaved = editor_.hasUnsavedCombiEdits();
    if (unsaved) {
        state_->setText(localized(std::string_view("Ungespeicherte Änderungen")));
        state_->setStyleSheet(QStringLiteral("QLabel { color: #FFD60A; }"));
        stateIcon_->setText(QStringLiteral("\u25CF"));
        stateIcon_->setStyleSheet(QStringLiteral("QLabel { color: #FFD60A; }"));
    } else {
        state_->setText(localized(std::string_view("Gespeichert")));
        state_->setStyleSheet(
            QStringLiteral("QLabel { color: %1; }").arg(StudioTheme::secondaryText().name()));
        stateIcon_->setText(QStringLiteral("\u2713"));
        stateIcon_->setStyleSheet(state_->styleSheet());
    }
    // Program bank and index come from the working values, so a program change shows here before
    // it is saved. The index is padded to three digits: 7 becomes "007".
    program_->setText(localized(QStringLiteral("Program wechseln … · %1 %2")
                                    .arg(bankLabel(values.program.bankID, values.program.kind))
                                    .arg(values.program.index, 3, 10, QLatin1Char('0'))));
    // The picker gets the status of the timbre beside the working one, since the two can differ
    // while there are unsaved edits.
    fillCombiStatusPicker(*status_, timbre->status, values.status);
    // The working values are 64-bit and are narrowed for display. The stepper also clamps what it
    // shows to its range, without sending anything back, so a refresh by itself never changes a
    // working value.
    volume_->setValue(static_cast<int>(values.volume));
    pan_->setValue(static_cast<int>(values.pan));
    transpose_->setValue(static_cast<int>(values.transpose));
    save_->setEnabled(unsaved);
    discard_->setEnabled(unsaved);
    // Restoring depends on an earlier edit being on record, not on unsaved changes, so it can be
    // available while save and discard rest.
    restore_->setEnabled(editor_.combiPreviousEdit().has_value());
    zones_->refresh();
}

} // namespace tessaro::app
