/*
 * Lays out a scrolling page with the comparison controls, the source and target panes side by
 * side, an error line and an explanation. The panes exist only while the section has an editing
 * object; when that object changes, editingChanged drops the dialog and both panes and builds new
 * ones on it. Later signals from it run refresh for the title and explanation, and followEditState
 * for the error line and the conflict dialog.
 */
#include "Tessaro/Views/SecondaryLibraryWorkspace.h"

#include "Tessaro/Views/ComparisonControls.h"
#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/ReadingOrder.h"
#include "Tessaro/Views/ScreenFit.h"
#include "Tessaro/Views/SecondaryConflictSheet.h"
#include "Tessaro/Views/SecondaryLibraryPane.h"
#include "Tessaro/Views/StudioTheme.h"
#include "Tessaro/Views/TargetUsageReportView.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace tessaro::app {

namespace {

constexpr int kSecondaryPagePadding = 24;

} // namespace

SecondaryLibraryWorkspace::SecondaryLibraryWorkspace(SecondaryLibrarySection& section,
                                                     LibraryController& library, SourceSession& source,
                                                     ProjectSession& project, TargetUsageController& usage,
                                                     TaskRunner& tasks, RefreshClock& clock, QWidget* parent)
    : QScrollArea(parent), section_(section), library_(library), clock_(clock) {
    setObjectName(QStringLiteral("secondaryLibraryWorkspace"));
    // Lets the page follow the width of the view, so the panes share what is there.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(kSecondaryPagePadding, kSecondaryPagePadding, kSecondaryPagePadding,
                               kSecondaryPagePadding);
    column->setSpacing(16);
    comparison_ = new ComparisonControls(library, source, tasks, page);
    reportButton_ = new TargetUsageReportButton(usage, project, tasks);
    comparison_->addHeaderAccessory(reportButton_);
    column->addWidget(comparison_);

    lists_ = new QWidget(page);
    auto* paneRow = new QHBoxLayout(lists_);
    paneRow->setContentsMargins(0, 0, 0, 0);
    paneRow->setSpacing(16);
    // A starting value only; resizeEvent sets the height again as soon as the view gets its size.
    lists_->setFixedHeight(kMinimumListsHeight);
    column->addWidget(lists_);

    // A failed preview, or an apply started without the sheet, would otherwise leave its reason nowhere.
    error_ = secondaryErrorLabel(page);
    error_->setObjectName(QStringLiteral("secondaryLibraryError"));
    column->addWidget(error_);

    explanation_ = new QLabel(page);
    explanation_->setFont(StudioTheme::font(12));
    explanation_->setWordWrap(true);
    StudioTheme::useSecondaryText(explanation_);
    column->addWidget(explanation_);
    // Takes up spare height, so the widgets above stay at the top.
    column->addStretch(1);
    setWidget(page);

    connect(&section_, &SecondaryLibrarySection::editingChanged, this,
            &SecondaryLibraryWorkspace::editingChanged);
    connect(&library_, &LibraryController::comparisonChanged, this, &SecondaryLibraryWorkspace::refresh);
    // The signal tells only of later changes, so an editing object that is already there is picked
    // up by this direct call.
    editingChanged();
    retranslate();
}

// As a child, the dialog would go only in the base class destructor, after this class's members;
// here it goes while they still exist.
SecondaryLibraryWorkspace::~SecondaryLibraryWorkspace() {
    delete sheet_;
}

SourceMenu& SecondaryLibraryWorkspace::sourceMenu() const {
    return comparison_->sourceMenu();
}

// Panes are tied to one editing object by reference and cannot be pointed at another, so they are
// replaced. They are deleted at once, not later, so that none can paint or refresh from the former
// object. A deleted pane leaves the layout by itself.
void SecondaryLibraryWorkspace::editingChanged() {
    delete sheet_;
    delete sourcePane_;
    delete targetPane_;
    sourcePane_ = nullptr;
    targetPane_ = nullptr;
    if (SecondaryLibraryEditing* editing = section_.editing()) {
        sourcePane_ = new SecondaryLibraryPane(*editing, LibrarySide::source, clock_, lists_);
        targetPane_ = new SecondaryLibraryPane(*editing, LibrarySide::target, clock_, lists_);
        lists_->layout()->addWidget(sourcePane_);
        lists_->layout()->addWidget(targetPane_);
        connect(editing, &SecondaryLibraryEditing::editStateChanged, this,
                &SecondaryLibraryWorkspace::followEditState);
        connect(editing, &SecondaryLibraryEditing::panesChanged, this, &SecondaryLibraryWorkspace::refresh);
    }
    // Both calls also run without an editing object: the title falls back to the drumkit one, the
    // explanation stays, and an old error is cleared.
    refresh();
    followEditState();
}

// The title, explanation and error are translated when set, so setting them again is all they
// need. The panes may be null here.
void SecondaryLibraryWorkspace::retranslate() {
    comparison_->retranslate();
    reportButton_->retranslate();
    for (SecondaryLibraryPane* pane : {sourcePane_, targetPane_}) {
        if (pane != nullptr) {
            pane->retranslate();
        }
    }
    refresh();
    followEditState();
}

void SecondaryLibraryWorkspace::refresh() {
    const SecondaryLibraryEditing* editing = section_.editing();
    const bool waveSequences = editing != nullptr && editing->inputs().kind == PCGSecondaryKind::waveSequence;
    comparison_->title().setText(waveSequences ? localized(std::string_view("WaveSequence-Bibliotheken"))
                                               : localized(std::string_view("Drumkit-Bibliotheken")));
    const bool newSet = editing != nullptr && editing->inputs().newSet;
    // Comparison mode is tested first: mode 0 has one text for a new set and one for an existing
    // target, and any other mode gets the third text even when newSet is true.
    explanation_->setText(
        library_.comparisonMode() == 0 && newSet
            ? localized(
                  std::string_view("Dein neues Set erhält die von übernommenen Programs benötigten Drumkits "
                                   "und WaveSequences; sie werden angezeigt und automatisch mitübertragen."))
        : library_.comparisonMode() == 0
            ? localized(std::string_view(
                  "Der vollständige Zielbestand bleibt erhalten. Bei Ergänzungen werden die von übernommenen "
                  "Programs benötigten Drumkits und WaveSequences angezeigt und automatisch mitübertragen."))
            : localized(
                  std::string_view("Beide PCG-Bestände werden vollständig ausgelesen. Jede Liste lässt sich "
                                   "unabhängig durchsuchen und scrollen.")));
}

// Brings the dialog in line with the preview: a preview without a dialog opens one, a dialog
// without a preview is closed, and otherwise nothing happens. It can therefore be called after any
// change, however often.
void SecondaryLibraryWorkspace::followEditState() {
    SecondaryLibraryEditing* editing = section_.editing();
    const std::optional<QString> error = editing != nullptr ? editing->error() : std::nullopt;
    const bool sheetOpen = editing != nullptr && editing->preview().has_value();
    error_->setText(error ? localized(*error) : QString());
    // While the dialog is up, the line stays hidden even if an error is set.
    error_->setVisible(error.has_value() && !sheetOpen);
    if (sheetOpen && sheet_ == nullptr) {
        auto* dialog = new ReadingOrderDialog(this);
        dialog->setObjectName(QStringLiteral("secondaryConflictDialog"));
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        ScreenFit::keepOnScreen(*dialog);
        SecondaryConflictSheet::fill(*dialog, *editing);
        // Leaving the dialog with Escape or its close button counts as rejecting it, so the
        // preview is dropped too and does not outlive its dialog.
        connect(dialog, &QDialog::rejected, editing, &SecondaryLibraryEditing::cancelPreview);
        sheet_ = dialog;
        // open returns at once, so signals keep arriving here while the dialog is showing.
        dialog->open();
    } else if (!sheetOpen && sheet_ != nullptr) {
        // Accepted, because a rejected result would call cancelPreview for a preview that has
        // already ended.
        sheet_->done(QDialog::Accepted);
        // Deferred, since the change may have been started by a button inside the dialog, whose
        // click must finish first. Clearing sheet_ right away lets the next preview open a fresh
        // dialog.
        sheet_->deleteLater();
        sheet_ = nullptr;
    }
}

void SecondaryLibraryWorkspace::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // Gives the lists what the view leaves after the allowance, but never less than the minimum.
    // Were the allowance 300 and the minimum 400, a view 900 high would give 600 and one 600 high
    // would give 400, with the page scrolling.
    lists_->setFixedHeight(std::max(kMinimumListsHeight, event->size().height() - kListsHeightAllowance));
}

} // namespace tessaro::app
