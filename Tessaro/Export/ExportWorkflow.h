#pragma once

// Qt's headers first: Qt's moc cannot read the core's first standard headers without them.
// clang-format off
#include <QObject>
// clang-format on

#include "CompactExport/CompactInstrumentExporter.h"
#include "Document/ExportReviewSettings.h"
#include "Document/ExternalLibraryProfile.h"
#include "EasyExport/EasyExport.h"
#include "Export/ExportResultReport.h"
#include "Export/KarmaWaveformPolicy.h"
#include "Export/ProjectExportPlan.h"
#include "Export/ProjectPlacementPlanner.h"
#include "Review/DrumTrackRelease.h"
#include "Review/ExportIssueResolution.h"
#include "Review/ExportPreparationIssue.h"
#include "Review/ExportReviewInventory.h"
#include "Review/InstalledKronosLibraries.h"
#include "Slots/ProjectSlotBatchEditor.h"
#include "Tessaro/Common/RefreshClock.h"
#include "Tessaro/Export/ExportReviewJump.h"
#include "Tessaro/Export/ExportReviewSession.h"
#include "Tessaro/Session/AppSettings.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Workspace/ProjectChecks.h"
#include "Tessaro/Workspace/WorkspacePresenter.h"
#include "WholeSet/WholeSetMergePreview.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessaro::app {

// The seven texts of the export controls, as the user typed them.
enum class ExportText { programs, combis, waveSequences, drumKits, drumPatterns, startSetlist, ges };
inline constexpr std::array kExportTexts = {
    ExportText::programs, ExportText::combis,       ExportText::waveSequences,
    ExportText::drumKits, ExportText::drumPatterns, ExportText::startSetlist,
    ExportText::ges};

// The two ways of exporting the user can choose.
enum class ExportExperience { easy, expert };
QString toString(ExportExperience experience);

// Every observable field of the export workflow, in the order the workflow declares them. fieldChanged
// names the one that changed: assigning a value equal to the stored one notifies nobody, except for the
// results and lists that notify on every assignment (easyResult, exportPlan, compactExportSummary,
// placementReport, reviewInventory, controllerCases, exportIssues, wholeSetMergePreview), and for the maps
// and the list changed in place.
enum class ExportField {
    singleSamplingBank,
    experience,
    easyResult,
    easyProblem,
    easyPlanAttempt,
    easyPreparationTask,
    showExportOverview,
    showExportDetails,
    showExportAdvanced,
    lastAutomaticExportAttempt,
    exportPreparationError,
    exportedPackageURL,
    exportWriteError,
    exportKarmaWaveformPolicy,
    lastExportPolicyProjectID,
    wholeSetExportMessage,
    wholeSetExportFailed,
    exportPlan,
    compactExportSummary,
    compactExportProblem,
    exportPreparationTask,
    packageWriteTask,
    placementTask,
    placementReport,
    placementTarget,
    slotStartSetlist,
    allowedWaveSequences,
    allowedDrumKits,
    allowedDrumPatterns,
    allowedGEs,
    allowedPrograms,
    allowedCombis,
    preserveBaseSetlistSettings,
    reviewInventoryProject,
    reviewInventory,
    lastMergeCheckKey,
    lastAutomaticReviewProject,
    decisionProject,
    pendingIssueActions,
    pendingKarmaPolicy,
    pendingPianoConfirmations,
    pendingLibraryProfile,
    pendingReviewSettings,
    controllerCases,
    controllerProject,
    checkedAt,
    issueActionError,
    exportIssues,
    returnReviewCaseID,
    reviewJumpFromExport,
    returnIssueID,
    wholeSetMergePreview,
    automaticAllocationBusy,
    allocationMessage,
    allocationRevision,
    initScanProjectID,
    targetProgramBanks,
};

// A user program bank of the chosen target PCG and the engine its places hold, so that the released
// program places can be typed into banks of the right kind.
struct TargetProgramBank {
    std::int64_t bankID = 0; // 17–30: U-A to U-GG
    PCGProgramEngine engine = PCGProgramEngine::hd1;

    bool operator==(const TargetProgramBank&) const = default;
};

// The field that holds the text `field` of the controls.
ExportField fieldOf(ExportText field);
// True for the fields hasPendingDecisions reads: an observer of it listens to these.
bool decidesPendingDecisions(ExportField field);

// What the save panel for a new export folder shows. Title, name label and message are German and
// translated by the panel; the suggested name is shown as given.
struct PackageDestinationPanel {
    QString title;
    QString suggestedName;
    std::optional<QString> nameLabel; // none: the platform's own label
    QString message;

    bool operator==(const PackageDestinationPanel&) const = default;
};

// Shows the save panel without blocking the window and answers on the interface thread: the chosen new
// folder, or none when the user cancelled.
using PackageDestinationChooser = std::function<void(
    const PackageDestinationPanel& panel, std::function<void(std::optional<std::filesystem::path>)> chosen)>;

// The export controls of the window for an existing target, as the easy export keeps them in the project.
struct KeptExportControls {
    UUID target; // a source of the project
    std::vector<PCGObjectAddress> availableAddresses;
    std::int64_t startSetlist = 0;
    std::vector<PCGSecondaryAddress> secondaryAddresses;
    std::vector<std::int64_t> drumPatternTargets;
    std::set<std::int64_t> geTargets;
    bool preserveBaseSetlistSettings = false;

    bool operator==(const KeptExportControls&) const = default;
};

// The core work of the easy export, handed to the pool. The window uses the core's own operations; a test
// may script them to reach outcomes its fixtures cannot produce cheaply.
struct EasyExportOperations {
    using PathWork = std::function<KronosProject(const std::filesystem::path& projectURL)>;
    using ProjectWork =
        std::function<KronosProject(const std::filesystem::path& projectURL, const KronosProject& expected)>;
    using ResolveWork =
        std::function<EasyExportResult(const std::filesystem::path& projectURL, const KronosProject& expected)>;

    // The sources archived, then the empty target base made (ProjectSourceArchive::captureAll,
    // EmptySetTarget::prepare); returns the project as then stored.
    PathWork prepareEmptyTarget{};
    // Every open export task solved automatically (EasyExport::resolve).
    ResolveWork resolve{};
    // The EXs assumption of the easy export taken back (EasyExport::clearEXsAssumption).
    ProjectWork clearEXsAssumption{};
    using ControlsWork =
        std::function<KronosProject(const std::filesystem::path& projectURL, const KronosProject& expected,
                                    const KeptExportControls& controls)>;
    // The sources archived, then the controls kept as the project's export settings, the target at its
    // archive (committed only when they differ from the stored ones); returns the project as then stored.
    // The easy export plans from the stored settings, so an existing target needs them first.
    ControlsWork keepExportControls{};

    static EasyExportOperations core();
};

// What the export dialog shows: the choice of the way of exporting, the easy export, the expert export
// sheet, or the whole-set sheet that is the expert export of a project on a whole-set base.
enum class ExportSheetContent { choice, easy, expert, wholeSet };

// The export workflow of the window: the target and the slots the export may overwrite, the placement
// preview, the prepared export plan with its compact-set figures, and writing that plan into a new folder.
// Operations follow the window's pattern: a guard, a running status text, the core work in the
// background, and on return a check that the inputs they started from (automaticAllocationInputsKey)
// are still the window's before anything is applied.
//
// Derived state stays consistent through change rules: a changed release text, target, start set list
// or set-list flag drops what it made stale, and a changed project drops the plan unless the plan was
// made for exactly that project. Interface thread only.
class ExportWorkflow : public QObject {
    Q_OBJECT

public:
    // `settings` keeps the instrument profile and the placement inputs remembered per project.
    ExportWorkflow(TaskRunner& tasks, ProjectSession& project, ProjectChecks& checks, AppSettings& settings,
                   QObject* parent = nullptr);

    // Placement inputs.
    const QString& text(ExportText field) const { return texts_[static_cast<std::size_t>(field)]; }
    void setText(ExportText field, const QString& text);
    const std::optional<UUID>& placementTarget() const noexcept { return placementTarget_; }
    void setPlacementTarget(const std::optional<UUID>& target);
    // The user program banks of the target chosen now (selectedTargetSource), lowest first, read off the
    // interface thread whenever the target or its file changes; empty without a target, while it is read
    // and when it cannot be read (the preparation then says why).
    const std::vector<TargetProgramBank>& targetProgramBanks() const noexcept { return targetBanks_; }
    bool preserveBaseSetlistSettings() const noexcept { return preserveBaseSetlistSettings_; }
    void setPreserveBaseSetlistSettings(bool preserve);
    const KarmaWaveformPolicy& exportKarmaWaveformPolicy() const noexcept { return karmaWaveformPolicy_; }
    void setExportKarmaWaveformPolicy(const KarmaWaveformPolicy& policy);
    bool singleSamplingBank() const noexcept { return singleSamplingBank_; }
    void setSingleSamplingBank(bool single);

    // The way of exporting; none while it is still to be chosen.
    const std::optional<ExportExperience>& experience() const noexcept { return experience_; }
    void setExperience(std::optional<ExportExperience> experience);
    // The result of the last easy-export resolution.
    const std::optional<EasyExportResult>& easyResult() const noexcept { return easyResult_; }
    void setEasyResult(std::optional<EasyExportResult> result);
    const std::optional<QString>& easyProblem() const noexcept { return easyProblem_; }
    void setEasyProblem(std::optional<QString> problem);
    const std::optional<KronosProject>& easyPlanAttempt() const noexcept { return easyPlanAttempt_; }
    void setEasyPlanAttempt(std::optional<KronosProject> project);
    // Whether the easy-export resolution runs now (the design's task handle), under the presenter's
    // easyPreparationKey; the operation that starts it sets it and clears it when its result is applied.
    bool easyPreparing() const noexcept { return easyPreparing_; }
    void setEasyPreparing(bool preparing);

    // Panels of the export sheet.
    bool showExportOverview() const noexcept { return showExportOverview_; }
    void setShowExportOverview(bool show);
    bool showExportDetails() const noexcept { return showExportDetails_; }
    void setShowExportDetails(bool show);
    bool showExportAdvanced() const noexcept { return showExportAdvanced_; }
    void setShowExportAdvanced(bool show);

    // The inputs key the automatic preparation last tried; no second try is made for it.
    const std::optional<QString>& lastAutomaticExportAttempt() const noexcept {
        return lastAutomaticAttempt_;
    }
    void setLastAutomaticExportAttempt(std::optional<QString> key);
    void setExportPreparationError(std::optional<QString> error);
    void setExportWriteError(std::optional<QString> error);
    void setExportedPackageURL(std::optional<std::filesystem::path> folder);
    // The project for which the export sheet last reset the KARMA policy.
    const std::optional<UUID>& lastExportPolicyProjectID() const noexcept { return lastPolicyProjectID_; }
    void setLastExportPolicyProjectID(std::optional<UUID> id);
    const std::optional<QString>& wholeSetExportMessage() const noexcept { return wholeSetMessage_; }
    void setWholeSetExportMessage(std::optional<QString> message);
    bool wholeSetExportFailed() const noexcept { return wholeSetFailed_; }
    void setWholeSetExportFailed(bool failed);
    void setExportPlan(std::shared_ptr<const ProjectExportPlan> plan);
    void setCompactExportSummary(std::optional<CompactExportSummary> summary);

    // Review caches.
    const std::optional<KronosProject>& reviewInventoryProject() const noexcept { return reviewProject_; }
    void setReviewInventoryProject(std::optional<KronosProject> project);
    const std::optional<ExportReviewInventory>& reviewInventory() const noexcept { return reviewInventory_; }
    void setReviewInventory(std::optional<ExportReviewInventory> inventory);
    const std::optional<QString>& lastMergeCheckKey() const noexcept { return lastMergeCheckKey_; }
    void setLastMergeCheckKey(std::optional<QString> key);
    const std::optional<KronosProject>& lastAutomaticReviewProject() const noexcept {
        return lastAutomaticReviewProject_;
    }
    void setLastAutomaticReviewProject(std::optional<KronosProject> project);

    // Staged decisions: chosen but not yet applied to the project.
    const std::optional<KronosProject>& decisionProject() const noexcept { return decisionProject_; }
    void setDecisionProject(std::optional<KronosProject> project);
    const std::map<std::string, ExportIssueAction>& pendingIssueActions() const noexcept {
        return pendingIssueActions_;
    }
    void setPendingIssueActions(std::map<std::string, ExportIssueAction> actions);
    // Sets (or, with none, removes) the staged action of one issue in place.
    void setPendingIssueAction(const std::string& issueID, std::optional<ExportIssueAction> action);
    const std::optional<KarmaWaveformPolicy>& pendingKarmaPolicy() const noexcept {
        return pendingKarmaPolicy_;
    }
    void setPendingKarmaPolicy(std::optional<KarmaWaveformPolicy> policy);
    const std::map<std::int64_t, bool>& pendingPianoConfirmations() const noexcept { return pendingPianos_; }
    void setPendingPianoConfirmations(std::map<std::int64_t, bool> confirmations);
    // Sets (or, with none, removes) the staged confirmation of one piano type in place.
    void setPendingPianoConfirmation(std::int64_t pianoType, std::optional<bool> present);
    const std::optional<ExternalLibraryProfile>& pendingLibraryProfile() const noexcept {
        return pendingLibraryProfile_;
    }
    void setPendingLibraryProfile(std::optional<ExternalLibraryProfile> profile);
    const std::optional<ExportReviewSettings>& pendingReviewSettings() const noexcept {
        return pendingReviewSettings_;
    }
    void setPendingReviewSettings(std::optional<ExportReviewSettings> settings);

    // Tone-selecting controllers and the issues of the last automatic check.
    const std::optional<std::vector<ToneReviewCase>>& controllerCases() const noexcept {
        return controllerCases_;
    }
    void setControllerCases(std::optional<std::vector<ToneReviewCase>> cases);
    const std::optional<KronosProject>& controllerProject() const noexcept { return controllerProject_; }
    void setControllerProject(std::optional<KronosProject> project);
    const std::optional<QDateTime>& checkedAt() const noexcept { return checkedAt_; }
    void setCheckedAt(std::optional<QDateTime> at);
    const std::optional<QString>& issueActionError() const noexcept { return issueActionError_; }
    void setIssueActionError(std::optional<QString> error);
    const std::vector<ExportPreparationIssue>& exportIssues() const noexcept { return exportIssues_; }
    void setExportIssues(std::vector<ExportPreparationIssue> issues);

    // Where a jump from an export issue or review returns to. The jump itself waits with the window's
    // presenter, which performs it once the export sheet has closed.
    const std::optional<std::string>& returnReviewCaseID() const noexcept { return returnReviewCaseID_; }
    void setReturnReviewCaseID(std::optional<std::string> id);
    bool reviewJumpFromExport() const noexcept { return reviewJumpFromExport_; }
    void setReviewJumpFromExport(bool fromExport);
    const std::optional<std::string>& returnIssueID() const noexcept { return returnIssueID_; }
    void setReturnIssueID(std::optional<std::string> id);

    // The automatic allocation's results.
    const std::optional<WholeSetMergePreview>& wholeSetMergePreview() const noexcept { return mergePreview_; }
    void setWholeSetMergePreview(std::optional<WholeSetMergePreview> preview);
    void setAutomaticAllocationBusy(bool busy);
    const QString& allocationMessage() const noexcept { return allocationMessage_; }
    void setAllocationMessage(QString message);
    void setAllocationRevision(UUID revision);
    const std::optional<UUID>& initScanProjectID() const noexcept { return initScanProjectID_; }
    void setInitScanProjectID(std::optional<UUID> id);

    // Results.
    const std::shared_ptr<const ProjectPlacementReport>& placementReport() const noexcept {
        return placementReport_;
    }
    const std::shared_ptr<const ProjectExportPlan>& exportPlan() const noexcept { return exportPlan_; }
    const std::optional<CompactExportSummary>& compactExportSummary() const noexcept {
        return compactSummary_;
    }
    const std::optional<QString>& compactExportProblem() const noexcept { return compactProblem_; }
    const std::optional<QString>& exportPreparationError() const noexcept { return preparationError_; }
    const std::optional<QString>& exportWriteError() const noexcept { return writeError_; }
    const std::optional<std::filesystem::path>& exportedPackageURL() const noexcept {
        return exportedPackage_;
    }
    // SGX-2 piano types the last preparation found the target needs, keyed by the target's metadata
    // fingerprint.
    const std::map<std::string, std::vector<std::int64_t>>& pianoRequirements() const noexcept {
        return pianoRequirements_;
    }
    // Renewed on every change of the project; part of the allocation inputs and the window's keys.
    const UUID& allocationRevision() const noexcept { return allocationRevision_; }
    bool automaticAllocationBusy() const noexcept { return allocationBusy_; }
    // True when at least one decision is staged: a KARMA policy, an issue action, a piano confirmation, a
    // library profile or review settings.
    bool hasPendingDecisions() const noexcept;

    // Whether the operations' work runs now (the design's three task handles).
    bool preparing() const noexcept { return preparing_; }
    bool planningPlacement() const noexcept { return planning_; }
    bool writingPackage() const noexcept { return writing_; }

    // The project source chosen as the target: the source of `placementTarget`, else the saved export
    // base when it has that id; none without a project or target.
    std::optional<SourceVersion> selectedTargetSource() const;
    // Every input of a placement, joined by "/": the allocation revision, the project file, the target,
    // the seven texts, the set-list flag and the KARMA policy.
    QString automaticAllocationInputsKey() const;
    // The prepared plan is current and may be written as a compact set.
    bool canExportSet() const;

    // Readiness of the export sheet, computed on every read.
    // The project has at least one slot in one of its set lists.
    bool hasExportSounds() const;
    // A target with a known PCG, a first target set list and released programs or combis are given.
    bool hasExportDestination() const;
    // Released programs or combis are given: not both texts blank (only blanks and line breaks).
    bool hasReleasedSlots() const;
    // The inputs key followed by the window's and the allocation's busy flags: the automatic preparation
    // starts anew whenever it changes.
    QString exportAutoCheckKey() const;
    // One German sentence on what happens next, a short German title of the state, and the name of the
    // state's symbol.
    QString exportReadinessMessage() const;
    QString exportStateTitle() const;
    QString exportStateIcon() const;

    // The automatic preparation of the export sheet's keyed task: unless something is missing, a plan
    // exists or these inputs were tried already, waits 0.4 s on `clock` and, when the inputs and both
    // busy flags still allow it, remembers the inputs and prepares the export. Destroying the returned
    // wait gives it up; none when nothing is to wait for.
    std::unique_ptr<RefreshClock::Wait> automaticallyPrepareExport(RefreshClock& clock);
    static constexpr std::chrono::milliseconds kAutomaticPreparationWait{400};

    // "Exportieren": resets the easy-export and result fields for a new start of the export and has
    // `presenter` show the export sheet.
    void beginExportChoice(WorkspacePresenter& presenter);
    // The content of the export dialog for the chosen way of exporting and the project shown, decided
    // anew on every read.
    ExportSheetContent exportSheetContent() const;

    // The easy export (file ExportWorkflowEasy.cpp). "Easy Mode": unless work runs or a project or its
    // file is missing, drops the staged decisions, switches to the easy export with its result, problem,
    // attempt and plan cleared, and solves every open task in the background under the presenter's
    // easyPreparationKey (user-initiated; the window's busy flag is set meanwhile): the stored project
    // must still be the one shown (else the stale-project sentence), an empty target without export
    // settings is archived and given its base first, then EasyExport::resolve. Its result is taken only
    // while the window shows the project and file it started from: the committed project, the result, its
    // KARMA policy and problem, the stored export controls and the kept base set-list settings. A failure
    // or cancel puts its sentence into easyProblem and reads the project again; an outcome for a project
    // that is no longer shown leaves the stale-project sentence, so the sheet never waits for nothing.
    void startEasyExport();
    // The easy sheet's preparation: once per project state, for a ready result of a project without a
    // whole-set base and while nothing runs, prepares the export plan unless one for exactly this project
    // is there.
    void prepareEasyExport();
    // "Set speichern unter …" of the easy sheet may be pressed: nothing runs, the result is ready, and the
    // project has a whole-set base or its prepared plan may be written.
    bool canSaveEasyExport() const;
    // "Expert Mode" and "Im Expert Mode öffnen": switches to the expert export. A project that assumes the
    // EXs libraries (the easy export's assumption) has it taken out first, committed off the interface
    // thread against the project shown; only when that project and file are still shown is the result
    // taken, the staged decisions dropped and the expert export opened. A failure opens the expert export
    // all the same, its sentence in easyProblem and in issueActionError, which the expert sheets show.
    // Nothing without a project or its file.
    void openExpertExport();
    void setEasyExportOperations(EasyExportOperations operations) { easyOperations_ = std::move(operations); }
    // The export sheet is shown (each time, also on return from a panel) or was closed. Showing resets
    // the KARMA policy for another project, and forgets the last automatic attempt and the shown
    // preparation error; while shown, a change of the KARMA policy drops the plan, its figures and the
    // written folder.
    void setExportSheetShown(bool shown);
    // "Abbrechen": asks the running placement, preparation and write to stop; each reports its end.
    void cancelExportTasks();

    // Clears, off the interface thread, what killed exports of the project shown left behind: the hidden
    // temporaries beside the destinations of the export folders the project remembers, and in the project
    // its unfinished reports, records and easy-export work files and the merge's scratch folders (only
    // what no live process holds). For every export folder where something went the status line says
    // "Reste eines abgebrochenen Exports in „<folder>“ entfernt."; nothing is said otherwise. Runs when
    // the window has loaded its first project.
    void sweepExportLeftovers();

    // The song slots the project shown holds in its set lists, which no export carries
    // (ProjectSlotBatchEditor::songSlots); empty without a project.
    std::vector<ProjectSlotBatchEditor::SongSlot> songSlots() const;
    // "Song-Slots leeren": takes them out of their set lists in one commit against the project shown, off
    // the interface thread, as an undoable step; their places become free places. The status line says
    // "Song-Slots geleert; ihre Plätze sind frei." or "Song-Slots nicht geleert: " and why. Nothing while
    // work runs, without a project or its file, or without song slots.
    void clearSongSlots();

    // The programs of the prepared plan that sound only inside other sounds and whose drum track names a
    // program the plan does not carry (DrumTrackRelease::uncarried); empty without a plan for the project
    // shown. Reads no file.
    std::vector<UncarriedDrumTrack> uncarriedDrumTracks() const;
    // "Drum Track abschalten": switches those drum tracks off in one commit against the project shown, off
    // the interface thread, as an undoable step. The status line says "Drum Track der Programs
    // abgeschaltet; die Combis klingen wie zuvor." or "Drum Track nicht abgeschaltet: " and why. Nothing
    // while work runs, without a project or its file, or without such programs.
    void releaseDrumTracks();

    // Copies the project's stored export settings into the controls (texts in the notation the parsers
    // read back); without stored settings the controls keep what they hold. Then the placement inputs
    // remembered on this computer for the project are restored over them (restoreLocalPlacementPreferences).
    void restoreExportControls();

    // Remembers the current placement inputs under the project's "placement-<UUID>" entry, with `target`
    // (the target base about to be planned for) and its fingerprint. Nothing without a project.
    void rememberLocalPlacementPreferences(const SourceVersion& target);
    // Puts the remembered placement inputs back into the controls when their target base is still in the
    // project (as a source or as the saved export base) with the same id and fingerprint. Without a
    // project, an entry, a readable entry or a match nothing changes; nothing is reported.
    void restoreLocalPlacementPreferences();

    // The instrument profile stored on this computer, as stored (not normalised); none when absent or
    // unreadable.
    std::optional<InstalledKronosLibraries> hardwareProfile() const;
    // The external libraries the chosen target must hold (file ExternalLibraryConfirmations.cpp).
    // The EXs library numbers the current plan needs, ascending and distinct; empty without a plan.
    std::vector<std::int64_t> requiredEXsNumbers() const;
    // The SGX-2 piano types to list for the chosen target: those the plan needs, those the last
    // preparation remembered for the target and those the project confirmed for it; ascending, distinct.
    std::vector<std::int64_t> requiredPianoTypes() const;
    static std::vector<std::int64_t> requiredEXsNumbers(const ProjectExportPlan* plan);
    static std::vector<std::int64_t> requiredPianoTypes(const ProjectExportPlan* plan,
                                                        const std::vector<std::int64_t>* remembered,
                                                        const KronosProject* project, const SourceVersion* target);
    // Confirms (or withdraws) EXs library `number` for `target` in the project's library profile, the set
    // starting from this computer's instrument profile, else the project's for the target; the profile is
    // named "Kronos · " and the target's PCG file name. Committed in the background against the project
    // shown; on success this computer's profile gets the same numbers and "EXs-Verfügbarkeit
    // gespeichert." is said; a refusal says "EXs-Bestätigung nicht gespeichert: " and why and changes
    // nothing. Nothing while work runs or without project or project file.
    void setEXsConfirmation(std::int64_t number, bool enabled, const SourceVersion& target);
    // The same for SGX-2 piano type `type`: a profile of another target starts anew as "Kronos ·
    // Zielgerät" without EXs libraries; this computer's profile is not touched. "Piano-Verfügbarkeit
    // gespeichert." or "Pianotyp-Bestätigung nicht gespeichert: " and why.
    void setPianoConfirmation(std::int64_t type, bool enabled, const SourceVersion& target);
    // The target an instrument profile belongs to: the project's whole-set base when it is among the
    // sources, else the selected target source.
    std::optional<SourceVersion> reviewTarget() const;
    // Stores `numbers` and `name` ("Mein Kronos" when empty) as the project's library profile for the
    // review target, keeping the confirmed piano types only for the same target fingerprint; committed
    // against the project shown, off the interface thread. "Kronos-EXs-Profil gespeichert." or the error
    // in the status line; nothing without project file, project or review target.
    void saveHardwareProfile(std::vector<std::int64_t> numbers, const QString& name);
    // The review sheet. Opens `panel`; from the shown export sheet the panel waits for the sheet to close
    // and returns to it when it closes.
    void openReview(WorkspacePresenter& presenter, ExportReviewPanel panel);
    // After the review sheet closed: the other panel parked meanwhile opens; a plain close returns to the
    // export sheet when the panel came from it; a jump shows its sound or slot (a slot that is a library
    // entry of a source with known PCG opens its sound; a sound without known PCG shows nothing).
    void finishReviewPanel(WorkspacePresenter& presenter);
    bool returnToExportAfterReview() const noexcept { return returnToExport_; }
    // "Zurück zur Aufgabe", once the caller has passed the guard and closed the sound details: the sound
    // review again when the jump left it (returning to the export sheet afterwards when the review had come
    // from there), else the export sheet. Both return marks stay, so the way back stays offered.
    void returnToExportIssue(WorkspacePresenter& presenter);
    const std::optional<ExportReviewJump>& reviewJump() const noexcept { return reviewJump_; }
    // What the hardware panel starts from: the staged profile, else the profile of this computer, else
    // the project's, else nothing ticked and "Mein Kronos".
    struct HardwarePanelStart {
        std::vector<std::int64_t> numbers;
        QString instrumentName;

        bool operator==(const HardwarePanelStart&) const = default;
    };
    HardwarePanelStart hardwarePanelStart() const;
    // The sound review's start for the window's project: the cached inventory while it belongs to exactly
    // this project, the staged settings, else the stored ones, else none (every case of the inventory
    // given a choice), focused on the case a jump left. None without project or project file.
    std::optional<ExportReviewStart> soundReviewStart() const;
    // The sound review's host for a review of `panelProject`. Saving commits the settings against the
    // project the panel shows (renewed by its own saves) and refuses once the window's project is another
    // state: "Das geöffnete Set hat sich geändert. Öffne die Aufgaben erneut.". The status line stays.
    ExportReviewHost soundReviewHost(WorkspacePresenter& presenter, const KronosProject& panelProject);

    // The draft of export decisions: choices staged against the project shown, applied in one commit.
    // Every stage begins by tying the draft to the project shown (refused with "Das geöffnete Set hat
    // sich geändert. Öffne die Aufgaben erneut." in issueActionError once the project is another value,
    // silently without a project) and ends with decisionProject cleared when nothing is staged. A value
    // equal to the one in force is not kept; staging an issue's staged action again withdraws it.
    void discardExportDecisions();
    void stageKarmaPolicy(const KarmaWaveformPolicy& policy);
    // Also withdraws a staged confirmation of the issue's piano type.
    void stageExportIssue(const ExportPreparationIssue& issue, ExportIssueAction action);
    // Whether piano type `pianoType` counts as installed: the staged answer, else the staged or stored
    // profile's confirmation for the review target; false without either.
    bool stagedPiano(std::int64_t pianoType) const;
    // Confirming a piano type withdraws the staged actions of its issues; denying withdraws none.
    void stagePiano(std::int64_t pianoType, bool enabled);
    void stageTone(const ToneReviewCase& toneCase, ToneReviewChoice choice);
    // Choices that only repeat what a case gives by itself, for a case without a stored choice, are
    // dropped before the settings are compared with the stored ones.
    void stageExportReview(ExportReviewSettings settings);
    // An empty name stages "Mein Kronos"; the confirmed piano types stay only for the same target.
    void stageHardwareProfile(std::vector<std::int64_t> numbers, const QString& name);
    // The choice a tone case shows: staged, else stored, else what the case gives by itself.
    ToneReviewChoice toneChoice(const ToneReviewCase& toneCase) const;
    // Reads the tone-controller cases of the project off the interface thread, quietly, when an issue
    // concerns dynamic references and the cache is not for the project shown; a result for another
    // project state is dropped, a failure goes to issueActionError.
    void loadExportControllers();
    // Gives up a running read of the tone-controller cases; its result is never applied.
    void cancelExportControllers();
    // The cached cases of the issue's source used by its uses; none unless its address names
    // "ToneAdjust".
    std::vector<ToneReviewCase> controllers(const ExportPreparationIssue& issue) const;
    // "Anwenden und erneut prüfen": with `review`, stages it first. Nothing staged refreshes the checks
    // (caches dropped, new allocation revision). Otherwise commits every staged decision in one batch
    // against the project shown, off the interface thread; after the commit the draft is gone, the KARMA
    // policy is in force and the status says so. `done` gets no text on success, else the message: "Die
    // App prüft deine Änderungen …" while busy or without project, the stale sentence, the failure.
    void applyExportDecisions(std::optional<ExportReviewSettings> review,
                              std::function<void(std::optional<QString>)> done = {});
    bool applyingExportDecisions() const noexcept { return applyingDecisions_; }
    // "Program öffnen" / "Combi öffnen" of an issue card: closes the export sheet and, once it has
    // closed, opens the use's program (or its owner); the way back leads to this issue.
    void jumpFromExportIssue(WorkspacePresenter& presenter, const ExportPreparationIssue& issue,
                             const ExportIssueUse& use, bool program);

    // The released slots as the controls spell them, read in this order: programs and combis, wave
    // sequences, drum kits, drum patterns; the first text that does not read throws its error.
    struct ReleasedTargets {
        std::vector<PCGObjectAddress> availableAddresses;
        std::vector<PCGSecondaryAddress> secondaryAddresses; // wave sequences, then drum kits
        std::vector<std::int64_t> drumPatternTargets;
    };
    ReleasedTargets releasedTargets() const;

    // The placement the automatic allocation planned for the current inputs; none drops it.
    void setPlacementReport(std::shared_ptr<const ProjectPlacementReport> report);

    // Prepares the export plan for the chosen target from the current controls. Controls that read are
    // remembered for the project (rememberLocalPlacementPreferences) before the preparation starts.
    void prepareProjectExport();
    // Plans the placement preview; an empty start set list plans without set-list slots.
    void planProjectPlacement();
    // Asks for a new folder and writes the prepared plan there: a compact set (only when canExportSet)
    // delivered to the instrument folder, else a review package.
    void choosePackageDestination(ProjectExportMode mode);
    // Every field back to its initial value, with a new allocation revision: the working project the
    // workflow served is gone.
    void reset();

    // Flips the project between an existing target PCG and an own empty target, forgetting the stored
    // export settings and every control.
    void switchTargetMode();

    // The save panel the window shows; without one, choosePackageDestination does nothing.
    void setDestinationChooser(PackageDestinationChooser chooser) { chooser_ = std::move(chooser); }
    const PackageDestinationChooser& destinationChooser() const noexcept { return chooser_; }

Q_SIGNALS:
    // Emitted first whenever the export controls are restored (restoreExportControls): the whole project was
    // replaced, so the set-list EQ editor loads the current set list again.
    void exportControlsRestoring();
    // Emitted after `field` changed.
    void fieldChanged(tessaro::app::ExportField field);
    // Emitted after any field of the workflow changed, right after fieldChanged.
    void changed();
    // Emitted after a compact or a whole set was written to `destination` from `project`, the working
    // project stored at `projectURL` when its folder was chosen.
    void setWritten(const std::filesystem::path& destination, const tessaro::KronosProject& project,
                    const std::filesystem::path& projectURL);

private:
    // The start set list as well; it may be empty only when optional.
    struct TargetSettings : ReleasedTargets {
        std::optional<std::int64_t> startSetlist;
    };
    TargetSettings readTargetSettings(bool optionalStart) const;

    void projectMayHaveChanged();
    void refreshTargetProgramBanks();
    // Another working set took the place of the project: no target, plan, report or piano types, the
    // release texts empty and the base's set-list settings not kept.
    void forgetPlacementInputs();
    void copyExportSettings(const ProjectExportSettings& settings);
    void clearPlanAndReport(bool report);
    void applyPreparation(TaskOutcome<std::pair<ProjectExportPlan, KronosProject>> outcome,
                          const QString& key, const SourceVersion& target);
    void finishPreparation(const std::shared_ptr<const ProjectExportPlan>& plan, const SourceVersion& target);
    void writePackage(ProjectExportMode mode, const std::filesystem::path& destination,
                      const std::filesystem::path& projectURL, const KronosProject& project, bool single,
                      const std::shared_ptr<const ProjectExportPlan>& plan);
    void finishEasyExport(TaskOutcome<EasyExportResult> outcome, const KronosProject& shown,
                          const std::filesystem::path& projectURL);
    void setStatus(const QString& status);
    bool beginExportDecisions();
    void closeExportDecisions();
    void finishAppliedDecisions(const KronosProject& expected, std::optional<KarmaWaveformPolicy> policy);
    void setPreparing(bool preparing);
    void setPlanning(bool planning);
    void setWriting(bool writing);
    void setCompactExportProblem(std::optional<QString> problem);
    void notify(ExportField field);
    static QString initialAllocationMessage();
    // Stores `value` and notifies the observers of `field`, unless it equals what is stored.
    template <typename T, typename U>
    void assign(ExportField field, T& stored, U&& value) {
        if (stored == value) {
            return;
        }
        stored = std::forward<U>(value);
        notify(field);
    }

    TaskRunner& tasks_;
    ProjectSession& project_;
    ProjectChecks& checks_;
    AppSettings& settings_;
    PackageDestinationChooser chooser_;
    EasyExportOperations easyOperations_ = EasyExportOperations::core();

    std::array<QString, kExportTexts.size()> texts_{};
    std::optional<UUID> placementTarget_;
    std::vector<TargetProgramBank> targetBanks_;
    std::optional<std::string> targetBanksFile_; // the file targetBanks_ are (being) read from
    bool preserveBaseSetlistSettings_ = false;
    KarmaWaveformPolicy karmaWaveformPolicy_ = KarmaWaveformPolicy::preserve();
    bool singleSamplingBank_ = true;

    std::shared_ptr<const ProjectPlacementReport> placementReport_;
    std::shared_ptr<const ProjectExportPlan> exportPlan_;
    std::optional<CompactExportSummary> compactSummary_;
    std::optional<QString> compactProblem_;
    std::optional<QString> preparationError_;
    std::optional<QString> writeError_;
    std::optional<std::filesystem::path> exportedPackage_;
    std::map<std::string, std::vector<std::int64_t>> pianoRequirements_;
    UUID allocationRevision_ = UUID::random();
    bool preparing_ = false;
    bool planning_ = false;
    bool writing_ = false;

    std::optional<ExportExperience> experience_;
    std::optional<EasyExportResult> easyResult_;
    std::optional<QString> easyProblem_;
    std::optional<KronosProject> easyPlanAttempt_;
    bool easyPreparing_ = false;
    bool showExportOverview_ = false;
    bool showExportDetails_ = false;
    bool showExportAdvanced_ = false;
    std::optional<QString> lastAutomaticAttempt_;
    std::optional<UUID> lastPolicyProjectID_;
    std::optional<QString> wholeSetMessage_;
    bool wholeSetFailed_ = false;
    std::optional<KronosProject> reviewProject_;
    std::optional<ExportReviewInventory> reviewInventory_;
    std::optional<QString> lastMergeCheckKey_;
    std::optional<KronosProject> lastAutomaticReviewProject_;
    std::optional<KronosProject> decisionProject_;
    std::map<std::string, ExportIssueAction> pendingIssueActions_;
    std::optional<KarmaWaveformPolicy> pendingKarmaPolicy_;
    std::map<std::int64_t, bool> pendingPianos_;
    std::optional<ExternalLibraryProfile> pendingLibraryProfile_;
    std::optional<ExportReviewSettings> pendingReviewSettings_;
    std::optional<std::vector<ToneReviewCase>> controllerCases_;
    std::optional<KronosProject> controllerProject_;
    std::optional<QDateTime> checkedAt_;
    std::optional<QString> issueActionError_;
    std::vector<ExportPreparationIssue> exportIssues_;
    std::optional<std::string> returnReviewCaseID_;
    bool reviewJumpFromExport_ = false;
    std::optional<std::string> returnIssueID_;
    std::optional<WholeSetMergePreview> mergePreview_;
    bool allocationBusy_ = false;
    QString allocationMessage_ = initialAllocationMessage();
    std::optional<UUID> initScanProjectID_;
    bool sheetShown_ = false;
    bool returnToExport_ = false;
    std::optional<ExportReviewJump> reviewJump_;
    // A decision batch is being committed: the project it brings back is the draft's own result.
    bool applyingDecisions_ = false;

    // The project and file the change rules last saw.
    std::shared_ptr<const KronosProject> lastProject_; // the session's shared value, never a copy
    std::optional<std::filesystem::path> lastProjectURL_;
};

} // namespace tessaro::app
