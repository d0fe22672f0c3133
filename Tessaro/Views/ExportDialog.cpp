/*
 * Lays out the export dialog's content, with the options and the plan summary in a scroll area and
 * the actions fixed below it. Checkboxes and buttons call the workflow directly, and signals from
 * the workflow, the task runner and the project lead to refresh(), which sets check marks, enabled
 * states and the error text. fill() is the way to put the content into a bare dialog.
 * retranslate() ends in refresh(), so the constructor needs only that one call to complete the
 * view.
 */
#include "Tessaro/Views/ExportDialog.h"

#include "Tessaro/Views/ExportPanelLines.h"
#include "Tessaro/Views/ExportPlanSummary.h"
#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/PlacementControls.h"
#include "Tessaro/Views/StudioTheme.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tessaro::app {

namespace {

// The opening size only; the user can still resize the dialog.
constexpr int kDialogWidth = 760;
constexpr int kDialogHeight = 820;

} // namespace

// The title and the buttons sit outside the scroll area and can be created at once. The pointers
// set to null here belong to widgets inside it, which need `body` as their parent and are created
// further down.
ExportDialog::ExportDialog(ExportWorkflow& exports, ProjectSession& project, TaskRunner& tasks,
                           QDialog& dialog)
    : QWidget(&dialog), exports_(exports), tasks_(tasks), dialog_(dialog), title_(new QLabel(this)),
      preserve_(nullptr), singleBank_(nullptr), singleBankNote_(nullptr), detailsTitle_(nullptr),
      summary_(nullptr), problem_(nullptr), analyse_(new QPushButton(this)), review_(new QPushButton(this)),
      close_(new QPushButton(this)), export_(new QPushButton(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(12);
    title_->setFont(StudioTheme::font(17, QFont::DemiBold));
    column->addWidget(title_);

    auto* scroll = new QScrollArea(this);
    // Lets the body follow the width of the scroll area, so the wrapped labels break to fit it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* bodyColumn = new QVBoxLayout(body);
    // The right margin keeps the content clear of the scroll bar.
    bodyColumn->setContentsMargins(0, 0, 8, 0);
    bodyColumn->setSpacing(12);
    placement_ = new PlacementControls(exports_, project, tasks_, body);
    bodyColumn->addWidget(placement_);
    preserve_ = new QCheckBox(body);
    bodyColumn->addWidget(preserve_);
    singleBank_ = new QCheckBox(body);
    bodyColumn->addWidget(singleBank_);
    singleBankNote_ = new QLabel(body);
    singleBankNote_->setWordWrap(true);
    singleBankNote_->setFont(StudioTheme::font(10));
    StudioTheme::useSecondaryText(singleBankNote_);
    bodyColumn->addWidget(singleBankNote_);
    bodyColumn->addWidget(StudioTheme::dividerLine(Qt::Horizontal, body));
    detailsTitle_ = new QLabel(body);
    detailsTitle_->setFont(StudioTheme::font(13, QFont::DemiBold));
    bodyColumn->addWidget(detailsTitle_);
    summary_ = new ExportPlanSummary(exports_, project, body);
    bodyColumn->addWidget(summary_);
    problem_ = new QLabel(body);
    problem_->setWordWrap(true);
    showAsProblem(*problem_);
    bodyColumn->addWidget(problem_);
    bodyColumn->addStretch(1);
    // Hands the body over to the scroll area, which owns it from here on.
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout();
    actions->addWidget(analyse_);
    actions->addWidget(review_);
    actions->addStretch(1);
    actions->addWidget(close_);
    actions->addWidget(export_);
    // Return means the export, whichever button has the focus.
    for (QPushButton* button : {analyse_, review_, close_}) {
        button->setAutoDefault(false);
    }
    export_->setDefault(true);
    column->addLayout(actions);

    connect(preserve_, &QCheckBox::toggled, &exports_, &ExportWorkflow::setPreserveBaseSetlistSettings);
    connect(singleBank_, &QCheckBox::toggled, &exports_, &ExportWorkflow::setSingleSamplingBank);
    connect(analyse_, &QPushButton::clicked, &exports_, &ExportWorkflow::prepareProjectExport);
    // The review and the export button take the same route and differ only in the mode they pass
    // on.
    connect(review_, &QPushButton::clicked, &exports_,
            [this] { exports_.choosePackageDestination(ProjectExportMode::reviewPackage); });
    connect(export_, &QPushButton::clicked, &exports_,
            [this] { exports_.choosePackageDestination(ProjectExportMode::compactSet); });
    connect(close_, &QPushButton::clicked, &dialog_, &QDialog::reject);
    connect(&exports_, &ExportWorkflow::changed, this, &ExportDialog::refresh);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &ExportDialog::refresh);
    connect(&project, &ProjectSession::projectChanged, this, &ExportDialog::refresh);
    retranslate();
}

// Expects a dialog without a layout, since a widget can have only one. The dialog owns the new
// content as its child, so the caller must not delete the returned pointer or use it after the
// dialog is gone.
ExportDialog* ExportDialog::fill(QDialog& dialog, ExportWorkflow& exports, ProjectSession& project,
                                 TaskRunner& tasks) {
    auto* layout = new QVBoxLayout(&dialog);
    // The content brings its own margins, so the outer layout adds none.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* content = new ExportDialog(exports, project, tasks, dialog);
    layout->addWidget(content);
    dialog.resize(kDialogWidth, kDialogHeight);
    return content;
}

void ExportDialog::retranslate() {
    // One text serves both the window title and the heading, so they cannot drift apart.
    const QString title = localized(std::string_view("Set für Kronos exportieren"));
    dialog_.setWindowTitle(title);
    title_->setText(title);
    preserve_->setText(localized(std::string_view(
        "Bei Setlists ohne eigene Einstellungen die EQ- und Basiswerte des Ziels übernehmen")));
    singleBank_->setText(
        localized(std::string_view("Lokale Samples als eine gemeinsame Sampling-Bank speichern")));
    singleBankNote_->setText(localized(std::string_view(
        "Alle lokalen Samples werden gemeinsam gespeichert. Ohne Streaming: voller RAM-Bedarf.")));
    detailsTitle_->setText(localized(std::string_view("Technische Details & Diagnosearchiv")));
    analyse_->setText(localized(std::string_view("Dateien erneut analysieren")));
    review_->setText(localized(std::string_view("Diagnosearchiv speichern …")));
    close_->setText(localized(std::string_view("Schließen")));
    export_->setText(localized(std::string_view("Set exportieren …")));
    placement_->retranslate();
    summary_->retranslate();
    // Comes last because the error text is localized in refresh() and would otherwise stay in the
    // old language.
    refresh();
}

void ExportDialog::refresh() {
    const bool idle = !tasks_.loading();
    // If this changes the check mark, toggled calls the setter with the value just read from the
    // workflow. The same holds for the sampling-bank switch below.
    preserve_->setChecked(exports_.preserveBaseSetlistSettings());
    preserve_->setEnabled(idle);
    singleBank_->setChecked(exports_.singleSamplingBank());
    // A new analysis needs a placement target, and the review package needs a prepared plan; both
    // also wait until no work runs. For the export itself the workflow alone decides.
    analyse_->setEnabled(idle && exports_.placementTarget().has_value());
    review_->setEnabled(idle && exports_.exportPlan() != nullptr);
    export_->setEnabled(exports_.canExportSet());
    // A write error hides a preparation error: if both are set, only the write error is shown, and
    // the other appears once it is cleared.
    const std::optional<QString>& error =
        exports_.exportWriteError() ? exports_.exportWriteError() : exports_.exportPreparationError();
    // The label is emptied as well as hidden, so no old error text remains in it.
    problem_->setText(error ? localized(*error) : QString());
    problem_->setVisible(error.has_value());
}

} // namespace tessaro::app
