// The export workflow's draft of decisions: staging choices against the project shown, reading the
// tone-controller cases the issue cards offer, and applying everything staged in one commit.
#include "Review/ExportReviewDecisions.h"
#include "Tessaro/Common/ErrorDescription.h"
#include "Tessaro/Export/ExportWorkflow.h"

#include <algorithm>

namespace tessaro::app {

namespace {

// Both keys name tasks. loadExportControllers starts its task under this one and
// cancelExportControllers cancels by it, so the two must go on using the same key.
const QString kControllersKey = QStringLiteral("exportControllers");
const QString kApplyKey = QStringLiteral("applyExportDecisions");
const QString kDraftStale = QStringLiteral("Das geöffnete Set hat sich geändert. Öffne die Aufgaben erneut.");
const QString kDraftBusy = QStringLiteral("Die App prüft deine Änderungen …");
const QString kDecisionsSaved = QStringLiteral(
    "Lösungen gespeichert. Die App berücksichtigt sie automatisch beim Speichern für den Kronos.");

bool concernsDynamicReferences(const ExportPreparationIssue& issue) {
    return issue.requirement.family == ExportRequirementFamily::dynamicReferences;
}

} // namespace

// Empties all staged fields and then lets go of the project they were tied to, so the next choice
// can start a draft on whatever project is open by then.
void ExportWorkflow::discardExportDecisions() {
    setPendingIssueActions({});
    setPendingPianoConfirmations({});
    setPendingKarmaPolicy(std::nullopt);
    setPendingLibraryProfile(std::nullopt);
    setPendingReviewSettings(std::nullopt);
    setDecisionProject(std::nullopt);
}

// Ties the draft to the content of the project shown now. The staging methods that write the draft
// call this first and stop on false. With no draft under way any open project is accepted; once
// there is one, a project that no longer equals the remembered one leaves the draft as it is and
// sets the stale message.
bool ExportWorkflow::beginExportDecisions() {
    const std::optional<KronosProject>& project = project_.project();
    if (!project) {
        return false;
    }
    if (!decisionProject_ || decisionProject_ == project) {
        setDecisionProject(project);
        setIssueActionError(std::nullopt);
        return true;
    }
    setIssueActionError(kDraftStale);
    return false;
}

// Lets go of the remembered project when a step left nothing staged, for instance after a choice
// was taken back. Otherwise an empty draft would count as stale at the next change of the project
// and block further staging.
void ExportWorkflow::closeExportDecisions() {
    if (!hasPendingDecisions()) {
        setDecisionProject(std::nullopt);
    }
}

// Choosing the policy already in force removes a staged one, so the draft holds only a real
// difference.
void ExportWorkflow::stageKarmaPolicy(const KarmaWaveformPolicy& policy) {
    if (!beginExportDecisions()) {
        return;
    }
    setPendingKarmaPolicy(policy == karmaWaveformPolicy_ ? std::nullopt : std::optional(policy));
    closeExportDecisions();
}

// Works as a toggle: the action already staged for this issue is taken back, a different one
// replaces it.
void ExportWorkflow::stageExportIssue(const ExportPreparationIssue& issue, ExportIssueAction action) {
    if (!beginExportDecisions()) {
        return;
    }
    const auto staged = pendingIssueActions_.find(issue.id());
    if (staged != pendingIssueActions_.end() && staged->second == action) {
        setPendingIssueAction(issue.id(), std::nullopt);
    } else {
        setPendingIssueAction(issue.id(), action);
        // A workaround supersedes a staged confirmation of the same piano type. stagePiano keeps
        // the same rule from the other side when a piano is confirmed.
        if (const std::optional<std::int64_t> piano = issue.pianoType()) {
            setPendingPianoConfirmation(*piano, std::nullopt);
        }
    }
    closeExportDecisions();
}

// The first answer found wins: the staged confirmation, then the staged library profile, then the
// profile stored in the project. A profile is asked about the present target's fingerprint, so
// without a review target only a staged confirmation can give true.
bool ExportWorkflow::stagedPiano(std::int64_t pianoType) const {
    if (const auto staged = pendingPianos_.find(pianoType); staged != pendingPianos_.end()) {
        return staged->second;
    }
    const std::optional<SourceVersion> target = reviewTarget();
    if (!target) {
        return false;
    }
    const std::optional<KronosProject>& project = project_.project();
    const ExternalLibraryProfile* profile = nullptr;
    if (pendingLibraryProfile_) {
        profile = &*pendingLibraryProfile_;
    } else if (project && project->externalLibraryProfile) {
        profile = &*project->externalLibraryProfile;
    }
    return profile != nullptr && profile->confirmsPiano(pianoType, target->metadataFingerprint);
}

void ExportWorkflow::stagePiano(std::int64_t pianoType, bool enabled) {
    if (!beginExportDecisions()) {
        return;
    }
    if (const std::optional<SourceVersion> target = reviewTarget()) {
        const std::optional<ExternalLibraryProfile>& profile = project_.project()->externalLibraryProfile;
        const bool stored = profile && profile->confirmsPiano(pianoType, target->metadataFingerprint);
        // Only a departure from the stored profile is staged. If the piano is stored as confirmed,
        // false is staged as false, while true stages nothing and clears an earlier staged false.
        setPendingPianoConfirmation(pianoType, enabled != stored ? std::optional(enabled) : std::nullopt);
        if (enabled) {
            // The piano is there after all: the workarounds staged for its issues are not needed.
            for (const ExportPreparationIssue& issue : exportIssues_) {
                if (issue.pianoType() == pianoType) {
                    setPendingIssueAction(issue.id(), std::nullopt);
                }
            }
        }
    }
    closeExportDecisions();
}

// Builds on the staged settings, else the stored ones, else defaults, so choices made earlier for
// other cases survive. The check of the project and the comparison with what is stored are left to
// stageExportReview.
void ExportWorkflow::stageTone(const ToneReviewCase& toneCase, ToneReviewChoice choice) {
    const std::optional<KronosProject>& project = project_.project();
    ExportReviewSettings settings = pendingReviewSettings_ ? *pendingReviewSettings_
                                    : project && project->exportReview ? *project->exportReview
                                                                       : ExportReviewSettings();
    settings.toneChoices[toneCase.id] = choice;
    stageExportReview(std::move(settings));
}

// Expects the complete settings, not a single change: what is passed here replaces whatever was
// staged before.
void ExportWorkflow::stageExportReview(ExportReviewSettings settings) {
    if (!beginExportDecisions()) {
        return;
    }
    // beginExportDecisions succeeds only with a project open, so the dereference needs no check of
    // its own.
    const KronosProject& project = *project_.project();
    const ExportReviewSettings stored = project.exportReview ? *project.exportReview : ExportReviewSettings();
    // The separately loaded controller cases come first, then the tone cases of the review
    // inventory. With neither at hand, no choice is dropped below.
    const std::vector<ToneReviewCase>* cases =
        controllerCases_ ? &*controllerCases_ : reviewInventory_ ? &reviewInventory_->tone : nullptr;
    if (cases != nullptr) {
        // Drops choices that merely repeat what ExportReview::choice gives for the case. With
        // nothing stored and one such choice as the only entry, the settings end up equal to
        // `stored` and nothing is staged. A case that has a stored choice is skipped, because
        // erasing its entry would itself count as a difference.
        for (const ToneReviewCase& toneCase : *cases) {
            if (stored.toneChoices.contains(toneCase.id)) {
                continue;
            }
            const auto given = settings.toneChoices.find(toneCase.id);
            if (given != settings.toneChoices.end() &&
                given->second == ExportReview::choice(toneCase, project)) {
                settings.toneChoices.erase(given);
            }
        }
    }
    setPendingReviewSettings(settings == stored ? std::nullopt : std::optional(std::move(settings)));
    closeExportDecisions();
}

// Builds a whole new profile for the present target instead of editing the stored one. An empty
// name falls back to the default instrument name, and without a review target nothing is staged.
void ExportWorkflow::stageHardwareProfile(std::vector<std::int64_t> numbers, const QString& name) {
    if (!beginExportDecisions()) {
        return;
    }
    if (const std::optional<SourceVersion> target = reviewTarget()) {
        const std::optional<ExternalLibraryProfile>& stored = project_.project()->externalLibraryProfile;
        // Confirmed piano types carry over only when the stored profile belongs to the same target
        // fingerprint. For another target the new profile is built without a list.
        std::optional<std::vector<std::int64_t>> pianoTypes;
        if (stored && stored->targetFingerprint == target->metadataFingerprint) {
            pianoTypes = stored->confirmedPianoTypes;
        }
        ExternalLibraryProfile profile(
            target->metadataFingerprint,
            name.isEmpty() ? std::string(ExternalLibraryProfile::defaultInstrumentName) : name.toStdString(),
            std::move(numbers), std::move(pianoTypes));
        // With no stored profile this comparison is false, so the new profile is staged. One equal
        // to the stored profile clears the staged one instead.
        setPendingLibraryProfile(stored == profile ? std::nullopt : std::optional(std::move(profile)));
    }
    closeExportDecisions();
}

// Asks the staged settings, then the stored ones, then ExportReview::choice. The last step also
// covers choices that stageExportReview erased as redundant: it gives the same value back.
ToneReviewChoice ExportWorkflow::toneChoice(const ToneReviewCase& toneCase) const {
    if (pendingReviewSettings_) {
        if (const auto staged = pendingReviewSettings_->toneChoices.find(toneCase.id);
            staged != pendingReviewSettings_->toneChoices.end()) {
            return staged->second;
        }
    }
    const std::optional<KronosProject>& project = project_.project();
    if (!project) {
        return ToneReviewChoice::pending;
    }
    if (project->exportReview) {
        if (const auto stored = project->exportReview->toneChoices.find(toneCase.id);
            stored != project->exportReview->toneChoices.end()) {
            return stored->second;
        }
    }
    return ExportReview::choice(toneCase, *project);
}

// Skips the work when the cases were already read for a project equal to this one, or when no
// issue concerns dynamic references.
void ExportWorkflow::loadExportControllers() {
    const std::optional<KronosProject>& project = project_.project();
    if (!project || controllerProject_ == project ||
        std::none_of(exportIssues_.begin(), exportIssues_.end(), concernsDynamicReferences)) {
        return;
    }
    // The task reads its own copy, which the callback then compares with the project shown: a
    // result for content that has changed meanwhile is dropped without a message.
    const KronosProject copy = *project;
    tasks_.runQuietly<std::vector<ToneReviewCase>>(
        kControllersKey, [copy] { return ExportReviewInventory::controllerCases(copy); },
        [this, copy](TaskOutcome<std::vector<ToneReviewCase>> outcome) {
            if (outcome.cancelled || project_.project() != copy) {
                return;
            }
            if (!outcome.value) {
                setIssueActionError(describe(outcome.error));
                return;
            }
            setControllerCases(std::move(*outcome.value));
            // Recorded only after a successful read, so after a failure a later call tries again.
            setControllerProject(copy);
        });
}

void ExportWorkflow::cancelExportControllers() {
    tasks_.cancel(kControllersKey);
}

// A case belongs to the issue when it has the same source and one of the issue's uses names both
// its owner and its timbre. A matching source with an unused timbre is left out. The result is
// empty while no cases are loaded, and for requirements without a source or without "ToneAdjust"
// in the address.
std::vector<ToneReviewCase> ExportWorkflow::controllers(const ExportPreparationIssue& issue) const {
    std::vector<ToneReviewCase> found;
    const ExportRequirement& requirement = issue.requirement;
    if (requirement.address.find("ToneAdjust") == std::string::npos || !controllerCases_ ||
        !requirement.sourceID) {
        return found;
    }
    for (const ToneReviewCase& toneCase : *controllerCases_) {
        const bool used = std::any_of(issue.uses.begin(), issue.uses.end(), [&toneCase](const ExportIssueUse& use) {
            return use.owner == toneCase.owner && use.timbre == toneCase.timbre;
        });
        if (toneCase.sourceID == *requirement.sourceID && used) {
            found.push_back(toneCase);
        }
    }
    return found;
}

// Stores everything staged in one batch. `done` gets an empty optional on success and a message
// otherwise; it may be empty itself. The early exits answer before this call returns, the commit
// afterwards.
void ExportWorkflow::applyExportDecisions(std::optional<ExportReviewSettings> review,
                                          std::function<void(std::optional<QString>)> done) {
    // Outlives this call: the commit answers through it later.
    const auto answer = [done = std::move(done)](std::optional<QString> message) {
        if (done) {
            done(std::move(message));
        }
    };
    // Staging can be refused because the project has changed. The comparison of decisionProject_
    // further down still sees that difference, so the refusal does not go unnoticed.
    if (review) {
        stageExportReview(std::move(*review));
    }
    const std::optional<KronosProject>& current = project_.project();
    // A missing project, or one without a file location, gets the same answer as a running task.
    if (tasks_.loading() || applyingDecisions_ || !current || !project_.projectURL()) {
        answer(kDraftBusy);
        return;
    }
    if (decisionProject_ && decisionProject_ != current) {
        answer(kDraftStale);
        return;
    }
    if (!hasPendingDecisions()) {
        // A refresh: the automatic allocation repeats its review resolution and merge preview.
        setLastMergeCheckKey(std::nullopt);
        setLastAutomaticReviewProject(std::nullopt);
        setReviewInventory(std::nullopt);
        setReviewInventoryProject(std::nullopt);
        setControllerCases(std::nullopt);
        setControllerProject(std::nullopt);
        setAllocationRevision(UUID::random());
        answer(std::nullopt);
        return;
    }
    // Matches the staged actions with the issues listed now. If three are staged and only two are
    // found, the third issue is gone, and the whole batch is refused rather than stored in part.
    std::vector<ExportIssueDecision> decisions;
    for (const ExportPreparationIssue& issue : exportIssues_) {
        if (const auto staged = pendingIssueActions_.find(issue.id()); staged != pendingIssueActions_.end()) {
            decisions.push_back({issue, staged->second});
        }
    }
    if (decisions.size() < pendingIssueActions_.size()) {
        answer(kDraftStale);
        return;
    }
    // Copies of this moment: the draft and the project may change before the work and its
    // callbacks have run, and the batch must not mix old and new values.
    const KronosProject expected = *current;
    const std::filesystem::path url = *project_.projectURL();
    // The policy is no part of the batch. It travels to finishAppliedDecisions, which sets it once
    // the commit has succeeded.
    const std::optional<KarmaWaveformPolicy> policy = pendingKarmaPolicy_;
    const std::map<std::int64_t, bool> pianos = pendingPianos_;
    const std::optional<ExternalLibraryProfile> profile = pendingLibraryProfile_;
    const std::optional<ExportReviewSettings> settings = pendingReviewSettings_;
    setIssueActionError(std::nullopt);
    // Refuses a second apply until the commit has ended. Both callbacks must clear it, or no later
    // apply would get through.
    applyingDecisions_ = true;
    project_.commit<bool>(
        kApplyKey, TaskRunner::Cancellation::runsToEnd,
        [decisions, pianos, profile, settings, expected, url] {
            ExportIssueResolution::applyBatch(decisions, pianos, profile, settings, expected, url);
            return true;
        },
        [this, answer](const TaskOutcome<bool>& outcome) {
            // The failure path leaves the draft staged, so the same choices can be applied again.
            // An outcome without an error is reported as cancelled.
            applyingDecisions_ = false;
            const QString message = outcome.error ? describe(outcome.error)
                                                  : QStringLiteral("Der Vorgang wurde abgebrochen.");
            setIssueActionError(message);
            answer(message);
        },
        [this, expected, policy, answer](const bool&) {
            // The batch is stored whatever became of the project shown meanwhile: the draft it carried
            // is spent, and keeping it would only make the next apply fail as stale.
            applyingDecisions_ = false;
            finishAppliedDecisions(expected, policy);
            answer(std::nullopt);
            return kDecisionsSaved;
        });
}

void ExportWorkflow::finishAppliedDecisions(const KronosProject& expected,
                                            std::optional<KarmaWaveformPolicy> policy) {
    discardExportDecisions();
    // The staged policy was cleared just above, so the copy passed in decides. A policy already in
    // force is not set again.
    if (policy && *policy != karmaWaveformPolicy_) {
        setExportKarmaWaveformPolicy(*policy);
    }
    const std::optional<KronosProject>& loaded = project_.project();
    setLastAutomaticReviewProject(loaded);
    if (loaded == expected) {
        // Nothing was written (a policy only): the allocation and its merge preview run again anyway.
        setLastMergeCheckKey(std::nullopt);
        setAllocationRevision(UUID::random());
    }
}

// Notes the issue as the place to return to and drops a review case noted earlier, so only one of
// the two is set. The jump is handed over before the export is hidden, so code reacting to the
// hiding finds it in place.
void ExportWorkflow::jumpFromExportIssue(WorkspacePresenter& presenter, const ExportPreparationIssue& issue,
                                         const ExportIssueUse& use, bool program) {
    setReturnReviewCaseID(std::nullopt);
    setReturnIssueID(issue.id());
    presenter.setPendingIssueJump(ExportIssueJump{use.sourceID, use.owner, use.program}, program);
    presenter.setShowExport(false);
}

} // namespace tessaro::app
