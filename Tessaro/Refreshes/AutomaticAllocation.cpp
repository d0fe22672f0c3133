/*
 * Takes a project through review, base check and target planning, and reports to the export
 * workflow. Each refresh gives up the previous run and takes a snapshot that the later stages
 * share. The slow work runs through the task runner, and its successful results are checked
 * against the snapshot before they are used. A stage that yields a changed project adopts it and
 * ends, leaving the rest to a later run. Projects with a full-set base go through the init slot
 * scan and the merge check, the others through target selection and placement planning.
 */
#include "Tessaro/Refreshes/AutomaticAllocation.h"

#include "Review/ExportPreparationIssue.h"
#include "Review/ExportReviewDecisions.h"
#include "Review/InstalledKronosLibraries.h"
#include "Target/TargetInitSlots.h"
#include "Tessaro/Common/ErrorDescription.h"

#include <QDateTime>
#include <QPointer>
#include <algorithm>

namespace tessaro::app {

namespace {

namespace fs = std::filesystem;

const QString kNoSounds = QStringLiteral("Noch keine Klänge im Set.");
const QString kNoReleases =
    QStringLiteral("Noch keine Zieladressen: verfügbare Zielplätze einmal freigeben.");
const QString kNoTarget = QStringLiteral("Zielbasis fehlt. Bitte eine Ziel-PCG wählen.");
const QString kInvalidPlacement = QStringLiteral("Keine gültige Zielbelegung: %1");

// The issues a failed merge check publishes: those of a blocked export, none for any other failure.
std::vector<ExportPreparationIssue> blockingIssues(const std::exception_ptr& error) {
    // An exception_ptr reveals its type only when it is thrown again. The pointer must not be
    // null, which is why checkMerge deals with cancelled outcomes before it calls this.
    try {
        std::rethrow_exception(error);
    } catch (const ExportPreparationBlocked& blocked) {
        return blocked.issues();
    } catch (...) {
        return {};
    }
}

} // namespace

// Binds each step to its real implementation. The constructor takes the whole set as a value, so
// the run logic does not depend on these particular functions.
AllocationOperations AllocationOperations::core() {
    return {
        [](const fs::path& projectURL, const KronosProject& expected) {
            return ExportReview::resolveAutomatic(projectURL, expected);
        },
        [](const fs::path& projectURL) { return TargetInitSlots::registerSlots(projectURL); },
        [](const KronosProject& project, KarmaWaveformPolicy policy) {
            return WholeSetMergePreview::prepare(project, policy);
        },
        EasyExportOperations::core().prepareEmptyTarget,
        [](const ProjectPlacementRequest& request) { return ProjectPlacementPlanner::plan(request); },
    };
}

AutomaticAllocation::AutomaticAllocation(TaskRunner& tasks, ProjectSession& project, ExportWorkflow& exports,
                                         WorkspacePresenter& presenter, WindowRefreshes& refreshes,
                                         AllocationOperations operations, QObject* parent)
    : QObject(parent), tasks_(tasks), project_(project), exports_(exports), presenter_(presenter),
      operations_(std::move(operations)) {
    // The step holds a QPointer, so it does nothing once this object is gone. It returns empty
    // work because the run starts its own tasks through tasks_.
    refreshes.addStep(WindowRefresh::automaticAllocation, [self = QPointer(this)]() -> RefreshWork {
        if (self) {
            self->refreshAutomaticAllocation();
        }
        return {};
    });
    connect(&refreshes, &WindowRefreshes::givenUp, this, [this](WindowRefresh refresh) {
        if (refresh == WindowRefresh::automaticAllocation) {
            cancel();
        }
    });
}

AutomaticAllocation::~AutomaticAllocation() {
    cancel();
}

// The stop request goes out before the number is raised, as the key must still name the run being
// given up. With run_ at 7, it stops "automaticAllocation 7" and the next snapshot carries 8. The
// key text must match the one in taskKey.
void AutomaticAllocation::cancel() {
    tasks_.requestStop(QStringLiteral("automaticAllocation %1").arg(run_));
    ++run_;
}

QString AutomaticAllocation::taskKey(const Snapshot& snapshot) const {
    return QStringLiteral("automaticAllocation %1").arg(snapshot.run);
}

// False once no project is open. A different shared value with equal content still counts as
// unchanged.
bool AutomaticAllocation::projectUnchanged(const Snapshot& snapshot) const {
    const std::optional<KronosProject>& now = project_.project();
    // The session hands out one shared value per project state: the same value needs no comparison.
    return now && (snapshot.project == project_.sharedProject() || *now == *snapshot.project);
}

// The flag is set first, so that it is already in force while the session adopts the project.
void AutomaticAllocation::adopt(KronosProject project) {
    project_.setRestoringHistory(true);
    project_.adoptReloadedProject(std::move(project));
}

void AutomaticAllocation::refreshAutomaticAllocation() {
    // Comes before the checks below, so the previous run is given up even when no new one starts.
    cancel();
    if (presenter_.showExport() && exports_.experience() != ExportExperience::expert) {
        return;
    }
    if (tasks_.loading() || presenter_.reviewPanel() || exports_.hasPendingDecisions()) {
        return;
    }
    if (!project_.project() || !project_.projectURL()) {
        return;
    }
    // Taken after cancel, so it carries the new run number. Later stages read the project from
    // here, not from the session, and so all work on the same state.
    const Snapshot snapshot{run_, project_.sharedProject(), *project_.projectURL()};
    if (saveInstrumentProfileIfStale(snapshot)) {
        return;
    }
    // The review is skipped when the project equals the last reviewed one, which resolveReview
    // records on success.
    if (presenter_.showExport() && exports_.lastAutomaticReviewProject() != *snapshot.project) {
        resolveReview(snapshot);
        return;
    }
    afterReview(snapshot);
}

// Returns true when it has asked for a save, and the caller must then end the run. Without a
// stored profile or a review target there is nothing to compare, and the run goes on.
bool AutomaticAllocation::saveInstrumentProfileIfStale(const Snapshot& snapshot) {
    const std::optional<InstalledKronosLibraries> stored = exports_.hardwareProfile();
    const std::optional<SourceVersion> target = exports_.reviewTarget();
    if (!stored || !target) {
        return false;
    }
    // The profile as stored may be unsorted or hold numbers the profile view would never write; compared
    // as stored it would never match the project's sorted list, and every run would save it again and
    // stop before planning.
    const InstalledKronosLibraries profile(stored->numbers, stored->instrumentName);
    // Named as the saved profile will be: a blank name saved as it is would be refused every time.
    const std::string name = ExternalLibraryProfile::instrumentNameOrDefault(profile.instrumentName);
    const std::optional<ExternalLibraryProfile>& saved = snapshot.project->externalLibraryProfile;
    // All three parts must match: the same numbers and name saved for another target's fingerprint
    // still count as stale.
    if (saved && saved->targetFingerprint == target->metadataFingerprint &&
        saved->installedEXs == profile.numbers && saved->instrumentName == name) {
        return false;
    }
    exports_.saveHardwareProfile(profile.numbers, QString::fromStdString(name));
    return true;
}

void AutomaticAllocation::resolveReview(const Snapshot& snapshot) {
    exports_.setAutomaticAllocationBusy(true);
    // The function is copied out of operations_, so the work does not reach into this object,
    // which may be destroyed while the work runs.
    const AllocationOperations::ReviewWork work = operations_.resolveReview;
    tasks_.runQuietly<KronosProject>(
        taskKey(snapshot), [work, snapshot] { return work(snapshot.projectURL, *snapshot.project); },
        [self = QPointer(this), snapshot](TaskOutcome<KronosProject> outcome) {
            if (!self) {
                return;
            }
            self->exports_.setAutomaticAllocationBusy(false);
            if (!outcome.value) {
                if (outcome.error && self->current(snapshot) && self->projectUnchanged(snapshot)) {
                    self->exports_.setAllocationMessage(describe(outcome.error));
                }
                return;
            }
            // A result that still fits the open project is kept even if its run was given up;
            // `current` is asked only further down, before the run continues.
            if (!self->projectUnchanged(snapshot) || self->project_.projectURL() != snapshot.projectURL) {
                return;
            }
            // Recorded before the value is moved into adopt. The adopted project then equals the
            // recorded one, so the next run gets past the review instead of resolving it again.
            self->exports_.setLastAutomaticReviewProject(*outcome.value);
            if (*outcome.value != *snapshot.project) {
                // Decisions were recorded: the new project starts the next run.
                self->adopt(std::move(*outcome.value));
                return;
            }
            if (self->current(snapshot)) {
                self->afterReview(snapshot);
            }
        });
}

// Picks the next stage from the state of the project. Each branch that is not ready sets a
// message, starts work or selects a target, and then returns; planPlacement is reached only when
// none of them applies.
void AutomaticAllocation::afterReview(const Snapshot& snapshot) {
    const KronosProject& project = *snapshot.project;
    if (project.fullSetBaseSourceID) {
        if (exports_.initScanProjectID() != project.id) {
            scanInitSlots(snapshot);
            return;
        }
        checkMerge(snapshot);
        return;
    }
    if (!exports_.hasExportSounds()) { // the project shown is the snapshot's here
        exports_.setAllocationMessage(kNoSounds);
        return;
    }
    if (project.emptyTarget) {
        if (!project.exportSettings) {
            if (project.sources.empty()) {
                exports_.setAllocationMessage(
                    QStringLiteral("Öffne eine Quelle, um die leere Zielbasis vorzubereiten."));
                return;
            }
            prepareEmptyTarget(snapshot);
            return;
        }
        // The empty base exists but is not selected yet. This run only selects it and leaves the
        // planning to a later one.
        if (!exports_.placementTarget()) {
            exports_.setPlacementTarget(project.exportSettings->baseSource.id);
            exports_.restoreExportControls();
            return;
        }
    } else if (!exports_.placementTarget()) {
        // Takes the first source without a combiVariant: in a list of a variant, A and B, that is
        // A. If there are only variants, nothing is selected and planPlacement decides whether
        // there is a target.
        const auto first = std::find_if(project.sources.begin(), project.sources.end(),
                                        [](const SourceVersion& source) { return !source.combiVariant; });
        if (first != project.sources.end()) {
            exports_.setPlacementTarget(first->id);
            return;
        }
    }
    planPlacement(snapshot);
}

void AutomaticAllocation::scanInitSlots(const Snapshot& snapshot) {
    // Set before the scan starts, so afterReview does not begin a second one for the same project
    // id, not even after a failure; it goes on to checkMerge instead.
    exports_.setInitScanProjectID(snapshot.project->id);
    const AllocationOperations::PathWork work = operations_.registerInitSlots;
    // Not the run's key: a given-up run does not stop the scan, whose releases are worth keeping. The scan
    // writes the project, so it keeps the window busy: a take-over or edit started meanwhile would find
    // the document changed under it and be refused.
    tasks_.run<KronosProject>(
        taskKey(snapshot) + QStringLiteral(" init slots"), TaskRunner::Cancellation::runsToEnd,
        [work, snapshot] { return work(snapshot.projectURL); },
        [self = QPointer(this), snapshot](TaskOutcome<KronosProject> outcome) {
            if (!self) {
                return;
            }
            if (!outcome.value) {
                if (outcome.error) {
                    self->exports_.setAllocationMessage(describe(outcome.error));
                }
                return;
            }
            // The releases are adopted even when the run was given up, as long as the project is
            // still the one scanned. Only going on to checkMerge requires the run to be current.
            if (!self->projectUnchanged(snapshot)) {
                return;
            }
            if (*outcome.value != *snapshot.project) {
                self->adopt(std::move(*outcome.value));
                return;
            }
            if (self->current(snapshot)) {
                self->checkMerge(snapshot);
            }
        });
}

void AutomaticAllocation::checkMerge(const Snapshot& snapshot) {
    // The same inputs as at the last finished check would give the same answer, so the preview and
    // issues already shown stay.
    if (exports_.lastMergeCheckKey() == exports_.automaticAllocationInputsKey()) {
        return;
    }
    // The old results belong to other inputs. They are cleared before anything else, so they do
    // not remain beside the new message.
    exports_.setWholeSetMergePreview(std::nullopt);
    exports_.setExportIssues({});
    if (!project_.hasWholeSetAdditions()) {
        exports_.setAllocationMessage(QStringLiteral(
            "Bestehender Bestand bleibt vollständig erhalten. Freie USER-Plätze für Ergänzungen "
            "per Rechtsklick in der Zielbibliothek freigeben."));
        return;
    }
    exports_.setAutomaticAllocationBusy(true);
    exports_.setAllocationMessage(QStringLiteral("Klangabhängigkeiten werden neu geprüft …"));
    const KarmaWaveformPolicy policy = exports_.exportKarmaWaveformPolicy();
    const AllocationOperations::MergeWork work = operations_.previewMerge;
    tasks_.runQuietly<WholeSetMergePreview>(
        taskKey(snapshot), [work, snapshot, policy] { return work(*snapshot.project, policy); },
        [self = QPointer(this), snapshot](TaskOutcome<WholeSetMergePreview> outcome) {
            if (!self) {
                return;
            }
            ExportWorkflow& exports = self->exports_;
            exports.setAutomaticAllocationBusy(false);
            // An outdated outcome leaves before the key is stored, so a later run checks these
            // inputs again.
            if (outcome.cancelled || !self->current(snapshot) || !self->projectUnchanged(snapshot)) {
                return;
            }
            // Stored for failures too, so inputs that failed are not checked again until they
            // change.
            exports.setLastMergeCheckKey(exports.automaticAllocationInputsKey());
            exports.setCheckedAt(QDateTime::currentDateTime());
            if (!outcome.value) {
                exports.setAllocationMessage(describe(outcome.error));
                exports.setExportIssues(blockingIssues(outcome.error));
                return;
            }
            const WholeSetMergePreview& preview = *outcome.value;
            // Built before the preview is moved away below, because `preview` refers into the
            // outcome. With 3 Programs, 2 Combis and 0 further resources, the text ends after the
            // note on the protected content; the last part appears from 1 resource on.
            const QString message =
                preview.addedResources >= 1
                    ? QStringLiteral("Merge bereit · %1 neue Programs · %2 neue Combis · vorhandener Bestand "
                                     "geschützt. · %3 Drumkits/WaveSequences")
                          .arg(preview.addedPrograms)
                          .arg(preview.addedCombis)
                          .arg(preview.addedResources)
                    : QStringLiteral("Merge bereit · %1 neue Programs · %2 neue Combis · vorhandener Bestand "
                                     "geschützt.")
                          .arg(preview.addedPrograms)
                          .arg(preview.addedCombis);
            exports.setWholeSetMergePreview(std::move(*outcome.value));
            exports.setAllocationMessage(message);
        });
}

void AutomaticAllocation::prepareEmptyTarget(const Snapshot& snapshot) {
    exports_.setAutomaticAllocationBusy(true);
    const AllocationOperations::PathWork work = operations_.prepareEmptyTarget;
    tasks_.runQuietly<KronosProject>(
        taskKey(snapshot), [work, snapshot] { return work(snapshot.projectURL); },
        [self = QPointer(this), snapshot](TaskOutcome<KronosProject> outcome) {
            if (!self) {
                return;
            }
            self->exports_.setAutomaticAllocationBusy(false);
            if (!outcome.value) {
                // The base may stand on disk though the run was given up: the user learns why it failed.
                if (outcome.error) {
                    self->exports_.setAllocationMessage(describe(outcome.error));
                }
                return;
            }
            // Adopting the result over a project edited in the meantime would replace those edits.
            if (!self->current(snapshot) || !self->projectUnchanged(snapshot)) {
                return;
            }
            self->adopt(std::move(*outcome.value));
            self->exports_.restoreExportControls();
            self->exports_.setAllocationMessage(
                QStringLiteral("Leere Zielbasis erstellt; freie Plätze automatisch freigegeben."));
        });
}

void AutomaticAllocation::planPlacement(const Snapshot& snapshot) {
    const std::optional<SourceVersion> target = exports_.selectedTargetSource();
    // The location is required here because it is dereferenced further down for the request.
    if (!target || !target->pcgLocationHint) {
        exports_.setAllocationMessage(kNoTarget);
        return;
    }
    // An existing report or plan is kept; planning starts only when both are absent.
    if (exports_.placementReport() || exports_.exportPlan()) {
        return;
    }
    if (!exports_.hasReleasedSlots()) {
        exports_.setAllocationMessage(kNoReleases);
        return;
    }
    ProjectPlacementRequest request;
    // Collecting the released targets can throw. It happens before the busy flag is set, so the
    // failure needs only a message and a return.
    try {
        ExportWorkflow::ReleasedTargets released = exports_.releasedTargets();
        request.availableAddresses = std::move(released.availableAddresses);
        request.secondaryAddresses = std::move(released.secondaryAddresses);
        request.drumPatternTargets = std::move(released.drumPatternTargets);
    } catch (const Error& error) {
        exports_.setAllocationMessage(kInvalidPlacement.arg(QString::fromStdString(error.description())));
        return;
    }
    request.projectURL = snapshot.projectURL;
    // The staging directory is "data" beside the project: a project at /sets/live gives
    // /sets/data.
    request.stagingDirectory = snapshot.projectURL.parent_path() / "data";
    request.target = *target;
    request.targetPCGURL = *target->pcgLocationHint;

    exports_.rememberLocalPlacementPreferences(*target);
    // Set only after the last early return, since it is the completion handler that clears it
    // again.
    exports_.setAutomaticAllocationBusy(true);
    const AllocationOperations::PlanWork work = operations_.plan;
    tasks_.runQuietly<ProjectPlacementReport>(
        taskKey(snapshot), [work, request] { return work(request); },
        [self = QPointer(this), snapshot](TaskOutcome<ProjectPlacementReport> outcome) {
            if (!self) {
                return;
            }
            ExportWorkflow& exports = self->exports_;
            exports.setAutomaticAllocationBusy(false);
            if (outcome.cancelled || !self->current(snapshot)) {
                return;
            }
            // A failure is reported before the project is compared, so it shows even if the
            // project has changed. A report is published only for an unchanged project.
            if (!outcome.value) {
                exports.setAllocationMessage(kInvalidPlacement.arg(describe(outcome.error)));
                return;
            }
            if (!self->projectUnchanged(snapshot)) {
                return;
            }
            auto report = std::make_shared<const ProjectPlacementReport>(std::move(*outcome.value));
            // Read before the move, which leaves `report` empty.
            const std::size_t count = report->uniqueObjectCount();
            exports.setPlacementReport(std::move(report));
            exports.setAllocationMessage(
                QStringLiteral("%1 Zielplätze automatisch zugeordnet · HD-1/EXi berücksichtigt.").arg(count));
        });
}

} // namespace tessaro::app
