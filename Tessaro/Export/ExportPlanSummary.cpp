/*
 * Turns a prepared export plan into lines of text and shows them as a column of labels and folds.
 * exportPlanSummary does the wording without touching widgets, and ExportPlanSummary::refresh
 * builds the widgets from its result. A refresh runs at construction, on a change signal from the
 * workflow or the session, and on retranslation, and it rebuilds everything instead of updating in
 * place. shown_ keeps the text widgets in reading order, which is what lines() reports.
 */
#include "Tessaro/Export/ExportPlanSummary.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/ShownNumbers.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>

namespace tessaro::app {

namespace {

constexpr int kRequirementListHeight = 160;

// The PCG file name of the requirement's source, "Projekt" for a requirement of the whole project or of a
// source the project lacks or knows no path of.
QString requirementSource(const std::optional<KronosProject>& project, const std::optional<UUID>& id) {
    // A source that matches but has no path hint does not end the search; the loop runs on and the
    // function falls back to "Projekt".
    if (project && id) {
        for (const SourceVersion& source : project->sources) {
            if (source.id == *id && source.pcgLocationHint) {
                return QString::fromStdString(
                    std::filesystem::path(*source.pcgLocationHint).filename().string());
            }
        }
    }
    return QStringLiteral("Projekt");
}

// Each combination has its own complete sentence because the German nouns change with the number.
// Only exactly 1 is singular, so 1 blocker and 0 banks give "1 Exporthindernis · 0 lokale
// Samplebanken vorbereitet".
QString countsLine(std::size_t blockers, std::size_t banks) {
    if (blockers == 1) {
        return banks == 1 ? QStringLiteral("%1 Exporthindernis · %2 lokale Samplebank vorbereitet")
                                .arg(blockers)
                                .arg(banks)
                          : QStringLiteral("%1 Exporthindernis · %2 lokale Samplebanken vorbereitet")
                                .arg(blockers)
                                .arg(banks);
    }
    return banks == 1 ? QStringLiteral("%1 Exporthindernisse · %2 lokale Samplebank vorbereitet")
                            .arg(blockers)
                            .arg(banks)
                      : QStringLiteral("%1 Exporthindernisse · %2 lokale Samplebanken vorbereitet")
                            .arg(blockers)
                            .arg(banks);
}

// Not verbatim, so addExportLine passes the finished text, with its numbers already filled in,
// through localized().
ExportPanelLine summaryNote(const QString& text, ExportLineLook look = ExportLineLook::note) {
    return {text, look, false};
}

} // namespace

// Most lines stay German until they are shown, but the requirement details are localized here. The
// result therefore depends on the interface language and has to be rebuilt when that changes.
ExportPlanSummaryLines exportPlanSummary(const ProjectExportPlan& plan,
                                         const std::optional<CompactExportSummary>& summary,
                                         const std::optional<QString>& problem,
                                         const std::optional<KronosProject>& project) {
    ExportPlanSummaryLines lines;
    std::size_t banks = 0;
    for (const ProjectSamplePackage& package : plan.samplePackages) {
        banks += package.banks.size();
    }
    lines.head.push_back(summaryNote(countsLine(plan.assessment.softwareBlockers().size(), banks)));
    std::size_t merged = 0;
    std::size_t renumbered = 0;
    for (const SampleBankSelection& selection : plan.sampleBankSelections) {
        // Counts the versions saved by merging: a selection with 3 providers adds 2, one with a
        // single provider adds 0. The empty case is handled apart because subtracting 1 from an
        // unsigned 0 would wrap to a huge number.
        merged += selection.providerSourceIDs.empty() ? 0 : selection.providerSourceIDs.size() - 1;
        // A bank counts as renumbered when its target UUID differs from the one it came with.
        renumbered += selection.bankUUID != selection.originalBankUUID ? 1 : 0;
    }
    if (merged >= 1) {
        lines.head.push_back(summaryNote(
            QStringLiteral(
                "%1 kompatible Samplebank-Versionen zusammengefasst; Audiodaten werden einmal übernommen")
                .arg(merged)));
    }
    if (renumbered >= 1) {
        lines.head.push_back(
            summaryNote(QStringLiteral("%1 unterschiedliche Samplebanken mit eigenen Ziel-UUIDs vorbereitet")
                            .arg(renumbered)));
    }
    lines.head.push_back(summaryNote(plan.pcgPlan
                                         ? QStringLiteral("Program-/Combi-/Slot-Schreibplan vorbereitet")
                                         : QStringLiteral("PCG-Anteil noch gesperrt")));

    for (const ExportBlockerGroup& group : plan.assessment.blockerGroups()) {
        ExportBlockerSection section;
        const QString title = QString::fromStdString(group.title);
        const auto count = static_cast<qlonglong>(group.requirements.size());
        if (count == 1) {
            section.title = QStringLiteral("%1 · %2 Eintrag").arg(title).arg(count);
        } else {
            section.title = QStringLiteral("%1 · %2 Einträge").arg(title).arg(count);
        }
        section.explanation =
            summaryNote(QString::fromStdString(group.explanation), ExportLineLook::secondary);
        for (const ExportRequirement& requirement : group.requirements) {
            // The detail is already localized at this point, and marking the row verbatim keeps
            // addExportLine from translating the joined text again. The three-argument arg() fills
            // all places in one pass, so a file name containing something like "%2" is not taken
            // for a placeholder.
            section.rows.push_back({QStringLiteral("%1 · %2: %3")
                                        .arg(requirementSource(project, requirement.sourceID),
                                             QString::fromStdString(requirement.address),
                                             localized(QString::fromStdString(requirement.detail))),
                                    ExportLineLook::caption, true});
        }
        lines.groups.push_back(std::move(section));
    }

    lines.tail.push_back(
        summaryNote(QStringLiteral("Die Prüfung am Kronos steht separat aus. Ein vorbereiteter "
                                   "PCG-Schreibplan allein bestätigt noch keine vollständigen "
                                   "Klangabhängigkeiten."),
                    ExportLineLook::secondary));
    lines.tail.push_back(
        summaryNote(QStringLiteral("Ein Prüfpaket enthält eine PCG-Kandidatin, kopierbare lokale "
                                   "Samplebanken und die Liste offener Klangabhängigkeiten. Es ist "
                                   "noch nicht als vollständiges Set freigegeben."),
                    ExportLineLook::secondary));
    // The figures and the problem are tested separately, so either, both or neither can appear,
    // always between the fixed notes.
    if (summary) {
        lines.tail.push_back(summaryNote(
            QStringLiteral(
                "Kompaktexport: %1 Multisamples · %2 Samples · %3 unbenötigte Multisamples ausgelassen")
                .arg(shownCount(static_cast<qint64>(summary->multisampleCount)),
                     shownCount(static_cast<qint64>(summary->sampleCount)),
                     shownCount(static_cast<qint64>(summary->omittedMultisampleCount)))));
    }
    // The problem text is not verbatim either, so it passes through localized() when shown.
    if (problem) {
        lines.tail.push_back(summaryNote(*problem, ExportLineLook::warning));
    }
    lines.tail.push_back(
        summaryNote(QStringLiteral("Das Instrumentpaket enthält ausschließlich benötigte lokale "
                                   "Sampledateien. Die vollständigen Quellen bleiben im "
                                   "Arbeitsprojekt. Die Lade- und Hörprüfung am Kronos steht noch "
                                   "aus."),
                    ExportLineLook::secondary));
    return lines;
}

// The signals only announce later changes, so the first refresh is called directly to show a plan
// that already exists.
ExportPlanSummary::ExportPlanSummary(ExportWorkflow& exports, ProjectSession& project, QWidget* parent)
    : QWidget(parent), exports_(exports), project_(project), column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(0, 0, 0, 0);
    connect(&exports_, &ExportWorkflow::changed, this, &ExportPlanSummary::refresh);
    connect(&project_, &ProjectSession::projectChanged, this, &ExportPlanSummary::refresh);
    refresh();
}

std::vector<QString> ExportPlanSummary::lines() const {
    return exportLineTexts(shown_);
}

// Discards the whole content and builds it anew, so every fold is closed again afterwards. Without
// a plan it stops after the discarding, which leaves the widget empty.
void ExportPlanSummary::refresh() {
    // shown_ holds plain pointers to descendants of content_, so it is emptied before they are
    // deleted. Deleting content_ also takes it out of column_, and deleting null on the first run
    // does nothing.
    shown_.clear();
    delete content_;
    content_ = nullptr;
    const std::shared_ptr<const ProjectExportPlan>& plan = exports_.exportPlan();
    if (!plan) {
        return;
    }
    const ExportPlanSummaryLines lines = exportPlanSummary(
        *plan, exports_.compactExportSummary(), exports_.compactExportProblem(), project_.project());
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column_->addWidget(content_);
    for (const ExportPanelLine& line : lines.head) {
        shown_.push_back(addExportLine(*column, *content_, line));
    }
    for (const ExportBlockerSection& section : lines.groups) {
        // The body starts as a child of content_ but gets its place in the column only through
        // addExportFold, which also hides it.
        auto* body = new QWidget(content_);
        auto* bodyColumn = new QVBoxLayout(body);
        bodyColumn->setContentsMargins(16, 0, 0, 0);
        // addExportFold sets its title as given, so the translation happens here. The pushes put
        // the title first, then the explanation, then the rows, and lines() returns them in that
        // order even while the fold is closed.
        shown_.push_back(addExportFold(*column, *content_, localized(section.title), body));
        shown_.push_back(addExportLine(*bodyColumn, *body, section.explanation));
        QVBoxLayout* list = addExportList(*bodyColumn, *body, kRequirementListHeight);
        for (const ExportPanelLine& row : section.rows) {
            // The parent of a row is the content widget inside the scroll area, which is the
            // widget that owns the `list` layout.
            shown_.push_back(addExportLine(*list, *list->parentWidget(), row));
        }
        // Has to follow the rows, because the height is taken from the size hint of the filled
        // column.
        fitExportList(*list, kRequirementListHeight);
    }
    for (const ExportPanelLine& line : lines.tail) {
        shown_.push_back(addExportLine(*column, *content_, line));
    }
}

} // namespace tessaro::app
