/*
 * Lays out the sheet for saving a whole set and swaps it with the ordinary export sheet inside one
 * dialog. The constructor builds the widgets without their texts, retranslate() supplies these,
 * and refresh() sets visibility, counts, messages and whether saving is possible. The buttons and
 * the switch call the workflow or the presenter directly; changes return through the signals of
 * workflow, task runner, project and guard, which all lead to refresh(). fillExportDialog() puts
 * both sheets in a stack and chooses by the project's base source.
 */
#include "Tessaro/Views/WholeSetSaveSheet.h"

#include "Tessaro/Views/BusyIndicator.h"
#include "Tessaro/Views/ExportFailureBanner.h"
#include "Tessaro/Views/ExportPanelLines.h"
#include "Tessaro/Views/ExportSheet.h"
#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/StudioTheme.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tessaro::app {

namespace {

const QColor kWholeSetGreen(48, 209, 88);
constexpr int kWholeSetTitle = 20;
constexpr int kWholeSetCallout = 13;
constexpr int kWholeSetCaption = 11;

// A row of a small progress indicator and its title; the title goes to `text`.
QWidget* progressRow(QWidget* parent, QLabel*& text) {
    // The caller gets the row to show and hide indicator and title together, and the label apart
    // from it because its text is set later.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new BusyIndicator(row));
    text = exportTextLabel(row, kWholeSetCallout);
    layout->addWidget(text, 1);
    return row;
}

} // namespace

WholeSetSaveSheet::WholeSetSaveSheet(ExportWorkflow& exports, ProjectSession& project, TaskRunner& tasks,
                                     WorkspacePresenter& presenter, WorkspaceGuard& guard, QWidget* parent)
    : QWidget(parent), exports_(exports), project_(project), tasks_(tasks), presenter_(presenter),
      guard_(guard) {
    setObjectName(QStringLiteral("wholeSetSaveSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto* header = new QHBoxLayout();
    title_ = exportTextLabel(this, kWholeSetTitle, QFont::Bold);
    header->addWidget(title_, 1);
    close_ = new QPushButton(this);
    // Push buttons in a dialog are auto-default, so without this the Enter key could close the
    // sheet.
    close_->setAutoDefault(false);
    header->addWidget(close_, 0, Qt::AlignVCenter);
    column->addLayout(header);
    intro_ = exportTextLabel(this, kWholeSetCallout, QFont::Normal, true);
    column->addWidget(intro_);

    QWidget* body = nullptr;
    QVBoxLayout* bodyColumn = addExportScrollBody(*column, *this, 18, body);
    keeps_ = exportTextLabel(body, kWholeSetCallout);
    bodyColumn->addWidget(keeps_);
    removed_ = exportTextLabel(body, kWholeSetCaption, QFont::Normal, true);
    bodyColumn->addWidget(removed_);
    additionsProgress_ = progressRow(body, additionsText_);
    bodyColumn->addWidget(additionsProgress_);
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
    // Has to remain a direct child of the scrolled body: addTasksPart() finds the body and its
    // layout through this switch.
    singleBank_ = new QCheckBox(body);
    bodyColumn->addWidget(singleBank_);
    singleBankNote_ = exportTextLabel(body, kWholeSetCaption, QFont::Normal, true);
    bodyColumn->addWidget(singleBankNote_);
    originals_ = exportTextLabel(body, kWholeSetCaption, QFont::Normal, true);
    bodyColumn->addWidget(originals_);
    saveProgress_ = progressRow(body, saveText_);
    bodyColumn->addWidget(saveProgress_);
    banner_ = new ExportFailureBanner(body);
    bodyColumn->addWidget(banner_);
    result_ = exportTextLabel(body, kWholeSetCaption);
    // Lets the user mark and copy the result of a save.
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    bodyColumn->addWidget(result_);
    bodyColumn->addStretch(1);

    // The divider and the save row have to stay the last two items of the column, as
    // addBelowBody() counts back from its end.
    column->addWidget(StudioTheme::dividerLine(Qt::Horizontal, this));
    auto* bottom = new QHBoxLayout();
    setlists_ = exportTextLabel(this, kWholeSetCaption, QFont::Normal, true);
    bottom->addWidget(setlists_, 1);
    save_ = new QPushButton(this);
    makeProminentExportButton(*save_);
    bottom->addWidget(save_, 0, Qt::AlignVCenter);
    column->addLayout(bottom);

    connect(close_, &QPushButton::clicked, &presenter_, [this] { presenter_.setShowExport(false); });
    connect(singleBank_, &QCheckBox::toggled, &exports_, &ExportWorkflow::setSingleSamplingBank);
    connect(save_, &QPushButton::clicked, &exports_, &ExportWorkflow::saveWholeWorkingSet);
    connect(&exports_, &ExportWorkflow::changed, this, &WholeSetSaveSheet::refresh);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &WholeSetSaveSheet::refresh);
    connect(&project_, &ProjectSession::projectChanged, this, &WholeSetSaveSheet::refresh);
    connect(&guard_, &WorkspaceGuard::editorsChanged, this, &WholeSetSaveSheet::refresh);
    retranslate();
}

// The switch's place is looked up on each call, since every insertion moves it down by one. That
// puts a later part between the earlier one and the switch.
void WholeSetSaveSheet::addTasksPart(QWidget* part) {
    auto* body = qobject_cast<QVBoxLayout*>(singleBank_->parentWidget()->layout());
    part->setParent(singleBank_->parentWidget());
    body->insertWidget(body->indexOf(singleBank_), part);
}

void WholeSetSaveSheet::addBelowBody(QWidget* part) {
    // With 5 items in the column the part goes in at index 3 and pushes the divider to 4 and the
    // save row to 5. A further part then lands at 4, below the first.
    auto* column = qobject_cast<QVBoxLayout*>(layout());
    part->setParent(this);
    // Above the divider and the save row.
    column->insertWidget(column->count() - 2, part, 0, Qt::AlignLeft);
}

// A missing merge preview blocks the save only when there are additions; a set without them can be
// saved without a preview. The tests repeat in refresh(), so a new condition here also needs a
// signal that leads there, or the save button keeps its old state.
bool WholeSetSaveSheet::canSave() const {
    return !tasks_.loading() && !exports_.automaticAllocationBusy() &&
           !(exports_.hasWholeSetAdditions() && !exports_.wholeSetMergePreview()) &&
           !guard_.hasUnsavedEdits() && !exports_.hasPendingDecisions();
}

void WholeSetSaveSheet::retranslate() {
    title_->setText(localized(std::string_view("Vollständiges Zielset speichern")));
    close_->setText(localized(std::string_view("Schließen")));
    intro_->setText(localized(
        std::string_view("Die App bereitet dein vollständiges Set vor. Danach wählst du den Speicherort.")));
    keeps_->setText(localized(std::string_view("Dein vorhandener Bestand bleibt erhalten. Neue Klänge werden "
                                               "mit ihren benötigten Samples ergänzt.")));
    additionsText_->setText(
        localized(std::string_view("Ergänzungen und Sample-Zuordnungen werden vorbereitet …")));
    keptText_->setText(localized(
        std::string_view("Der vorhandene Bestand und seine Bearbeitungen können gespeichert werden.")));
    singleBank_->setText(
        localized(std::string_view("Lokale Samples als eine gemeinsame Sampling-Bank speichern")));
    singleBankNote_->setText(localized(std::string_view(
        "Alle lokalen Samples werden gemeinsam gespeichert. Ohne Streaming: voller RAM-Bedarf.")));
    originals_->setText(localized(std::string_view(
        "Die Originaldateien bleiben erhalten. Nicht auf dem Mac vorhandene ROM-/EXs-Audiodaten werden nicht "
        "kopiert. Die vollständige Lade- und Hörprüfung am Kronos steht weiterhin aus.")));
    saveText_->setText(localized(std::string_view("Speichere und prüfe den vollständigen Bestand …")));
    save_->setText(localized(std::string_view("Set speichern unter …")));
    banner_->retranslate();
    // The counts and the result message are put into the interface language in refresh(), so a
    // change of language has to end here.
    refresh();
}

void WholeSetSaveSheet::refresh() {
    const std::optional<KronosProject>& project = project_.project();
    const bool loading = tasks_.loading();
    close_->setEnabled(!loading);

    // Without a project the count is 0 and the line is hidden.
    const std::size_t removedCount = project ? project->removedPrograms.size() : 0;
    removed_->setVisible(removedCount > 0);
    removed_->setText(
        localized(QStringLiteral("%1 ausdrücklich entfernte Programs: Unbelegte Plätze werden als "
                                 "stumme Init-Programs gespeichert; neu belegte Plätze enthalten den "
                                 "neuen Klang.")
                      .arg(removedCount)));
    // With additions the progress row shows while they are being allocated, without them the row
    // about the kept stock. Once the allocation is done, neither shows.
    const bool additions = exports_.hasWholeSetAdditions();
    additionsProgress_->setVisible(additions && exports_.automaticAllocationBusy());
    kept_->setVisible(!additions);
    // On a difference the workflow's value wins. Setting the box fires toggled, which gives the
    // workflow the value it already has, and the next refresh finds both equal.
    if (singleBank_->isChecked() != exports_.singleSamplingBank()) {
        singleBank_->setChecked(exports_.singleSamplingBank());
    }
    saveProgress_->setVisible(loading);

    const std::optional<QString>& message = exports_.wholeSetExportMessage();
    // A failure counts as one here only together with its message. If the flag is set without one,
    // the banner stays hidden and the result line is visible but empty.
    const bool failed = exports_.wholeSetExportFailed() && message.has_value();
    banner_->setVisible(failed);
    banner_->setMessage(failed ? *message : QString());
    result_->setVisible(!failed);
    result_->setText(!failed && message ? localized(*message) : QString());

    const std::size_t setlistCount = project ? project->draftSetlists.size() : 0;
    setlists_->setText(
        localized(QStringLiteral("%1 Setlists · vollständiger Bibliotheksbestand").arg(setlistCount)));
    save_->setEnabled(canSave());
}

// Expects the dialog to have a layout holding the export sheet once ExportSheet::fill() is done,
// because the stack takes that sheet's place.
void fillExportDialog(QDialog& dialog, ExportWorkflow& exports, ProjectSession& project, TaskRunner& tasks,
                      WorkspacePresenter& presenter, WorkspaceGuard& guard) {
    ExportSheet* sheet = ExportSheet::fill(dialog, exports, project, tasks, presenter);
    auto* stack = new QStackedWidget(&dialog);
    // replaceWidget() returns the layout item of the replaced widget, which then belongs to the
    // caller. Deleting it frees the item and not the sheet, which moves into the stack next.
    delete dialog.layout()->replaceWidget(sheet, stack);
    stack->addWidget(sheet);
    auto* wholeSet = new WholeSetSaveSheet(exports, project, tasks, presenter, guard, stack);
    stack->addWidget(wholeSet);
    // Captures the dialog and the project by reference and the widgets as pointers, so it may run
    // only while they live.
    const auto follow = [&dialog, &project, stack, sheet, wholeSet] {
        // No project counts as having no base and leads to the ordinary export sheet.
        const bool base = project.project() && project.project()->fullSetBaseSourceID;
        stack->setCurrentWidget(base ? static_cast<QWidget*>(wholeSet) : sheet);
        if (base) {
            dialog.setWindowTitle(localized(std::string_view("Vollständiges Zielset speichern")));
            dialog.setFixedSize(WholeSetSaveSheet::kWidth, WholeSetSaveSheet::kHeight);
        } else {
            sheet->retranslate();
            dialog.setFixedSize(ExportSheet::kWidth, ExportSheet::kHeight);
        }
    };
    // The stack as context object ends the connection when the dialog takes its children down, so
    // a later project change does not reach deleted sheets.
    QObject::connect(&project, &ProjectSession::projectChanged, stack, follow);
    // The signal reports later changes only; this call picks the sheet, title and size for the
    // project as it is now.
    follow();
}

} // namespace tessaro::app
