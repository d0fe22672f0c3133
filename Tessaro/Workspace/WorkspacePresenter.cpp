/*
 * Decides which one of the window's sheets is open and runs what follows when it closes. Setters
 * and close() change a sheet's request field and then call update(), which compares the fields
 * with openSheet_, dismisses a sheet whose field was cleared and opens the next waiting one.
 * Dismissals can raise new requests or lead to a sound in SoundDetails. The jump methods close
 * their own sheet first and then move the navigation, the draft selection or the detail page.
 */
#include "Tessaro/Workspace/WorkspacePresenter.h"

#include "Document/LibraryRecords.h"
#include "Review/ExportReviewInventory.h"

#include <algorithm>

namespace tessaro::app {

namespace {

// Sets the priority among waiting sheets, as update() takes the first requested entry. A sheet
// left out of this list would never open, even with its field set.
constexpr std::array kSheetOrder = {
    WorkspaceSheet::exportSheet,   WorkspaceSheet::librarySetlist,  WorkspaceSheet::libraryConflict,
    WorkspaceSheet::programChange, WorkspaceSheet::libraryDeletion, WorkspaceSheet::targetUsage,
    WorkspaceSheet::review,        WorkspaceSheet::workingImport,
};

// The enumerator's value is the index into items_ and dismissalHandlers_, so the enumerators must
// stay contiguous from zero and below kWorkspaceSheetCount.
std::size_t slotOf(WorkspaceSheet sheet) {
    return static_cast<std::size_t>(sheet);
}

// The export, review and working import sheets keep their requests in fields of their own; the
// others live in items_.
bool isItemSheet(WorkspaceSheet sheet) {
    return sheet != WorkspaceSheet::exportSheet && sheet != WorkspaceSheet::review &&
           sheet != WorkspaceSheet::workingImport;
}

} // namespace

// Keeps references to the five collaborators, so they must outlive the presenter.
WorkspacePresenter::WorkspacePresenter(TaskRunner& tasks, ProjectSession& project,
                                       SetlistController& setlists, WorkspaceNavigation& navigation,
                                       SoundDetails& details, QObject* parent)
    : QObject(parent), tasks_(tasks), project_(project), setlists_(setlists), navigation_(navigation),
      details_(details) {}

bool WorkspacePresenter::isRequested(WorkspaceSheet sheet) const {
    switch (sheet) {
    case WorkspaceSheet::exportSheet:
        return showExport_;
    case WorkspaceSheet::review:
        return reviewPanel_.has_value();
    case WorkspaceSheet::workingImport:
        return workingImportPCG_.has_value();
    // Covers the item sheets. A new sheet with its own field needs a case here and in close(), and
    // an exclusion in isItemSheet().
    default:
        return items_[slotOf(sheet)].has_value();
    }
}

// This question is not one of the sheets, so it bypasses update() and can show beside an open one.
void WorkspacePresenter::setShowClearWorkingSet(bool show) {
    if (show == showClearWorkingSet_) {
        return;
    }
    showClearWorkingSet_ = show;
    Q_EMIT presentationChanged();
}

void WorkspacePresenter::setShowExport(bool show) {
    if (show == showExport_) {
        return;
    }
    showExport_ = show;
    // Passing false while the export sheet is open runs its dismissal here, before
    // presentationChanged goes out.
    update();
    Q_EMIT presentationChanged();
}

// Emits nothing and opens nothing: dismissExport() reads both values, so they have to be set
// before the export sheet closes.
void WorkspacePresenter::setPendingIssueJump(std::optional<ExportIssueJump> jump, bool program) {
    pendingIssueJump_ = std::move(jump);
    pendingIssueProgram_ = program;
}

void WorkspacePresenter::requestReviewPanel(ExportReviewPanel panel) {
    // Inside a dismissal openSheet_ is already empty, so a request made there takes the other
    // branch and the running update() loop picks it up.
    if (openSheet_ == WorkspaceSheet::exportSheet) {
        pendingReviewPanel_ = panel;
    } else {
        reviewPanel_ = panel;
        update();
    }
    Q_EMIT presentationChanged();
}

void WorkspacePresenter::presentProgramChange(ProgramChangeContext context) {
    // The id is taken before the context is moved into the item. As it differs for every opening,
    // update() notices a replaced context by it.
    const QString id = QString::fromStdString(context.id.toString());
    present(WorkspaceSheet::programChange, {id, std::move(context)});
}

std::optional<ProgramChangeContext> WorkspacePresenter::programChangeContext() const {
    const std::optional<SheetItem>& shown = item(WorkspaceSheet::programChange);
    if (!shown) {
        return std::nullopt;
    }
    // present() accepts any SheetValue for any item sheet, so the alternative is checked here
    // instead of assumed.
    const auto* context = std::get_if<ProgramChangeContext>(&shown->value);
    return context != nullptr ? std::optional(*context) : std::nullopt;
}

const std::optional<SheetItem>& WorkspacePresenter::item(WorkspaceSheet sheet) const {
    return items_[slotOf(sheet)];
}

// Requests for sheets with their own field are ignored. Replacing the open sheet's item under the
// same id stores the new value but emits no openSheetChanged, since update() compares ids alone.
void WorkspacePresenter::present(WorkspaceSheet sheet, SheetItem item) {
    if (!isItemSheet(sheet)) {
        return;
    }
    items_[slotOf(sheet)] = std::move(item);
    update();
}

void WorkspacePresenter::setWorkingImportPCG(std::optional<WorkingPCGImport> request) {
    workingImportPCG_ = std::move(request);
    update();
}

void WorkspacePresenter::setLibraryEditError(std::optional<QString> error) {
    if (error == libraryEditError_) {
        return;
    }
    libraryEditError_ = std::move(error);
    Q_EMIT presentationChanged();
}

// Clearing the field of a sheet that is still waiting drops the request without a dismissal; an
// open one is dismissed by update(). A second call finds nothing requested and emits nothing.
void WorkspacePresenter::close(WorkspaceSheet sheet) {
    if (!isRequested(sheet)) {
        return;
    }
    switch (sheet) {
    case WorkspaceSheet::exportSheet:
        showExport_ = false;
        break;
    case WorkspaceSheet::review:
        reviewPanel_.reset();
        break;
    case WorkspaceSheet::workingImport:
        workingImportPCG_.reset();
        break;
    default:
        items_[slotOf(sheet)].reset();
        break;
    }
    update();
    Q_EMIT presentationChanged();
}

// Holds one handler per sheet; registering again replaces the former one, and an empty function
// removes it.
void WorkspacePresenter::setDismissalHandler(WorkspaceSheet sheet, std::function<void()> handler) {
    dismissalHandlers_[slotOf(sheet)] = std::move(handler);
}

// Brings openSheet_ in line with the request fields. Example: the export sheet is open with the
// hardware panel parked, and close() clears showExport_. The first pass empties openSheet_ and
// dismissExport() moves the panel to reviewPanel_; the second pass opens the review sheet. The
// window gets a single openSheetChanged for both steps.
void WorkspacePresenter::update() {
    // A dismissal may ask for the next sheet itself (the parked review panel); the outer run of this
    // loop looks again once it returns, so nested calls leave the work to it.
    if (updating_) {
        return;
    }
    updating_ = true;
    bool changed = false;
    for (;;) {
        if (openSheet_ && !isRequested(*openSheet_)) {
            // Emptied before the dismissal runs, so that code called from it sees no open sheet.
            const WorkspaceSheet closed = *std::exchange(openSheet_, std::nullopt);
            openItem_.clear();
            changed = true;
            dismissed(closed);
            // Looks at the fields again, because the dismissal may have set or cleared any of
            // them.
            continue;
        }
        if (!openSheet_) {
            const auto next = std::find_if(kSheetOrder.begin(), kSheetOrder.end(),
                                           [this](WorkspaceSheet sheet) { return isRequested(sheet); });
            if (next != kSheetOrder.end()) {
                openSheet_ = *next;
                // isRequested() was true for this sheet, so its item holds a value here.
                openItem_ = isItemSheet(*next) ? items_[slotOf(*next)]->id : QString();
                changed = true;
            }
        } else if (isItemSheet(*openSheet_) && items_[slotOf(*openSheet_)]->id != openItem_) {
            // Another item for the open sheet: its view is built anew.
            openItem_ = items_[slotOf(*openSheet_)]->id;
            changed = true;
        }
        break;
    }
    // Reset before the signal, so that a directly connected slot calling close() or present() gets
    // a full run.
    updating_ = false;
    if (changed) {
        Q_EMIT openSheetChanged();
    }
}

// The presenter's own export step comes first, so an export handler already finds the parked panel
// moved or the issue jump made.
void WorkspacePresenter::dismissed(WorkspaceSheet sheet) {
    if (sheet == WorkspaceSheet::exportSheet) {
        dismissExport();
    }
    if (const std::function<void()>& handler = dismissalHandlers_[slotOf(sheet)]) {
        handler();
    }
}

void WorkspacePresenter::dismissExport() {
    // Only asks: the preparation ends on its own and reports nothing once cancelled.
    tasks_.cancel(easyPreparationKey());
    if (!pendingIssueJump_) {
        // Assigned only when a panel is parked; otherwise a review panel already waiting in its
        // own field would be wiped.
        if (pendingReviewPanel_) {
            reviewPanel_ = std::exchange(pendingReviewPanel_, std::nullopt);
        }
        return;
    }
    // A parked review panel stays parked: the user went to the sound instead.
    const ExportIssueJump jump = *std::exchange(pendingIssueJump_, std::nullopt);
    // The jump has been taken out of its field by now, so it is spent even when the source has no
    // known file and nothing opens.
    openSourceSound(jump.sourceID, pendingIssueProgram_ ? jump.program : jump.owner);
}

std::optional<std::filesystem::path> WorkspacePresenter::sourceFile(const UUID& sourceID) const {
    const std::optional<KronosProject>& project = project_.project();
    if (!project) {
        return std::nullopt;
    }
    const auto source =
        std::find_if(project->sources.begin(), project->sources.end(),
                     [&sourceID](const SourceVersion& version) { return version.id == sourceID; });
    // A hint may be absent or empty, and both count as no file. Whether the file exists on disk is
    // not checked here.
    if (source == project->sources.end() || !source->pcgLocationHint || source->pcgLocationHint->empty()) {
        return std::nullopt;
    }
    return std::filesystem::path(*source->pcgLocationHint);
}

void WorkspacePresenter::cancelLibraryEdit() {
    tasks_.setStatus(QStringLiteral("Bibliotheksaktion abgebrochen."));
    close(WorkspaceSheet::libraryConflict);
}

// A slot link takes precedence: with one given, owner and timbre are not used.
void WorkspacePresenter::libraryReferenceJump(const LibraryObjectID& owner, std::optional<int> timbre,
                                              const std::optional<ReviewSlotLink>& slot) {
    close(WorkspaceSheet::libraryConflict);
    if (slot) {
        showSetlistSlot(*slot);
        return;
    }
    // Resolved before the focus is set, so that no focus is left behind for a sound that cannot be
    // opened.
    const std::optional<std::filesystem::path> file = sourceFile(owner.sourceID);
    if (!file) {
        return;
    }
    // Set before the detail is requested, so the focus is in place by the time the detail is
    // shown.
    if (timbre) {
        targetUsageFocus_ = TimbreFocus{owner.sourceID, owner.address, *timbre};
    }
    details_.openProgram(owner.address, *file, owner.sourceID, std::nullopt);
}

void WorkspacePresenter::showSetlistSlot(const ReviewSlotLink& slot) {
    details_.closeDetails();
    navigation_.showSection(WorkspaceSection::setlists);
    project_.selectDraftSetlist(slot.listID);
    setlists_.selectDraftSlot(slot.id);
    // Integer division gives a page counted from zero: position kPositionsPerPage - 1 is still on
    // page 0, position kPositionsPerPage starts page 1.
    setlists_.setTargetPage(static_cast<int>(slot.position / SetlistController::kPositionsPerPage));
}

// True means that opening was requested; the guard in openProgram() still stands between the
// request and the shown detail.
bool WorkspacePresenter::openSourceSound(const UUID& sourceID, const PCGObjectAddress& address) {
    const std::optional<std::filesystem::path> file = sourceFile(sourceID);
    if (!file) {
        return false;
    }
    details_.openProgram(address, *file, sourceID, std::nullopt);
    return true;
}

void WorkspacePresenter::jumpToLibraryReference(const LibraryObjectID& owner, std::optional<int> timbre,
                                                const std::optional<ReviewSlotLink>& slot) {
    // Clears the deletion preview; the shared jump then clears the conflict preview before it goes
    // anywhere.
    close(WorkspaceSheet::libraryDeletion);
    libraryReferenceJump(owner, timbre, slot);
}

} // namespace tessaro::app
