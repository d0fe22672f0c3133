/*
 * Starts the checks of the source slot, the draft slot and the whole project, and holds their
 * latest results for the views. Each check copies its input, sets a status text and hands the work
 * to TaskRunner::run, or to ProjectSession::commit for staging and archiving. The callbacks store
 * what comes back, set the closing status and emit resultsChanged where a held result changed.
 * Results tied to a slot or to the open source are dropped when that focus has moved on in the
 * meantime, and changes of focus clear what was found for the old one.
 */
#include "Tessaro/Workspace/ProjectChecks.h"

#include "Dependencies/DraftDependencyAnalyzer.h"
#include "Dependencies/SlotDependencyInspector.h"
#include "Project/ProjectSourceArchive.h"
#include "Project/SourceFingerprint.h"
#include "SampleBanks/DraftSampleCandidateStager.h"
#include "Tessaro/Common/ErrorDescription.h"
#include "Tessaro/Common/ProgressTexts.h"
#include "Tessaro/Common/ShownNumbers.h"
#include "WholeSet/WholeSetExporter.h"

#include <algorithm>

namespace tessaro::app {

namespace {

namespace fs = std::filesystem;

// Each key is the name of the method that starts the task, and no two checks share one.
const QString kSourceSlotKey = QStringLiteral("inspectSelectedSlot");
const QString kDraftKey = QStringLiteral("inspectSelectedDraft");
const QString kRemovalKey = QStringLiteral("inspectDraftRemoval");
const QString kStagingKey = QStringLiteral("stageSelectedDraftSamples");
const QString kSampleFilesKey = QStringLiteral("auditOpenedSampleFiles");
const QString kReadinessKey = QStringLiteral("auditWholeProject");
const QString kSourceAuditKey = QStringLiteral("auditDraftSources");
const QString kStagedAuditKey = QStringLiteral("auditStagedFiles");
const QString kArchiveKey = QStringLiteral("archiveProjectSources");

// The data folder lies beside the project file: "/sets/live/show.project" gives "/sets/live/data".
// stageSelectedDraftSamples forms the same path itself, so a change of the layout has to be made
// in both places.
fs::path dataFolderOf(const fs::path& projectURL) {
    return projectURL.parent_path() / "data";
}

// The load script beside the source PCG: same stem, extension "KSC" in capitals whatever the PCG's case.
fs::path loadScriptOf(const fs::path& pcg) {
    fs::path script = pcg;
    script.replace_extension("KSC");
    return script;
}

// The sentence must contain %1, which takes the description of the error.
QString checkFailure(const QString& sentence, const std::exception_ptr& error) {
    return sentence.arg(QString::fromStdString(errorDescription(error)));
}

// The source slot's report, read between two looks at the source's fingerprint: a file changed since it
// was opened, or while it was read, gives no report.
SlotDependencyReport inspectSourceSlot(const PCGSlotSummary& slot, const fs::path& pcg,
                                       const SourceVersion& version) {
    // The result of verify is not looked at, so a mismatch has to leave as an exception; the
    // callback then finds it in outcome.error instead of a report.
    SourceFingerprint::verify(version, pcg);
    SlotDependencyReport report =
        SlotDependencyInspector::inspect(slot, pcg, version.id, {}, {}, std::nullopt, {});
    SourceFingerprint::verify(version, pcg);
    return report;
}

// The sample-file report of the open source; the source and its side files must be the ones opened, both
// before the script is read and after, so that a change made during the reading gives no report.
KSCSampleFileReport auditSampleFiles(const fs::path& pcg, const SourceVersion& version) {
    SourceFingerprint::verify(version, pcg);
    KSCSampleFileReport report = KSCSampleFileAuditor::audit(loadScriptOf(pcg));
    SourceFingerprint::verify(version, pcg);
    return report;
}

} // namespace

// The focus fields start with the present selection, so a first signal that changes nothing clears
// nothing. Their initializers read source_ and setlists_, which therefore have to be declared
// before them in the class.
ProjectChecks::ProjectChecks(TaskRunner& tasks, ProjectSession& project, SourceSession& source,
                             SetlistController& setlists, QObject* parent)
    : QObject(parent), tasks_(tasks), project_(project), source_(source), setlists_(setlists),
      sourceFocus_(sourceFocus()), draftFocus_(setlists_.selectedDraftSlot()) {
    // Runs without comparing, because the same path can be opened again with the same selection.
    // The raised generation then marks running checks as outdated: one started at generation 3 is
    // dropped once the counter stands at 4. Storing the new focus first lets a following
    // selectionChanged find no difference.
    connect(&source_, &SourceSession::sourceChanged, this, [this] {
        sourceFocus_ = sourceFocus();
        ++sourceGeneration_;
        setDependencyReport(std::nullopt);
        setSampleFileReport(std::nullopt);
    });
    connect(&source_, &SourceSession::selectionChanged, this, &ProjectChecks::sourceFocusMayHaveChanged);
    connect(&setlists_, &SetlistController::targetChanged, this, &ProjectChecks::draftFocusMayHaveChanged);
    connect(&project_, &ProjectSession::selectedSetlistChanged, this,
            &ProjectChecks::draftFocusMayHaveChanged);
}

// A draft analysis takes precedence, and the source report is returned only while there is none.
// The pointer leads into the stored result, so it must not be kept beyond the next resultsChanged.
const SlotDependencyReport* ProjectChecks::shownReport() const {
    if (draftAnalysis_) {
        return &draftAnalysis_->report;
    }
    return dependencyReport_ ? &*dependencyReport_ : nullptr;
}

bool ProjectChecks::canInspectSourceSlot() const {
    return !tasks_.loading() && source_.selectedSlot().has_value();
}

bool ProjectChecks::canInspectDraftSlot() const {
    return !tasks_.loading() && setlists_.selectedDraftSlot().has_value();
}

// The file, the list and the slot belong together: the same slot number in another list is a
// different focus.
ProjectChecks::SourceFocus ProjectChecks::sourceFocus() const {
    return {source_.sourceURL(), source_.selectedList(), source_.selectedSlot()};
}

// The signal may arrive without a real change, and comparing first keeps a report that still fits.
// The sample-file report stays in any case, since it covers the whole source and not one slot.
void ProjectChecks::sourceFocusMayHaveChanged() {
    SourceFocus focus = sourceFocus();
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
    // Both results describe the slot just left. The report of the source slot does not depend on
    // the draft, and shownReport falls back to it once the analysis is gone.
    setDraftAnalysis(std::nullopt);
    setRemovalPreview(std::nullopt);
}

// Clearing an empty result stays silent, so callers can clear without asking first. A new report
// emits even when it equals the old one. The three setters that follow keep the same rule.
void ProjectChecks::setDependencyReport(std::optional<SlotDependencyReport> report) {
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

void ProjectChecks::setSampleFileReport(std::optional<KSCSampleFileReport> report) {
    if (!report && !sampleFileReport_) {
        return;
    }
    sampleFileReport_ = std::move(report);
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
    // The task gets copies, since the pointer and the references into the source session may not
    // outlive a change of source while it runs. The focus and the generation are kept for the
    // comparison in the callback.
    const PCGSlotSummary summary = *slot;
    const fs::path pcg = *source_.sourceURL();
    const SourceVersion version = *source_.sourceVersion();
    const SourceFocus focus = sourceFocus();
    const std::uint64_t generation = sourceGeneration_;
    tasks_.setStatus(
        QStringLiteral("Prüfe Abhängigkeiten für %1 …").arg(QString::fromStdString(summary.name.str())));
    tasks_.run<SlotDependencyReport>(
        kSourceSlotKey, TaskRunner::Cancellation::allowed,
        [summary, pcg, version] { return inspectSourceSlot(summary, pcg, version); },
        [this, focus, generation](TaskOutcome<SlotDependencyReport> outcome) {
            // The focus catches another file, list or slot, the generation a source opened again
            // with all three unchanged. An outdated outcome leaves the status alone too, since a
            // newer action may have set it.
            if (focus != sourceFocus() || generation != sourceGeneration_) {
                return; // the slot it belongs to is no longer the one shown
            }
            if (outcome.value) {
                const SlotDependencyReport& report = *outcome.value;
                tasks_.setStatus(
                    QStringLiteral("%1 Fundstellen und %2 Verweise geprüft; Export weiterhin gesperrt.")
                        .arg(report.findings.size())
                        .arg(report.links.size()));
                // The counts for the status are read before this move, which empties the report
                // that the reference names.
                setDependencyReport(std::move(*outcome.value));
                return;
            }
            // A failed or cancelled check also removes the earlier report, so no old findings
            // stand beside a new failure. Without an error the status is left as it is.
            setDependencyReport(std::nullopt);
            if (outcome.error) {
                tasks_.setStatus(
                    checkFailure(QStringLiteral("Abhängigkeiten nicht lesbar: %1"), outcome.error));
            }
        });
}

void ProjectChecks::inspectSelectedDraft() {
    const DraftSlot* slot = setlists_.focusedDraftSlot();
    if (slot == nullptr || !project_.project()) {
        return;
    }
    const DraftSlot draft = *slot;
    // The analysis works on a copy of the whole project, so edits made meanwhile do not reach it.
    const KronosProject project = *project_.project();
    tasks_.setStatus(QStringLiteral("Prüfe Entwurf %1 …").arg(QString::fromStdString(draft.name)));
    tasks_.run<TargetDemandCollection>(
        kDraftKey, TaskRunner::Cancellation::allowed,
        [draft, project] { return DraftDependencyAnalyzer::inspect(draft, project); },
        [this, id = draft.id](TaskOutcome<TargetDemandCollection> outcome) {
            // Only the id is needed for the comparison: the analysis belongs to a slot of the
            // project, so a change of source does not matter here.
            if (setlists_.selectedDraftSlot() != id) {
                return; // the slot it belongs to is no longer the one shown
            }
            if (outcome.value) {
                tasks_.setStatus(QStringLiteral("Entwurf geprüft; %1 offene Punkte.")
                                     .arg(outcome.value->report.blockers.size()));
                // From here on shownReport returns the report of this analysis, even if a source
                // report is held.
                setDraftAnalysis(std::move(*outcome.value));
                return;
            }
            setDraftAnalysis(std::nullopt);
            if (outcome.error) {
                tasks_.setStatus(checkFailure(QStringLiteral("Entwurf nicht prüfbar: %1"), outcome.error));
            }
        });
}

// Finds out what removing the selected slot would leave unreferenced, working on a copy of the
// project; the draft itself stays as it is. The optional is copied, so the id checked here is the
// one that both lambdas use.
void ProjectChecks::inspectDraftRemoval() {
    const std::optional<UUID> id = setlists_.selectedDraftSlot();
    if (!id || !project_.project()) {
        return;
    }
    const KronosProject project = *project_.project();
    tasks_.setStatus(QStringLiteral("Prüfe weitere Verwendungen im Projekt …"));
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
            setRemovalPreview(std::nullopt);
            if (outcome.error) {
                tasks_.setStatus(checkFailure(QStringLiteral("Verwendung nicht prüfbar: %1"), outcome.error));
            }
        });
}

// Staging goes through commit and not through run, because it changes the project. It works from
// the project file's path, so a project that has no file yet is left alone. The first callback
// handles cancellation and failure; the second handles success and returns the status text.
void ProjectChecks::stageSelectedDraftSamples() {
    const std::optional<UUID> id = setlists_.selectedDraftSlot();
    if (!id || !project_.projectURL()) {
        return;
    }
    const fs::path projectURL = *project_.projectURL();
    const fs::path dataFolder = projectURL.parent_path() / "data";
    tasks_.setStatus(QStringLiteral("Prüfe Entwurf und kopiere erkannte Sound-Ressourcen …"));
    project_.commit<SampleBatchStageResult>(
        kStagingKey, TaskRunner::Cancellation::allowed,
        [id = *id, projectURL, dataFolder] {
            return DraftSampleCandidateStager::stage(id, projectURL, dataFolder);
        },
        [this](const TaskOutcome<SampleBatchStageResult>& outcome) {
            if (outcome.cancelled) {
                tasks_.setStatus(QStringLiteral("Kopieren abgebrochen; Projektstand unverändert."));
                return;
            }
            tasks_.setStatus(
                checkFailure(QStringLiteral("Sound-Kandidaten nicht gesichert: %1"), outcome.error));
        },
        [this](const SampleBatchStageResult& result) {
            stagedAudit_.reset(); // the staged files it counted are no longer all there is
            setRemovalPreview(std::nullopt);
            // Resetting the staged audit emits nothing by itself, and clearing the preview emits
            // only if there was one. This signal therefore has to follow; with a preview held, the
            // views hear two.
            Q_EMIT resultsChanged();
            return QStringLiteral("Program-/Combi-Rohdaten, %1 KMPs und %2 KSFs gesichert; weitere "
                                  "Abhängigkeiten offen.")
                .arg(shownCount(static_cast<qint64>(result.multisampleAddresses.size())),
                     shownCount(static_cast<qint64>(result.sampleFileCount)));
        });
}

// The report covers the whole source, so the callback compares the generation alone and a change
// of slot or list during the run does not discard it. The old report goes before the start, so
// none is shown while the files are read.
void ProjectChecks::auditOpenedSampleFiles() {
    if (!source_.sourceURL() || !source_.sourceVersion()) {
        return;
    }
    const fs::path pcg = *source_.sourceURL();
    const SourceVersion version = *source_.sourceVersion();
    const std::uint64_t generation = sourceGeneration_;
    setSampleFileReport(std::nullopt);
    tasks_.setStatus(QStringLiteral("Prüfe KSC-, KMP- und KSF-Dateiverweise …"));
    tasks_.run<KSCSampleFileReport>(
        kSampleFilesKey, TaskRunner::Cancellation::runsToEnd,
        [pcg, version] { return auditSampleFiles(pcg, version); },
        [this, generation](TaskOutcome<KSCSampleFileReport> outcome) {
            if (generation != sourceGeneration_) {
                return; // made for a source that is no longer the open one
            }
            if (outcome.value) {
                tasks_.setStatus(outcome.value->allListedFilesPresent()
                                     ? QStringLiteral("Alle gelisteten KMP-/KSF-Dateiverweise vorhanden; "
                                                      "Export weiterhin gesperrt.")
                                     : QStringLiteral("Sampledateien fehlen; Einzelheiten im Prüfbericht."));
                setSampleFileReport(std::move(*outcome.value));
                return;
            }
            // The task is started with runsToEnd, so there is no branch for a cancellation and a
            // missing value is reported as an error.
            tasks_.setStatus(checkFailure(QStringLiteral("Sampledateien nicht prüfbar: %1"), outcome.error));
        });
}

void ProjectChecks::auditWholeProject() {
    if (!project_.projectURL()) {
        return;
    }
    const fs::path projectURL = *project_.projectURL();
    // The old readiness report disappears before the start is announced, so listeners of
    // wholeProjectAuditStarted already find none.
    if (projectReadiness_) {
        projectReadiness_.reset();
        Q_EMIT resultsChanged();
    }
    Q_EMIT wholeProjectAuditStarted();
    tasks_.setStatus(QStringLiteral("Prüfe alle Entwürfe, Quellen und gesicherten Dateien …"));
    tasks_.run<ProjectReadinessReport>(
        kReadinessKey, TaskRunner::Cancellation::allowed,
        [projectURL] { return ProjectReadinessAuditor::audit(projectURL, dataFolderOf(projectURL)); },
        [this](TaskOutcome<ProjectReadinessReport> outcome) {
            // The readiness report was cleared at the start, so none is held after a cancellation
            // either. The source audits and the staged audit keep the state of their own last run.
            if (outcome.cancelled) {
                tasks_.setStatus(
                    QStringLiteral("Gesamtprüfung abgebrochen; es wurden keine Dateien geändert."));
                return;
            }
            if (!outcome.value) {
                projectReadiness_.reset();
                tasks_.setStatus(
                    checkFailure(QStringLiteral("Gesamtprüfung nicht möglich: %1"), outcome.error));
                Q_EMIT resultsChanged();
                return;
            }
            ProjectReadinessReport& report = *outcome.value;
            tasks_.setStatus(
                QStringLiteral("Gesamtprüfung abgeschlossen: %1 Entwürfe · %2 mit offenen Punkten.")
                    .arg(report.drafts.size())
                    .arg(report.draftProblemCount()));
            // The counts in the status are read from the report before it is moved away here.
            showReadiness(std::move(report));
        });
}

// The whole-project report contains both partial audits, so they are replaced with it and the
// three agree. They are copied out before the report is moved, because afterwards its parts could
// be empty. One signal announces all of it.
void ProjectChecks::showReadiness(ProjectReadinessReport report) {
    sourceAudits_ = report.sources;
    stagedAudit_ = report.stagedFiles;
    projectReadiness_ = std::move(report);
    Q_EMIT resultsChanged();
}

// Drops the overall report alone; the source and staged audits stay, unlike in clearProjectAudits.
void ProjectChecks::clearProjectReadiness() {
    if (!projectReadiness_) {
        return;
    }
    projectReadiness_.reset();
    Q_EMIT resultsChanged();
}

// Clears the three project-wide results under a single signal and stays silent when none is held.
// The reports on slots and sample files are not touched.
void ProjectChecks::clearProjectAudits() {
    if (!projectReadiness_ && sourceAudits_.empty() && !stagedAudit_) {
        return;
    }
    projectReadiness_.reset();
    sourceAudits_.clear();
    stagedAudit_.reset();
    Q_EMIT resultsChanged();
}

// Checks the sources recorded in a copy of the project, so it needs an open project but no project
// file. A failure empties the earlier list.
void ProjectChecks::auditDraftSources() {
    if (!project_.project()) {
        return;
    }
    const KronosProject project = *project_.project();
    tasks_.setStatus(QStringLiteral("Prüfe gespeicherte Quellen …"));
    tasks_.run<std::vector<DraftSourceAudit>>(
        kSourceAuditKey, TaskRunner::Cancellation::runsToEnd,
        [project] { return DraftSourceAuditor::audit(project); },
        [this](TaskOutcome<std::vector<DraftSourceAudit>> outcome) {
            if (!outcome.value) {
                sourceAudits_.clear();
                tasks_.setStatus(
                    checkFailure(QStringLiteral("Projektquellen nicht prüfbar: %1"), outcome.error));
                Q_EMIT resultsChanged();
                return;
            }
            sourceAudits_ = std::move(*outcome.value);
            // Counts in the member, because the outcome was moved into it just before. With 4
            // audits of which 3 are verified the status reads "3 von 4"; an empty list is a
            // success with its own text.
            const auto verified =
                std::count_if(sourceAudits_.begin(), sourceAudits_.end(),
                              [](const auto& audit) { return audit.state == DraftSourceState::verified; });
            tasks_.setStatus(sourceAudits_.empty() ? QStringLiteral("Noch keine Projektquellen gespeichert.")
                                                   : QStringLiteral("%1 von %2 Projektquellen unverändert.")
                                                         .arg(verified)
                                                         .arg(sourceAudits_.size()));
            Q_EMIT resultsChanged();
        });
}

// Replaces only the staged part of the project audits; a readiness report already held keeps its
// own copy of the earlier figures.
void ProjectChecks::auditStagedFiles() {
    if (!project_.projectURL()) {
        return;
    }
    const fs::path projectURL = *project_.projectURL();
    tasks_.setStatus(QStringLiteral("Prüfe gesicherte Projektdateien …"));
    tasks_.run<StagedFileAuditReport>(
        kStagedAuditKey, TaskRunner::Cancellation::runsToEnd,
        [projectURL] { return ProjectStagedFileAuditor::audit(projectURL, dataFolderOf(projectURL)); },
        [this](TaskOutcome<StagedFileAuditReport> outcome) {
            if (!outcome.value) {
                stagedAudit_.reset();
                tasks_.setStatus(
                    checkFailure(QStringLiteral("Projektdateien nicht prüfbar: %1"), outcome.error));
                Q_EMIT resultsChanged();
                return;
            }
            const StagedFileAuditReport& report = *outcome.value;
            tasks_.setStatus(report.entries.empty()
                                 ? QStringLiteral("Noch keine Sampledateien im Projekt gesichert.")
                                 : QStringLiteral("%1 von %2 Projektdateien intakt.")
                                       .arg(report.verifiedCount())
                                       .arg(report.entries.size()));
            // The reference is not used beyond this line: the status above needs the entries
            // before they are moved into the member.
            stagedAudit_ = std::move(*outcome.value);
            Q_EMIT resultsChanged();
        });
}

// Goes through commit like the staging, since it stores the source versions in the project.
// Neither callback touches the results held here, so no resultsChanged is emitted by this method.
void ProjectChecks::archiveProjectSources() {
    if (!project_.projectURL()) {
        return;
    }
    const fs::path projectURL = *project_.projectURL();
    tasks_.setStatus(QStringLiteral("Sichere alle Quellversionen im Arbeitsprojekt …"));
    project_.commit<KronosProject>(
        kArchiveKey, TaskRunner::Cancellation::allowed,
        [projectURL, copied = tasks_.progressObserver(fileProgress)] {
            return ProjectSourceArchive::captureAll(projectURL,
                                                    WholeSetExporter::exportWriters().exportFolders, copied);
        },
        [this](const TaskOutcome<KronosProject>& outcome) {
            if (outcome.cancelled) {
                tasks_.setStatus(QStringLiteral("Quellensicherung abgebrochen."));
                return;
            }
            tasks_.setStatus(
                checkFailure(QStringLiteral("Quellensicherung fehlgeschlagen: %1"), outcome.error));
        },
        [](const KronosProject&) { return QStringLiteral("Quellversionen dauerhaft gesichert."); });
}

} // namespace tessaro::app
