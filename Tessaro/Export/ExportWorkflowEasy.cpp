/*
 * Runs the easy export from the first check to the point where a set can be saved, and handles the
 * switch to the expert export. A background task works on copies of the shown project and its
 * path, stores any needed settings, then resolves the project; its outcome comes back to the
 * workflow, which adopts it only if the same project is still shown. Project values are compared
 * at each hand-over, so a change made in between ends the run as stale. Planning and saving depend
 * on the stored easy result being ready.
 */
#include "Document/EmptySetTargetError.h"
#include "Document/ProjectExportSettingsBuilders.h"
#include "Document/SlotBatchError.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectSourceArchive.h"
#include "Project/ProjectStore.h"
#include "Support/Error.h"
#include "Target/SecondaryTargetAllowlist.h"
#include "Tessaro/Common/ErrorDescription.h"
#include "Tessaro/Export/ExportWorkflow.h"
#include "WholeSet/WholeSetExporter.h"

#include <algorithm>

namespace tessaro::app {

namespace {

namespace fs = std::filesystem;

const QString kClearEXsKey = QStringLiteral("clearEXsAssumption");

QString staleEasyProject() {
    return QString::fromStdString(SlotBatchError::staleProject().description());
}

// The sentence of an outcome that brought no result: the error's, or the cancellation's.
template <typename Result>
QString easyFailure(const TaskOutcome<Result>& outcome) {
    return outcome.error ? describe(outcome.error) : QString::fromUtf8(Cancelled().what());
}

} // namespace

// The functions are matched to the members of the struct by position, so their order here must
// follow the declaration.
EasyExportOperations EasyExportOperations::core() {
    return {
        [](const fs::path& projectURL) { return EasyExport::prepareEmptyTarget(projectURL); },
        [](const fs::path& projectURL, const KronosProject& expected) {
            return EasyExport::resolve(projectURL, expected);
        },
        [](const fs::path& projectURL, const KronosProject& expected) {
            return EasyExport::clearEXsAssumption(projectURL, expected);
        },
        [](const fs::path& projectURL, const KronosProject& expected, const KeptExportControls& controls) {
            if (ProjectStore::load(projectURL) != expected) {
                throw SlotBatchError::staleProject();
            }
            // The captured project, not the expected one, is the baseline from here on: the
            // target's archive path is read from it, and the later comparison and replacement are
            // made against it.
            const KronosProject stored =
                ProjectSourceArchive::captureAll(projectURL, WholeSetExporter::exportWriters().exportFolders);
            // Two cases end in the same error: no source has the chosen id, or the source is there
            // but has no archived file to plan from.
            const auto target = std::ranges::find(stored.sources, controls.target, &SourceVersion::id);
            if (target == stored.sources.end() || !target->archiveRelativePath) {
                throw EmptySetTargetError::missingSource();
            }
            KronosProject kept = stored;
            kept.exportSettings = ProjectExportSettingsBuilders::forArchivedTarget(
                *target, *target->archiveRelativePath, controls.availableAddresses, controls.startSetlist,
                controls.secondaryAddresses, controls.drumPatternTargets, controls.geTargets,
                controls.preserveBaseSetlistSettings ? SetlistSettingsPolicy::preserveBase
                                                     : SetlistSettingsPolicy::unresolved);
            // Only the export settings can differ at this point, so controls that match the stored
            // settings cause no replacement.
            if (kept != stored) {
                ProjectRepository::replace(kept, projectURL, stored);
            }
            // The project is read back from disk, so the caller resolves against what is stored
            // and not against the copy built here.
            return ProjectStore::load(projectURL);
        },
    };
}

void ExportWorkflow::startEasyExport() {
    if (tasks_.loading() || !project_.project() || !project_.projectURL()) {
        return;
    }
    discardExportDecisions();
    setExperience(ExportExperience::easy);
    setEasyResult(std::nullopt);
    setEasyProblem(std::nullopt);
    // Clearing the attempt lets prepareEasyExport plan again even if the project turns out
    // unchanged.
    setEasyPlanAttempt(std::nullopt);
    setExportPlan(nullptr);
    // Copies are taken because the task and its completion run later, when the workflow may show
    // another project.
    const KronosProject shown = *project_.project();
    const fs::path projectURL = *project_.projectURL();
    // An existing target chosen in the controls is planned from the project's stored settings: the easy
    // export keeps the controls there first.
    std::optional<KeptExportControls> controls;
    // Controls are read only for a chosen target in an ordinary project. With an empty target or a
    // full set base, controls stays empty and the task skips the keeping step.
    if (!shown.emptyTarget && !shown.fullSetBaseSourceID && placementTarget_) {
        try {
            TargetSettings settings = readTargetSettings(false);
            controls =
                KeptExportControls{*placementTarget_,
                                   std::move(settings.availableAddresses),
                                   *settings.startSetlist,
                                   std::move(settings.secondaryAddresses),
                                   std::move(settings.drumPatternTargets),
                                   SecondaryTargetAllowlist::geNumbers(text(ExportText::ges).toStdString()),
                                   preserveBaseSetlistSettings_};
        } catch (const Error& error) {
            // Unreadable controls end the run before the preparing flag is set and before any task
            // starts, so there is nothing to undo.
            setEasyProblem(QString::fromStdString(error.description()));
            return;
        }
    }
    setEasyPreparing(true);
    tasks_.run<EasyExportResult>(
        WorkspacePresenter::easyPreparationKey(), TaskRunner::Cancellation::allowed,
        [operations = easyOperations_, shown, projectURL, controls] {
            if (ProjectStore::load(projectURL) != shown) {
                throw SlotBatchError::staleProject();
            }
            // Carries the project state that the next step must find on disk. For example, an
            // empty target without settings is replaced by the result of prepareEmptyTarget, while
            // one that already has settings reaches resolve as shown.
            KronosProject expected = shown;
            if (shown.emptyTarget && !shown.exportSettings) {
                expected = operations.prepareEmptyTarget(projectURL);
            } else if (controls && operations.keepExportControls) {
                expected = operations.keepExportControls(projectURL, expected, *controls);
            }
            // A cancellation noticed here stops the run before resolve, but whatever the step
            // above stored stays stored.
            throwIfCancelled();
            return operations.resolve(projectURL, expected);
        },
        [this, shown, projectURL](TaskOutcome<EasyExportResult> outcome) {
            finishEasyExport(std::move(outcome), shown, projectURL);
        });
}

void ExportWorkflow::finishEasyExport(TaskOutcome<EasyExportResult> outcome, const KronosProject& shown,
                                      const fs::path& projectURL) {
    // The project is held as an optional, so a closed project also counts as different and its
    // late outcome is dropped.
    if (project_.project() != shown || project_.projectURL() != projectURL) {
        // The sheet would otherwise go on saying that the export is being prepared while nothing runs.
        setEasyProblem(staleEasyProject());
        setEasyPreparing(false);
        return;
    }
    if (!outcome.value) {
        setEasyProblem(easyFailure(outcome));
        setEasyPreparing(false);
        // The resolution may have committed part of its work: the window shows what is stored. A failed
        // read leaves the project shown as it was.
        project_.reloadProject([](const std::exception_ptr&) {});
        return;
    }
    EasyExportResult result = std::move(*outcome.value);
    project_.adoptReloadedProject(result.project);
    setExportKarmaWaveformPolicy(result.policy);
    setLastAutomaticReviewProject(result.project);
    // The project, policy and problem are all read from result before the move below hands it
    // over.
    setEasyProblem(result.problem ? std::optional<QString>(QString::fromStdString(*result.problem))
                                  : std::nullopt);
    setEasyResult(std::move(result));
    restoreExportControls();
    // The next easy export passes this flag on with its controls, so unless it is changed, the
    // kept settings use preserveBase instead of unresolved.
    setPreserveBaseSetlistSettings(true);
    setEasyPreparing(false);
}

// Plans the export once the easy result is ready. A project with a full set base is skipped, since
// canSaveEasyExport asks for no plan there.
void ExportWorkflow::prepareEasyExport() {
    const std::optional<KronosProject>& project = project_.project();
    if (experience_ != ExportExperience::easy || !easyResult_ || !easyResult_->ready || tasks_.loading() ||
        !project || project->fullSetBaseSourceID) {
        return;
    }
    // A project value is attempted once: if planning fails, it is not repeated until the project
    // changes or a new easy export clears the attempt.
    if (easyPlanAttempt_ == project || (exportPlan_ && exportPlan_->matchesProject(*project))) {
        return;
    }
    // Recorded before planning starts, so a further call for the same project stops at the check
    // above.
    setEasyPlanAttempt(*project);
    prepareProjectExport();
}

// With a full set base a ready result is enough; any other project must also pass canExportSet.
bool ExportWorkflow::canSaveEasyExport() const {
    if (tasks_.loading() || !easyResult_ || !easyResult_->ready) {
        return false;
    }
    const std::optional<KronosProject>& project = project_.project();
    return (project && project->fullSetBaseSourceID) || canExportSet();
}

void ExportWorkflow::openExpertExport() {
    const std::optional<KronosProject>& project = project_.project();
    if (!project || !project_.projectURL()) {
        return;
    }
    // Without a review, or with one that does not assume the EXs, there is nothing to clear and
    // the expert export opens at once.
    if (!project->exportReview || project->exportReview->assumeEXsAvailable != true) {
        setExperience(ExportExperience::expert);
        return;
    }
    const KronosProject shown = *project;
    const fs::path projectURL = *project_.projectURL();
    // The expert export does not assume what the easy one took for granted; it cannot be cancelled, so
    // the expert sheet never opens over a half-cleared project.
    tasks_.run<KronosProject>(
        kClearEXsKey, TaskRunner::Cancellation::runsToEnd,
        [clear = easyOperations_.clearEXsAssumption, shown, projectURL] { return clear(projectURL, shown); },
        [this, shown, projectURL](TaskOutcome<KronosProject> outcome) {
            // The expert export opens even when clearing fails, with the project left as shown and
            // the failure reported.
            if (!outcome.value) {
                const QString failure = easyFailure(outcome);
                setEasyProblem(failure);
                // The expert sheets do not show easyProblem; their tasks card shows this.
                setIssueActionError(failure);
                setExperience(ExportExperience::expert);
                return;
            }
            // If another project is now shown, its decisions and the current experience are left
            // alone.
            if (project_.project() != shown || project_.projectURL() != projectURL) {
                return;
            }
            discardExportDecisions();
            project_.adoptReloadedProject(std::move(*outcome.value));
            setExperience(ExportExperience::expert);
        });
}

} // namespace tessaro::app
