/*
 * Builds the form that edits several slots at once and keeps it a mirror of the SlotInspector's
 * draft. User input goes from the controls straight to the inspector's setters. The inspector's
 * draftChanged, a change of targets and the loading state all lead back to refresh, which rewrites
 * the controls from the inspector. The widget stores no draft values itself, so the inspector
 * stays the one source of what is shown and applied.
 */
#include "Tessaro/Setlists/BatchSlotInspector.h"

#include "Document/KronosSlotPalette.h"
#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Setlists/DraftSlotEditorView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaro::app {

namespace {

constexpr int kBatchColumnGap = 26;
constexpr int kBatchControlGap = 12;
constexpr int kBatchSwatchGap = 4;
constexpr int kBatchHeadlineSize = 15;
constexpr int kBatchNoteSize = 12;

// The column is created without a parent; the constructor's addLayout hands it to the widget's
// layout. The alignment keeps the controls together at the top left when the column is given more
// room than they need.
QVBoxLayout* batchControlColumn() {
    auto* column = new QVBoxLayout();
    column->setSpacing(kBatchControlGap);
    column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    return column;
}

} // namespace

// The initialisers follow the declaration order in the header. Every control gets this widget as
// parent and is deleted with it, so plain pointers are enough; inspector, setlists and tasks are
// only referenced and must live as long as a refresh can happen.
BatchSlotInspector::BatchSlotInspector(SlotInspector& inspector, SetlistController& setlists,
                                       TaskRunner& tasks, QWidget* parent)
    : QWidget(parent), inspector_(inspector), setlists_(setlists), tasks_(tasks), title_(new QLabel(this)),
      clear_(new QPushButton(this)), note_(new QLabel(this)), volumeSwitch_(new QCheckBox(this)),
      volume_(
          new StepControl(QStringLiteral("Lautstärke"), QString(), 0, SlotInspector::kMaximumVolume, this)),
      transposeSwitch_(new QCheckBox(this)),
      transpose_(new StepControl(QStringLiteral("Transpose"), QString(), -SlotInspector::kTransposeRange,
                                 SlotInspector::kTransposeRange, this)),
      colorSwitch_(new QCheckBox(this)), holdSwitch_(new QCheckBox(this)),
      hold_(new StepControl(QStringLiteral("Hold"), QStringLiteral(" s"), 0, SlotInspector::kMaximumHold,
                            this)),
      apply_(new QPushButton(this)) {
    setObjectName(QStringLiteral("batchSlotInspector"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kBatchControlGap);

    auto* header = new QHBoxLayout();
    auto* icon = new QLabel(this);
    icon->setPixmap(StudioTheme::symbol({"edit-select-all"}, QStyle::SP_FileDialogListView).pixmap(18, 18));
    title_->setFont(StudioTheme::font(kBatchHeadlineSize, QFont::DemiBold));
    header->addWidget(icon);
    header->addWidget(title_);
    header->addStretch(1);
    header->addWidget(clear_);
    column->addLayout(header);

    note_->setWordWrap(true);
    note_->setFont(StudioTheme::font(kBatchNoteSize));
    StudioTheme::useSecondaryText(note_);
    column->addWidget(note_);

    auto* columns = new QHBoxLayout();
    columns->setSpacing(kBatchColumnGap);
    QVBoxLayout* left = batchControlColumn();
    left->addWidget(volumeSwitch_);
    left->addWidget(volume_);
    left->addWidget(transposeSwitch_);
    left->addWidget(transpose_);
    QVBoxLayout* right = batchControlColumn();
    right->addWidget(colorSwitch_);
    auto* swatchRow = new QHBoxLayout();
    swatchRow->setSpacing(kBatchSwatchGap);
    // The palette index is also the draft colour: a click on swatch 5 passes 5 to setDraftColor.
    // The array's 16 entries bound the loop, so the palette must have a name for each index from 0
    // to 15.
    for (int color = 0; color < static_cast<int>(swatches_.size()); ++color) {
        auto* swatch = new ColorSwatch(color, this);
        swatches_[static_cast<std::size_t>(color)] = swatch;
        // The palette's own names, as the instrument calls its colours.
        const QString name = QString::fromUtf8(
            KronosSlotPalette::names[static_cast<std::size_t>(color)].data(),
            static_cast<qsizetype>(KronosSlotPalette::names[static_cast<std::size_t>(color)].size()));
        swatch->setToolTip(name);
        swatch->setAccessibleName(name);
        swatchRow->addWidget(swatch);
        // The index is captured by value because the loop variable no longer exists when a click
        // arrives.
        connect(swatch, &ColorSwatch::clicked, this, [this, color] { inspector_.setDraftColor(color); });
    }
    swatchRow->addStretch(1);
    right->addLayout(swatchRow);
    right->addWidget(holdSwitch_);
    right->addWidget(hold_);
    columns->addLayout(left);
    columns->addLayout(right, 1);
    column->addLayout(columns);

    apply_->setDefault(true);
    // The rule matches only the enabled state, so a disabled button does not keep the accent
    // background.
    apply_->setStyleSheet(QStringLiteral("QPushButton:enabled { background: %1; color: white; }")
                              .arg(StudioTheme::accent().name()));
    auto* applyRow = new QHBoxLayout();
    applyRow->addWidget(apply_);
    applyRow->addStretch(1);
    column->addLayout(applyRow);
    column->addStretch(1);

    connect(volumeSwitch_, &QCheckBox::toggled, &inspector_, &SlotInspector::setApplyBatchVolume);
    connect(transposeSwitch_, &QCheckBox::toggled, &inspector_, &SlotInspector::setApplyBatchTranspose);
    connect(colorSwitch_, &QCheckBox::toggled, &inspector_, &SlotInspector::setApplyBatchColor);
    connect(holdSwitch_, &QCheckBox::toggled, &inspector_, &SlotInspector::setApplyBatchHold);
    connect(volume_, &StepControl::stepped, &inspector_, &SlotInspector::setDraftVolume);
    connect(transpose_, &StepControl::stepped, &inspector_, &SlotInspector::setDraftTranspose);
    connect(hold_, &StepControl::stepped, &inspector_, &SlotInspector::setDraftHold);
    connect(apply_, &QPushButton::clicked, &inspector_, &SlotInspector::applyBatch);
    connect(clear_, &QPushButton::clicked, &setlists_, &SetlistController::clearTargetSelection);
    // These three cover what refresh reads: the draft and its switches, the number of targets in
    // the headline, and the loading state that locks the form.
    connect(&inspector_, &SlotInspector::draftChanged, this, &BatchSlotInspector::refresh);
    connect(&setlists_, &SetlistController::targetChanged, this, &BatchSlotInspector::refresh);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &BatchSlotInspector::refresh);
    // Must come last: it ends in refresh, which touches all swatches and controls, so these have
    // to exist by then.
    retranslate();
}

// Can be called again after a language change. The headline is not set here because it contains a
// count; the closing refresh writes it. Of the step controls only the volume gets its word anew,
// while Transpose and Hold keep the one from the constructor.
void BatchSlotInspector::retranslate() {
    clear_->setText(localized(std::string_view("Auswahl aufheben")));
    note_->setText(localized(std::string_view(
        "Nur aktivierte Felder werden geändert. Namen, Kommentare und Klangzuweisungen bleiben individuell "
        "erhalten.")));
    volumeSwitch_->setText(localized(std::string_view("Lautstärke übernehmen")));
    transposeSwitch_->setText(localized(std::string_view("Transpose übernehmen")));
    colorSwitch_->setText(localized(std::string_view("Farbe übernehmen")));
    holdSwitch_->setText(localized(std::string_view("Hold-Zeit übernehmen")));
    volume_->setWord(localized(std::string_view("Lautstärke")));
    apply_->setText(localized(std::string_view("Auf Auswahl anwenden")));
    refresh();
}

void BatchSlotInspector::refresh() {
    // The count is inserted before the call, so with 3 active targets localized receives the
    // finished text "3 Slots gemeinsam bearbeiten".
    title_->setText(
        localized(QStringLiteral("%1 Slots gemeinsam bearbeiten").arg(setlists_.activeTargetIDs().size())));
    // setChecked emits toggled when the state changes, which would call the inspector's setters in
    // the middle of a refresh that its own draftChanged may have started. The blockers last until
    // the end of the method.
    const QSignalBlocker quietVolume(volumeSwitch_);
    const QSignalBlocker quietTranspose(transposeSwitch_);
    const QSignalBlocker quietColor(colorSwitch_);
    const QSignalBlocker quietHold(holdSwitch_);
    volumeSwitch_->setChecked(inspector_.applyBatchVolume());
    transposeSwitch_->setChecked(inspector_.applyBatchTranspose());
    colorSwitch_->setChecked(inspector_.applyBatchColor());
    holdSwitch_->setChecked(inspector_.applyBatchHold());
    volume_->setValue(inspector_.draftVolume());
    transpose_->setValue(inspector_.draftTranspose());
    hold_->setValue(inspector_.draftHold());
    // A switched-off setting still shows its draft value but cannot be edited.
    volume_->setEnabled(inspector_.applyBatchVolume());
    transpose_->setEnabled(inspector_.applyBatchTranspose());
    hold_->setEnabled(inspector_.applyBatchHold());
    for (ColorSwatch* swatch : swatches_) {
        // The mark follows the draft colour even while the colour is switched off; the swatches
        // are then merely disabled.
        swatch->setChosen(swatch->color() == inspector_.draftColor());
        swatch->setEnabled(inspector_.applyBatchColor());
    }
    apply_->setEnabled(inspector_.canApplyBatch());
    // Disabling the whole widget leaves each child's own enabled state alone, so after loading the
    // controls return to the states set above.
    setEnabled(!tasks_.loading());
}

} // namespace tessaro::app
