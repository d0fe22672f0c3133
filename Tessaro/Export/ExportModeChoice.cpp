/*
 * Builds the page that asks how to export, and the dialog that holds it beside the easy, expert
 * and whole-set pages. The two mode buttons only call the export workflow; which page shows is
 * read from its exportSheetContent. fillExportDialog listens to the workflow and the project and
 * sets page, title and fixed size anew when they report a relevant change. An event filter on the
 * dialog can refuse its dismissal while a task runs.
 */
#include "Tessaro/Export/ExportModeChoice.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Export/EasyExportSheet.h"
#include "Tessaro/Export/ExportPanelLines.h"
#include "Tessaro/Export/ExportSheet.h"
#include "Tessaro/Export/WholeSetExportSheet.h"
#include "Tessaro/Workspace/WorkspaceSheets.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>

namespace tessaro::app {

namespace {

constexpr int kChoiceTitle = 20;
constexpr int kChoiceOptionTitle = 17;
constexpr int kChoiceCallout = 13;
constexpr int kChoiceCaption = 11;
constexpr int kOptionPadding = 14;

// Keeps the easy and whole-set contents open while their work runs: Escape and the window's close
// would otherwise leave a save or a resolution without its sheet. The dialog, a child of the window, may
// outlive the window's controllers while the window is taken down: then nothing is held.
class ExportDismissalGuard : public QObject {
public:
    // Being a child of the dialog, the guard is deleted with it and nobody needs to keep a
    // pointer. The QPointers turn null when the workflow or the task runner is destroyed.
    ExportDismissalGuard(QDialog& dialog, ExportWorkflow& exports, TaskRunner& tasks)
        : QObject(&dialog), exports_(&exports), tasks_(&tasks) {
        dialog.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Key presses of whatever key pass this test, not just Escape; refuseSheetDismissal gets
        // the event and its result decides. Returning true keeps the event from the dialog.
        const bool dismissal = event->type() == QEvent::KeyPress || event->type() == QEvent::Close;
        // The dialog is the parent; it is compared as an object, as it may be past being a dialog already.
        if (watched != parent() || !dismissal || !exports_ || !tasks_) {
            return false;
        }
        const ExportSheetContent content = exports_->exportSheetContent();
        // The choice and expert pages are not held by this guard, even while a task runs.
        const bool held = content == ExportSheetContent::easy || content == ExportSheetContent::wholeSet;
        return held && tasks_->loading() && refuseSheetDismissal(*event);
    }

private:
    QPointer<ExportWorkflow> exports_;
    QPointer<TaskRunner> tasks_;
};

} // namespace

// The face of the button is made of labels in a layout, because the text of a QPushButton neither
// wraps nor mixes two font sizes. The labels start out without their texts;
// ExportModeChoice::retranslate fills them.
ExportModeOption::ExportModeOption(const QIcon& symbol, QWidget* parent) : QPushButton(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kOptionPadding, kOptionPadding, kOptionPadding, kOptionPadding);
    column->setSpacing(8);
    auto* heading = new QHBoxLayout();
    heading->setSpacing(8);
    auto* mark = new QLabel(this);
    mark->setPixmap(symbol.pixmap(20, 20));
    // Without a symbol the title starts where the description does.
    mark->setVisible(!symbol.isNull());
    heading->addWidget(mark);
    title_ = exportTextLabel(this, kChoiceOptionTitle, QFont::Bold);
    title_->setWordWrap(false);
    heading->addWidget(title_, 1);
    column->addLayout(heading);
    description_ = exportTextLabel(this, kChoiceCallout, QFont::Normal, true);
    column->addWidget(description_);
    // The button takes the clicks; its labels only show.
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    description_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// The button's own text stays empty, so the size has to come from the layout. The 48 stands for
// the choice page's left and right margins of 24 pixels each, and the height is what the wrapped
// description needs at the resulting width.
QSize ExportModeOption::sizeHint() const {
    const int width = std::max(layout()->sizeHint().width(), ExportModeChoice::kWidth - 48);
    return {width, heightForWidth(width)};
}

// A longer translation wraps over more lines at the same width and so asks for more height.
int ExportModeOption::heightForWidth(int width) const {
    return layout()->totalHeightForWidth(width);
}

ExportModeChoice::ExportModeChoice(ExportWorkflow& exports, ProjectSession& project, TaskRunner& tasks,
                                   WorkspacePresenter& presenter, QWidget* parent)
    : QWidget(parent), exports_(exports), project_(project), tasks_(tasks) {
    setObjectName(QStringLiteral("exportModeChoice"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);
    title_ = exportTextLabel(this, kChoiceTitle, QFont::Bold);
    column->addWidget(title_);
    auto* target = new QVBoxLayout();
    target->setSpacing(4);
    target_ = exportTextLabel(this, kChoiceCallout, QFont::DemiBold, true);
    target->addWidget(target_);
    targetDetail_ = exportTextLabel(this, kChoiceCaption, QFont::Normal, true);
    target->addWidget(targetDetail_);
    column->addLayout(target);
    easy_ = new ExportModeOption(
        StudioTheme::symbol({"tools-wizard", "draw-star", "starred"}, QStyle::SP_DialogApplyButton), this);
    // Enter presses the default button of a dialog. The other two buttons have autoDefault
    // switched off so that they do not take over this role when they get the focus.
    easy_->setDefault(true);
    column->addWidget(easy_);
    expert_ = new ExportModeOption(StudioTheme::ownSymbol("Sliders"), this);
    expert_->setAutoDefault(false);
    column->addWidget(expert_);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    cancel_ = new QPushButton(this);
    cancel_->setAutoDefault(false);
    row->addWidget(cancel_);
    column->addLayout(row);

    connect(easy_, &QPushButton::clicked, &exports, &ExportWorkflow::startEasyExport);
    connect(expert_, &QPushButton::clicked, &exports, &ExportWorkflow::openExpertExport);
    // The presenter is the context object of the connection, so the lambda is no longer called
    // once the presenter it refers to is gone.
    connect(cancel_, &QPushButton::clicked, &presenter, [&presenter] { presenter.setShowExport(false); });
    connect(&tasks_, &TaskRunner::loadingChanged, this, [this](bool loading) {
        easy_->setEnabled(!loading);
        expert_->setEnabled(!loading);
        cancel_->setEnabled(!loading);
    });
    // The signal reports only later changes. Without this first reading, a page built during a
    // running task would start with its buttons enabled.
    const bool loading = tasks_.loading();
    easy_->setEnabled(!loading);
    expert_->setEnabled(!loading);
    cancel_->setEnabled(!loading);
    // The target text draws on the project and on the workflow's selected source, so a change in
    // either one renews it.
    connect(&project_, &ProjectSession::projectChanged, this, &ExportModeChoice::showTarget);
    connect(&exports_, &ExportWorkflow::changed, this, &ExportModeChoice::showTarget);
    retranslate();
}

// The first case that fits wins: a new set, then a full-set base, then a selected source with a
// known PCG location. A selected source without a location is shown like no choice at all.
void ExportModeChoice::showTarget() {
    // Shows the file name without its folders: a base at sets/LIVE.PCG gives "Bestehendes Set
    // ergänzen · LIVE.PCG" in German.
    const auto named = [](std::string_view kind, const std::filesystem::path& file) {
        return localized(kind) + QStringLiteral(" · ") + QString::fromStdString(file.filename().string());
    };
    if (project_.targetIsNewSet()) {
        target_->setText(localized(std::string_view("Neues Set")));
        targetDetail_->setText(localized(std::string_view(
            "Es entsteht ein neuer Set-Ordner mit deinen Setlists, den übernommenen Klängen und nur den "
            "benötigten Samples.")));
    } else if (const std::optional<std::filesystem::path> base = project_.fullSetBasePCG()) {
        target_->setText(named("Bestehendes Set ergänzen", *base));
        targetDetail_->setText(localized(std::string_view(
            "Der vorhandene Bestand bleibt erhalten. Neue Klänge kommen auf freigegebene Plätze; gespeichert "
            "wird das vollständige Set.")));
    } else if (const std::optional<SourceVersion> chosen = exports_.selectedTargetSource();
               chosen && chosen->pcgLocationHint) {
        target_->setText(named("Freigegebene Plätze belegen", *chosen->pcgLocationHint));
        targetDetail_->setText(localized(std::string_view(
            "Es entsteht ein kompakter Set-Ordner. Nur freigegebene Plätze der Zielbasis werden belegt.")));
    } else {
        target_->setText(localized(std::string_view("Zielbasis noch nicht gewählt")));
        targetDetail_->setText(localized(std::string_view(
            "Wähle eine Zielbasis und freie Plätze oder verwende ein neues leeres Ziel. Quelldateien werden "
            "nicht überschrieben.")));
    }
}

// Sets the fixed texts first and leaves those that depend on the target to showTarget. The
// accessible names are copied from the title labels, so they must be set after these.
void ExportModeChoice::retranslate() {
    title_->setText(localized(std::string_view("Wie möchtest du exportieren?")));
    easy_->titleLabel().setText(localized(std::string_view("Easy Mode")));
    easy_->descriptionLabel().setText(
        localized(std::string_view("Die App löst Aufgaben automatisch. Fehlende Klänge können stumm werden oder "
                                   "entfallen. EXs werden als vorhanden vorausgesetzt.")));
    expert_->titleLabel().setText(localized(std::string_view("Expert Mode")));
    expert_->descriptionLabel().setText(
        localized(std::string_view("Du prüfst offene Aufgaben und wählst die Lösungen selbst.")));
    cancel_->setText(localized(std::string_view("Abbrechen")));
    showTarget();
    // A button's accessible name is its text; these show theirs in labels.
    easy_->setAccessibleName(easy_->titleLabel().text());
    expert_->setAccessibleName(expert_->titleLabel().text());
}

void fillExportDialog(QDialog& dialog, ExportWorkflow& exports, WholeSetWorkflow& wholeSet,
                      ProjectSession& project, TaskRunner& tasks, WorkspacePresenter& presenter,
                      WorkspaceGuard& guard) {
    ExportSheet* sheet = ExportSheet::fill(dialog, exports, project, tasks, presenter);
    auto* stack = new QStackedWidget(&dialog);
    // replaceWidget hands back the layout item of the replaced widget, and the caller has to
    // delete it. The expert sheet itself lives on and moves into the stack with the next line.
    delete dialog.layout()->replaceWidget(sheet, stack);
    stack->addWidget(sheet);
    auto* choice = new ExportModeChoice(exports, project, tasks, presenter, stack);
    stack->addWidget(choice);
    auto* easy = new EasyExportSheet(exports, wholeSet, project, tasks, presenter, stack);
    stack->addWidget(easy);
    auto* whole = new WholeSetExportSheet(exports, wholeSet, project, tasks, presenter, guard, stack);
    stack->addWidget(whole);
    new ExportDismissalGuard(dialog, exports, tasks);
    // The one place that turns the workflow's content into a page, a title and a size. The sizes
    // are fixed, so it must run again whenever a page needs another height, as when a failure
    // banner raises the easy sheet from 540 to 660.
    const auto follow = [&dialog, &exports, stack, sheet, choice, easy, whole] {
        switch (exports.exportSheetContent()) {
        case ExportSheetContent::choice:
            stack->setCurrentWidget(choice);
            dialog.setWindowTitle(localized(std::string_view("Set für Kronos exportieren")));
            // The choice page has no constant height: it is measured from the texts as they wrap
            // at the fixed width.
            dialog.setFixedSize(ExportModeChoice::kWidth,
                                choice->layout()->totalHeightForWidth(ExportModeChoice::kWidth));
            return;
        case ExportSheetContent::easy:
            stack->setCurrentWidget(easy);
            dialog.setWindowTitle(localized(std::string_view("Set für Kronos exportieren")));
            dialog.setFixedSize(EasyExportSheet::kWidth, easy->sheetHeight());
            return;
        case ExportSheetContent::expert:
            stack->setCurrentWidget(sheet);
            sheet->retranslate();
            dialog.setFixedSize(ExportSheet::kWidth, ExportSheet::kHeight);
            return;
        case ExportSheetContent::wholeSet:
            stack->setCurrentWidget(whole);
            dialog.setWindowTitle(whole->titleLabel().text());
            dialog.setFixedSize(WholeSetExportSheet::kWidth, WholeSetExportSheet::kHeight);
            return;
        }
    };
    // The expert sheet opens at its top, whichever control the switch of pages handed the keyboard to.
    QObject::connect(stack, &QStackedWidget::currentChanged, sheet, [stack, sheet] {
        if (stack->currentWidget() == sheet) {
            sheet->showFromTop();
        }
    });
    // Connected after the choice page has connected showTarget to the same signal. Qt calls slots
    // in the order they were connected, so the new target texts are in place when `follow`
    // measures the page.
    QObject::connect(&project, &ProjectSession::projectChanged, stack, follow);
    // Only these three fields lead to a new page, title or size; changes of other fields are
    // passed over.
    QObject::connect(&exports, &ExportWorkflow::fieldChanged, stack, [follow](ExportField field) {
        if (field == ExportField::experience || field == ExportField::wholeSetExportFailed ||
            field == ExportField::exportWriteError) {
            follow();
        }
    });
    // Until this call the stack shows the expert sheet, the first widget added to it. The signals
    // report only later changes, so the opening page has to be set here.
    follow();
}

} // namespace tessaro::app
