#include "Tessaro/Views/LibraryWorkspace.h"

#include "Tessaro/Views/AllocationSummary.h"
#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/SoundLibraryPane.h"
#include "Tessaro/Views/SourceMenu.h"
#include "Tessaro/Views/StudioTheme.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace tessaro::app {

namespace {

constexpr int kWorkspacePagePadding = 24;
constexpr int kMinimumPaneRowHeight = 470;
constexpr int kPaneRowHeightAllowance = 220;

} // namespace

LibraryWorkspace::LibraryWorkspace(LibraryController& library, SourceSession& source, TaskRunner& tasks,
                                   ExportWorkflow& exports, ProjectSession& project, WorkspaceGuard& guard,
                                   WorkspacePresenter& presenter, RefreshClock& clock, QWidget* parent)
    : QScrollArea(parent), library_(library), tasks_(tasks) {
    setObjectName(QStringLiteral("libraryWorkspace"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(kWorkspacePagePadding, kWorkspacePagePadding, kWorkspacePagePadding,
                               kWorkspacePagePadding);
    column->setSpacing(16);

    auto* header = new QHBoxLayout();
    title_ = new QLabel(page);
    title_->setFont(StudioTheme::font(22, QFont::Bold));
    sourceMenu_ = new SourceMenu(source, tasks, page);
    header->addWidget(title_);
    header->addStretch(1);
    header->addWidget(sourceMenu_);
    column->addLayout(header);

    auto* comparison = new QHBoxLayout();
    comparison->setSpacing(12);
    auto* segments = new QButtonGroup(page);
    projectSegment_ = new QPushButton(page);
    fileSegment_ = new QPushButton(page);
    for (QPushButton* segment : {projectSegment_, fileSegment_}) {
        segment->setCheckable(true);
        segment->setFixedWidth(115);
        segments->addButton(segment);
        comparison->addWidget(segment);
    }
    comparisonFile_ = new QLabel(page);
    comparisonFile_->setFont(StudioTheme::font(12));
    projectSourceButton_ = new QPushButton(page);
    sourcePicker_ = new QComboBox(page);
    sourcePicker_->setMaximumWidth(220);
    openButton_ = new QPushButton(page);
    refreshButton_ = new QPushButton(page);
    refreshButton_->setIcon(StudioTheme::symbol({"view-refresh"}, QStyle::SP_BrowserReload));
    comparison->addWidget(comparisonFile_);
    comparison->addWidget(projectSourceButton_);
    comparison->addWidget(sourcePicker_);
    comparison->addStretch(1);
    comparison->addWidget(openButton_);
    comparison->addWidget(refreshButton_);
    column->addLayout(comparison);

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
    panes_->setMinimumHeight(kMinimumPaneRowHeight);
    column->addWidget(panes_, 1);

    help_ = new QLabel(page);
    help_->setFont(StudioTheme::font(12));
    help_->setWordWrap(true);
    StudioTheme::useSecondaryText(help_);
    column->addWidget(help_);
    setWidget(page);

    connect(projectSegment_, &QPushButton::clicked, this, [this] { library_.setComparisonMode(0); });
    connect(fileSegment_, &QPushButton::clicked, this, [this] { library_.setComparisonMode(1); });
    connect(projectSourceButton_, &QPushButton::clicked, this, [this] { library_.useProjectSource(); });
    connect(sourcePicker_, &QComboBox::activated, this, [this](int entry) {
        const QVariant value = sourcePicker_->itemData(entry);
        library_.chooseComparisonSource(value.isValid() ? UUID::fromString(value.toString().toStdString())
                                                        : std::nullopt);
    });
    connect(openButton_, &QPushButton::clicked, this, [this] { library_.chooseComparisonPCG(); });
    connect(refreshButton_, &QPushButton::clicked, this, [this] { library_.refreshComparison(); });
    connect(&library_, &LibraryController::comparisonChanged, this, &LibraryWorkspace::refresh);
    connect(&library_, &LibraryController::paneChanged, this, &LibraryWorkspace::refresh);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &LibraryWorkspace::refresh);
    retranslate();
}

void LibraryWorkspace::retranslate() {
    projectSegment_->setText(localized(std::string_view("Mein Projekt")));
    fileSegment_->setText(localized(std::string_view("Ziel-PCG")));
    projectSourceButton_->setText(localized(std::string_view("Projektquelle wählen")));
    openButton_->setText(localized(std::string_view("Ziel-PCG öffnen …")));
    refreshButton_->setToolTip(localized(std::string_view("Beide Bestände aktualisieren")));
    help_->setText(localized(std::string_view(
        "Drag & Drop: Quelle → Ziel kopiert, Ziel → Ziel verschiebt mit Referenzpflege. Strg+X / Strg+C / "
        "Strg+V sowie Löschen stehen in der Bibliothek zur Verfügung. Doppelklick öffnet Klangdetails.")));
    sourceMenu_->retranslate();
    summary_->refresh();
    sourcePane_->retranslate();
    targetPane_->retranslate();
    refresh();
}

void LibraryWorkspace::refresh() {
    if (refreshing_) {
        return;
    }
    refreshing_ = true;
    title_->setText(library_.libraryKind() == PCGObjectKind::combi
                        ? localized(std::string_view("Combi-Bibliotheken"))
                        : localized(std::string_view("Program-Bibliotheken")));
    const int mode = library_.comparisonMode();
    projectSegment_->setChecked(mode == 0);
    fileSegment_->setChecked(mode == 1);
    const bool fileChosen = mode == 1 && library_.comparisonPCGURL().has_value();
    comparisonFile_->setVisible(fileChosen);
    projectSourceButton_->setVisible(fileChosen);
    sourcePicker_->setVisible(mode == 1 && !fileChosen);
    if (fileChosen) {
        comparisonFile_->setText(QString::fromStdString(library_.comparisonPCGURL()->filename().string()));
    }
    sourcePicker_->clear();
    const std::optional<UUID> selected = library_.comparisonSourceSelection();
    for (const ComparisonSourceEntry& entry : library_.comparisonSourceEntries()) {
        sourcePicker_->addItem(entry.verbatim ? entry.text : localized(entry.text),
                               entry.value ? QVariant(QString::fromStdString(entry.value->toString()))
                                           : QVariant());
        if (entry.value == selected) {
            sourcePicker_->setCurrentIndex(sourcePicker_->count() - 1);
        }
    }
    openButton_->setEnabled(!tasks_.loading());
    summary_->setVisible(mode == 0);
    refreshing_ = false;
}

void LibraryWorkspace::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    panes_->setMinimumHeight(
        std::max(event->size().height() - kPaneRowHeightAllowance, kMinimumPaneRowHeight));
}

} // namespace tessaro::app
