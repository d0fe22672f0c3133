/*
 * Turns the results held by ProjectChecks into the texts of the dependency tab and offers the
 * buttons that start the checks. A click calls ProjectChecks directly; its resultsChanged signal
 * later runs refresh, which asks dependencyBlock for the German texts and rebuilds the labels from
 * them. Button states follow separately through refreshEnabled, since they also depend on the
 * running task and on the selections.
 */
#include "Tessaro/Workspace/DependencyInspectorView.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tessaro::app {

namespace {

constexpr int kDependencyRowGap = 10;
constexpr int kHeadlinePixels = 15;
constexpr int kBlockerPixels = 11;

const QColor kBlockerColor(0xFF, 0x9F, 0x0A); // orange

} // namespace

// Works without widgets, so the choice of texts depends on its two arguments alone. The removal
// line is filled independently of the report: with a null report and a preview, the block holds
// the hint and the removal line together.
DependencyBlock dependencyBlock(const SlotDependencyReport* report,
                                const std::optional<DraftRemovalPreview>& preview) {
    DependencyBlock block;
    if (report == nullptr) {
        block.summary = QStringLiteral(
            "Prüfe den gewählten Slot, um seine Klangressourcen und offenen Voraussetzungen zu sehen.");
    } else {
        block.hint = false;
        block.summary = QStringLiteral("%1 Fundstellen · %2 Verweise · %3 offene Punkte")
                            .arg(report->findings.size())
                            .arg(report->links.size())
                            .arg(report->blockers.size());
        // The summary counts all open points while the list is capped: with 20 blockers it says 20
        // and 15 lines follow, with 3 it says 3 and 3 follow.
        const std::size_t shown = std::min(report->blockers.size(), DependencyInspectorView::kShownBlockers);
        for (std::size_t index = 0; index < shown; ++index) {
            block.blockers.push_back(QString::fromStdString(report->blockers[index]));
        }
    }
    if (preview) {
        block.removal = QStringLiteral("Nach Entfernen: %1 nur hier · %2 weiter verwendet")
                            .arg(preview->unreferencedCount())
                            .arg(preview->sharedCount());
    }
    return block;
}

DependencyInspectorView::DependencyInspectorView(ProjectChecks& checks, TaskRunner& tasks,
                                                 SourceSession& source, SetlistController& setlists,
                                                 QWidget* parent)
    : QWidget(parent), checks_(checks), tasks_(tasks), sourceSlot_(new QPushButton(this)),
      draftSlot_(new QPushButton(this)), staging_(new QPushButton(this)), usage_(new QPushButton(this)),
      summary_(new QLabel(this)), blockers_(new QVBoxLayout()), removal_(new QLabel(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kDependencyRowGap);
    auto* buttons = new QHBoxLayout();
    for (QPushButton* button : {sourceSlot_, draftSlot_, staging_, usage_}) {
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    summary_->setObjectName(QStringLiteral("dependencySummary"));
    summary_->setWordWrap(true);
    column->addWidget(summary_);
    blockers_->setSpacing(2);
    // The blocker layout was created without a parent; this call puts it under the column, which
    // owns it from then on. It stays empty until refresh fills it.
    column->addLayout(blockers_);
    removal_->setObjectName(QStringLiteral("removalLine"));
    removal_->setFont(StudioTheme::font(kBlockerPixels));
    column->addWidget(removal_);
    column->addStretch(1);

    connect(sourceSlot_, &QPushButton::clicked, &checks_, &ProjectChecks::inspectSelectedSlot);
    connect(draftSlot_, &QPushButton::clicked, &checks_, &ProjectChecks::inspectSelectedDraft);
    connect(staging_, &QPushButton::clicked, &checks_, &ProjectChecks::stageSelectedDraftSamples);
    connect(usage_, &QPushButton::clicked, &checks_, &ProjectChecks::inspectDraftRemoval);
    connect(&checks_, &ProjectChecks::resultsChanged, this, &DependencyInspectorView::refresh);
    // The remaining connections change no result, only whether a check may start, so they leave
    // the labels alone.
    connect(&tasks_, &TaskRunner::loadingChanged, this, &DependencyInspectorView::refreshEnabled);
    connect(&source, &SourceSession::selectionChanged, this, &DependencyInspectorView::refreshEnabled);
    connect(&source, &SourceSession::sourceChanged, this, &DependencyInspectorView::refreshEnabled);
    connect(&setlists, &SetlistController::targetChanged, this, &DependencyInspectorView::refreshEnabled);
    retranslate();
}

// Reads the lines back from the labels in the layout, so it returns the translated texts, not the
// German ones of the block.
std::vector<QString> DependencyInspectorView::blockerLines() const {
    std::vector<QString> lines;
    for (int index = 0; index < blockers_->count(); ++index) {
        if (const auto* label = qobject_cast<QLabel*>(blockers_->itemAt(index)->widget())) {
            lines.push_back(label->text());
        }
    }
    return lines;
}

void DependencyInspectorView::retranslate() {
    sourceSlot_->setText(localized(std::string_view("Quellslot prüfen")));
    draftSlot_->setText(localized(std::string_view("Zielslot prüfen")));
    staging_->setText(localized(std::string_view("Sound-Kandidaten sichern")));
    usage_->setText(localized(std::string_view("Verwendung prüfen")));
    refresh();
}

void DependencyInspectorView::refresh() {
    // takeAt hands over the layout item but not its widget. Both are deleted here; a label left
    // alive would remain a visible child of the view, outside the layout.
    while (QLayoutItem* item = blockers_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const DependencyBlock block = dependencyBlock(checks_.shownReport(), checks_.removalPreview());
    QPalette colors = summary_->palette();
    colors.setColor(QPalette::WindowText,
                    block.hint ? StudioTheme::secondaryText() : StudioTheme::primaryText());
    // Only the text color is replaced in a copy of the label's palette, and both color and font
    // are set on each refresh, because the same label switches between the hint and the headline.
    summary_->setPalette(colors);
    summary_->setFont(block.hint ? font() : StudioTheme::font(kHeadlinePixels, QFont::DemiBold));
    // The counts are already filled in at this point, so localized receives the finished sentence
    // and not a pattern with placeholders.
    summary_->setText(localized(block.summary));
    // Lines are placed by their position, so a text listed twice still gives two lines.
    for (const QString& blocker : block.blockers) {
        auto* line = new QLabel(localized(blocker), this);
        line->setFont(StudioTheme::font(kBlockerPixels));
        line->setWordWrap(true);
        QPalette orange = line->palette();
        orange.setColor(QPalette::WindowText, kBlockerColor);
        line->setPalette(orange);
        blockers_->addWidget(line);
    }
    // Without a preview the line is hidden and emptied, so removalLine never returns the text of
    // an earlier check.
    removal_->setVisible(block.removal.has_value());
    removal_->setText(block.removal ? localized(*block.removal) : QString());
    refreshEnabled();
}

// The draft check, the staging and the usage check share one condition, a selected draft slot and
// no task loading. What each needs beyond that, such as a project file for staging, its
// ProjectChecks method tests itself.
void DependencyInspectorView::refreshEnabled() {
    sourceSlot_->setEnabled(checks_.canInspectSourceSlot());
    const bool draft = checks_.canInspectDraftSlot();
    draftSlot_->setEnabled(draft);
    staging_->setEnabled(draft);
    usage_->setEnabled(draft);
}

} // namespace tessaro::app
