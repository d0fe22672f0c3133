#pragma once

// The controllers' headers come first: they bring Qt's headers, without which Qt's moc cannot read the
// standard <concepts> that the core's headers include.
#include "Library/LibraryEditRequest.h"
#include "TargetLibrary/LibraryDeletion.h"
#include "TargetLibrary/LibraryEditPreview.h"
#include "Tessaro/Controllers/ExportWorkflow.h"
#include "Tessaro/Controllers/LibraryController.h"
#include "Tessaro/Controllers/ProjectSession.h"
#include "Tessaro/Controllers/SetlistController.h"
#include "Tessaro/Controllers/SourceSession.h"
#include "Tessaro/Controllers/TargetUsageController.h"
#include "Tessaro/Controllers/TaskRunner.h"
#include "Tessaro/Controllers/WorkspaceGuard.h"
#include "Tessaro/Controllers/WorkspacePresenter.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessaro::app {

// One entry of a library pane's context menu or action bar: its German title, whether it can act now,
// whether it destroys something, and what it does.
struct LibraryRowAction {
    QString title;
    bool enabled = false;
    bool destructive = false;
    std::function<void()> trigger;
};

// The action bar under a library pane: the entry count, the edit buttons, and for a whole-set project the
// selection count of releasable places with their buttons.
struct LibraryActionBar {
    QString count;
    std::vector<LibraryRowAction> edits;
    std::optional<QString> selected;
    std::vector<LibraryRowAction> releases;
};

// Editing the project's target library from the two library panes: copy, cut and paste through the
// window's own library clipboard, dragging a row as text, dropping such a text onto a target row, the
// preview of an edit with the conflict sheet where a place is taken or a sound is used, its commit, the
// deletion of selected sounds with their sheet, and marking target places as released. Previews and
// commits run off the interface thread and change the project only through the core's compare-and-
// replace commits; each commit is one undo step. Interface thread only.
class LibraryEditing : public QObject {
    Q_OBJECT

public:
    LibraryEditing(TaskRunner& tasks, WorkspaceGuard& guard, ProjectSession& project, SourceSession& source,
                   LibraryController& library, SetlistController& setlists, ExportWorkflow& exports,
                   WorkspacePresenter& presenter, TargetUsageController& usage, QObject* parent = nullptr);

    // The request of the last successful copy or cut; paste leaves it in place, a committed move empties it.
    const std::optional<LibraryEditRequest>& libraryClipboard() const noexcept { return clipboard_; }
    // The project of a copy made in the target pane; absent after any other copy or a cut.
    const std::optional<KronosProject>& libraryCopyProject() const noexcept { return copyProject_; }
    // The preview waiting in the conflict sheet and the one waiting in the deletion sheet.
    const LibraryEditPreview* libraryEditPreview() const;
    const LibraryDeletionPreview* libraryDeletionPreview() const;

    // A row's place in the target: its physical address, else its planned one.
    std::optional<PCGObjectAddress> targetAddress(const SoundBrowserRow& row) const;
    // The request for `row`, treated as a row of the target pane when `target`; absent without a project,
    // for an emptied place, or while that side's library loads.
    std::optional<LibraryEditRequest> libraryRequest(const SoundBrowserRow& row, bool target,
                                                     LibraryEditMode mode) const;
    // The first selected row, in list order, of the pane the edit commands act on.
    std::optional<SoundBrowserRow> selectedLibraryRow() const;
    // The text a drag of `row` carries (a move within the project's target library, else a copy); empty
    // when the row cannot be dragged.
    QString libraryDragText(const SoundBrowserRow& row, bool target) const;
    // A text dropped on a row of the target pane. Ignored silently while work runs, outside the project's
    // target library, on a row without target place, or for a text that is no library request. The file
    // the request names is checked before it is read: it must be a source of this project or a PCG the
    // window has open, and the request must come from this project.
    void acceptLibraryText(const QString& text, const SoundBrowserRow& row);
    // Copy (or cut) of the one selected sound of the focused pane into the library clipboard.
    void copyLibrary(bool cutting);
    // Pastes the clipboard onto the first selected target row.
    void pasteLibrary();

    // Previews `request` at `target` in the background (behind the unsaved-changes question); an edit
    // onto a free place is committed at once, anything else waits in the conflict sheet.
    void beginLibraryEdit(const LibraryEditRequest& request, const std::optional<PCGObjectAddress>& target);
    // Commits a previewed edit with the user's choice; nothing while work runs.
    void commitLibraryEdit(const LibraryEditPreview& preview, LibraryConflictChoice choice);

    // Prepares the deletion of the given target rows (of the target selection when none are given).
    void deleteSelectedLibrary(const std::optional<std::set<std::string>>& rowIDs = std::nullopt);
    // Commits a prepared deletion; a preview that still lists issues is not offered for confirmation.
    void commitLibraryDeletion(const LibraryDeletionPreview& preview);

    // Marks the places as released for the whole-set merge, or withdraws their release.
    void setMergeTargets(const std::vector<PCGObjectAddress>& addresses, bool released);

    // What "Umbenennen …" of the context menu does with its row; without it the menu has no such entry.
    // The entry belongs to the project's target library: it is disabled where the row cannot be renamed
    // (an emptied place, several rows, a sound the project cannot name) and absent from the other views.
    void setRenamer(std::function<void(const SoundBrowserRow& row)> rename) { renamer_ = std::move(rename); }

    // The context menu of a pane for the rows the table acts on; empty when none of them is listed.
    std::vector<LibraryRowAction> contextMenu(LibrarySide side, const std::set<std::string>& actedOn);
    // The action bar of a pane.
    LibraryActionBar actionBar(LibrarySide side);
    // The delete key in a pane: deletes the target selection in the project's target library.
    void deleteCommand(LibrarySide side);

Q_SIGNALS:
    // Emitted after the library clipboard changed.
    void clipboardChanged();

private:
    void runPreview(LibraryEditRequest request, std::optional<PCGObjectAddress> target,
                    std::optional<LibraryDropFiles> dropFiles);
    void runCommit(LibraryEditPreview preview, LibraryConflictChoice choice);
    void prepareDeletion(std::vector<SoundBrowserRow> rows);
    // Releasable places among `rows`: their physical addresses in user banks, in order. A row without a
    // place of its own in the target has none to release.
    static std::vector<PCGObjectAddress> releaseList(const std::vector<const SoundBrowserRow*>& rows);
    // The row has a place in the target, physical or planned: cut, paste and delete can act on it.
    bool placed(const SoundBrowserRow& row) const;
    std::vector<const SoundBrowserRow*> shownRows(LibrarySide side) const;

    TaskRunner& tasks_;
    WorkspaceGuard& guard_;
    ProjectSession& project_;
    SourceSession& source_;
    LibraryController& library_;
    SetlistController& setlists_;
    ExportWorkflow& exports_;
    WorkspacePresenter& presenter_;
    TargetUsageController& usage_;
    std::optional<LibraryEditRequest> clipboard_;
    std::optional<KronosProject> copyProject_;
    std::function<void(const SoundBrowserRow& row)> renamer_;
};

} // namespace tessaro::app
