/*
 * Runs the window's checks on the selected source slot and the selected draft slot, and the
 * staging of a draft's samples, as background tasks. An inspection copies its inputs, works on the
 * copies, and stores its result only if the slot it was started for is still selected when it
 * ends. The stored results are dropped as soon as their selection moves, so a result on show
 * belongs to the current slot. Staging differs: it writes through the project session's commit and
 * stores no result here.
 */
#include "Tessaro/Controllers/ProjectChecks.h"

#include "Dependencies/DraftDependencyAnalyzer.h"
#include "Dependencies/SlotDependencyInspector.h"
#include "Project/SourceFingerprint.h"
#include "SampleBanks/DraftSampleCandidateStager.h"
#include "Tessaro/Controllers/ErrorDescription.h"

#include <algorithm>

namespace tessaro::app {

namespace {

namespace fs = std::filesystem;

const QString kSourceSlotKey = QStringLiteral("inspectSelectedSlot");
const QString kDraftKey = QStringLiteral("inspectSelectedDraft");
const QString kRemovalKey = QStringLiteral("inspectDraftRemoval");
const QString kStagingKey = QStringLiteral("stageSelectedDraftSamples");

// `sentence` must contain %1, which the error's description fills.
QString checkFailure(const QString& sentence, const std::exception_ptr& error) {
    return sentence.arg(QString::fromStdString(errorDescription(error)));
}

// The source slot's report, read between two looks at the source's fingerprint: a file changed since it
// was opened, or while it was read, gives no report.
SlotDependencyReport inspectSourceSlot(const PCGSlotSummary& slot, const fs::path& pcg,
                                       const SourceVersion& version) {
    SourceFingerprint::verify(version, pcg);
    SlotDependencyReport report =
        SlotDependencyInspector::inspect(slot, pcg, version.id, {}, {}, std::nullopt, {});
    SourceFingerprint::verify(version, pcg);
    return report;
}

} // namespace

// The focus members start from the current selection, so a first signal that changes nothing drops
// nothing. Their initializers already use source_ and setlists_, which therefore have to be
// declared before them in the class.
ProjectChecks::ProjectChecks(TaskRunner& tasks, ProjectSession& project, SourceSession& source,
                             SetlistController& setlists, QObject* parent)
    : QObject(parent), tasks_(tasks), project_(project), source_(source), setlists_(setlists),
      sourceFocus_(sourceFocus()), draftFocus_(setlists_.selectedDraftSlot()) {
    // A new source drops the report even when its path, list and slot equal the old ones. The
    // raised generation also makes a check still running for the earlier source discard its
    // result.
    connect(&source_, &SourceSession::sourceChanged, this, [this] {
        sourceFocus_ = sourceFocus();
        ++sourceGeneration_;
        setDependencyReport(std::nullopt);
    });
    connect(&source_, &SourceSession::selectionChanged, this, &ProjectChecks::sourceFocusMayHaveChanged);
    connect(&setlists_, &SetlistController::targetChanged, this, &ProjectChecks::draftFocusMayHaveChanged);
    // The selected draft slot can change with the set list as well, so both signals lead to the
    // same comparison.
    connect(&project_, &ProjectSession::selectedSetlistChanged, this,
            &ProjectChecks::draftFocusMayHaveChanged);
}

// A draft analysis takes precedence over the source slot's report while both exist. The pointer
// leads into a member and is valid only until that result is replaced or cleared.
const SlotDependencyReport* ProjectChecks::shownReport() const {
    if (draftAnalysis_) {
        return &draftAnalysis_->report;
    }
    return dependencyReport_ ? &*dependencyReport_ : nullptr;
}

// Covers loading and selection only. inspectSelectedSlot() also needs the source's file and
// version and returns without a message when one is absent.
bool ProjectChecks::canInspectSourceSlot() const {
    return !tasks_.loading() && source_.selectedSlot().has_value();
}

bool ProjectChecks::canInspectDraftSlot() const {
    return !tasks_.loading() && setlists_.selectedDraftSlot().has_value();
}

ProjectChecks::SourceFocus ProjectChecks::sourceFocus() const {
    return {source_.sourceURL(), source_.selectedList(), source_.selectedSlot()};
}

// Looks for the selected id in the current set list only, so a slot of another list gives null.
// The pointer leads into the session's project; callers copy the slot before handing it to a task.
const DraftSlot* ProjectChecks::focusedDraft() const {
    const std::optional<UUID>& focused = setlists_.selectedDraftSlot();
    const DraftSetlist* setlist = project_.currentDraftSetlist();
    if (!focused || setlist == nullptr) {
        return nullptr;
    }
    const auto found = std::find_if(setlist->slots.begin(), setlist->slots.end(),
                                    [&](const DraftSlot& slot) { return slot.id == *focused; });
    return found == setlist->slots.end() ? nullptr : &*found;
}

void ProjectChecks::sourceFocusMayHaveChanged() {
    SourceFocus focus = sourceFocus();
    // The signal may come without the slot having changed; without this comparison, selecting the
    // same slot again would erase its report.
    if (focus == sourceFocus_) {
        return;
    }
    sourceFocus_ = std::move(focus);
    setDependencyReport(std::nullopt);
}

void ProjectChecks::draftFocusMayHaveChanged() {
    const std::optional<UUID>& focus = setlists_.selectedDraftSlot();
    if (focus == draftFocus_) {
        return;
    }
    draftFocus_ = focus;
    // Both results describe the draft slot and go together. The source slot's report stays, since
    // it depends on another selection.
    setDraftAnalysis(std::nullopt);
    setRemovalPreview(std::nullopt);
}

void ProjectChecks::setDependencyReport(std::optional<SlotDependencyReport> report) {
    // Clearing what is already empty sends no signal, while replacing one report by another does.
    // The two setters below keep the same rule.
    if (!report && !dependencyReport_) {
        return;
    }
    dependencyReport_ = std::move(report);
    Q_EMIT resultsChanged();
}

void ProjectChecks::setDraftAnalysis(std::optional<TargetDemandCollection> analysis) {
    if (!analysis && !draftAnalysis_) {
        return;
    }
    draftAnalysis_ = std::move(analysis);
    Q_EMIT resultsChanged();
}

void ProjectChecks::setRemovalPreview(std::optional<DraftRemovalPreview> preview) {
    if (!preview && !removalPreview_) {
        return;
    }
    removalPreview_ = std::move(preview);
    Q_EMIT resultsChanged();
}

void ProjectChecks::clearRemovalPreview() {
    setRemovalPreview(std::nullopt);
}

void ProjectChecks::inspectSelectedSlot() {
    const std::optional<int>& selected = source_.selectedSlot();
    if (!selected || !source_.sourceURL() || !source_.sourceVersion()) {
        return;
    }
    const PCGSlotSummary* slot = source_.slot(*selected);
    if (slot == nullptr) {
        return;
    }
    // `slot` points into data the source session may replace while the task runs, so the worker
    // gets copies of the slot, the path and the version.
    const PCGSlotSummary summary = *slot;
    const fs::path pcg = *source_.sourceURL();
    const SourceVersion version = *source_.sourceVersion();
    // Focus and generation are remembered as they are at the start, for comparison when the result
    // arrives.
    const SourceFocus focus = sourceFocus();
    const std::uint64_t generation = sourceGeneration_;
    tasks_.setStatus(
        QStringLiteral("Prüfe Abhängigkeiten für %1 …").arg(QString::fromStdString(summary.name)));
    tasks_.run<SlotDependencyReport>(
        kSourceSlotKey, TaskRunner::Cancellation::allowed,
        [summary, pcg, version] { return inspectSourceSlot(summary, pcg, version); },
        [this, focus, generation](TaskOutcome<SlotDependencyReport> outcome) {
            // The focus catches another selection, the generation a source opened again under the
            // same selection. Started at generation 3, a check that ends after such a reopening
            // finds 4 and is dropped although the focus is equal.
            if (focus != sourceFocus() || generation != sourceGeneration_) {
                return; // the slot it belongs to is no longer the one shown
            }
            if (outcome.value) {
                // The counts for the status line are read before the report is moved away below.
                const SlotDependencyReport& report = *outcome.value;
                tasks_.setStatus(
                    QStringLiteral("%1 Fundstellen und %2 Verweise geprüft; Export weiterhin gesperrt.")
                        .arg(report.findings.size())
                        .arg(report.links.size()));
                setDependencyReport(std::move(*outcome.value));
                return;
            }
            // Without a value the earlier report goes too, after a failure as after a
            // cancellation. Only a failure brings an error to write into the status line.
            setDependencyReport(std::nullopt);
            if (outcome.error) {
                tasks_.setStatus(
                    checkFailure(QStringLiteral("Abhängigkeiten nicht lesbar: %1"), outcome.error));
            }
        });
}

void ProjectChecks::inspectSelectedDraft() {
    const DraftSlot* slot = focusedDraft();
    if (slot == nullptr || !project_.project()) {
        return;
    }
    // Slot and project are copied as they stand now; the analysis sees no edit made while it runs.
    const DraftSlot draft = *slot;
    const KronosProject project = *project_.project();
    tasks_.setStatus(QStringLiteral("Prüfe Entwurf %1 …").arg(QString::fromStdString(draft.name)));
    tasks_.run<TargetDemandCollection>(
        kDraftKey, TaskRunner::Cancellation::allowed,
        [draft, project] { return DraftDependencyAnalyzer::inspect(draft, project); },
        [this, id = draft.id](TaskOutcome<TargetDemandCollection> outcome) {
            // An empty selection also differs from `id`, so a result that arrives after the slot
            // was deselected is dropped as well.
            if (setlists_.selectedDraftSlot() != id) {
                return; // the slot it belongs to is no longer the one shown
            }
            if (outcome.value) {
                // The open points are counted first, because the next statement moves the analysis
                // out of the outcome.
                tasks_.setStatus(QStringLiteral("Entwurf geprüft; %1 offene Punkte.")
                                     .arg(outcome.value->report.blockers.size()));
                setDraftAnalysis(std::move(*outcome.value));
                return;
            }
            setDraftAnalysis(std::nullopt);
            if (outcome.error) {
                tasks_.setStatus(checkFailure(QStringLiteral("Entwurf nicht prüfbar: %1"), outcome.error));
            }
        });
}

void ProjectChecks::inspectDraftRemoval() {
    const std::optional<UUID> id = setlists_.selectedDraftSlot();
    if (!id || !project_.project()) {
        return;
    }
    const KronosProject project = *project_.project();
    tasks_.setStatus(QStringLiteral("Prüfe weitere Verwendungen im Projekt …"));
    // The inspection gets a copy of the project and only yields a preview; removing the slot is
    // not part of this step.
    tasks_.run<DraftRemovalPreview>(
        kRemovalKey, TaskRunner::Cancellation::allowed,
        [id = *id, project] { return DraftRemovalInspector::inspect(id, project); },
        [this, id = *id](TaskOutcome<DraftRemovalPreview> outcome) {
            if (setlists_.selectedDraftSlot() != id) {
                return; // the slot it belongs to is no longer the one shown
            }
            if (outcome.value) {
                tasks_.setStatus(
                    QStringLiteral("Verwendungsprüfung abgeschlossen; es wurde nichts entfernt."));
                setRemovalPreview(std::move(*outcome.value));
                return;
            }
            // A preview from an earlier run must not stay beside the message of a failed one, so
            // it is cleared first.
            setRemovalPreview(std::nullopt);
            if (outcome.error) {
                tasks_.setStatus(checkFailure(QStringLiteral("Verwendung nicht prüfbar: %1"), outcome.error));
            }
        });
}

void ProjectChecks::stageSelectedDraftSamples() {
    const std::optional<UUID> id = setlists_.selectedDraftSlot();
    // Staging works on the project's file rather than on the copy in memory, so here the path is
    // required instead of the project.
    if (!id || !project_.projectURL()) {
        return;
    }
    const fs::path projectURL = *project_.projectURL();
    // The samples' folder lies beside the project file: /a/p.json gives /a/data.
    const fs::path dataFolder = projectURL.parent_path() / "data";
    tasks_.setStatus(QStringLiteral("Prüfe Entwurf und kopiere erkannte Sound-Ressourcen …"));
    // This goes through the session's commit instead of tasks_.run because it changes the project.
    // The first callback handles an ending without a result, the second turns the result into a
    // closing sentence.
    project_.commit<SampleBatchStageResult>(
        kStagingKey, TaskRunner::Cancellation::allowed,
        [id = *id, projectURL, dataFolder] {
            return DraftSampleCandidateStager::stage(id, projectURL, dataFolder);
        },
        [this](const TaskOutcome<SampleBatchStageResult>& outcome) {
            // Cancellation is told apart first, so that only a real failure reaches checkFailure()
            // with its error.
            if (outcome.cancelled) {
                tasks_.setStatus(QStringLiteral("Kopieren abgebrochen; Projektstand unverändert."));
                return;
            }
            tasks_.setStatus(
                checkFailure(QStringLiteral("Sound-Kandidaten nicht gesichert: %1"), outcome.error));
        },
        [this](const SampleBatchStageResult& result) {
            // The preview was worked out from the project as it was before the commit, so it no
            // longer counts.
            setRemovalPreview(std::nullopt);
            return QStringLiteral("Program-/Combi-Rohdaten, %1 KMPs und %2 KSFs gesichert; weitere "
                                  "Abhängigkeiten offen.")
                .arg(result.multisampleAddresses.size())
                .arg(result.sampleFileCount);
        });
}

} // namespace tessaro::app
