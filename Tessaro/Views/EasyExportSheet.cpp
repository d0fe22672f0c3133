/*
 * Builds the easy export page once and then keeps it in step with the workflow. Signals from the
 * export workflow, the task runner and the project all end in refresh(), which reads the workflow
 * afresh and sets texts, visibility and enabled states. User input runs the other way: clicks and
 * the checkbox call the workflows and leave the widgets to the next refresh. retranslate() writes
 * the fixed texts and then refreshes, so it serves both the first fill and a change of language.
 * The rows of applied solutions are rebuilt only when their content differs from what is shown.
 */
#include "Tessaro/Views/EasyExportSheet.h"

#include "Tessaro/Views/ExportFailureBanner.h"
#include "Tessaro/Views/ExportPanelLines.h"
#include "Tessaro/Views/ExportSheet.h"
#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/StudioTheme.h"
#include "Tessaro/Views/WholeSetExportSheet.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>
#include <string_view>

namespace tessaro::app {

namespace {

constexpr int kEasyTitle = 20;
constexpr int kEasyHeadline = 14;
constexpr int kEasyCallout = 13;
constexpr int kEasyCaption = 11;
// Used both when the list is created and when it is fitted to new rows, so the two calls agree on
// the height.
constexpr int kEasyListHeight = 170;

} // namespace

// The widgets are added from top to bottom. The divider and the button row have to remain the last
// two items of the column, because addOverviewOffer() counts back from the end.
EasyExportSheet::EasyExportSheet(ExportWorkflow& exports, WholeSetWorkflow& wholeSet, ProjectSession& project,
                                 TaskRunner& tasks, WorkspacePresenter& presenter, QWidget* parent)
    : QWidget(parent), exports_(exports), wholeSet_(wholeSet), project_(project), tasks_(tasks) {
    setObjectName(QStringLiteral("easyExportSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    auto* mark = new QLabel(this);
    mark->setPixmap(
        StudioTheme::symbol({"tools-wizard", "draw-star", "starred"}, QStyle::SP_DialogApplyButton)
            .pixmap(22, 22));
    header->addWidget(mark);
    title_ = exportTextLabel(this, kEasyTitle, QFont::Bold);
    title_->setWordWrap(false);
    header->addWidget(title_, 1);
    close_ = new QPushButton(this);
    // Inside a dialog a push button is auto-default unless told otherwise, so Return could press
    // this one while it has the focus.
    close_->setAutoDefault(false);
    header->addWidget(close_, 0, Qt::AlignVCenter);
    column->addLayout(header);
    intro_ = exportTextLabel(this, kEasyCallout, QFont::Normal, true);
    column->addWidget(intro_);
    progress_ = exportProgressRow(this, progressText_);
    column->addWidget(progress_);

    count_ = exportTextLabel(this, kEasyHeadline, QFont::DemiBold);
    column->addWidget(count_);
    auto* actions = new QWidget(this);
    auto* actionsColumn = new QVBoxLayout(actions);
    actionsColumn->setContentsMargins(0, 0, 0, 0);
    actionList_ = addExportList(*actionsColumn, *actions, kEasyListHeight);
    actionList_->setSpacing(10);
    // Starts with an empty title; retranslate() sets the real one.
    actionsFold_ = addExportFold(*column, *this, QString(), actions);

    auto* problem = new QVBoxLayout();
    problem->setSpacing(6);
    problemTitle_ = exportTextLabel(this, kEasyHeadline, QFont::DemiBold);
    showAsProblem(*problemTitle_);
    problem->addWidget(problemTitle_);
    problemText_ = exportTextLabel(this, kEasyCallout);
    // Lets the user select the text and copy it, by mouse or keyboard.
    problemText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    problem->addWidget(problemText_);
    column->addLayout(problem);

    // A whole-set message goes to this banner if the export failed and to message_ if not. Write
    // errors have a banner of their own, so both failures can be on view at once.
    messageBanner_ = new ExportFailureBanner(this);
    column->addWidget(messageBanner_);
    message_ = exportTextLabel(this, kEasyCallout);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(message_);
    writeBanner_ = new ExportFailureBanner(this);
    column->addWidget(writeBanner_);
    // Takes up the spare height, which keeps the checkbox and the buttons at the bottom.
    column->addStretch(1);

    singleBank_ = new QCheckBox(this);
    column->addWidget(singleBank_);
    singleBankNote_ = exportTextLabel(this, kEasyCaption, QFont::Normal, true);
    column->addWidget(singleBankNote_);
    column->addWidget(StudioTheme::dividerLine(Qt::Horizontal, this));
    auto* buttons = new QHBoxLayout();
    expert_ = new QPushButton(this);
    expert_->setAutoDefault(false);
    buttons->addWidget(expert_);
    buttons->addStretch(1);
    save_ = new QPushButton(this);
    makeProminentExportButton(*save_);
    buttons->addWidget(save_);
    column->addLayout(buttons);

    // The presenter is also the context object, so the connection ends with it and the captured
    // reference is not used afterwards.
    connect(close_, &QPushButton::clicked, &presenter, [&presenter] { presenter.setShowExport(false); });
    connect(singleBank_, &QCheckBox::toggled, &exports_, &ExportWorkflow::setSingleSamplingBank);
    connect(expert_, &QPushButton::clicked, &exports_, &ExportWorkflow::openExpertExport);
    connect(save_, &QPushButton::clicked, this, &EasyExportSheet::save);
    connect(&exports_, &ExportWorkflow::changed, this, &EasyExportSheet::refresh);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &EasyExportSheet::refresh);
    connect(&project_, &ProjectSession::projectChanged, this, &EasyExportSheet::refresh);
    // Needs every widget above to exist, and sets the first state too, because it ends in
    // refresh().
    retranslate();
}

// Either failure alone picks the banner height, and both together give the same height, not a
// larger one. The write error counts as soon as the optional holds a value, even an empty string.
int EasyExportSheet::sheetHeight() const {
    return exports_.wholeSetExportFailed() || exports_.exportWriteError() ? kBannerHeight : kHeight;
}

// Puts the widget above the divider and makes the sheet its owner. With n items in the column,
// index n - 2 is the divider, which moves down by one; a second offer therefore lands below the
// first.
void EasyExportSheet::addOverviewOffer(QWidget* offer) {
    auto* column = qobject_cast<QVBoxLayout*>(layout());
    offer->setParent(this);
    // Above the divider and the button row.
    column->insertWidget(column->count() - 2, offer, 0, Qt::AlignLeft);
}

// Asks again for the condition that enables the button, so a click handled before the next
// refresh() starts nothing once saving is no longer possible.
void EasyExportSheet::save() {
    const std::optional<KronosProject>& project = project_.project();
    if (!exports_.canSaveEasyExport()) {
        return;
    }
    // Only a project with a full-set base is saved as a whole set. A project without one, or no
    // project at all, leads to the choice of a destination for a compact set.
    if (project && project->fullSetBaseSourceID) {
        wholeSet_.saveWholeWorkingSet();
    } else {
        exports_.choosePackageDestination(ProjectExportMode::compactSet);
    }
}

void EasyExportSheet::retranslate() {
    title_->setText(localized(std::string_view("Easy Mode")));
    close_->setText(localized(std::string_view("Schließen")));
    intro_->setText(
        localized(std::string_view("Die App löst Aufgaben automatisch. Fehlende Klänge können stumm werden oder "
                                   "entfallen. EXs werden als vorhanden vorausgesetzt.")));
    progressText_->setText(localized(std::string_view("Export wird automatisch vorbereitet …")));
    actionsFold_->setText(localized(std::string_view("Automatisch angewendete Lösungen")));
    problemTitle_->setText(localized(std::string_view("Im Easy Mode nicht automatisch lösbar")));
    singleBank_->setText(
        localized(std::string_view("Lokale Samples als eine gemeinsame Sampling-Bank speichern")));
    singleBankNote_->setText(localized(std::string_view(
        "Alle lokalen Samples werden gemeinsam gespeichert. Ohne Streaming: voller RAM-Bedarf.")));
    expert_->setText(localized(std::string_view("Im Expert Mode öffnen")));
    save_->setText(localized(std::string_view("Set speichern unter …")));
    messageBanner_->retranslate();
    writeBanner_->retranslate();
    // The row titles are localized when the rows are built. Without this reset showActions() would
    // find the same actions, return early and leave the rows in the old language.
    shownActions_.reset();
    refresh();
}

// Rebuilds the rows if the actions differ from those shown. An empty shownActions_ is unequal to
// any list, even one without entries, so the first call and the one after a reset go through.
void EasyExportSheet::showActions() {
    // A missing result counts as an empty list, which clears the rows of an earlier result.
    const std::optional<EasyExportResult>& result = exports_.easyResult();
    const std::vector<EasyExportAction> actions = result ? result->actions : std::vector<EasyExportAction>{};
    if (shownActions_ == actions) {
        return;
    }
    shownActions_ = actions;
    // Both labels of a row are children of one entry widget, so deleting that widget removes the
    // whole row, and also takes it out of the layout. The stored pointers dangle until actionRows_
    // is cleared below.
    for (const auto& [label, names] : actionRows_) {
        delete label->parentWidget();
    }
    actionRows_.clear();
    QWidget* list = actionList_->parentWidget();
    for (const EasyExportAction& action : actions) {
        auto* entry = new QWidget(list);
        auto* entryColumn = new QVBoxLayout(entry);
        entryColumn->setContentsMargins(0, 0, 0, 0);
        entryColumn->setSpacing(3);
        auto* label = exportTextLabel(entry, kEasyCallout, QFont::DemiBold);
        label->setText(localized(action.label()));
        entryColumn->addWidget(label);
        // The names are the user's sounds and places, shown as they are.
        QStringList names;
        for (const std::string& name : action.names) {
            names.push_back(QString::fromStdString(name));
        }
        auto* joined = exportTextLabel(entry, kEasyCaption, QFont::Normal, true);
        // The names "A" and "B" become "A, B"; an action without names gets an empty line.
        joined->setText(names.join(QStringLiteral(", ")));
        entryColumn->addWidget(joined);
        actionList_->addWidget(entry);
        actionRows_.emplace_back(label, joined);
    }
    // Runs after the rows are in place, since the fitting is for their new content.
    fitExportList(*actionList_, kEasyListHeight);
}

void EasyExportSheet::refresh() {
    const bool loading = tasks_.loading();
    const std::optional<EasyExportResult>& result = exports_.easyResult();
    close_->setEnabled(!loading);
    // Also visible when no work runs but there is neither a result nor an easy-export problem yet,
    // so the sheet does not look finished before it has an outcome.
    progress_->setVisible(loading || (!result && !exports_.easyProblem()));

    count_->setVisible(result.has_value());
    actionsFold_->setVisible(result.has_value());
    // Folds the list when the result goes away, so the next result starts closed.
    if (!result && actionsFold_->isChecked()) {
        actionsFold_->setChecked(false);
    }
    // Counts actions, not names: one action with four names counts as 1.
    count_->setText(result ? localized(QStringLiteral("%1 Lösungen automatisch angewendet.")
                                           .arg(static_cast<qsizetype>(result->actions.size())))
                           : QString());
    showActions();

    // Only the first problem found is shown, in this order: easy export, preparation, compact
    // export. If the first and the third are both set, the third stays hidden until the first is
    // gone.
    std::optional<QString> problem = exports_.easyProblem();
    if (!problem) {
        problem = exports_.exportPreparationError();
    }
    if (!problem) {
        problem = exports_.compactExportProblem();
    }
    problemTitle_->setVisible(problem.has_value());
    problemText_->setVisible(problem.has_value());
    problemText_->setText(problem ? localized(*problem) : QString());

    // Without a message neither the banner nor the label appears, even if the failure flag is set.
    // With one, exactly one of the two does.
    const std::optional<QString>& message = exports_.wholeSetExportMessage();
    const bool failed = message && exports_.wholeSetExportFailed();
    messageBanner_->setVisible(failed);
    messageBanner_->setMessage(failed ? *message : QString());
    message_->setVisible(message && !failed);
    message_->setText(message && !failed ? localized(*message) : QString());
    const std::optional<QString>& writeError = exports_.exportWriteError();
    writeBanner_->setVisible(writeError.has_value());
    writeBanner_->setMessage(writeError.value_or(QString()));

    // A changed check mark emits toggled, which calls setSingleSamplingBank() with the value just
    // read from the workflow, so the two still agree.
    if (singleBank_->isChecked() != exports_.singleSamplingBank()) {
        singleBank_->setChecked(exports_.singleSamplingBank());
    }
    singleBank_->setEnabled(!loading);
    expert_->setEnabled(!loading);
    save_->setEnabled(exports_.canSaveEasyExport());
}

} // namespace tessaro::app
