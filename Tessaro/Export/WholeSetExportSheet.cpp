/*
 * Shows the sheet for saving a whole set and keeps its controls in step with the workflows that
 * own the state. User actions go out through signals to the export workflow, the set workflow or
 * the presenter; changes come back through their signals to refresh, which sets visibility, texts
 * and enabled states anew from the current values. The release fields have a path of their own:
 * typing writes into the set workflow, and showMergeTexts brings its texts back. The constructor
 * builds the controls first, then connects them, and fills them last, since retranslate and
 * refresh touch nearly all of them.
 */
#include "Tessaro/Export/WholeSetExportSheet.h"

#include "Tessaro/Common/BusyIndicator.h"
#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Export/ExportFailureBanner.h"
#include "Tessaro/Export/ExportPanelLines.h"
#include "Tessaro/Export/ExportSheet.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <string_view>

namespace tessaro::app {

namespace {

const QColor kWholeSetGreen(48, 209, 88);
constexpr int kWholeSetTitle = 20;
constexpr int kWholeSetCallout = 13;
constexpr int kWholeSetCaption = 11;

// One release field, in the order of kMergeTargetTexts: its name and the lines it grows between.
struct ReleaseField {
    // `field` is the index into fields_, while a row's position in kReleaseFields is the index
    // into fieldLabels_ and into the label and placeholder arrays of retranslate. Reordering the
    // rows means reordering those two arrays as well.
    MergeTargetText field;
    const char* name;
    int minimumLines;
    int maximumLines;
};

constexpr std::array<ReleaseField, 4> kReleaseFields = {{
    {MergeTargetText::programs, "programs", 1, 4},
    {MergeTargetText::combis, "combis", 1, 3},
    {MergeTargetText::waveSequences, "waveSequences", 1, 3},
    {MergeTargetText::drumKits, "drumKits", 1, 3},
}};

// Grows `field` with its text, from `minimum` to `maximum` lines; beyond that it scrolls.
void fitReleaseField(QPlainTextEdit& field, int minimum, int maximum) {
    // The layout of a QPlainTextEdit measures its document's height in lines, not pixels, so the
    // value can be clamped against the line limits directly.
    const int needed = static_cast<int>(field.document()->documentLayout()->documentSize().height());
    const int lines = std::clamp(needed, minimum, maximum);
    const QMargins margins = field.contentsMargins();
    // Everything around the text that also takes height: widget margins, the frame and the
    // document margin at top and bottom, and 2 pixels to spare. With no widget margins, a frame of
    // 1 and a document margin of 4 this is 0 + 2 + 8 + 2 = 12; two lines of 16 pixels then give a
    // field 44 high.
    const int frame = margins.top() + margins.bottom() + 2 * field.frameWidth() +
                      static_cast<int>(2 * field.document()->documentMargin()) + 2;
    field.setFixedHeight(lines * field.fontMetrics().lineSpacing() + frame);
    // The bar only once the text is longer than the field may grow.
    field.setVerticalScrollBarPolicy(needed > maximum ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

} // namespace

// Hands back two things: the row as the result, for showing and hiding it as a whole, and its
// label through `text`. The label starts without words; retranslate fills it. Both belong to
// `parent` through Qt's ownership.
QWidget* exportProgressRow(QWidget* parent, QLabel*& text) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new BusyIndicator(row));
    text = exportTextLabel(row, kWholeSetCallout);
    layout->addWidget(text, 1);
    return row;
}

WholeSetExportSheet::WholeSetExportSheet(ExportWorkflow& exports, WholeSetWorkflow& wholeSet,
                                         ProjectSession& project, TaskRunner& tasks,
                                         WorkspacePresenter& presenter, WorkspaceGuard& guard, QWidget* parent)
    : QWidget(parent), exports_(exports), wholeSet_(wholeSet), project_(project), tasks_(tasks),
      presenter_(presenter), guard_(guard) {
    setObjectName(QStringLiteral("wholeSetExportSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto* header = new QHBoxLayout();
    title_ = exportTextLabel(this, kWholeSetTitle, QFont::Bold);
    header->addWidget(title_, 1);
    close_ = new QPushButton(this);
    close_->setAutoDefault(false);
    header->addWidget(close_, 0, Qt::AlignVCenter);
    column->addLayout(header);
    intro_ = exportTextLabel(this, kWholeSetCallout, QFont::Normal, true);
    column->addWidget(intro_);

    QWidget* body = nullptr;
    // `body` is filled in by this call and is the parent of the controls that scroll; what is
    // created with `this` as parent stays fixed above or below them.
    QVBoxLayout* bodyColumn = addExportScrollBody(*column, *this, 18, body);
    keeps_ = exportTextLabel(body, kWholeSetCallout);
    bodyColumn->addWidget(keeps_);
    removed_ = exportTextLabel(body, kWholeSetCaption, QFont::Normal, true);
    bodyColumn->addWidget(removed_);
    additionsProgress_ = exportProgressRow(body, additionsText_);
    bodyColumn->addWidget(additionsProgress_);
    karma_ = new QCheckBox(body);
    bodyColumn->addWidget(karma_);
    karmaNote_ = exportTextLabel(body, kWholeSetCaption, QFont::Normal, true);
    bodyColumn->addWidget(karmaNote_);
    kept_ = new QWidget(body);
    auto* keptRow = new QHBoxLayout(kept_);
    keptRow->setContentsMargins(0, 0, 0, 0);
    keptRow->setSpacing(6);
    auto* keptMark = new QLabel(kept_);
    keptMark->setPixmap(
        exportStateSymbol(QStringLiteral("checkmark.circle.fill"), kWholeSetGreen).pixmap(16, 16));
    keptRow->addWidget(keptMark);
    keptText_ = exportTextLabel(kept_, kWholeSetCallout);
    keptText_->setStyleSheet(QStringLiteral("color: %1;").arg(kWholeSetGreen.name()));
    keptRow->addWidget(keptText_, 1);
    bodyColumn->addWidget(kept_);
    singleBank_ = new QCheckBox(body);
    bodyColumn->addWidget(singleBank_);
    singleBankNote_ = exportTextLabel(body, kWholeSetCaption, QFont::Normal, true);
    bodyColumn->addWidget(singleBankNote_);
    // The anchor for addTasksPart: the first part added goes directly below this note and above
    // the release fold.
    lastAdded_ = singleBankNote_;
    // buildReleases runs as an argument here and sets releaseSave_, releasesNote_ and the field
    // arrays, so it has to come before the connections and before retranslate. The fold's title
    // stays empty until refresh writes it with the number of released places.
    releasesFold_ = addExportFold(*bodyColumn, *body, QString(), buildReleases(body));
    originals_ = exportTextLabel(body, kWholeSetCaption, QFont::Normal, true);
    bodyColumn->addWidget(originals_);
    bodyColumn->addStretch(1);

    // Progress, failure and result of a save stand by its button, where the eye is after the click, not
    // below the fold of the scrolling part.
    saveProgress_ = exportProgressRow(this, saveText_);
    column->addWidget(saveProgress_);
    banner_ = new ExportFailureBanner(this);
    column->addWidget(banner_);
    result_ = exportTextLabel(this, kWholeSetCaption);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(result_);
    column->addWidget(StudioTheme::dividerLine(Qt::Horizontal, this));
    auto* bottom = new QHBoxLayout();
    setlists_ = exportTextLabel(this, kWholeSetCaption, QFont::Normal, true);
    bottom->addWidget(setlists_, 1);
    save_ = new QPushButton(this);
    makeProminentExportButton(*save_);
    bottom->addWidget(save_, 0, Qt::AlignVCenter);
    column->addLayout(bottom);

    connect(close_, &QPushButton::clicked, &presenter_, [this] { presenter_.setShowExport(false); });
    // Only what the user switches stages a policy; the sheet's own refresh does not.
    connect(karma_, &QCheckBox::clicked, &exports_, [this](bool omit) {
        exports_.stageKarmaPolicy(omit ? KarmaWaveformPolicy::omitWaveformChanges()
                                       : KarmaWaveformPolicy::preserve());
    });
    // toggled also fires when refresh sets the box, unlike clicked. That does no harm, because
    // refresh then passes back the very value it has just read from the workflow.
    connect(singleBank_, &QCheckBox::toggled, &exports_, &ExportWorkflow::setSingleSamplingBank);
    connect(releaseSave_, &QPushButton::clicked, &wholeSet_, &WholeSetWorkflow::saveMergeTargetFields);
    connect(save_, &QPushButton::clicked, &wholeSet_, &WholeSetWorkflow::saveWholeWorkingSet);
    // These four signals cover the sources that canSave and refresh read: the export's state,
    // running work, the project and open editors. A new condition in either needs its own signal
    // here, or the sheet shows an old state.
    connect(&exports_, &ExportWorkflow::changed, this, &WholeSetExportSheet::refresh);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &WholeSetExportSheet::refresh);
    connect(&project_, &ProjectSession::projectChanged, this, &WholeSetExportSheet::refresh);
    connect(&guard_, &WorkspaceGuard::editorsChanged, this, &WholeSetExportSheet::refresh);
    connect(&wholeSet_, &WholeSetWorkflow::mergeTextsChanged, this, &WholeSetExportSheet::showMergeTexts);
    // The release texts come first, then retranslate, which ends in refresh, so the sheet is
    // complete without waiting for a first signal.
    showMergeTexts();
    retranslate();
}

// Builds the contents of the release fold: a note, one row per entry of kReleaseFields and the
// button that applies the texts. Typing only updates the text held by the set workflow;
// saveMergeTargetFields runs on the button's click.
QWidget* WholeSetExportSheet::buildReleases(QWidget* parent) {
    auto* releases = new QWidget(parent);
    auto* column = new QVBoxLayout(releases);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    releasesNote_ = exportTextLabel(releases, kWholeSetCaption, QFont::Normal, true);
    column->addWidget(releasesNote_);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 1);
    for (std::size_t row = 0; row < kReleaseFields.size(); ++row) {
        const ReleaseField& release = kReleaseFields[row];
        auto* label = exportTextLabel(releases, kWholeSetCallout);
        label->setWordWrap(false);
        fieldLabels_[row] = label;
        grid->addWidget(label, static_cast<int>(row), 0, Qt::AlignTop);
        auto* field = new QPlainTextEdit(releases);
        field->setObjectName(QString::fromLatin1(release.name));
        // Tab moves on to the next field instead of putting a tab character into the list of
        // places.
        field->setTabChangesFocus(true);
        fields_[static_cast<std::size_t>(release.field)] = field;
        grid->addWidget(field, static_cast<int>(row), 1);
        // Runs for typed text and for text set by showMergeTexts alike, so the height follows
        // both. `release` is captured as a copy, as the reference belongs to the loop.
        connect(field, &QPlainTextEdit::textChanged, this, [this, field, release] {
            fitReleaseField(*field, release.minimumLines, release.maximumLines);
            wholeSet_.setMergeText(release.field, field->toPlainText());
        });
        // An empty field has not sent textChanged yet; without this call it would keep Qt's much
        // taller default height until the first text arrives.
        fitReleaseField(*field, release.minimumLines, release.maximumLines);
    }
    column->addLayout(grid);
    releaseSave_ = new QPushButton(releases);
    releaseSave_->setAutoDefault(false);
    column->addWidget(releaseSave_, 0, Qt::AlignLeft);
    return releases;
}

void WholeSetExportSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each appearance starts from the releases the project stores.
    wholeSet_.restoreMergeTargetFields();
}

// Closes the circle between fields and workflow. setPlainText fires textChanged, which hands the
// same text back through setMergeText; should that announce a change again, the comparison finds
// both sides equal and the circle ends.
void WholeSetExportSheet::showMergeTexts() {
    for (const MergeTargetText field : kMergeTargetTexts) {
        QPlainTextEdit& edit = releaseField(field);
        // Setting an equal text would move the cursor of the field being typed in.
        if (edit.toPlainText() != wholeSet_.mergeText(field)) {
            edit.setPlainText(wholeSet_.mergeText(field));
        }
    }
}

// Adds a part to the scrolling body below the ones added before: after A and then B the order is
// the single-bank note, A, B, the release fold. lastAdded_ is a bare pointer, so a part must stay
// alive and in this layout while others may follow; for a widget no longer in the layout indexOf
// gives -1, and the next part would land at the very top.
void WholeSetExportSheet::addTasksPart(QWidget* part) {
    auto* body = qobject_cast<QVBoxLayout*>(singleBank_->parentWidget()->layout());
    part->setParent(singleBank_->parentWidget());
    body->insertWidget(body->indexOf(lastAdded_) + 1, part);
    lastAdded_ = part;
}

void WholeSetExportSheet::addBelowBody(QWidget* part, Qt::Alignment alignment) {
    auto* column = qobject_cast<QVBoxLayout*>(layout());
    part->setParent(this);
    // Below the scrolling part, above the save's own lines and the save row.
    column->insertWidget(column->indexOf(saveProgress_), part, 0, alignment);
}

// The one rule for the save button. Additions need a finished merge preview, but a set without
// additions can be saved without one. Running work, an allocation in progress, unsaved edits and
// pending decisions each block the save on their own.
bool WholeSetExportSheet::canSave() const {
    return !tasks_.loading() && !exports_.automaticAllocationBusy() &&
           !(project_.hasWholeSetAdditions() && !exports_.wholeSetMergePreview()) &&
           !guard_.hasUnsavedEdits() && !exports_.hasPendingDecisions();
}

// Sets the texts that do not depend on state and leaves the others to refresh at the end. It can
// be called again at any time, as it only overwrites texts.
void WholeSetExportSheet::retranslate() {
    close_->setText(localized(std::string_view("Schließen")));
    additionsText_->setText(
        localized(std::string_view("Ergänzungen und Sample-Zuordnungen werden vorbereitet …")));
    karma_->setText(localized(std::string_view("KARMA-Wellenformwechsel bei neuen Klängen abschalten")));
    karmaNote_->setText(localized(std::string_view(
        "Nur falls diese dynamischen Klangwechsel den Export verhindern. Bestehende Zielklänge bleiben "
        "unverändert; die übrigen KARMA-Funktionen bleiben erhalten.")));
    singleBank_->setText(
        localized(std::string_view("Lokale Samples als eine gemeinsame Sampling-Bank speichern")));
    singleBankNote_->setText(localized(std::string_view(
        "Alle lokalen Samples werden gemeinsam gespeichert. Ohne Streaming: voller RAM-Bedarf.")));
    releasesNote_->setText(localized(std::string_view(
        "Init-Einträge werden beim Öffnen automatisch freigegeben. Weitere Plätze nur freigeben, wenn ihr "
        "Klang ersetzt werden darf. Verwendete Klänge ohne Init-Kennzeichnung bleiben geschützt.")));
    // Both arrays are read by row, in the order of kReleaseFields; the fields themselves are found
    // through the row's enum value.
    const std::array<QString, kReleaseFields.size()> labels = {
        localized(std::string_view("Programs")), localized(std::string_view("Combis")),
        localized(std::string_view("WaveSequences")), localized(std::string_view("Drumkits"))};
    const std::array<QString, kReleaseFields.size()> placeholders = {
        localized(std::string_view("z. B. U-FF:100-127")), localized(std::string_view("z. B. U-G:100-127")),
        localized(std::string_view("z. B. U-G:20-31")), localized(std::string_view("z. B. U-G:8-15"))};
    for (std::size_t row = 0; row < kReleaseFields.size(); ++row) {
        fieldLabels_[row]->setText(labels[row]);
        fields_[static_cast<std::size_t>(kReleaseFields[row].field)]->setPlaceholderText(placeholders[row]);
    }
    releaseSave_->setText(localized(std::string_view("Freigaben übernehmen")));
    originals_->setText(localized(std::string_view(
        "Die Originaldateien bleiben erhalten. Nicht auf diesem Computer vorhandene ROM-/EXs-Audiodaten "
        "werden nicht kopiert. Die vollständige Lade- und Hörprüfung am Kronos steht weiterhin aus.")));
    saveText_->setText(localized(std::string_view("Speichere und prüfe den vollständigen Bestand …")));
    save_->setText(localized(std::string_view("Set speichern unter …")));
    banner_->retranslate();
    refresh();
}

// Rebuilds the visible state from the workflows each time and remembers nothing between calls, so
// it may run after any signal and in any order.
void WholeSetExportSheet::refresh() {
    const std::optional<KronosProject>& project = project_.project();
    const bool loading = tasks_.loading();
    close_->setEnabled(!loading);
    // A new set's base is the window's own empty set: nothing of the user's is kept, all of it is new.
    const bool newSet = project_.targetIsNewSet();
    title_->setText(newSet ? localized(std::string_view("Neues Set speichern"))
                           : localized(std::string_view("Vollständiges Zielset speichern")));
    intro_->setText(
        newSet ? localized(std::string_view(
                     "Die App bereitet dein neues Set vor. Danach wählst du den Speicherort."))
               : localized(std::string_view(
                     "Die App bereitet dein vollständiges Set vor. Danach wählst du den Speicherort.")));
    keeps_->setText(newSet
                        ? localized(std::string_view("Dein neues Set enthält deine Setlists und die "
                                                     "übernommenen Klänge mit ihren benötigten Samples."))
                        : localized(std::string_view("Dein vorhandener Bestand bleibt erhalten. Neue Klänge "
                                                     "werden mit ihren benötigten Samples ergänzt.")));
    keptText_->setText(newSet ? localized(std::string_view("Dein neues Set kann gespeichert werden."))
                              : localized(std::string_view(
                                    "Der vorhandene Bestand und seine Bearbeitungen können gespeichert "
                                    "werden.")));

    const std::size_t removedCount = project ? project->removedPrograms.size() : 0;
    removed_->setVisible(removedCount > 0);
    // The number is put in before the lookup, so localized receives the finished sentence, with "3
    // ausdrücklich entfernte Programs" for three removed ones, and not the pattern with %1. The
    // same holds for the fold's title and the setlist count below.
    removed_->setText(
        localized(QStringLiteral("%1 ausdrücklich entfernte Programs: Unbelegte Plätze werden als "
                                 "stumme Init-Programs gespeichert; neu belegte Plätze enthalten den "
                                 "neuen Klang.")
                      .arg(removedCount)));
    const bool additions = project_.hasWholeSetAdditions();
    additionsProgress_->setVisible(additions && exports_.automaticAllocationBusy());
    karma_->setVisible(additions);
    karmaNote_->setVisible(additions);
    // A staged choice wins over the policy in force, so the box keeps showing what the user has
    // just switched. With "preserve" in force and "omit" staged it is checked; once nothing is
    // staged it follows the export's policy again.
    const KarmaWaveformPolicy effective =
        exports_.pendingKarmaPolicy().value_or(exports_.exportKarmaWaveformPolicy());
    karma_->setChecked(effective == KarmaWaveformPolicy::omitWaveformChanges());
    karma_->setEnabled(!loading);
    // The counterpart of the KARMA box: with additions the sheet offers the policy, without any it
    // shows that the present set can be saved.
    kept_->setVisible(!additions);
    if (singleBank_->isChecked() != exports_.singleSamplingBank()) {
        singleBank_->setChecked(exports_.singleSamplingBank());
    }
    singleBank_->setEnabled(!loading);
    releasesFold_->setText(
        localized(QStringLiteral("Freie Zielplätze verwalten · %1 freigegeben").arg(wholeSet_.releasedCount())));
    releaseSave_->setEnabled(!loading);
    saveProgress_->setVisible(loading);

    const std::optional<QString>& message = exports_.wholeSetExportMessage();
    // Failure and result exclude each other. A message with the failure flag goes to the banner, a
    // message without it to the result line, and without a message both stay hidden, even if the
    // flag is set. The hidden one is emptied as well, so no old text remains in it.
    const bool failed = exports_.wholeSetExportFailed() && message.has_value();
    banner_->setVisible(failed);
    banner_->setMessage(failed ? *message : QString());
    result_->setVisible(!failed && message.has_value());
    result_->setText(!failed && message ? localized(*message) : QString());

    const std::size_t setlistCount = project ? project->draftSetlists.size() : 0;
    setlists_->setText(
        localized(QStringLiteral("%1 Setlists · vollständiger Bibliotheksbestand").arg(setlistCount)));
    save_->setEnabled(canSave());
}

} // namespace tessaro::app
