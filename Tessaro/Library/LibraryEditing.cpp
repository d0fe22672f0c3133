/*
 * Turns a library row into an edit request, takes it by drop text or clipboard to a place in the
 * target library, and carries it out in two background steps: a preview worked out on a copy of
 * the project, then a commit that writes to the project's path. A removal or an occupied place
 * waits in a sheet for the user's choice; a copy or move onto a free place goes straight on to its
 * commit. Deleting a selection has its own prepare and apply steps. Completions compare the
 * project with the one they started from, since the window can change meanwhile. Menus and action
 * bars call the same methods.
 */
#include "Tessaro/Library/LibraryEditing.h"

#include "Browser/SoundBrowserInventory.h"
#include "Document/ProjectSoundName.h"
#include "Document/SlotBatchError.h"
#include "PCG/PCGInspectionCache.h"
#include "Project/ProjectStore.h"
#include "TargetLibrary/EmptyTargetPromotion.h"
#include "TargetLibrary/LibraryEditApply.h"
#include "Tessaro/Common/ErrorDescription.h"

#include <algorithm>

namespace tessaro::app {

namespace {

const QString kPreviewKey = QStringLiteral("libraryEditPreview");
const QString kCommitKey = QStringLiteral("libraryEditCommit");
const QString kDeletionKey = QStringLiteral("libraryDeletionPreview");
const QString kDeletionCommitKey = QStringLiteral("libraryDeletionCommit");

// Shown by pasteLibrary for an empty clipboard as well as for a missing or unplaced target row.
const QString kPasteRefusal = QStringLiteral("Bitte einen Zielplatz in der rechten Bibliothek auswählen.");

// What the preview hands back: the project it previewed against (its empty target promoted to a
// whole-set base when it had none) and the preview.
struct PreviewOutcome {
    // Equal to the project handed in when promotion changed nothing. The completion compares the
    // two and adopts this one only if they differ.
    KronosProject promoted;
    LibraryEditPreview preview;
};

// Picks the edits that belong to one source and keeps their order. Without a source ID the result
// is empty, not the full list, so a row of unknown origin takes no foreign edits along.
template <typename Record>
std::vector<Record> editsOf(const std::vector<Record>& edits, const std::optional<UUID>& sourceID) {
    std::vector<Record> matching;
    if (!sourceID) {
        return matching;
    }
    std::copy_if(edits.begin(), edits.end(), std::back_inserter(matching),
                 [&sourceID](const Record& edit) { return edit.sourceID == *sourceID; });
    return matching;
}

// Keeps order and number, so a count taken from the plain addresses also holds for the wrapped
// ones.
std::vector<TargetUsageAddress> primaryAddresses(const std::vector<PCGObjectAddress>& addresses) {
    std::vector<TargetUsageAddress> wrapped;
    wrapped.reserve(addresses.size());
    for (const PCGObjectAddress& address : addresses) {
        wrapped.push_back(TargetUsageAddress::primary(address));
    }
    return wrapped;
}

// Lets a menu action on one side clear the selection of the opposite one.
LibrarySide otherSide(LibrarySide side) {
    return side == LibrarySide::source ? LibrarySide::target : LibrarySide::source;
}

} // namespace

LibraryEditing::LibraryEditing(TaskRunner& tasks, WorkspaceGuard& guard, ProjectSession& project,
                               SourceSession& source, LibraryController& library, SetlistController& setlists,
                               ExportWorkflow& exports, WorkspacePresenter& presenter,
                               TargetUsageController& usage, QObject* parent)
    : QObject(parent), tasks_(tasks), guard_(guard), project_(project), source_(source), library_(library),
      setlists_(setlists), exports_(exports), presenter_(presenter), usage_(usage) {}

// Null when the conflict sheet has no item or its item holds another type. The pointer leads into
// the presenter's item, so it must not be kept beyond a change or closing of that sheet.
const LibraryEditPreview* LibraryEditing::libraryEditPreview() const {
    const std::optional<SheetItem>& item = presenter_.item(WorkspaceSheet::libraryConflict);
    return item ? std::get_if<LibraryEditPreview>(&item->value) : nullptr;
}

// Borrowed from the presenter under the same terms as the edit preview: null without a matching
// item, and usable only while the sheet keeps it.
const LibraryDeletionPreview* LibraryEditing::libraryDeletionPreview() const {
    const std::optional<SheetItem>& item = presenter_.item(WorkspaceSheet::libraryDeletion);
    return item ? std::get_if<LibraryDeletionPreview>(&item->value) : nullptr;
}

// The row's physical address wins; the planned address is asked for only when there is none. With
// neither, the row counts as not placed and cannot be cut, pasted onto or deleted. A row with just
// a planned address passes here, though releaseList leaves it out.
std::optional<PCGObjectAddress> LibraryEditing::targetAddress(const SoundBrowserRow& row) const {
    if (row.physicalAddress) {
        return row.physicalAddress;
    }
    return library_.plannedBrowserAddresses().row(row);
}

// Gives nothing without an open project, for an empty row, or while the row's side is still
// loading. prepareDeletion relies on these exact reasons to tell the user why it stopped, so a new
// reason for refusal here would need a message there.
std::optional<LibraryEditRequest> LibraryEditing::libraryRequest(const SoundBrowserRow& row, bool target,
                                                                 LibraryEditMode mode) const {
    const std::optional<KronosProject>& project = project_.project();
    if (!project || row.isEmpty) {
        return std::nullopt;
    }
    if (library_.loading(target ? LibrarySide::target : LibrarySide::source)) {
        return std::nullopt;
    }
    // Only a row of the project's own target library has a place to move or delete from.
    const bool targetLibraryRow = target && library_.comparisonMode() == 0;
    LibraryEditRequest request;
    request.projectID = project->id;
    request.sourceID = row.sourceID;
    request.sourcePath = row.url.path().string();
    // This is the address in the sound's own file. The place in the target travels separately as
    // physicalSource and stays empty for source rows and comparison libraries; copyLibrary refuses
    // a cut by that sign.
    request.address = row.entry.address;
    if (targetLibraryRow) {
        request.physicalSource = targetAddress(row);
    }
    request.mode = mode;
    // A target row carries every sound edit of its source, not only this sound's.
    request.copiedSoundEdits = targetLibraryRow ? editsOf(project->soundEdits, row.sourceID)
                                                : std::vector<SoundControlEdit>{};
    // Combi edits go along from either side, whereas sound edits are taken only for rows of the
    // project's own target library.
    request.copiedCombiEdits = editsOf(project->combiEdits, row.sourceID);
    // A row without a source ID and an ID the project does not list both end at the same place:
    // the fingerprint then comes from the currently open source, if there is one, and otherwise
    // keeps its initial value.
    const auto source = row.sourceID ? std::find_if(project->sources.begin(), project->sources.end(),
                                                    [&row](const SourceVersion& version) {
                                                        return version.id == *row.sourceID;
                                                    })
                                     : project->sources.end();
    if (source != project->sources.end()) {
        request.sourceFingerprint = source->metadataFingerprint;
    } else if (const std::optional<SourceVersion>& open = source_.sourceVersion()) {
        request.sourceFingerprint = open->metadataFingerprint;
    }
    return request;
}

// Returns the first selected row of the focused side in list order, not in the order of selecting.
// A selected ID whose row is no longer in the list is passed over, so the result can be empty
// although the selection is not.
std::optional<SoundBrowserRow> LibraryEditing::selectedLibraryRow() const {
    const LibrarySide side = library_.libraryFocusTarget() ? LibrarySide::target : LibrarySide::source;
    const std::set<std::string>& selection = library_.selection(side);
    for (const SoundBrowserRow& row : library_.rows(side)) {
        if (selection.contains(row.id())) {
            return row;
        }
    }
    return std::nullopt;
}

// Dragging from the target side means a move, from the source side a copy. An empty string stands
// for a row that yields no request.
QString LibraryEditing::libraryDragText(const SoundBrowserRow& row, bool target) const {
    const std::optional<LibraryEditRequest> request =
        libraryRequest(row, target, target ? LibraryEditMode::move : LibraryEditMode::copy);
    return request ? QString::fromStdString(request->dragText()) : QString();
}

// The row is the one dropped onto, the text describes the sound being dragged. Each check that
// fails ends the drop without a message, cheapest first: running work or a comparison library,
// then a row without a place, then the text itself.
void LibraryEditing::acceptLibraryText(const QString& text, const SoundBrowserRow& row) {
    if (tasks_.loading() || library_.comparisonMode() != 0) {
        return;
    }
    const std::optional<PCGObjectAddress> target = targetAddress(row);
    if (!target) {
        return;
    }
    // Read on this thread: the core refuses a text past the size cap or nested too deeply before parsing,
    // so the work stays bounded. A text that has more characters than the cap has bytes is not converted.
    if (static_cast<std::size_t>(text.size()) > LibraryDragText::kMaximumBytes) {
        return;
    }
    const std::optional<LibraryEditRequest> request = LibraryEditRequest::fromDragText(text.toStdString());
    if (!request) {
        return;
    }
    // Any program can drop text here: the file it names is read only once the preview has checked it.
    const LibraryDropFiles files{source_.sourceURL(), library_.comparisonURL()};
    // Everything is captured by value, because the text and the row are references that may be
    // gone by the time the guard calls back.
    guard_.requestDetailNavigation(
        [this, request = *request, target, files] { runPreview(request, target, files); });
}

// Only marks a sound; the project stays as it is until the paste is committed, for a cut too. The
// row comes from the focused side and its selection, so callers must set both before calling. The
// count is checked before the running work, so a wrong selection is reported even while a task
// runs.
void LibraryEditing::copyLibrary(bool cutting) {
    const bool focusTarget = library_.libraryFocusTarget();
    if (library_.selection(focusTarget ? LibrarySide::target : LibrarySide::source).size() != 1) {
        tasks_.setStatus(QStringLiteral("Für Kopieren oder Ausschneiden bitte genau einen Klang auswählen."));
        return;
    }
    if (tasks_.loading()) {
        return;
    }
    const std::optional<SoundBrowserRow> row = selectedLibraryRow();
    if (!row) {
        return;
    }
    const std::optional<LibraryEditRequest> request =
        libraryRequest(*row, focusTarget, cutting ? LibraryEditMode::move : LibraryEditMode::copy);
    if (!request) {
        return;
    }
    // Empty for a source row, a row of a comparison library, and a target row with neither a
    // physical nor a planned address.
    if (cutting && !request->physicalSource) {
        tasks_.setStatus(QStringLiteral("Ausschneiden ist nur im Ziel möglich."));
        return;
    }
    // Reached only after all checks, so a refused copy or cut leaves the earlier clipboard content
    // in place.
    clipboard_ = *request;
    // A copy from the target side keeps the project as it was at this moment, and runPreview hands
    // it on for requests with a physical source. A cut or a copy from the source side clears it,
    // so an older snapshot cannot accompany a newer request.
    copyProject_ = !cutting && focusTarget ? project_.project() : std::nullopt;
    tasks_.setStatus(cutting ? QStringLiteral("Klang ausgeschnitten vorgemerkt. Zielplatz wählen und einfügen.")
                             : QStringLiteral("Klang kopiert. Zielplatz wählen und einfügen."));
    Q_EMIT clipboardChanged();
}

// Leaves the clipboard filled, so a copy can be pasted several times. A cut is taken off it only
// once its move has been committed, and a failed move can therefore be pasted again.
void LibraryEditing::pasteLibrary() {
    if (!clipboard_) {
        tasks_.setStatus(kPasteRefusal);
        return;
    }
    const std::set<std::string>& selection = library_.selection(LibrarySide::target);
    const std::vector<SoundBrowserRow>& rows = library_.rows(LibrarySide::target);
    // The first selected row in list order is the destination: with rows A, B, C and both B and C
    // selected, the sound goes onto B.
    const auto selected = std::find_if(rows.begin(), rows.end(),
                                       [&selection](const SoundBrowserRow& row) { return selection.contains(row.id()); });
    const std::optional<PCGObjectAddress> target =
        selected != rows.end() ? targetAddress(*selected) : std::nullopt;
    if (!target) {
        tasks_.setStatus(kPasteRefusal);
        return;
    }
    beginLibraryEdit(*clipboard_, target);
}

// Passes no drop files on, so runPreview leaves out checkDrop, which is meant for requests read
// from dropped text.
void LibraryEditing::beginLibraryEdit(const LibraryEditRequest& request,
                                      const std::optional<PCGObjectAddress>& target) {
    if (tasks_.loading()) {
        return;
    }
    guard_.requestDetailNavigation([this, request, target] { runPreview(request, target, std::nullopt); });
}

// Works out the edit in the background and ends in one of three ways: a failure status, the
// conflict sheet, or a direct commit. Without an open project and a path for it nothing happens.
// The state is read here and not by the callers, since this runs from the guard's callback.
void LibraryEditing::runPreview(LibraryEditRequest request, std::optional<PCGObjectAddress> target,
                                std::optional<LibraryDropFiles> dropFiles) {
    const std::optional<KronosProject>& shown = project_.project();
    const std::optional<std::filesystem::path>& shownURL = project_.projectURL();
    if (!shown || !shownURL) {
        return;
    }
    tasks_.setStatus(QStringLiteral("Prüfe Bibliotheksplatz und Verwendungen …"));
    presenter_.setLibraryEditError(std::nullopt);
    // The worker needs a copy of its own, as `shown` refers to the session's live state. The
    // completion uses the same copy to see whether the project has changed since.
    const KronosProject project = *shown;
    const std::filesystem::path url = *shownURL;
    const std::optional<SourceVersion> donor = source_.sourceVersion();
    std::optional<KronosProject> copyProject;
    // The request decides whether the snapshot applies: a move, or a copy without a place in the
    // target, is previewed without it.
    if (request.mode == LibraryEditMode::copy && request.physicalSource) {
        copyProject = copyProject_;
    }
    tasks_.run<PreviewOutcome>(
        kPreviewKey, TaskRunner::Cancellation::runsToEnd,
        [request, target, dropFiles, project, url, donor, copyProject] {
            if (dropFiles) {
                request.checkDrop(project, *dropFiles);
            }
            // Promotion comes before the preview because the preview is made against the promoted
            // project. Both go back together so that the window can take over exactly that base.
            KronosProject promoted = LibraryEditor::promoteEmptyTarget(url, project, donor);
            LibraryEditPreview preview = LibraryEditor::preview(request, target, promoted, copyProject);
            return PreviewOutcome{std::move(promoted), std::move(preview)};
        },
        [this, project, url](TaskOutcome<PreviewOutcome> outcome) {
            // A run can end with neither value nor error; that case stays without a message.
            if (!outcome.value) {
                if (outcome.error) {
                    tasks_.setFailureStatus(
                        QStringLiteral("Bibliotheksaktion nicht vorbereitet: %1").arg(describe(outcome.error)));
                }
                return;
            }
            // The window moved on meanwhile: the preview belongs to a state no longer shown.
            if (project_.projectURL() != url || project_.project() != project) {
                return;
            }
            if (project_.project() != outcome.value->promoted) {
                // The empty target base the window prepared is no step the user made.
                project_.setRestoringHistory(true);
                // Adopted before the sheet opens or the commit starts, so the session holds the
                // very project the preview was made against. The history flag has to be set by
                // then, as adopting is the step it is meant for.
                project_.adoptReloadedProject(std::move(outcome.value->promoted));
                exports_.restoreExportControls();
            }
            LibraryEditPreview& preview = outcome.value->preview;
            // A removal asks in every case, a copy or move only for an occupied place. Copying
            // onto a free place thus commits at once, copying onto a used one opens the sheet.
            if (preview.request.mode == LibraryEditMode::remove || preview.occupied) {
                // Taken out before the preview is moved into the sheet item.
                const QString id = QString::fromStdString(preview.id.toString());
                presenter_.present(WorkspaceSheet::libraryConflict, SheetItem{id, std::move(preview)});
                return;
            }
            // Onto a free place nothing needs a choice; the commit follows while the preview still
            // counts as running, so nothing slips in between.
            runCommit(std::move(preview), LibraryConflictChoice::overwrite);
        });
}

// Entry for a choice made on a waiting preview. The check for running work stands here and not in
// runCommit, because runPreview calls runCommit while its own task still counts as running and
// would be turned away. runCommit takes a copy of the preview, so closing the sheet that holds the
// original does not affect it.
void LibraryEditing::commitLibraryEdit(const LibraryEditPreview& preview, LibraryConflictChoice choice) {
    if (tasks_.loading() || !project_.project() || !project_.projectURL()) {
        return;
    }
    runCommit(preview, choice);
}

// Dereferences the project path without a check. Both callers have made sure of it:
// commitLibraryEdit tests it, and runPreview's completion has just found it equal to the path it
// started with. A new caller must do the same.
void LibraryEditing::runCommit(LibraryEditPreview preview, LibraryConflictChoice choice) {
    presenter_.setLibraryEditError(std::nullopt);
    const std::filesystem::path url = *project_.projectURL();
    // The request and project ID are copied out first, since the preview itself is moved into the
    // work below while the completion still needs both.
    const LibraryEditRequest request = preview.request;
    const UUID projectID = preview.expected.id;
    project_.commit<std::optional<SoundBrowserRow>>(
        kCommitKey, TaskRunner::Cancellation::runsToEnd,
        [preview = std::move(preview), choice, url] {
            LibraryEditor::apply(preview, choice, url);
            // The place where the sound ended up: the proposed free one if the user chose that,
            // otherwise the place originally aimed at.
            const std::optional<PCGObjectAddress> pinned =
                choice == LibraryConflictChoice::freeSlot ? preview.proposedFree : preview.target;
            // A move or removal returns an empty row. That is still a success, only without a row
            // to pin.
            if (!pinned || preview.request.mode != LibraryEditMode::copy) {
                return std::optional<SoundBrowserRow>();
            }
            // By now the edit is saved. An error from looking up the row must stay in here, or the
            // failure handler would report the saved edit as not saved.
            try {
                // The project is loaded again from its path, so the row shows the state after the
                // edit and not the one in the preview.
                return SoundBrowserInventory::pinnedRow(*pinned, ProjectStore::load(url),
                                                        PCGInspectionCache::shared());
            } catch (const Error&) {
                // The list's next refresh shows the copy all the same.
                return std::optional<SoundBrowserRow>();
            }
        },
        [this](const TaskOutcome<std::optional<SoundBrowserRow>>& outcome) {
            if (outcome.error) {
                const QString description = describe(outcome.error);
                // The sheet is closed only on success, so after a failure it stays open, with the
                // error set for it and repeated in the status.
                presenter_.setLibraryEditError(description);
                tasks_.setFailureStatus(QStringLiteral("Bibliotheksaktion nicht gespeichert: %1").arg(description));
            }
        },
        [this, request, projectID](const std::optional<SoundBrowserRow>& row) {
            // The commit is read back and shown even when the window moved on meanwhile; the pinned row
            // belongs only to the project's own target library.
            if (row && project_.project() && project_.project()->id == projectID &&
                library_.comparisonMode() == 0) {
                library_.acceptPinnedRow(*row);
            }
            presenter_.close(WorkspaceSheet::libraryConflict);
            // A cut names the place its sound has now left, so it must not be pasted twice; a copy
            // stays available. The committed request's mode decides, so a move made by dropping
            // empties the clipboard as well.
            if (request.mode == LibraryEditMode::move && clipboard_) {
                clipboard_.reset();
                Q_EMIT clipboardChanged();
            }
            return QStringLiteral("Bibliothek gespeichert. Verwendungen folgen verschobenen Klängen; Kopien "
                                  "behalten eine eigene Identität. Rückgängig ist verfügbar.");
        });
}

// Takes the IDs a menu was opened on, or the target selection when none are given. The set is
// copied, so later changes to the selection do not reach the deletion.
void LibraryEditing::deleteSelectedLibrary(const std::optional<std::set<std::string>>& rowIDs) {
    const std::set<std::string> selection = rowIDs ? *rowIDs : library_.selection(LibrarySide::target);
    std::vector<SoundBrowserRow> rows;
    // Empty rows and rows without a place are dropped silently: of five selected rows with one
    // empty and one unplaced, three go on. If none is left, nothing happens.
    for (const SoundBrowserRow& row : library_.rows(LibrarySide::target)) {
        if (!row.isEmpty && placed(row) && selection.contains(row.id())) {
            rows.push_back(row);
        }
    }
    if (tasks_.loading() || library_.loading(LibrarySide::target) || library_.comparisonMode() != 0 ||
        rows.empty()) {
        return;
    }
    guard_.requestDetailNavigation([this, rows = std::move(rows)] { prepareDeletion(rows); });
}

// All or nothing: either each row yields a request or no deletion is prepared. The result goes
// into the sheet, and nothing is deleted before commitLibraryDeletion.
void LibraryEditing::prepareDeletion(std::vector<SoundBrowserRow> rows) {
    const std::optional<KronosProject>& shown = project_.project();
    const std::optional<std::filesystem::path>& shownURL = project_.projectURL();
    if (!shown || !shownURL) {
        return;
    }
    std::vector<LibraryEditRequest> requests;
    for (const SoundBrowserRow& row : rows) {
        if (std::optional<LibraryEditRequest> request = libraryRequest(row, true, LibraryEditMode::remove)) {
            requests.push_back(std::move(*request));
        }
    }
    // The project is known to be open and empty rows are already filtered out, so a missing
    // request can only mean that the target is loading again. Two requests for three rows stop the
    // deletion instead of removing just two sounds.
    if (requests.size() < rows.size()) {
        tasks_.setStatus(QStringLiteral("Die Bibliothek wird noch geladen. Bitte kurz warten."));
        return;
    }
    presenter_.setLibraryEditError(std::nullopt);
    tasks_.setStatus(QStringLiteral("Prüfe ausgewählte Klänge und ihre Verwendungen …"));
    // The session's own state, shared rather than copied into both steps.
    const std::shared_ptr<const KronosProject> expected = project_.sharedProject();
    const std::filesystem::path url = *shownURL;
    tasks_.run<LibraryDeletionPreview>(
        kDeletionKey, TaskRunner::Cancellation::runsToEnd,
        [requests = std::move(requests), expected, url] {
            LibraryDeletionPreview preview = LibraryDeletion::prepare(requests, *expected);
            // The preview is built from the session's state, but the commit works on the stored
            // project. If the two differ, the preview is thrown away and reported as stale.
            if (ProjectStore::load(url) != *expected) {
                throw SlotBatchError::staleProject();
            }
            return preview;
        },
        [this, expected](TaskOutcome<LibraryDeletionPreview> outcome) {
            if (!outcome.value) {
                if (outcome.error) {
                    tasks_.setFailureStatus(
                        QStringLiteral("Löschen nicht vorbereitet: %1").arg(describe(outcome.error)));
                }
                return;
            }
            // An unchanged pointer settles the matter without comparing whole projects. A
            // different pointer with equal content is accepted too, for example after a reload
            // that changed nothing. Unlike in runPreview, a real change is reported to the user.
            if (project_.sharedProject() != expected && project_.project() != *expected) {
                tasks_.setFailureStatus(
                    QStringLiteral("Löschen nicht vorbereitet: %1")
                        .arg(QString::fromStdString(SlotBatchError::staleProject().description())));
                return;
            }
            const QString id = QString::fromStdString(outcome.value->id.toString());
            // Shown even when the preview lists issues, so that the user can see them.
            presenter_.present(WorkspaceSheet::libraryDeletion, SheetItem{id, std::move(*outcome.value)});
        });
}

void LibraryEditing::commitLibraryDeletion(const LibraryDeletionPreview& preview) {
    // A preview with issues is refused by the commit whatever the user chose; it is not confirmed.
    if (tasks_.loading() || !project_.projectURL() || !preview.issues.empty()) {
        return;
    }
    presenter_.setLibraryEditError(std::nullopt);
    const std::filesystem::path url = *project_.projectURL();
    // Kept apart from the preview, which may belong to the sheet that is closed before the message
    // is built.
    const std::size_t count = preview.items.size();
    project_.commit<bool>(
        kDeletionCommitKey, TaskRunner::Cancellation::runsToEnd,
        [preview, url] {
            // The commit needs some result type; the value returned afterwards only says that
            // apply came through without throwing.
            LibraryDeletion::apply(preview, url);
            return true;
        },
        [this](const TaskOutcome<bool>& outcome) {
            if (outcome.error) {
                const QString description = describe(outcome.error);
                presenter_.setLibraryEditError(description);
                tasks_.setStatus(QStringLiteral("Nicht gelöscht: %1").arg(description));
            }
        },
        [this, count](const bool&) {
            presenter_.close(WorkspaceSheet::libraryDeletion);
            return QStringLiteral("%1 Klänge gelöscht und Plätze freigegeben. Verwendungen angepasst. "
                                  "Rückgängig mit Strg+Z.")
                .arg(count);
        });
}

// Passing true marks the places as free, false takes the mark back; the whole list goes over in
// one call.
void LibraryEditing::setMergeTargets(const std::vector<PCGObjectAddress>& addresses, bool released) {
    usage_.updateTargetReleases(primaryAddresses(addresses), released);
}

// Uses the physical address alone and never the planned one, so the result can be shorter than the
// rows given. Empty rows are not filtered out: a place without a sound can be released as well.
std::vector<PCGObjectAddress> LibraryEditing::releaseList(const std::vector<const SoundBrowserRow*>& rows) {
    std::vector<PCGObjectAddress> addresses;
    for (const SoundBrowserRow* row : rows) {
        // A sound without a place of its own in the target (one the export has still to place) would
        // otherwise be counted by its address in its own file, which names another sound of the target.
        if (row->physicalAddress && row->physicalAddress->isSupportedTarget()) {
            addresses.push_back(*row->physicalAddress);
        }
    }
    return addresses;
}

bool LibraryEditing::placed(const SoundBrowserRow& row) const {
    return targetAddress(row).has_value();
}

// Follows the lines the pane's model currently shows, in their order. The pointers are borrowed
// from that model, so an action that runs later must capture a copy, an ID or an address instead.
std::vector<const SoundBrowserRow*> LibraryEditing::shownRows(LibrarySide side) const {
    std::vector<const SoundBrowserRow*> rows;
    for (const LibraryPaneLine& line : library_.model(side).lines()) {
        rows.push_back(line.row);
    }
    return rows;
}

// Entries for one sound act on the first shown row among those acted on; deletion and releases act
// on the whole set. Whether an entry is enabled is settled while the menu is built, so the edit
// methods check the running work again when called. An empty list means that none of the IDs is
// shown.
std::vector<LibraryRowAction> LibraryEditing::contextMenu(LibrarySide side, const std::set<std::string>& actedOn) {
    std::vector<const SoundBrowserRow*> acted;
    for (const SoundBrowserRow* row : shownRows(side)) {
        if (actedOn.contains(row->id())) {
            acted.push_back(row);
        }
    }
    if (acted.empty()) {
        return {};
    }
    const SoundBrowserRow menuRow = *acted.front();
    const bool busy = tasks_.loading();
    const bool target = side == LibrarySide::target;
    const bool projectMode = target && library_.comparisonMode() == 0;
    const bool projectOpen = project_.project().has_value();
    const std::string id = menuRow.id();
    std::vector<LibraryRowAction> entries;
    entries.push_back({QStringLiteral("Klangdetails öffnen"), !busy && !menuRow.isEmpty, false,
                       [this, menuRow] { library_.openBrowserSound(menuRow); }});
    // Counts the IDs acted on, not the rows found: with two IDs of which only one is shown, the
    // entry stays disabled.
    entries.push_back({QStringLiteral("Zur Setlist hinzufügen …"),
                       !busy && !menuRow.isEmpty && actedOn.size() == 1 && projectOpen, false,
                       [this, menuRow] { setlists_.beginLibrarySetlist(menuRow, std::nullopt); }});
    // copyLibrary reads the focus and the selection, so both are set up first. Narrowing the
    // selection to one ID meets its demand for exactly one sound, even if the menu was opened on
    // several.
    entries.push_back({QStringLiteral("Kopieren"), !busy && !menuRow.isEmpty, false, [this, side, target, id] {
                           library_.setLibraryFocusTarget(target);
                           library_.setSelection(side, {id});
                           library_.setSelection(otherSide(side), {});
                           copyLibrary(false);
                       }});
    // The source side and a comparison library get no entries that change the target.
    if (!projectMode) {
        return entries;
    }
    // Without a renamer the entry is left out altogether, not just disabled.
    if (renamer_) {
        // Only sounds the project can name: a source of the project, no alias, not removed from the base.
        const bool nameable =
            projectOpen && !menuRow.isEmpty && menuRow.sourceID &&
            ProjectSoundName::canRename(*menuRow.sourceID, menuRow.entry.address, *project_.project());
        entries.push_back({QStringLiteral("Umbenennen …"), !busy && actedOn.size() == 1 && nameable, false,
                           [this, menuRow] { renamer_(menuRow); }});
    }
    // Cutting, pasting onto and deleting need the row's place in the target.
    const bool menuPlaced = placed(menuRow);
    entries.push_back({QStringLiteral("Ausschneiden"), !busy && !menuRow.isEmpty && menuPlaced, false, [this, id] {
                           library_.setLibraryFocusTarget(true);
                           library_.setSelection(LibrarySide::source, {});
                           library_.setSelection(LibrarySide::target, {id});
                           copyLibrary(true);
                       }});
    // The clicked row becomes the target selection first, because pasteLibrary finds its
    // destination there.
    entries.push_back({QStringLiteral("Einfügen"), !busy && clipboard_.has_value() && menuPlaced, false, [this, id] {
                           library_.setSelection(LibrarySide::target, {id});
                           pasteLibrary();
                       }});
    // One deletable row is enough, as deleteSelectedLibrary sorts out the rest: a sound selected
    // together with two empty places still enables the entry.
    const bool anySound = std::any_of(acted.begin(), acted.end(),
                                      [this](const SoundBrowserRow* row) { return !row->isEmpty && placed(*row); });
    entries.push_back({QStringLiteral("Auswahl löschen …"), !busy && !library_.loading(side) && anySound, true,
                       [this, actedOn] { deleteSelectedLibrary(actedOn); }});
    const std::vector<PCGObjectAddress> releases = releaseList(acted);
    if (!projectOpen || releases.empty()) {
        return entries;
    }
    // Counts the places that can be released, which may be fewer than the rows selected: four
    // rows, one of them only planned, give 3.
    const qsizetype count = static_cast<qsizetype>(releases.size());
    entries.push_back({QStringLiteral("Verwendungen anzeigen"), !busy, false,
                       [this, releases] { usage_.inspectTargetUsage(primaryAddresses(releases)); }});
    entries.push_back({QStringLiteral("%1 Plätze als frei markieren").arg(count), !busy, false,
                       [this, releases] { setMergeTargets(releases, true); }});
    entries.push_back({QStringLiteral("Freigabe für %1 Plätze zurücknehmen").arg(count), !busy, false,
                       [this, releases] { setMergeTargets(releases, false); }});
    return entries;
}

// Built from the current selection, where the menu works on the IDs it is given. The source side
// offers copying alone, and a comparison library only the number of entries, which includes empty
// rows.
LibraryActionBar LibraryEditing::actionBar(LibrarySide side) {
    const std::vector<const SoundBrowserRow*> rows = shownRows(side);
    const bool busy = tasks_.loading();
    LibraryActionBar bar;
    bar.count = QStringLiteral("%1 Einträge").arg(static_cast<qsizetype>(rows.size()));
    if (side == LibrarySide::source) {
        bar.edits.push_back({QStringLiteral("Kopieren"), !busy && library_.selection(side).size() == 1, false, [this] {
                                 // Set on the click and not while building the bar, since
                                 // copyLibrary takes its sound from the side in focus at that
                                 // time.
                                 library_.setLibraryFocusTarget(false);
                                 copyLibrary(false);
                             }});
        return bar;
    }
    if (library_.comparisonMode() != 0) {
        return bar;
    }
    const std::set<std::string>& selection = library_.selection(side);
    std::vector<const SoundBrowserRow*> selected;
    for (const SoundBrowserRow* row : rows) {
        if (selection.contains(row->id())) {
            selected.push_back(row);
        }
    }
    const bool anySelected = !selection.empty();
    // What cut and paste act on: the first selected row, which must have a place in the target.
    const bool firstPlaced = !selected.empty() && placed(*selected.front());
    bar.edits.push_back({QStringLiteral("Ausschneiden"), !busy && anySelected && firstPlaced, false, [this] {
                             library_.setLibraryFocusTarget(true);
                             copyLibrary(true);
                         }});
    // Enabled for a selection of any size; with more than one sound copyLibrary answers with its
    // request to select exactly one.
    bar.edits.push_back({QStringLiteral("Kopieren"), !busy && anySelected, false, [this] {
                             library_.setLibraryFocusTarget(true);
                             copyLibrary(false);
                         }});
    bar.edits.push_back({QStringLiteral("Einfügen"), !busy && clipboard_.has_value() && firstPlaced, false,
                         [this] { pasteLibrary(); }});
    const bool deletable = std::any_of(selected.begin(), selected.end(),
                                       [this](const SoundBrowserRow* row) { return !row->isEmpty && placed(*row); });
    bar.edits.push_back({QStringLiteral("Löschen …"), !busy && !library_.loading(side) && deletable, true,
                         [this] { deleteSelectedLibrary(); }});
    const std::optional<KronosProject>& project = project_.project();
    // Releases are offered only once the project has a whole-set base; without one the bar ends
    // after the edits and the text for the selection stays unset.
    if (!project || !project->fullSetBaseSourceID) {
        return bar;
    }
    const std::vector<PCGObjectAddress> releases = releaseList(selected);
    // Tells how many places can be released, not how many rows are selected: three rows, one of
    // them without a physical address, read as 2.
    bar.selected = QStringLiteral("%1 ausgewählt").arg(static_cast<qsizetype>(releases.size()));
    bar.releases.push_back({QStringLiteral("Verwendungen"), !busy && !releases.empty(), false,
                            [this, releases] { usage_.inspectTargetUsage(primaryAddresses(releases)); }});
    bar.releases.push_back({QStringLiteral("Auswahl freigeben"), !busy && !releases.empty(), false,
                            [this, releases] { setMergeTargets(releases, true); }});
    return bar;
}

// Does nothing for the source side or a comparison library; the remaining conditions are left to
// deleteSelectedLibrary.
void LibraryEditing::deleteCommand(LibrarySide side) {
    if (side == LibrarySide::target && library_.comparisonMode() == 0) {
        deleteSelectedLibrary();
    }
}

} // namespace tessaro::app
