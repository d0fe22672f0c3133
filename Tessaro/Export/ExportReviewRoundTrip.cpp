// The review sheet's part of the export workflow: opening and closing its panels, the jumps out of the
// sound review, and what the panels start from and save through.
#include "Document/ExternalLibraryProfile.h"
#include "Document/LibraryRecords.h"
#include "Project/ProjectStore.h"
#include "Review/ExportReviewDecisions.h"
#include "Tessaro/Common/ErrorDescription.h"
#include "Tessaro/Export/ExportWorkflow.h"

#include <algorithm>
#include <memory>

namespace tessaro::app {

namespace {

const QString kReviewSaveKey = QStringLiteral("saveExportReview");
const QString kPanelProjectChanged =
    QStringLiteral("Das geöffnete Set hat sich geändert. Öffne die Aufgaben erneut.");

} // namespace

// A jump left from an earlier review is dropped first, so that closing this one cannot follow it.
// returnToExport_ records whether finishReviewPanel should bring the export sheet back.
void ExportWorkflow::openReview(WorkspacePresenter& presenter, ExportReviewPanel panel) {
    reviewJump_.reset();
    if (presenter.showExport()) {
        returnToExport_ = true;
        // Parked by the presenter while the export sheet is open; its dismissal opens the panel.
        presenter.requestReviewPanel(panel);
        presenter.setShowExport(false);
        return;
    }
    returnToExport_ = false;
    presenter.requestReviewPanel(panel);
}

// Goes back after a jump. If a review row was remembered, the sound review opens again and the
// flag that host.jump put aside is restored; otherwise the export sheet itself is shown.
void ExportWorkflow::returnToExportIssue(WorkspacePresenter& presenter) {
    if (returnReviewCaseID_) {
        returnToExport_ = reviewJumpFromExport_;
        presenter.requestReviewPanel(ExportReviewPanel::sounds);
        return;
    }
    presenter.setShowExport(true);
}

// Decides what follows a closed panel, in this order: a parked panel, a plain close, a jump. The
// parked case returns without touching returnToExport_, so the way back to the export sheet
// survives a detour through another panel.
void ExportWorkflow::finishReviewPanel(WorkspacePresenter& presenter) {
    if (const std::optional<ExportReviewPanel> parked = presenter.takePendingReviewPanel()) {
        presenter.requestReviewPanel(*parked);
        return;
    }
    if (!reviewJump_) {
        // A close without a jump ends the round trip, so the remembered row is forgotten. The
        // exchange clears the flag as it is read, so the sheet is reopened once only.
        setReturnReviewCaseID(std::nullopt);
        if (std::exchange(returnToExport_, false)) {
            presenter.setShowExport(true);
        }
        return;
    }
    // The jump is taken out of the member before it is followed, so a later close cannot repeat
    // it.
    const ExportReviewJump jump = *std::exchange(reviewJump_, std::nullopt);
    if (const auto* sound = std::get_if<ReviewSoundJump>(&jump)) {
        presenter.openSourceSound(sound->sourceID, sound->address);
        return;
    }
    const ReviewSlotLink& slot = std::get<ReviewSlotLink>(jump);
    // A slot link is first tried as a sound: the library entry with the slot's id gives the source
    // and address to open. The set list slot is shown when there is no project, no such entry, or
    // the sound could not be opened.
    if (const std::optional<KronosProject>& project = project_.project()) {
        const auto entry =
            std::find_if(project->libraryEntries.begin(), project->libraryEntries.end(),
                         [&slot](const LibraryEntry& libraryEntry) { return libraryEntry.id() == slot.id; });
        if (entry != project->libraryEntries.end() &&
            presenter.openSourceSound(entry->slot.sourceID, entry->identity().address)) {
            return;
        }
    }
    presenter.showSetlistSlot(slot);
}

// The first available answer wins: the pending profile, then the device's own list, then the
// profile stored in the project, and last an empty list under the default instrument name.
ExportWorkflow::HardwarePanelStart ExportWorkflow::hardwarePanelStart() const {
    if (pendingLibraryProfile_) {
        return {pendingLibraryProfile_->installedEXs,
                QString::fromStdString(pendingLibraryProfile_->instrumentName)};
    }
    if (const std::optional<InstalledKronosLibraries> device = hardwareProfile()) {
        return {device->numbers, QString::fromStdString(device->instrumentName)};
    }
    const std::optional<KronosProject>& project = project_.project();
    if (project && project->externalLibraryProfile) {
        return {project->externalLibraryProfile->installedEXs,
                QString::fromStdString(project->externalLibraryProfile->instrumentName)};
    }
    return {{}, QString::fromUtf8(ExternalLibraryProfile::defaultInstrumentName)};
}

// Yields nothing without an open project that has a file location, since the review's own save
// needs that location.
std::optional<ExportReviewStart> ExportWorkflow::soundReviewStart() const {
    const std::optional<KronosProject>& project = project_.project();
    if (!project || !project_.projectURL()) {
        return std::nullopt;
    }
    ExportReviewStart start{*project, std::nullopt, {}, returnReviewCaseID_, returnToExport_};
    // An inventory is reused only if it was read from an equal project. Otherwise it stays empty
    // and the session has to load it.
    if (reviewProject_ == project) {
        start.inventory = reviewInventory_;
    }
    // Settings staged but not yet applied take precedence over the ones stored in the project.
    if (pendingReviewSettings_) {
        start.settings = *pendingReviewSettings_;
    } else if (project->exportReview) {
        start.settings = *project->exportReview;
    }
    if (start.inventory) {
        for (const ToneReviewCase& toneCase : start.inventory->tone) {
            // try_emplace fills in only the cases without an entry, so choices already made are
            // kept.
            start.settings.toneChoices.try_emplace(toneCase.id, ExportReview::choice(toneCase, *project));
        }
    }
    return start;
}

// The callbacks hold `this` and some hold `presenter` by reference, so both must outlive the
// returned host.
ExportReviewHost ExportWorkflow::soundReviewHost(WorkspacePresenter& presenter,
                                                 const KronosProject& panelProject) {
    // The project the panel shows, renewed after each of its own saves, so that a second save of the
    // same panel is expected against the first one's result.
    auto shown = std::make_shared<KronosProject>(panelProject);
    ExportReviewHost host;
    host.save = [this, shown](const ExportReviewSettings& settings,
                              std::function<void(std::optional<QString>)> done) {
        // When the review was reached from the export sheet, the settings are not saved here but
        // handed on to applyExportDecisions together with `done`.
        if (returnToExport_) {
            applyExportDecisions(settings, std::move(done));
            return;
        }
        const std::optional<KronosProject>& current = project_.project();
        const std::optional<std::filesystem::path>& projectURL = project_.projectURL();
        // Decisions committed meanwhile (or another project) would be lost by a save against the window's
        // state while these settings were made from the panel's.
        if (!current || !projectURL || *current != *shown) {
            done(kPanelProjectChanged);
            return;
        }
        // The task gets its own copies of the project and path, so changes in the window while it
        // runs do not reach it. `expected` is the state the settings were made from.
        const KronosProject expected = *shown;
        const std::filesystem::path url = *projectURL;
        project_.commit<bool>(
            kReviewSaveKey, TaskRunner::Cancellation::runsToEnd,
            [settings, url, expected] {
                ExportReview::save(settings, url, expected);
                return true;
            },
            [done](const TaskOutcome<bool>& outcome) {
                // An outcome without an error object is reported as cancelled. Either way `done`
                // receives a text, which the session treats as a failure.
                done(outcome.error ? describe(outcome.error)
                                   : QStringLiteral("Der Vorgang wurde abgebrochen."));
            },
            [this, shown, done](const bool&) {
                // `shown` is renewed before `done` runs, so that a save started from there already
                // compares against the new state.
                if (project_.project()) {
                    *shown = *project_.project();
                }
                done(std::nullopt);
                return tasks_.status();
            });
    };
    host.jump = [this](const ExportReviewJump& jump, const std::string& rowID) {
        setReturnReviewCaseID(rowID);
        // The flag must be copied before it is cleared below. If the review came from the export
        // sheet, true is put aside here and returnToExport_ becomes false; returnToExportIssue
        // later puts true back.
        setReviewJumpFromExport(returnToExport_);
        reviewJump_ = jump;
        returnToExport_ = false;
    };
    host.stage = [this](const ExportReviewSettings& settings) { stageExportReview(settings); };
    host.profile = [&presenter] { presenter.parkReviewPanel(ExportReviewPanel::hardware); };
    host.loaded = [this, shown](const ExportReviewInventory& inventory) {
        // The inventory is kept for reuse only while the window still holds the project it was
        // read from. With no project open the comparison is false, and nothing is stored.
        if (project_.project() == *shown) {
            setReviewInventoryProject(*shown);
            setReviewInventory(inventory);
        }
    };
    return host;
}

} // namespace tessaro::app
