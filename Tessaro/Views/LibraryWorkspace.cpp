/*
 * Stacks the library page in a scroll area: comparison controls, allocation summary, the two panes
 * side by side and the help text. Signals of the library and the task runner lead to refresh(),
 * which sets the title and the summary's visibility; a language change goes through retranslate(),
 * which ends in the same refresh(). Separately, fitPaneRow() sets the minimum height of the pane
 * row when the window is resized or a pane's content asks for a new layout.
 */
#include "Tessaro/Views/LibraryWorkspace.h"

#include "Tessaro/Views/AllocationSummary.h"
#include "Tessaro/Views/ComparisonControls.h"
#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/SoundLibraryPane.h"
#include "Tessaro/Views/SourceMenu.h"
#include "Tessaro/Views/StudioTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QEvent>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace tessaro::app {

namespace {

constexpr int kWorkspacePagePadding = 24;
constexpr int kMinimumPaneRowHeight = 470;
// Pixels of the workspace's height kept for what stands above and below the panes.
constexpr int kPaneRowHeightAllowance = 220;

} // namespace

LibraryWorkspace::LibraryWorkspace(LibraryController& library, SourceSession& source, TaskRunner& tasks,
                                   ExportWorkflow& exports, ProjectSession& project, WorkspaceGuard& guard,
                                   WorkspacePresenter& presenter, RefreshClock& clock, QWidget* parent)
    : QScrollArea(parent), library_(library), tasks_(tasks) {
    setObjectName(QStringLiteral("libraryWorkspace"));
    // The page fills the viewport and scrolls once its minimum height is larger, which is why
    // fitPaneRow() works through a minimum height.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(kWorkspacePagePadding, kWorkspacePagePadding, kWorkspacePagePadding,
                               kWorkspacePagePadding);
    column->setSpacing(16);

    comparison_ = new ComparisonControls(library, source, tasks, page);
    column->addWidget(comparison_);

    summary_ = new AllocationSummary(exports, project, tasks, guard, presenter, page);
    column->addWidget(summary_);

    panes_ = new QWidget(page);
    auto* paneRow = new QHBoxLayout(panes_);
    paneRow->setContentsMargins(0, 0, 0, 0);
    paneRow->setSpacing(16);
    sourcePane_ = new SoundLibraryPane(library, LibrarySide::source, tasks, clock, panes_);
    targetPane_ = new SoundLibraryPane(library, LibrarySide::target, tasks, clock, panes_);
    paneRow->addWidget(sourcePane_, 1);
    paneRow->addWidget(targetPane_, 1);
    // Layout requests go to the row's container, not to this widget, so they have to be caught
    // there.
    panes_->installEventFilter(this);
    column->addWidget(panes_, 1);

    help_ = new QLabel(page);
    help_->setFont(StudioTheme::font(12));
    help_->setWordWrap(true);
    StudioTheme::useSecondaryText(help_);
    column->addWidget(help_);
    setWidget(page);

    connect(&library_, &LibraryController::comparisonChanged, this, &LibraryWorkspace::refresh);
    connect(&library_, &LibraryController::paneChanged, this, &LibraryWorkspace::refresh);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &LibraryWorkspace::refresh);
    // Has to come last, since it reaches into each of the widgets made above.
    retranslate();
}

void LibraryWorkspace::retranslate() {
    help_->setText(localized(std::string_view(
        "Drag & Drop: Quelle → Ziel kopiert, Ziel → Ziel verschiebt mit Referenzpflege. Strg+X / Strg+C / "
        "Strg+V sowie Löschen stehen in der Bibliothek zur Verfügung. Doppelklick öffnet Klangdetails.")));
    comparison_->retranslate();
    summary_->refresh();
    sourcePane_->retranslate();
    targetPane_->retranslate();
    // The title is translated text too, and refresh() is where it is set.
    refresh();
}

void LibraryWorkspace::refresh() {
    // A signal raised by the changes below could lead back here; such a nested call is dropped,
    // not queued.
    if (refreshing_) {
        return;
    }
    refreshing_ = true;
    comparison_->title().setText(library_.libraryKind() == PCGObjectKind::combi
                                     ? localized(std::string_view("Combi-Bibliotheken"))
                                     : localized(std::string_view("Program-Bibliotheken")));
    const int mode = library_.comparisonMode();
    // A hidden summary takes no room in the column, so the panes gain its height.
    summary_->setVisible(mode == 0);
    refreshing_ = false;
}

void LibraryWorkspace::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fitPaneRow();
}

bool LibraryWorkspace::eventFilter(QObject* watched, QEvent* event) {
    // A pane that grew a line (its action bar wrapping in a narrow window) asks for more room.
    if (watched == panes_ && event->type() == QEvent::LayoutRequest) {
        fitPaneRow();
    }
    // QScrollArea watches its page through this same method to keep the scroll bars right, so
    // events have to go on to it.
    return QScrollArea::eventFilter(watched, event);
}

// The largest of three heights wins: a workspace 900 high gives 680, one 600 high gives 470
// instead of 380, and content that needs 520 raises that to 520. An explicit minimum replaces the
// one the layout reports, so the content's need must be part of it. Setting an unchanged value has
// no effect, so repeated layout requests settle.
void LibraryWorkspace::fitPaneRow() {
    panes_->setMinimumHeight(std::max({height() - kPaneRowHeightAllowance, kMinimumPaneRowHeight,
                                       panes_->layout()->minimumSize().height()}));
}

} // namespace tessaro::app
