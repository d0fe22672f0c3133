/*
 * Shows how far the automatic target allocation has come, as a spinner, a title, a base line, a
 * status line and one button. Apart from the warning flag the widget stores nothing of its own: a
 * change signal from the export workflow, the project or the task runner leads to refresh(), which
 * asks them again and rewrites the row. The constructor has to build the children before it first
 * calls refresh(), which uses their pointers unchecked. In the other direction a click passes
 * through the workspace guard before the export choice begins.
 */
#include "Tessaro/Views/AllocationSummary.h"

#include "Tessaro/Views/BusyIndicator.h"
#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/StudioTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaro::app {

namespace {

// Keeps the last path component: "/sets/Live.PCG" gives "Live.PCG", and an empty path gives an
// empty text.
QString allocationFileName(const std::filesystem::path& file) {
    return QString::fromStdString(file.filename().string());
}

} // namespace

AllocationSummary::AllocationSummary(ExportWorkflow& exports, ProjectSession& project, TaskRunner& tasks,
                                     WorkspaceGuard& guard, WorkspacePresenter& presenter, QWidget* parent)
    : QWidget(parent), exports_(exports), project_(project), tasks_(tasks) {
    setObjectName(QStringLiteral("allocationSummary"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    spinner_ = new BusyIndicator(this);
    row->addWidget(spinner_, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout();
    column->setSpacing(4);
    title_ = new QLabel(this);
    title_->setFont(StudioTheme::font(15, QFont::DemiBold));
    base_ = new QLabel(this);
    base_->setFont(StudioTheme::font(12));
    StudioTheme::useSecondaryText(base_);
    status_ = new QLabel(this);
    status_->setFont(StudioTheme::font(12));
    // Wraps onto as many lines as the message needs: the page scrolls, and a cut message would hide its
    // end (the cause of a failure) for good.
    status_->setWordWrap(true);
    column->addWidget(title_);
    column->addWidget(base_);
    column->addWidget(status_);
    row->addLayout(column, 1);
    button_ = new QPushButton(this);
    row->addWidget(button_, 0, Qt::AlignTop);

    // `guard` and `presenter` are captured by reference and not kept as members, so both have to
    // outlive this widget. Loading is tested here as well as in refresh(), so that starting an
    // export doesn't depend on the button's enabled state being up to date.
    connect(button_, &QPushButton::clicked, this, [this, &guard, &presenter] {
        if (tasks_.loading()) {
            return;
        }
        guard.requestDetailNavigation([this, &presenter] { exports_.beginExportChoice(presenter); });
    });
    connect(&exports_, &ExportWorkflow::changed, this, &AllocationSummary::refresh);
    connect(&project_, &ProjectSession::projectChanged, this, &AllocationSummary::refresh);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &AllocationSummary::refresh);
    refresh();
}

void AllocationSummary::refresh() {
    spinner_->setVisible(exports_.automaticAllocationBusy());
    const std::optional<std::filesystem::path> base = project_.fullSetBasePCG();
    // A new set's base is the window's own empty set: there is no existing set to speak of.
    const bool newSet = project_.targetIsNewSet();
    title_->setText(base && !newSet ? localized(std::string_view("Bestehender Zielbestand"))
                                    : localized(std::string_view("Automatische Zielbelegung")));
    if (base && !newSet) {
        base_->setText(
            localized(QStringLiteral("Vollständiger Zielbestand: %1").arg(allocationFileName(*base))));
    } else if (newSet) {
        base_->setText(localized(std::string_view("Neues Set · eigene leere Zielbasis")));
    } else if (const std::optional<SourceVersion> target = exports_.selectedTargetSource()) {
        // A source without a location hint becomes an empty path, so the line then ends after
        // "Basis: ".
        const std::filesystem::path file(target->pcgLocationHint.value_or(std::string()));
        base_->setText(localized(QStringLiteral("Basis: %1").arg(allocationFileName(file))));
    } else {
        base_->setText(localized(std::string_view("Zielbasis noch nicht gewählt")));
    }
    const std::shared_ptr<const ProjectPlacementReport>& report = exports_.placementReport();
    const QString message = localized(exports_.allocationMessage());
    // A finished report replaces the workflow's message by the number of placed objects; the
    // message itself stays reachable as the tooltip.
    status_->setText(report ? localized(QStringLiteral("%1 Zielplätze automatisch zugeordnet · HD-1/EXi "
                                                       "berücksichtigt.")
                                            .arg(report->uniqueObjectCount()))
                            : message);
    status_->setToolTip(message);
    // The warning colour needs both to be missing, the report and the base. A project that has a
    // base but no report yet keeps the secondary colour.
    warns_ = !report && !base;
    QPalette palette = status_->palette();
    palette.setColor(QPalette::WindowText, warns_ ? StudioTheme::warning() : StudioTheme::secondaryText());
    status_->setPalette(palette);
    // The new set is tested first because it can have a base path too; testing `base` first would
    // offer to save an existing set.
    button_->setText(newSet ? localized(std::string_view("Set exportieren …"))
                     : base ? localized(std::string_view("Zielset speichern …"))
                            : localized(std::string_view("Zielplätze einrichten …")));
    button_->setEnabled(!tasks_.loading());
}

} // namespace tessaro::app
