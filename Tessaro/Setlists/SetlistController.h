#pragma once

#include "Browser/SlotDragPayload.h"
#include "Browser/SoundBrowserRow.h"
#include "Slots/ProjectSetlistEditor.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/SourceSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Session/WorkspaceGuard.h"
#include "Tessaro/Session/WorkspaceNavigation.h"
#include "Tessaro/Setlists/SetlistActions.h"
#include "Tessaro/Setlists/SlotClipboard.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace tessaro::app {

// The settings a batch edit writes into every active slot; an absent value leaves that setting alone.
struct BatchSlotValues {
    std::optional<int> volume;
    std::optional<int> transpose;
    std::optional<int> color;
    std::optional<int> hold;

    bool operator==(const BatchSlotValues&) const = default;
};

// A text the window shows: a fixed German phrase that the view translates, or data shown verbatim.
struct ShownText {
    QString text;
    bool verbatim = false;

    bool operator==(const ShownText&) const = default;
};

// What the dialog "Zur Setlist hinzufügen …" was opened for. Every opening is a new request with a new id,
// and a placement is taken only for the request the window still shows.
struct LibrarySetlistRequest {
    UUID id;
    KronosProject expected;                    // the project when the request was made
    std::optional<SoundBrowserRow> initialSound; // none when opened from a slot tile
    UUID listID;                               // the set list preselected
    int position = 0;                          // the position preselected, 0–127
};

// The target side of the "Setlists" section: which set list of the working project is shown, its page,
// search and selected positions, and taking source slots over into it. Positions are 0–127; a position
// without a slot is free and can be selected too. Interface thread only.
//
// Selection rules: a position selection counts only while it agrees with the selected slots (after a
// change that breaks the agreement, the positions follow the slots); the focused slot alone counts when
// nothing else is selected; slots of other set lists never count.
class SetlistController : public QObject {
    Q_OBJECT

public:
    static constexpr int kPositions = 128;
    static constexpr int kPositionsPerPage = 16;
    static constexpr int kPages = kPositions / kPositionsPerPage;

    SetlistController(TaskRunner& tasks, WorkspaceGuard& guard, ProjectSession& project,
                      SourceSession& source, QObject* parent = nullptr);

    // The target panel's page (0–7). Turning to page n moves the insertion position to the focused
    // slot's position when that lies on page n, else to the page's first position.
    int targetPage() const noexcept { return targetPage_; }
    void setTargetPage(int page);

    // The search text of the target panel; a slot matches while it is empty or its name contains it in
    // any case. Free positions always match.
    const QString& targetSearch() const noexcept { return targetSearch_; }
    void setTargetSearch(const QString& search);
    bool matchesTargetSearch(const DraftSlot& slot) const;

    // While on, a plain click toggles a position as a Strg-click does.
    bool targetMultiMode() const noexcept { return targetMultiMode_; }
    void setTargetMultiMode(bool on);

    const std::set<UUID>& selectedTargetSlots() const noexcept { return selectedTargetSlots_; }
    const std::set<int>& selectedTargetPositions() const noexcept { return selectedTargetPositions_; }
    const std::optional<int>& targetPositionAnchor() const noexcept { return targetPositionAnchor_; }
    const std::optional<UUID>& targetSelectionAnchor() const noexcept { return targetSelectionAnchor_; }
    // The slot the inspector would show.
    const std::optional<UUID>& selectedDraftSlot() const noexcept { return selectedDraftSlot_; }
    // The focused slot in the shown set list of the project, none when no slot there has the focus.
    const DraftSlot* focusedDraftSlot() const;
    // Where the next insertion goes; shown selected while no position is.
    int targetInsertionPosition() const noexcept { return targetInsertionPosition_; }
    // The position of the focused slot in the current set list; none when it has no such slot.
    std::optional<int> selectedDraftIndex() const;

    // The ids and positions the target actions work on (see the class comment).
    std::set<UUID> activeTargetIDs() const;
    std::set<int> activeTargetPositions() const;

    // A click on position `position` (through the guard; nothing without a current set list):
    // Umschalt selects the range from the anchor (added with Strg), Strg or the multi-selection mode
    // toggles the position, a plain click selects it alone; the insertion position becomes the clicked
    // one and the focused slot follows.
    void selectTargetPosition(int position, Qt::KeyboardModifiers modifiers);
    // Selects the page's 16 positions (added to the active ones while `adding`, which callers set for
    // the multi-selection mode or a held Strg key) or all 128, through the guard.
    void selectTargetPage(SelectionScope scope, bool adding);
    // Slot `slot` alone becomes the selection and the focused slot (a sound detail opened from its tile).
    void selectDraftSlot(const UUID& slot);
    // "Auswahl aufheben", through the guard.
    void clearTargetSelection();

    // Makes set list `id` of the project the current one, through the guard; the panel starts over on
    // it (page 0, nothing selected).
    void chooseDraftSetlist(const UUID& id);

    // The target set's name: the whole-set base PCG's stem; else "Kein Ziel geöffnet" without a project
    // file; else the name of the project's folder, or "Neues Set" for a folder named by a UUID.
    ShownText targetSetTitle() const;
    // The current set list as "%03d · name" (its number being its place in the project), or "Keine
    // Setlist". Composed in German and translated as a whole where it is shown.
    QString targetSetlistTitle() const;

    // Whether "Übernehmen" can run: a focused source slot, no work running, a current set list with room
    // for at least one more slot.
    bool canTakeOver() const;
    // "Übernehmen": takes the chosen source slots (see SourceSession::chosenSlots) over into the current
    // set list, through the guard. They go, in slot order, into the first run of free positions long
    // enough, after the source was fingerprinted again and archived into the project, read from the
    // archived copy, in one commit against the project shown; the project is read again and the new
    // slots are selected on their page. Refusals and failures say why in the status line and write
    // nothing to the project; a cancel says "Übernahme abgebrochen; keine Slots übernommen.".
    void addSelectedSlot();
    // "In Mein Set übernehmen" on source tile `slot`: that slot alone becomes the selection and is taken
    // over. Nothing while work runs.
    void takeOverSourceSlot(int slot);

    // Whether the drag text `text` may land at position `position` of the current set list: nothing
    // runs, no editor holds unsaved values, and the text names slots that are still where it says and
    // fit from that position on (occupied positions are replaced). Asks nothing and writes nothing.
    bool canReceiveSlotDrop(const QString& text, int position) const;
    // Drops the first of `texts` at `position`: tiles of a set list of the project and slots by id are
    // moved there in one commit, replacing what stands there; slots of the open source are taken over
    // from that position on. True when the drop was taken. A refusal changes nothing; unsaved editor
    // values and an unusable source selection say why in the status line.
    bool receiveDrop(const QStringList& texts, int position);
    // The drag text of target tile `position`: the active positions when it is one of them, else the
    // position alone, each with the slot standing there; empty without a project or current set list.
    QString targetDragPayload(int position) const;

    // Whether the active positions can move, their shape kept, to `position` on: they fit below 128 and
    // no other slot stands in the way (the active slots themselves do not, moving lifts them out first).
    bool canMoveSelection(int position) const;
    // Moves (or copies) the active positions, their gaps included, to set list `to` (the current one
    // when none) from `at` on, or into that set list's first free run long enough when `at` is none (no
    // run: nothing happens and nothing is said). Through the guard, in one commit against the project
    // shown; the moved slots become the selection on their page of the destination, which becomes the
    // current set list. A refusal writes the core's sentence alone.
    void transferTargetSelection(bool copying, std::optional<UUID> to, std::optional<int> at);
    // Takes the active slots out of the current set list, through the guard; their positions stay free
    // and the selection is let go. A refusal says "Auswahl nicht entfernt: " and why.
    void removeTargetSelection();
    // Writes the given settings into every active slot (names, comments and sounds stay); the selection
    // stays. A refusal says "Auswahl nicht geändert: " and why. Nothing while work runs; the batch
    // inspector that calls it is the editor being saved, so it asks nothing.
    void editTargetSelection(const BatchSlotValues& values);

    // The slot clipboard: the rows stay here, `clipboard` gets only the marker. The window uses the
    // desktop's clipboard; tests hand in one in memory. The clipboard must outlive the controller.
    void setClipboard(TextClipboard& clipboard) { clipboard_ = &clipboard; }
    const std::optional<SlotClipboard>& slotClipboard() const noexcept { return slotClipboard_; }
    // Copies (or marks for a move, `cutting`) the active positions, gaps included, through the guard;
    // the project and the selection stay.
    void copyTargetSlots(bool cutting);
    // A clipboard of this project whose marker is still the clipboard's text, and no work running.
    bool canPasteSlots() const;
    // Puts the clipboard's rows from the insertion position on, through the guard: the range is cleared
    // first, a free row leaves its position free. Copies get new ids and the clipboard stays; a cut moves
    // its slots when they still stand as they were cut and is then used up.
    void pasteTargetSlots();

    // Whole set lists. Every action runs through the guard and is ignored while work runs, without a
    // project or for a set list the project does not hold.
    //
    // The window's questions; without them, actions that must ask do nothing. They must outlive the
    // controller.
    void setPrompts(SetlistPrompts& prompts) { prompts_ = &prompts; }
    // The set list copied or cut last; kept in memory only, replaced by each copy or cut and used up
    // only by a cut that was pasted.
    const std::optional<SetlistClipboard>& setlistClipboard() const noexcept { return setlistClipboard_; }
    // The clipboard belongs to the project shown: "Einfügen" is offered.
    bool canPasteSetlist() const;
    // A row dragged before row `before` (0 … the number of set lists): the set list moves there and
    // becomes the current one.
    void moveDraftSetlist(const UUID& id, int before);
    // A menu action on set list `id`: a question (rename, replacing by a copy, clearing), a clipboard
    // change (copy, cut) or a move (pasting a cut set list).
    void handleSetlistAction(const UUID& id, SetlistMenuAction action);
    // Commits one action on a whole set list against the project shown and makes `selected` the
    // current set list with nothing selected in it; "Setlist-Änderung gespeichert. Rückgängig mit
    // Strg+Z.", or "Setlist nicht geändert: " and why. `done` learns whether it was committed; false at
    // once, with nothing said, while work runs or without a project file. A copy with own combis says
    // "Lege eigene Combi-Variante an …" while it runs and can be cancelled.
    void applySetlistAction(const SetlistChange& action, const UUID& selected,
                            std::function<void(bool)> done = {});

    // Placing one sound of the library into a set list. `sound` is the row the user started from (none
    // from a slot tile), `at` the tile's position. Through the guard and only while nothing runs and a
    // project with a set list is shown: the current set list (else the first), the given position (else
    // its first free one, else 0) become a new request, and the last placement's error is let go.
    void beginLibrarySetlist(std::optional<SoundBrowserRow> sound, std::optional<int> at);
    const std::optional<LibrarySetlistRequest>& librarySetlistRequest() const noexcept {
        return librarySetlistRequest_;
    }
    const std::optional<QString>& librarySetlistError() const noexcept { return librarySetlistError_; }
    // Places `sound` at `position` of set list `list` for the dialog of `request` in the background,
    // replacing what stands there; the dialog stays open. Refused with "Das Projekt wurde inzwischen
    // geändert. Bitte erneut prüfen." while work runs, without a project or when `request` is no longer
    // the one shown. The committed project is taken while the window still shows the project and file
    // the placement started from (also when the dialog was closed meanwhile, so the window never keeps a
    // project older than its file); the placed slot becomes the selection only while the request is
    // still shown, "Setlists" is the section, `list` the current set list and `position` selected.
    void applyLibrarySetlist(const SoundBrowserRow& sound, const UUID& list, int position,
                             const LibrarySetlistRequest& request);
    // True while a placement runs.
    bool librarySetlistRunning() const noexcept { return librarySetlistRunning_; }
    // Closes the dialog: the request is let go. A placement still running then commits as it was asked to
    // but selects nothing (the dialog itself cannot be dismissed while it runs).
    void closeLibrarySetlist();
    // The shown section, which decides whether a placement selects its slot; "Setlists" without it.
    void setNavigation(const WorkspaceNavigation& navigation) { navigation_ = &navigation; }

Q_SIGNALS:
    // Emitted after the library request or its error changed.
    void librarySetlistChanged();
    // Emitted after the page, search, multi-selection mode, selection or insertion position changed.
    void targetChanged();
    // Emitted after the set-list clipboard was replaced or used up.
    void setlistClipboardChanged();
    // Emitted before a set-list question is asked: the chooser's popover closes.
    void setlistChooserCloseRequested();

private:
    struct TakeOver;

    // Without `dropPosition` the chosen slots go into the first free run; with it they go from there
    // on, replacing the slots that stand there.
    void addSelectedSlotUnchecked(std::optional<int> dropPosition = std::nullopt);
    void moveDraftPositions(const SlotDragPayload::ProjectPositions& payload, int position);
    void moveDraftSlots(const SlotDragPayload::Project& payload, int position);
    void moveFailed(const std::exception_ptr& error);
    static QString movedStatus(int count);
    // Selects the slots a take-over placed, shows their page and gives the status sentence.
    QString tookOver(const std::vector<UUID>& placed, int start);
    void selectTargetPositionUnchecked(int position, Qt::KeyboardModifiers modifiers);
    void selectTargetPageUnchecked(SelectionScope scope, bool adding);
    // Installs a position selection: the slots at those positions become the selected slots, the
    // focused slot the one at `focus` when selected, else the first selected one.
    void selectPositions(std::set<int> positions, std::optional<int> focus);
    // The focused slot with its rule: none empties the slot selection, a slot outside it becomes the
    // selection alone.
    void setSelectedDraftSlot(std::optional<UUID> slot);
    void startOverOnSetlist();
    void forgetVanishedSlots();
    std::optional<int> positionOf(const UUID& slot) const;
    void copyTargetSlotsUnchecked(bool cutting);
    void pasteTargetSlotsUnchecked();
    void transferTargetSelectionUnchecked(bool copying, std::optional<UUID> to, std::optional<int> at);
    void removeTargetSelectionUnchecked();
    // Selects `count` positions from `start` with the slots `placed`, on the page of `start`.
    void selectPlaced(const std::vector<UUID>& placed, int start, int count);
    void handleSetlistActionUnchecked(const UUID& id, SetlistMenuAction action);
    void pasteSetlist(const DraftSetlist& target);
    void openLibrarySetlist(const std::optional<SoundBrowserRow>& sound, std::optional<int> at);
    void finishLibrarySetlist(TaskOutcome<KronosProject> outcome, const UUID& list, int position,
                              const UUID& request, const std::filesystem::path& url,
                              const KronosProject& started);
    void confirmThenApply(const SetlistConfirmation& confirmation, const SetlistChange& action,
                          const UUID& selected);

    TaskRunner& tasks_;
    WorkspaceGuard& guard_;
    ProjectSession& project_;
    SourceSession& source_;
    int targetPage_ = 0;
    QString targetSearch_;
    bool targetMultiMode_ = false;
    std::set<UUID> selectedTargetSlots_;
    std::set<int> selectedTargetPositions_;
    std::optional<int> targetPositionAnchor_;
    std::optional<UUID> targetSelectionAnchor_;
    std::optional<UUID> selectedDraftSlot_;
    int targetInsertionPosition_ = 0;
    MemoryClipboard memoryClipboard_;
    TextClipboard* clipboard_ = &memoryClipboard_;
    std::optional<SlotClipboard> slotClipboard_;
    SetlistPrompts* prompts_ = nullptr;
    std::optional<SetlistClipboard> setlistClipboard_;
    std::optional<LibrarySetlistRequest> librarySetlistRequest_;
    std::optional<QString> librarySetlistError_;
    bool librarySetlistRunning_ = false;
    const WorkspaceNavigation* navigation_ = nullptr;
};

} // namespace tessaro::app
