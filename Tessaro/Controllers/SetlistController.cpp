/*
 * Keeps the selection, page and insertion place of the target set list and turns clicks, drops,
 * clipboard and menu actions into edits of the project. Many entry points pass through
 * guard_.requestDetailNavigation and do their work in an "Unchecked" method, which tests its
 * preconditions itself. Edits run as background tasks on copied values, mostly through
 * project_.commit, and their callbacks report a status and select the result. The selection is
 * held twice, as slot ids and as positions, because empty places can be selected too;
 * activeTargetIDs and activeTargetPositions reconcile the two with the current set list. Code that
 * writes these fields directly has to emit targetChanged afterwards.
 */
#include "Tessaro/Controllers/SetlistController.h"

#include "Document/PCGDraftSlotReader.h"
#include "Document/SlotBatchError.h"
#include "Browser/ProjectLibrarySetlist.h"
#include "Slots/SourceSlotTakeOver.h"
#include "Support/Error.h"
#include "Tessaro/Controllers/ErrorDescription.h"
#include "Tessaro/Controllers/ProgressTexts.h"
#include "Tessaro/Controllers/SelectionRules.h"
#include "WholeSet/WholeSetExporter.h"

#include <algorithm>
#include <filesystem>
#include <type_traits>
#include <unordered_set>
#include <variant>

namespace tessaro::app {

namespace {

namespace fs = std::filesystem;

const QString kTakeOverKey = QStringLiteral("sourceArchive");
// Shared by both kinds of drop move, by positions and by slot ids.
const QString kMoveKey = QStringLiteral("slotDropMove");
// Shared by transferring, removing, editing and pasting the selection.
const QString kSelectionEditKey = QStringLiteral("targetSelectionEdit");
const QString kSetlistActionKey = QStringLiteral("setlistAction");

// The status sentence `sentence` (with the place "%1") naming the error's description.
QString failure(const QString& sentence, const std::exception_ptr& error) {
    // The description replaces "%1", so a sentence without that place would lose the reason for
    // the failure.
    return sentence.arg(QString::fromStdString(errorDescription(error)));
}

} // namespace

// Everything the take-over's background work needs, copied on the interface thread when it starts.
struct SetlistController::TakeOver {
    fs::path projectURL;
    // The project as it stood when the take-over began, handed to the core together with the
    // file's path.
    KronosProject expected;
    SourceVersion version;
    fs::path sourceURL;
    std::vector<PCGSlotSummary> slots; // in placement order
    UUID setlist;
    // Position for the first of the slots: a place dropped on, or the start of a free range.
    int start = 0;
    // Refusing is the default; a drop onto a position switches to replacing, since the user picked
    // that place.
    ProjectSlotBatchEditor::Occupied occupied = ProjectSlotBatchEditor::Occupied::refuse;
    PCGSetListReader::DraftSlotObserver madeSlots;     // counts the slots read, for the status bar
    ProjectSourceArchive::CaptureObserver copiedFiles; // counts the source's files while it is archived

    // The new slots' ids in order; the work and its errors are the core's take-over.
    std::vector<UUID> run() const {
        // Runs off the interface thread and therefore reads nothing but the members of this
        // struct. The result is what tookOver later selects, with its first id becoming the
        // focused slot.
        return SourceSlotTakeOver::takeOver(slots, version, sourceURL, setlist, start, projectURL, expected,
                                            WholeSetExporter::exportWriters().exportFolders, madeSlots,
                                            copiedFiles, occupied);
    }
};

SetlistController::SetlistController(TaskRunner& tasks, WorkspaceGuard& guard, ProjectSession& project,
                                     SourceSession& source, QObject* parent)
    : QObject(parent), tasks_(tasks), guard_(guard), project_(project), source_(source) {
    // Changing the set list drops the whole selection, while a changed project drops just the
    // slots that are gone. Keeping the two apart lets a selection survive ordinary edits of the
    // same set list.
    connect(&project_, &ProjectSession::selectedSetlistChanged, this, &SetlistController::startOverOnSetlist);
    connect(&project_, &ProjectSession::projectChanged, this, &SetlistController::forgetVanishedSlots);
    // The page and selection start over through selectedSetlistChanged; another set is searched afresh.
    connect(&project_, &ProjectSession::workingSetActivated, this, [this] { setTargetSearch(QString()); });
    // Undo and redo may bring back another state of the slots, so the focus is given up. The
    // signal is emitted here because setSelectedDraftSlot emits none.
    connect(&project_, &ProjectSession::historyRestored, this, [this] {
        setSelectedDraftSlot(std::nullopt);
        Q_EMIT targetChanged();
    });
}

// Gives a pointer into the current set list, not a copy, or null when nothing is focused or the
// focused id is no longer there. Don't keep it across a change of the project.
const DraftSlot* SetlistController::focusedDraftSlot() const {
    const DraftSetlist* setlist = project_.currentDraftSetlist();
    if (!selectedDraftSlot_ || setlist == nullptr) {
        return nullptr;
    }
    const auto found = std::find_if(setlist->slots.begin(), setlist->slots.end(),
                                    [&](const DraftSlot& slot) { return slot.id == *selectedDraftSlot_; });
    return found == setlist->slots.end() ? nullptr : &*found;
}

void SetlistController::setTargetPage(int page) {
    // Out-of-range pages are clamped before the comparison, so paging back from page 0 counts as
    // no change and emits nothing.
    page = std::clamp(page, 0, kPages - 1);
    if (page == targetPage_) {
        return;
    }
    targetPage_ = page;
    const std::optional<int> focused = selectedDraftIndex();
    // The insertion place follows the page: it is the focused slot if that stands on the new page,
    // otherwise the page's first position. A paste right after paging thus lands on the page in
    // view. Integer division gives the page of a position.
    targetInsertionPosition_ =
        focused && *focused / kPositionsPerPage == page ? *focused : page * kPositionsPerPage;
    Q_EMIT targetChanged();
}

void SetlistController::setTargetSearch(const QString& search) {
    if (search == targetSearch_) {
        return;
    }
    targetSearch_ = search;
    Q_EMIT targetChanged();
}

bool SetlistController::matchesTargetSearch(const DraftSlot& slot) const {
    // An empty search matches every slot; otherwise any part of the name does, whatever its case.
    return targetSearch_.isEmpty() ||
           QString::fromStdString(slot.name).contains(targetSearch_, Qt::CaseInsensitive);
}

void SetlistController::setTargetMultiMode(bool on) {
    if (on == targetMultiMode_) {
        return;
    }
    targetMultiMode_ = on;
    Q_EMIT targetChanged();
}

// Looks the position up through positionedSlots instead of counting in setlist->slots, since a set
// list can have gaps and an index among the slots is then not a place. A slot that is not in the
// current set list gives nullopt.
std::optional<int> SetlistController::positionOf(const UUID& slot) const {
    const DraftSetlist* setlist = project_.currentDraftSetlist();
    if (setlist == nullptr) {
        return std::nullopt;
    }
    for (const PositionedSlot& positioned : setlist->positionedSlots()) {
        if (positioned.slot.id == slot) {
            return static_cast<int>(positioned.position);
        }
    }
    return std::nullopt;
}

std::optional<int> SetlistController::selectedDraftIndex() const {
    return selectedDraftSlot_ ? positionOf(*selectedDraftSlot_) : std::nullopt;
}

// Gives the slots an action applies to. Selected ids count only if they are still in the set list:
// with A and B selected and B deleted, the result is A. If none remain, the focused slot stands
// in, provided it still exists, so actions also work on a merely focused slot.
std::set<UUID> SetlistController::activeTargetIDs() const {
    const DraftSetlist* setlist = project_.currentDraftSetlist();
    if (setlist == nullptr) {
        return {};
    }
    std::set<UUID> selected;
    bool holdsFocused = false;
    for (const DraftSlot& slot : setlist->slots) {
        if (selectedTargetSlots_.contains(slot.id)) {
            selected.insert(slot.id);
        }
        holdsFocused = holdsFocused || (selectedDraftSlot_ && slot.id == *selectedDraftSlot_);
    }
    if (selected.empty() && holdsFocused) {
        selected.insert(*selectedDraftSlot_);
    }
    return selected;
}

// Gives the places an action applies to, including selected empty ones, which activeTargetIDs
// cannot express. The stored positions are trusted only while the slots standing on them are
// exactly the active ones.
std::set<int> SetlistController::activeTargetPositions() const {
    const DraftSetlist* setlist = project_.currentDraftSetlist();
    if (setlist == nullptr) {
        return {};
    }
    const std::set<UUID> active = activeTargetIDs();
    if (!selectedTargetPositions_.empty()) {
        std::set<UUID> standing;
        for (const int position : selectedTargetPositions_) {
            // Empty places add nothing to the comparison. With only empty places selected and no
            // focus, both sets are empty and equal, so the empty places are returned as the
            // selection.
            if (const std::optional<DraftSlot> slot = setlist->slot(position)) {
                standing.insert(slot->id);
            }
        }
        if (standing == active) {
            return selectedTargetPositions_;
        }
    }
    // The stored positions are missing or outdated, for example after a selected slot moved
    // elsewhere. The places are then worked out from the ids, which loses selected empty places
    // but does not hit a slot the user did not pick.
    std::set<int> positions;
    for (const PositionedSlot& positioned : setlist->positionedSlots()) {
        if (active.contains(positioned.slot.id)) {
            positions.insert(static_cast<int>(positioned.position));
        }
    }
    return positions;
}

void SetlistController::selectTargetPosition(int position, Qt::KeyboardModifiers modifiers) {
    // Captures by value, so the click keeps its position and modifiers whenever the guard lets it
    // through.
    guard_.requestDetailNavigation(
        [this, position, modifiers] { selectTargetPositionUnchecked(position, modifiers); });
}

void SetlistController::selectTargetPositionUnchecked(int position, Qt::KeyboardModifiers modifiers) {
    // Checked here and not before the guard, because the state that counts is the one at the time
    // the click takes effect.
    if (tasks_.loading() || position < 0 || position >= kPositions ||
        project_.currentDraftSetlist() == nullptr) {
        return;
    }
    std::set<int> positions = activeTargetPositions();
    // The place clicked last is the preferred anchor. After actions that recorded only a slot,
    // such as a take-over, the anchor is that slot's present position.
    std::optional<int> anchor = targetPositionAnchor_;
    if (!anchor && targetSelectionAnchor_) {
        anchor = positionOf(*targetSelectionAnchor_);
    }
    const bool command = modifiers.testFlag(Qt::ControlModifier);
    // Without Shift, or with no anchor to extend from, the click sets a new anchor: it toggles the
    // place with Ctrl or in multi mode and otherwise replaces the selection. A Shift click leaves
    // the anchor alone, so clicking 7 and then 5 after an anchor at 3 extends from 3 both times.
    if (!modifiers.testFlag(Qt::ShiftModifier) || !anchor) {
        if (command || targetMultiMode_) {
            SelectionRules::toggle(positions, position);
        } else {
            positions = {position};
        }
        targetPositionAnchor_ = position;
    } else {
        // Shift alone replaces the selection with the range from the anchor; Ctrl+Shift adds the
        // range to what was selected.
        if (!command) {
            positions.clear();
        }
        positions.merge(SelectionRules::range(*anchor, position));
    }
    // Set for empty places as well, which is how a click on an empty place chooses where a paste
    // goes.
    targetInsertionPosition_ = position;
    selectPositions(std::move(positions), position);
    Q_EMIT targetChanged();
}

// Stores the positions, derives ids, focus and slot anchor from them, and emits nothing, so
// callers send targetChanged. targetPositionAnchor_ must already have its new value, because the
// slot anchor is read from it at the end.
void SetlistController::selectPositions(std::set<int> positions, std::optional<int> focus) {
    const DraftSetlist* setlist = project_.currentDraftSetlist();
    selectedTargetPositions_ = std::move(positions);
    selectedTargetSlots_.clear();
    std::optional<UUID> focused;
    if (setlist != nullptr) {
        for (const int position : selectedTargetPositions_) {
            if (const std::optional<DraftSlot> slot = setlist->slot(position)) {
                selectedTargetSlots_.insert(slot->id);
            }
        }
        if (focus) {
            // The wished focus is taken only if its slot is part of the selection. A Ctrl click
            // that deselects a place therefore does not leave the focus on it.
            if (const std::optional<DraftSlot> slot = setlist->slot(*focus);
                slot && selectedTargetSlots_.contains(slot->id)) {
                focused = slot->id;
            }
        }
        if (!focused) {
            // Falls back to the first selected slot that positionedSlots lists, so a selection
            // holding at least one slot has a focus.
            for (const PositionedSlot& positioned : setlist->positionedSlots()) {
                if (selectedTargetSlots_.contains(positioned.slot.id)) {
                    focused = positioned.slot.id;
                    break;
                }
            }
        }
    }
    setSelectedDraftSlot(focused);
    // An anchor on an empty place has no slot, so the slot anchor stays empty then and the
    // position anchor alone carries on.
    targetSelectionAnchor_.reset();
    if (targetPositionAnchor_ && setlist != nullptr) {
        if (const std::optional<DraftSlot> slot = setlist->slot(*targetPositionAnchor_)) {
            targetSelectionAnchor_ = slot->id;
        }
    }
}

void SetlistController::selectTargetPage(SelectionScope scope, bool adding) {
    guard_.requestDetailNavigation([this, scope, adding] { selectTargetPageUnchecked(scope, adding); });
}

void SetlistController::selectTargetPageUnchecked(SelectionScope scope, bool adding) {
    std::set<int> positions;
    // Covers the half-open range from first to first + count: the whole set list, or the places of
    // the visible page, empty ones included.
    const int first = scope == SelectionScope::all ? 0 : targetPage_ * kPositionsPerPage;
    const int count = scope == SelectionScope::all ? kPositions : kPositionsPerPage;
    for (int position = first; position < first + count; ++position) {
        positions.insert(position);
    }
    // Adding matters only for a page; the scope "all" already contains every position.
    if (scope == SelectionScope::page && adding) {
        const std::set<int> active = activeTargetPositions();
        positions.insert(active.begin(), active.end());
    }
    // The set is ordered, so this is the lowest position. When adding, that can lie on an earlier
    // page: with place 2 already selected, the anchor becomes 2 and not the start of the visible
    // page.
    targetPositionAnchor_ = *positions.begin();
    selectPositions(std::move(positions), std::nullopt);
    // Replaces the slot anchor selectPositions has just derived, since the lowest place may be
    // empty while the focused slot is the first one that exists.
    targetSelectionAnchor_ = selectedDraftSlot_;
    Q_EMIT targetChanged();
}

// Selects one slot by id without asking the guard. The positions are cleared so that
// activeTargetPositions looks the slot up instead of comparing it with an older selection.
void SetlistController::selectDraftSlot(const UUID& slot) {
    selectedTargetSlots_ = {slot};
    selectedTargetPositions_.clear();
    selectedDraftSlot_ = slot;
    Q_EMIT targetChanged();
}

void SetlistController::clearTargetSelection() {
    guard_.requestDetailNavigation([this] {
        selectedTargetSlots_.clear();
        selectedTargetPositions_.clear();
        targetPositionAnchor_.reset();
        setSelectedDraftSlot(std::nullopt);
        Q_EMIT targetChanged();
    });
}

void SetlistController::setSelectedDraftSlot(std::optional<UUID> slot) {
    // Every focus change that goes through here passes the set of selected slots along as well.
    // Callers that set both fill selectedTargetSlots_ first.
    SelectionRules::focus(selectedDraftSlot_, selectedTargetSlots_, slot);
}

void SetlistController::chooseDraftSetlist(const UUID& id) {
    // Only switches the project's set list; the panel's own state is reset by startOverOnSetlist
    // when the session signals the change.
    guard_.requestDetailNavigation([this, id] { project_.selectDraftSetlist(id); });
}

// Resets the fields directly and emits once at the end. Calling setTargetPage instead would return
// early on page 0 and otherwise emit in the middle of the reset.
void SetlistController::startOverOnSetlist() {
    targetInsertionPosition_ = 0;
    selectedTargetSlots_.clear();
    selectedTargetPositions_.clear();
    targetPositionAnchor_.reset();
    targetSelectionAnchor_.reset();
    setSelectedDraftSlot(std::nullopt);
    targetPage_ = 0;
    Q_EMIT targetChanged();
}

void SetlistController::forgetVanishedSlots() {
    const DraftSetlist* setlist = project_.currentDraftSetlist();
    // Stays empty without a current set list, in which case all selected ids and the focus are
    // dropped.
    std::set<UUID> present;
    if (setlist != nullptr) {
        for (const DraftSlot& slot : setlist->slots) {
            present.insert(slot.id);
        }
    }
    // Only ids are removed. The selected positions remain, because a place still exists when its
    // slot is gone; activeTargetPositions decides later whether they still fit.
    std::erase_if(selectedTargetSlots_, [&present](const UUID& id) { return !present.contains(id); });
    if (selectedDraftSlot_ && !present.contains(*selectedDraftSlot_)) {
        selectedDraftSlot_.reset();
    }
    Q_EMIT targetChanged();
}

// The flag beside the text tells names taken from files or folders (true) from fixed wording of
// the interface (false).
ShownText SetlistController::targetSetTitle() const {
    // A set the user builds anew is named by its project, not by the file of its empty base.
    if (const std::optional<fs::path> base = project_.fullSetBasePCG(); base && !project_.targetIsNewSet()) {
        // The stem drops the extension, so a base file "LIVE.PCG" is shown as "LIVE".
        return {QString::fromStdString(base->stem().string()), true};
    }
    const std::optional<fs::path>& url = project_.projectURL();
    if (!url) {
        return {QStringLiteral("Kein Ziel geöffnet"), false};
    }
    const std::string folder = url->parent_path().filename().string();
    // A folder named by a UUID has no name the user would recognise, so the fixed wording for a
    // new set is shown instead.
    if (UUID::fromString(folder)) {
        return {QStringLiteral("Neues Set"), false};
    }
    return {QString::fromStdString(folder), true};
}

QString SetlistController::targetSetlistTitle() const {
    if (const std::optional<KronosProject>& project = project_.project()) {
        const auto& setlists = project->draftSetlists;
        for (std::size_t index = 0; index < setlists.size(); ++index) {
            if (setlists[index].id == project_.selectedDraftSetlist()) {
                // The index is counted from 0 and padded to three digits: the eighth set list
                // "Gig" reads "007 · Gig". The name is put in last, so a "%1" or "%2" inside it is
                // left as typed.
                return QStringLiteral("%1 \u00B7 %2")
                    .arg(static_cast<int>(index), 3, 10, QLatin1Char('0'))
                    .arg(QString::fromStdString(setlists[index].name));
            }
        }
    }
    return QStringLiteral("Keine Setlist");
}

// Asks only for a selected source slot and at least one place left. Whether a larger selection
// fits is decided by addSelectedSlotUnchecked, which can explain a refusal in the status bar.
bool SetlistController::canTakeOver() const {
    const DraftSetlist* setlist = project_.currentDraftSetlist();
    return source_.selectedSlot() && !tasks_.loading() && setlist != nullptr &&
           setlist->slots.size() < static_cast<std::size_t>(kPositions);
}

void SetlistController::takeOverSourceSlot(int slot) {
    // Tested before the source selection is changed, so a click during a running task leaves that
    // selection as it was.
    if (tasks_.loading()) {
        return;
    }
    source_.selectSingleSourceSlot(slot);
    addSelectedSlot();
}

void SetlistController::addSelectedSlot() {
    guard_.requestDetailNavigation([this] { addSelectedSlotUnchecked(); });
}

// Takes over the chosen source slots, either at dropPosition, replacing what stands there, or in
// the first free range that holds them. The checks run from cheap to specific, and nothing is
// started unless the whole selection can be placed.
void SetlistController::addSelectedSlotUnchecked(std::optional<int> dropPosition) {
    const DraftSetlist* setlist = project_.currentDraftSetlist();
    if (tasks_.loading() || !source_.sourceURL() || !source_.sourceVersion() || !project_.projectURL() ||
        setlist == nullptr || !project_.project()) {
        return;
    }
    std::vector<PCGSlotSummary> chosen = source_.chosenSlots();
    if (chosen.empty()) {
        return;
    }
    // Read before chosen is moved into the request, after which its size could no longer be relied
    // on.
    const auto count = static_cast<std::int64_t>(chosen.size());
    // Counts places in total. A drop skips this test, as it may replace slots and so does not need
    // that many free places.
    if (!dropPosition && static_cast<std::int64_t>(setlist->slots.size()) + count > kPositions) {
        tasks_.setStatus(
            count == 1 ? QStringLiteral("Nicht genügend freie Slots: Die gesamte Auswahl benötigt %1 Platz.")
                             .arg(count)
                       : QStringLiteral("Nicht genügend freie Slots: Die gesamte Auswahl benötigt %1 Plätze.")
                             .arg(count));
        return;
    }
    // Enough free places do not mean a free range: if only places 3 and 9 are free, two slots pass
    // the count above but find no start here.
    const std::optional<std::int64_t> start =
        dropPosition ? std::optional<std::int64_t>(*dropPosition) : setlist->firstFreeRange(count, 0);
    if (!start) {
        tasks_.setStatus(QStringLiteral("Kein ausreichend großer freier Zielbereich."));
        return;
    }
    // Copies what the background work needs; the values follow the order of the struct's members.
    // The set list is passed as an id, because the pointer belongs to the project as it is now.
    const TakeOver request{*project_.projectURL(),
                           *project_.project(),
                           *source_.sourceVersion(),
                           *source_.sourceURL(),
                           std::move(chosen),
                           setlist->id,
                           static_cast<int>(*start),
                           dropPosition ? ProjectSlotBatchEditor::Occupied::replace
                                        : ProjectSlotBatchEditor::Occupied::refuse,
                           tasks_.progressObserver(slotProgress),
                           tasks_.progressObserver(fileProgress)};
    tasks_.setStatus(count == 1 ? QStringLiteral("Sichere %1 Slot und seine Quellversion …").arg(count)
                                : QStringLiteral("Sichere %1 Slots und ihre Quellversion …").arg(count));
    // Cancelling is allowed here, unlike for moves within the project, so the failure callback has
    // to tell a cancelled run from a failed one.
    project_.commit<std::vector<UUID>>(
        kTakeOverKey, TaskRunner::Cancellation::allowed, [request] { return request.run(); },
        [this](const TaskOutcome<std::vector<UUID>>& outcome) {
            tasks_.setStatus(outcome.cancelled
                                 ? QStringLiteral("Übernahme abgebrochen; keine Slots übernommen.")
                                 : failure(QStringLiteral("Auswahl nicht übernommen: %1"), outcome.error));
        },
        [this, start = request.start](const std::vector<UUID>& placed) { return tookOver(placed, start); });
    tasks_.setProgress(0, static_cast<std::size_t>(count), slotProgress);
}

QString SetlistController::tookOver(const std::vector<UUID>& placed, int start) {
    // The ids are set before the focus and the page, because setTargetPage reads the focused slot
    // to choose the insertion place.
    selectedTargetSlots_ = std::set<UUID>(placed.begin(), placed.end());
    if (!placed.empty()) {
        setSelectedDraftSlot(placed.front());
        targetSelectionAnchor_ = placed.front();
    }
    // Emitted separately, since setTargetPage emits nothing when the slots landed on the page
    // already shown.
    Q_EMIT targetChanged();
    setTargetPage(start / kPositionsPerPage);
    return placed.size() == 1
               ? QStringLiteral("%1 Slot und Quellversion gesichert. Klangabhängigkeiten werden "
                                "beim Export geprüft.")
                     .arg(placed.size())
               : QStringLiteral("%1 Slots und Quellversion gesichert. Klangabhängigkeiten werden "
                                "beim Export geprüft.")
                     .arg(placed.size());
}

// Answers whether a dragged text may be dropped on a position, without changing anything, so it
// can be asked repeatedly during a drag. Text that is no slot payload is simply refused.
bool SetlistController::canReceiveSlotDrop(const QString& text, int position) const {
    const std::optional<KronosProject>& project = project_.project();
    if (tasks_.loading() || guard_.hasUnsavedEdits() || !project) {
        return false;
    }
    const std::optional<SlotDragPayload> payload = SlotDragPayload::fromText(text.toStdString());
    if (!payload) {
        return false;
    }
    // The slot numbers present in the source's selected list. The payload is checked against them,
    // so a drag from the source is judged by what the source shows now.
    std::unordered_set<std::int64_t> available;
    for (const PCGSlotSummary& slot : source_.slots()) {
        if (slot.setlist == source_.selectedList()) {
            available.insert(slot.slot);
        }
    }
    const std::optional<UUID> version =
        source_.sourceVersion() ? std::optional<UUID>(source_.sourceVersion()->id) : std::nullopt;
    return payload->canDrop(*project, project_.selectedDraftSetlist(), position, version,
                            source_.selectedList(), available, SlotDropOptions{true, true, true});
}

// Performs a drop and returns whether it was accepted; true means the work was handed on, not that
// it has finished. Later failures appear in the status bar.
bool SetlistController::receiveDrop(const QStringList& texts, int position) {
    // Asked before canReceiveSlotDrop, which would also refuse but without saying why.
    if (guard_.hasUnsavedEdits()) {
        tasks_.setStatus(
            QStringLiteral("Bitte die ungespeicherten Änderungen vor dem Ablegen speichern oder verwerfen."));
        return false;
    }
    // Only the first text counts. The test for an empty list must come before front().
    if (tasks_.loading() || texts.isEmpty() || !canReceiveSlotDrop(texts.front(), position)) {
        return false;
    }
    if (project_.currentDraftSetlist() == nullptr || !project_.projectURL() || !project_.project()) {
        return false;
    }
    // The check has just parsed the text and compared its ids as UUIDs, so the branches below work on
    // the parsed form: a text in lower case means the same slots as its upper-case spelling.
    const SlotDragPayload payload = *SlotDragPayload::fromText(texts.front().toStdString());
    // A payload is one of three kinds: places of the project, slots of the project, or slots of
    // the source. With the first two handled, std::get can rely on the third.
    if (const auto* grid = std::get_if<SlotDragPayload::ProjectPositions>(&payload.value)) {
        moveDraftPositions(*grid, position);
        return true;
    }
    if (const auto* drafts = std::get_if<SlotDragPayload::Project>(&payload.value)) {
        moveDraftSlots(*drafts, position);
        return true;
    }
    const auto& sources = std::get<SlotDragPayload::Source>(payload.value);
    source_.selectSourceSlots(std::set<int>(sources.slots.begin(), sources.slots.end()));
    // Fewer chosen slots than dragged ones means that part of the drag cannot be taken over. The
    // drop is then refused as a whole instead of placing the rest.
    if (source_.chosenSlots().size() != sources.slots.size()) {
        tasks_.setStatus(
            QStringLiteral("Die gesamte Auswahl passt nicht in diese Setlist oder ist ungültig."));
        return false;
    }
    // Calls the unchecked method directly, since unsaved edits were already ruled out at the top.
    addSelectedSlotUnchecked(position);
    return true;
}

// Moves whole places, empty ones included, and replaces what stands at the target. Expects a
// current set list, a project and its path, which receiveDrop has checked.
void SetlistController::moveDraftPositions(const SlotDragPayload::ProjectPositions& payload, int position) {
    const std::set<std::int64_t> positions(payload.positions.begin(), payload.positions.end());
    const UUID to = project_.currentDraftSetlist()->id;
    // Counts places, not slots: dragging places 2, 3 and 4 with 3 empty gives 3, and three target
    // places are selected afterwards although only two slots moved.
    const int count = static_cast<int>(payload.positions.size());
    project_.commit<std::vector<UUID>>(
        kMoveKey, TaskRunner::Cancellation::runsToEnd,
        [positions, from = payload.setlist, to, position, url = *project_.projectURL(),
         expected = *project_.project()] {
            return ProjectSlotBatchEditor::relocatePositions(
                positions, from, to, position, ProjectSlotBatchEditor::Transfer::move,
                ProjectSlotBatchEditor::Occupied::replace, std::nullopt, url, expected);
        },
        [this](const TaskOutcome<std::vector<UUID>>& outcome) { moveFailed(outcome.error); },
        [this, position, count](const std::vector<UUID>& moved) {
            selectPlaced(moved, position, count);
            return movedStatus(count);
        });
}

// Moves slots by id, so empty places play no part and the result is selected through the ids the
// editor returns.
void SetlistController::moveDraftSlots(const SlotDragPayload::Project& payload, int position) {
    const std::unordered_set<UUID> ids(payload.slots.begin(), payload.slots.end());
    const UUID to = project_.currentDraftSetlist()->id;
    project_.commit<std::vector<UUID>>(
        kMoveKey, TaskRunner::Cancellation::runsToEnd,
        [ids, from = payload.setlist, to, position, url = *project_.projectURL(),
         expected = *project_.project()] {
            // The editor gets the address of the lambda's own copy, which lives as long as the
            // call.
            return ProjectSlotBatchEditor::relocate(
                ids, from, to, position, ProjectSlotBatchEditor::Transfer::move,
                ProjectSlotBatchEditor::Occupied::replace, url, &expected);
        },
        [this](const TaskOutcome<std::vector<UUID>>& outcome) { moveFailed(outcome.error); },
        [this, position](const std::vector<UUID>& moved) {
            selectedTargetSlots_ = std::set<UUID>(moved.begin(), moved.end());
            selectedDraftSlot_ = moved.empty() ? std::nullopt : std::optional<UUID>(moved.front());
            // The page is set directly below and not through setTargetPage, which could put the
            // insertion place somewhere other than the drop position.
            targetInsertionPosition_ = position;
            if (const std::optional<int> first = selectedDraftIndex()) {
                targetPage_ = *first / kPositionsPerPage;
            }
            Q_EMIT targetChanged();
            return movedStatus(static_cast<int>(moved.size()));
        });
}

// Writes the drag text for the tile at position: the whole selection if the tile belongs to it,
// otherwise that tile alone. The selection itself is not changed by starting a drag.
QString SetlistController::targetDragPayload(int position) const {
    const DraftSetlist* setlist = project_.currentDraftSetlist();
    if (setlist == nullptr || !project_.project()) {
        return {};
    }
    std::set<int> dragged = activeTargetPositions();
    if (!dragged.contains(position)) {
        dragged = {position};
    }
    SlotDragPayload::ProjectPositions payload{project_.project()->id, setlist->id, {}, {}};
    for (const int place : dragged) {
        const std::optional<DraftSlot> slot = setlist->slot(place);
        // The two lists run in parallel, one id per place and nullopt for an empty one. Both must
        // grow together, or the ids would describe the wrong places.
        payload.positions.push_back(place);
        payload.expectedIDs.push_back(slot ? std::optional<UUID>(slot->id) : std::nullopt);
    }
    return QString::fromStdString(SlotDragPayload::text(payload));
}

// Selects the target range after a move or paste. It takes the count separately from the ids
// because empty places have no id: two slots placed in a range of three from 10 select places 10,
// 11 and 12.
void SetlistController::selectPlaced(const std::vector<UUID>& placed, int start, int count) {
    selectedTargetSlots_ = std::set<UUID>(placed.begin(), placed.end());
    selectedDraftSlot_ = placed.empty() ? std::nullopt : std::optional<UUID>(placed.front());
    selectedTargetPositions_.clear();
    for (int target = start; target < start + count; ++target) {
        selectedTargetPositions_.insert(target);
    }
    targetPositionAnchor_ = start;
    targetSelectionAnchor_ = selectedDraftSlot_;
    targetInsertionPosition_ = start;
    // Clamped because start is used as passed in, so the page stays within the existing ones.
    targetPage_ = std::clamp(start / kPositionsPerPage, 0, kPages - 1);
    Q_EMIT targetChanged();
}

// Tells whether the selection fits as one block from position on without hitting a foreign slot.
// Its own slots do not count as obstacles: moving places 3, 4 and 5 to 4 needs only place 6 to be
// free, as 4 and 5 are part of the selection.
bool SetlistController::canMoveSelection(int position) const {
    const DraftSetlist* setlist = project_.currentDraftSetlist();
    const std::set<int> positions = activeTargetPositions();
    const auto count = static_cast<int>(positions.size());
    // The block must end within the set list; its last place is position + count - 1, so a sum
    // equal to kPositions still fits.
    if (setlist == nullptr || count == 0 || position < 0 || position + count > kPositions) {
        return false;
    }
    const std::set<UUID> active = activeTargetIDs();
    for (int target = position; target < position + count; ++target) {
        if (const std::optional<DraftSlot> slot = setlist->slot(target); slot && !active.contains(slot->id)) {
            return false;
        }
    }
    return true;
}

// Copies or moves the selection. Without a set list it stays in the current one, and without a
// place it goes to the first free range that holds it.
void SetlistController::transferTargetSelection(bool copying, std::optional<UUID> to, std::optional<int> at) {
    guard_.requestDetailNavigation(
        [this, copying, to, at] { transferTargetSelectionUnchecked(copying, to, at); });
}

void SetlistController::transferTargetSelectionUnchecked(bool copying, std::optional<UUID> to,
                                                         std::optional<int> at) {
    const DraftSetlist* setlist = project_.currentDraftSetlist();
    const std::optional<KronosProject>& project = project_.project();
    const std::set<int> positions = activeTargetPositions();
    if (tasks_.loading() || setlist == nullptr || !project_.projectURL() || !project || positions.empty()) {
        return;
    }
    const UUID destination = to.value_or(setlist->id);
    const auto found =
        std::find_if(project->draftSetlists.begin(), project->draftSetlists.end(),
                     [&destination](const DraftSetlist& list) { return list.id == destination; });
    // The destination may have been deleted since the menu offered it; nothing happens then.
    if (found == project->draftSetlists.end()) {
        return;
    }
    const auto count = static_cast<int>(positions.size());
    std::optional<std::int64_t> start = at;
    if (!start) {
        // The range must hold all selected places, counting the empty ones, because their spacing
        // is carried along.
        start = found->firstFreeRange(count, 0);
        if (!start) {
            return;
        }
    }
    const std::set<std::int64_t> cells(positions.begin(), positions.end());
    project_.commit<std::vector<UUID>>(
        kSelectionEditKey, TaskRunner::Cancellation::runsToEnd,
        [cells, from = setlist->id, destination, start = *start, copying, url = *project_.projectURL(),
         expected = *project] {
            return ProjectSlotBatchEditor::relocatePositions(
                cells, from, destination, start,
                copying ? ProjectSlotBatchEditor::Transfer::copy : ProjectSlotBatchEditor::Transfer::move,
                ProjectSlotBatchEditor::Occupied::refuse, std::nullopt, url, expected);
        },
        [this](const TaskOutcome<std::vector<UUID>>& outcome) {
            if (outcome.error) {
                tasks_.setStatus(describe(outcome.error));
            }
        },
        [this, destination, start = static_cast<int>(*start), count](const std::vector<UUID>& placed) {
            // Showing the destination starts the panel over on it; the moved slots are selected after.
            project_.selectDraftSetlist(destination);
            selectPlaced(placed, start, count);
            return QStringLiteral("%1 Slots auf feste Zielplätze verschoben.").arg(count);
        });
}

void SetlistController::removeTargetSelection() {
    guard_.requestDetailNavigation([this] { removeTargetSelectionUnchecked(); });
}

void SetlistController::removeTargetSelectionUnchecked() {
    // Works on slots, so a selection of empty places alone has nothing to remove and returns
    // below.
    const std::set<UUID> active = activeTargetIDs();
    if (tasks_.loading() || !project_.projectURL() || active.empty()) {
        return;
    }
    const auto count = static_cast<int>(active.size());
    project_.commit<bool>(
        kSelectionEditKey, TaskRunner::Cancellation::runsToEnd,
        [ids = std::unordered_set<UUID>(active.begin(), active.end()), from = project_.selectedDraftSetlist(),
         url = *project_.projectURL()] {
            ProjectSlotBatchEditor::remove(ids, from, url);
            return true;
        },
        [this](const TaskOutcome<bool>& outcome) {
            if (outcome.error) {
                tasks_.setStatus(failure(QStringLiteral("Auswahl nicht entfernt: %1"), outcome.error));
            }
        },
        [this, count](bool) {
            // The removed ids would no longer match anything, so the selection is emptied here
            // along with its place anchor.
            selectedTargetSlots_.clear();
            selectedTargetPositions_.clear();
            targetPositionAnchor_.reset();
            setSelectedDraftSlot(std::nullopt);
            Q_EMIT targetChanged();
            return QStringLiteral(
                       "%1 Slots entfernt. Sampledateien bleiben erhalten; Rückgängig ist verfügbar.")
                .arg(count);
        });
}

void SetlistController::editTargetSelection(const BatchSlotValues& values) {
    const std::set<UUID> active = activeTargetIDs();
    if (tasks_.loading() || !project_.projectURL() || active.empty()) {
        return;
    }
    // Widens each value to the 64-bit type the editor takes and keeps an absent value absent, so a
    // setting left open does not turn into 0.
    const auto wide = [](const std::optional<int>& value) {
        return value ? std::optional<std::int64_t>(*value) : std::nullopt;
    };
    project_.commit<bool>(
        kSelectionEditKey, TaskRunner::Cancellation::runsToEnd,
        [ids = std::unordered_set<UUID>(active.begin(), active.end()), in = project_.selectedDraftSetlist(),
         volume = wide(values.volume), transpose = wide(values.transpose), color = wide(values.color),
         hold = wide(values.hold), url = *project_.projectURL()] {
            ProjectSlotBatchEditor::edit(ids, in, volume, transpose, color, hold, url);
            return true;
        },
        [this](const TaskOutcome<bool>& outcome) {
            if (outcome.error) {
                tasks_.setStatus(failure(QStringLiteral("Auswahl nicht geändert: %1"), outcome.error));
            }
        },
        [this](bool) {
            return QStringLiteral("Gewählte Einstellungen für %1 Slots gespeichert.")
                .arg(activeTargetIDs().size());
        });
}

void SetlistController::copyTargetSlots(bool cutting) {
    guard_.requestDetailNavigation([this, cutting] { copyTargetSlotsUnchecked(cutting); });
}

// Puts the selection on two clipboards: the rows stay in slotClipboard_, while the system
// clipboard gets only a marker. canPasteSlots compares the two. Cutting changes nothing in the
// project until the paste.
void SetlistController::copyTargetSlotsUnchecked(bool cutting) {
    const DraftSetlist* setlist = project_.currentDraftSetlist();
    const std::set<int> positions = activeTargetPositions();
    if (tasks_.loading() || !project_.project() || setlist == nullptr || positions.empty()) {
        return;
    }
    // The random token marks this one copy, so that a paste finishing late can tell it from a
    // newer one.
    SlotClipboard copied{QString::fromStdString(UUID::random().toString()),
                         project_.project()->id,
                         setlist->id,
                         std::vector<int>(positions.begin(), positions.end()),
                         {},
                         cutting};
    for (const int position : copied.positions) {
        // One row for each position in the same order, with nullopt for an empty place. The paste
        // relies on this pairing.
        copied.rows.push_back(setlist->slot(position));
    }
    const auto count = static_cast<int>(copied.rows.size());
    // The marker is read before copied is moved into the member on the next line.
    clipboard_->setText(copied.marker());
    slotClipboard_ = std::move(copied);
    tasks_.setStatus(
        cutting
            ? QStringLiteral("%1 Slots zum Verschieben vorgemerkt. Zielplatz wählen und einfügen (Strg+V).")
                  .arg(count)
            : QStringLiteral("%1 Slots kopiert. Zielplatz wählen und einfügen (Strg+V).").arg(count));
    Q_EMIT targetChanged();
}

// Pasting needs the same project and an unchanged system clipboard. As soon as something else is
// copied, in this or another program, the marker no longer matches and the older slots are not
// offered.
bool SetlistController::canPasteSlots() const {
    const std::optional<KronosProject>& project = project_.project();
    if (!slotClipboard_ || !project || project->id != slotClipboard_->projectID || tasks_.loading()) {
        return false;
    }
    const std::optional<QString> text = clipboard_->text();
    return text && *text == slotClipboard_->marker();
}

void SetlistController::pasteTargetSlots() {
    guard_.requestDetailNavigation([this] { pasteTargetSlotsUnchecked(); });
}

void SetlistController::pasteTargetSlotsUnchecked() {
    const DraftSetlist* destination = project_.currentDraftSetlist();
    if (!canPasteSlots() || !project_.projectURL() || destination == nullptr) {
        return;
    }
    // A copy, since the callbacks outlive this call and slotClipboard_ can be replaced while the
    // work runs.
    const SlotClipboard clipboard = *slotClipboard_;
    const KronosProject& project = *project_.project();
    const int start = targetInsertionPosition_;
    const auto count = static_cast<int>(clipboard.rows.size());
    // Used for the refusal below as well as for errors from the background work, so both read
    // alike in the status bar.
    const auto failed = [this](const std::exception_ptr& error) {
        tasks_.setStatus(failure(QStringLiteral("Nicht eingefügt: %1"), error));
    };
    ProjectSlotBatchEditor::SlotRows rows(clipboard.rows.begin(), clipboard.rows.end());
    std::function<std::vector<UUID>()> work;
    if (clipboard.cutting) {
        // A cut moves only what the user saw when cutting: its set list must still hold those very slots.
        const auto source =
            std::find_if(project.draftSetlists.begin(), project.draftSetlists.end(),
                         [&clipboard](const DraftSetlist& list) { return list.id == clipboard.listID; });
        bool unchanged = source != project.draftSetlists.end();
        // Compares complete slots, not just ids: a renamed slot, or one put on a place that was
        // empty when cutting, counts as a change. The loop stops at the first difference.
        for (std::size_t row = 0; unchanged && row < clipboard.positions.size(); ++row) {
            unchanged = source->slot(clipboard.positions[row]) == clipboard.rows[row];
        }
        if (!unchanged) {
            failed(std::make_exception_ptr(SlotBatchError::staleProject()));
            return;
        }
        work = [cells = std::set<std::int64_t>(clipboard.positions.begin(), clipboard.positions.end()),
                from = clipboard.listID, to = destination->id, start, rows, url = *project_.projectURL(),
                expected = project] {
            return ProjectSlotBatchEditor::relocatePositions(
                cells, from, to, start, ProjectSlotBatchEditor::Transfer::move,
                ProjectSlotBatchEditor::Occupied::replace, rows, url, expected);
        };
    } else {
        // A copy pastes the rows as they were taken, so later changes to the originals, or their
        // removal, do not matter here.
        work = [rows, to = destination->id, start, url = *project_.projectURL(), expected = project] {
            return ProjectSlotBatchEditor::pastePositions(
                rows, to, start, ProjectSlotBatchEditor::Occupied::replace, url, expected);
        };
    }
    project_.commit<std::vector<UUID>>(
        kSelectionEditKey, TaskRunner::Cancellation::runsToEnd, std::move(work),
        [failed](const TaskOutcome<std::vector<UUID>>& outcome) {
            if (outcome.error) {
                failed(outcome.error);
            }
        },
        [this, start, count, token = clipboard.token,
         cutting = clipboard.cutting](const std::vector<UUID>& placed) {
            // A cut is pasted once; a newer copy made meanwhile stays.
            if (cutting && slotClipboard_ && slotClipboard_->token == token) {
                slotClipboard_.reset();
            }
            // selectPlaced turns to the page of the first pasted place. Pasting keeps the page the
            // user is looking at, so it is put back, and the second signal tells the views about
            // it.
            const int page = targetPage_;
            selectPlaced(placed, start, count);
            targetPage_ = page;
            Q_EMIT targetChanged();
            return QStringLiteral("%1 Slots ab Platz %2 eingefügt. Andere Plätze bleiben unverändert.")
                .arg(count)
                .arg(start);
        });
}

void SetlistController::moveFailed(const std::exception_ptr& error) {
    // Stays silent without an error, so an outcome that carries none does not produce a message
    // with an empty reason.
    if (error) {
        tasks_.setStatus(failure(QStringLiteral("Auswahl nicht verschoben: %1"), error));
    }
}

QString SetlistController::movedStatus(int count) {
    return QStringLiteral("%1 Slots verschoben · belegte Zielkacheln ersetzt. Rückgängig mit Strg+Z.")
        .arg(count);
}

// Compares project ids only. Whether the set list is still the one that was taken is checked in
// pasteSetlist, where a refusal can be explained.
bool SetlistController::canPasteSetlist() const {
    const std::optional<KronosProject>& project = project_.project();
    return setlistClipboard_ && project && setlistClipboard_->projectID == project->id;
}

// The moved set list is also passed as the one to select, so it is the one shown after the move.
void SetlistController::moveDraftSetlist(const UUID& id, int before) {
    guard_.requestDetailNavigation([this, id, before] {
        applySetlistAction(ProjectSetlistEditor::Move{id, before}, id);
    });
}

void SetlistController::handleSetlistAction(const UUID& id, SetlistMenuAction action) {
    guard_.requestDetailNavigation([this, id, action] { handleSetlistActionUnchecked(id, action); });
}

void SetlistController::handleSetlistActionUnchecked(const UUID& id, SetlistMenuAction action) {
    const std::optional<KronosProject>& project = project_.project();
    if (tasks_.loading() || !project) {
        return;
    }
    const auto found = std::find_if(project->draftSetlists.begin(), project->draftSetlists.end(),
                                    [&id](const DraftSetlist& setlist) { return setlist.id == id; });
    if (found == project->draftSetlists.end()) {
        return;
    }
    // A copy, because the clipboard needs the set list as it looks at this moment and compares it
    // later.
    const DraftSetlist target = *found;
    switch (action) {
    case SetlistMenuAction::rename:
        // The chooser is asked to close before the prompt opens; clearing and replacing do the
        // same.
        Q_EMIT setlistChooserCloseRequested();
        if (prompts_ != nullptr) {
            prompts_->askSetlistName(
                QString::fromStdString(target.name), [this, id](const std::optional<QString>& name) {
                    // No name means no change. The id is captured instead of the set list, which
                    // may have changed by the time the answer arrives.
                    if (name) {
                        applySetlistAction(ProjectSetlistEditor::Rename{id, name->toStdString()}, id);
                    }
                });
        }
        return;
    case SetlistMenuAction::copy:
    case SetlistMenuAction::copyWithCombis:
    case SetlistMenuAction::cut: {
        const bool cutting = action == SetlistMenuAction::cut;
        // Replaces whatever was taken before. Cutting leaves the set list where it is until the
        // paste moves it.
        setlistClipboard_ =
            SetlistClipboard{project->id, target, cutting, action == SetlistMenuAction::copyWithCombis};
        Q_EMIT setlistClipboardChanged();
        tasks_.setStatus(cutting
                             ? QStringLiteral("Setlist ausgeschnitten. Rechtsklick auf den Zielplatz → "
                                              "Einfügen verschiebt sie.")
                             : QStringLiteral("Setlist kopiert. Rechtsklick auf den Zielplatz → Einfügen."));
        return;
    }
    case SetlistMenuAction::paste:
        pasteSetlist(target);
        return;
    case SetlistMenuAction::clear:
        Q_EMIT setlistChooserCloseRequested();
        confirmThenApply({SetlistConfirmation::Kind::clear,
                          QStringLiteral("Setlist „%1“ löschen?").arg(QString::fromStdString(target.name)),
                          QStringLiteral("Alle Kacheln und Setlist-Einstellungen werden entfernt. Der Platz "
                                         "bleibt als leere Setlist erhalten. Programs, Combis und "
                                         "Originaldateien bleiben erhalten. Rückgängig ist möglich.")},
                         ProjectSetlistEditor::Clear{id}, id);
        return;
    }
}

// Pastes the taken set list onto target: a copy replaces the target after a confirmation, a cut
// moves there without one. Expects a project, which the caller has checked.
void SetlistController::pasteSetlist(const DraftSetlist& target) {
    const KronosProject& project = *project_.project();
    const std::vector<DraftSetlist>& lists = project.draftSetlists;
    // An id that is not found gives lists.size(), which is tested below before it is used as an
    // index.
    const auto index = [&lists](const UUID& id) {
        return std::find_if(lists.begin(), lists.end(),
                            [&id](const DraftSetlist& list) { return list.id == id; }) -
               lists.begin();
    };
    // The 0 for an empty clipboard is not used as an index, because canPasteSetlist fails first
    // and ends the condition.
    const std::ptrdiff_t source = setlistClipboard_ ? index(setlistClipboard_->list.id) : 0;
    // The clipboard holds the set list as it was taken: a set list changed since then is not pasted as
    // something the user no longer sees.
    if (!canPasteSetlist() || source == static_cast<std::ptrdiff_t>(lists.size()) ||
        lists[static_cast<std::size_t>(source)] != setlistClipboard_->list) {
        tasks_.setStatus(
            QStringLiteral("Die kopierte Setlist wurde geändert. Bitte erneut kopieren oder ausschneiden."));
        return;
    }
    const SetlistClipboard clipboard = *setlistClipboard_;
    // Pasting a set list onto itself would change nothing, so neither a question nor an edit
    // follows.
    if (clipboard.list.id == target.id) {
        return;
    }
    if (!clipboard.cutting) {
        Q_EMIT setlistChooserCloseRequested();
        const UUID& copied = clipboard.list.id;
        confirmThenApply(
            {SetlistConfirmation::Kind::replace,
             QStringLiteral("Setlist „%1“ ersetzen?").arg(QString::fromStdString(target.name)),
             clipboard.ownCombis
                 ? QStringLiteral(
                       "Die Kopie erhält eigene Combis. Bass-Programs lassen sich dort einzeln ändern; "
                       "Splitpunkte und Effekte bleiben erhalten. Die ursprüngliche Setlist bleibt "
                       "unverändert.")
                 : QStringLiteral(
                       "Eine Kopie von „%1“ wird an diesem Platz eingefügt, einschließlich Kacheln und "
                       "Setlist-Einstellungen. Programs und Combis bleiben erhalten. Rückgängig ist "
                       "möglich.")
                       .arg(QString::fromStdString(clipboard.list.name))},
            clipboard.ownCombis ? SetlistChange(ProjectSetlistEditor::CopyWithCombis{copied, target.id})
                                : SetlistChange(ProjectSetlistEditor::Copy{copied, target.id}),
            target.id);
        return;
    }
    // The cut set list takes the target's number; those in between shift towards the place it left.
    const std::ptrdiff_t destination = index(target.id);
    // The move is given as "before this index", counted while the cut set list is still in place.
    // From 2 to 5 that is before 6, and once 2 is taken out it stands at 5; from 5 to 2 it is
    // simply before 2.
    const std::int64_t before = source < destination ? destination + 1 : destination;
    applySetlistAction(ProjectSetlistEditor::Move{clipboard.list.id, before}, clipboard.list.id,
                       [this, clipboard](bool moved) {
                           // Empties the clipboard only after a successful move and only if it
                           // still holds the same cut, so a set list copied in the meantime is
                           // kept.
                           if (moved && setlistClipboard_ == clipboard) {
                               setlistClipboard_.reset();
                               Q_EMIT setlistClipboardChanged();
                           }
                       });
}

void SetlistController::confirmThenApply(const SetlistConfirmation& confirmation, const SetlistChange& action,
                                         const UUID& selected) {
    // Without a prompt the question cannot be put, and the change is not made unasked.
    if (prompts_ == nullptr) {
        return;
    }
    prompts_->confirmSetlistChange(confirmation, [this, action, selected](bool confirmed) {
        if (confirmed) {
            applySetlistAction(action, selected);
        }
    });
}

// Common end of renaming, moving, copying and clearing. It calls done once: with false on refusal,
// failure or cancellation, with true after success. On success the set list named by selected is
// the one shown.
void SetlistController::applySetlistAction(const SetlistChange& action, const UUID& selected,
                                           std::function<void(bool)> done) {
    // Replaced by an empty function so that the paths below can call done without testing it.
    if (!done) {
        done = [](bool) {};
    }
    const std::optional<KronosProject>& project = project_.project();
    if (tasks_.loading() || !project || !project_.projectURL()) {
        done(false);
        return;
    }
    // Making own combi variants copies source archives: it may take a while, says so and can be
    // cancelled; the other actions only rewrite the document.
    const bool variants = std::holds_alternative<ProjectSetlistEditor::CopyWithCombis>(action);
    if (variants) {
        tasks_.setStatus(QStringLiteral("Lege eigene Combi-Variante an …"));
    }
    project_.commit<bool>(
        kSetlistActionKey, variants ? TaskRunner::Cancellation::allowed : TaskRunner::Cancellation::runsToEnd,
        [action, url = *project_.projectURL(), expected = *project] {
            std::visit(
                [&](const auto& change) {
                    // The copy with own combis takes the folder exporter as well and so is called
                    // with its own type; the other changes are wrapped in the common action. The
                    // choice is made at compile time, one branch for each type in the variant.
                    if constexpr (std::is_same_v<std::decay_t<decltype(change)>,
                                                 ProjectSetlistEditor::CopyWithCombis>) {
                        ProjectSetlistEditor::apply(change, url, expected,
                                                    WholeSetExporter::exportWriters().exportFolders);
                    } else {
                        ProjectSetlistEditor::apply(ProjectSetlistEditor::Action(change), url, expected);
                    }
                },
                action);
            return true;
        },
        [this, done](const TaskOutcome<bool>& outcome) {
            if (outcome.error || outcome.cancelled) {
                // Cancellation is looked at first, so its own text is used and no error
                // description is asked for in that case.
                tasks_.setStatus(QStringLiteral("Setlist nicht geändert: %1")
                                     .arg(outcome.cancelled
                                              ? QString::fromUtf8(Cancelled().what())
                                              : QString::fromStdString(errorDescription(outcome.error))));
            }
            done(false);
        },
        [this, selected, done](const bool&) {
            if (selected != project_.selectedDraftSetlist()) {
                project_.selectDraftSetlist(selected); // the panel starts over on it
            } else {
                // The same set list stays selected, so no start-over clears the panel; this does
                // it by hand, because the old places may now hold other slots. Page and insertion
                // place are left as they are.
                selectedTargetSlots_.clear();
                selectedTargetPositions_.clear();
                targetPositionAnchor_.reset();
                targetSelectionAnchor_.reset();
                setSelectedDraftSlot(std::nullopt);
                Q_EMIT targetChanged();
            }
            // Queued, so done runs from the event loop after this callback has returned its
            // status. With the controller as context object, Qt drops the call if the controller
            // is destroyed first.
            QMetaObject::invokeMethod(
                this, [done] { done(true); }, Qt::QueuedConnection);
            return QStringLiteral("Setlist-Änderung gespeichert. Rückgängig mit Strg+Z.");
        });
}

} // namespace tessaro::app

namespace tessaro::app {

namespace {

const QString kLibrarySetlistKey = QStringLiteral("librarySetlist");

// The same wording as for outdated slot edits, used for requests refused before the work starts
// and for results that arrive too late.
QString staleLibraryRequest() {
    return QString::fromStdString(SlotBatchError::staleProject().description());
}

} // namespace

void SetlistController::beginLibrarySetlist(std::optional<SoundBrowserRow> sound, std::optional<int> at) {
    if (tasks_.loading()) {
        return;
    }
    // The loading test is repeated in openLibrarySetlist, since a task may have started before the
    // guard lets the call through.
    guard_.requestDetailNavigation(
        [this, sound = std::move(sound), at] { openLibrarySetlist(sound, at); });
}

void SetlistController::openLibrarySetlist(const std::optional<SoundBrowserRow>& sound, std::optional<int> at) {
    const std::optional<KronosProject>& project = project_.project();
    if (tasks_.loading() || !project || !project_.projectURL() || project->draftSetlists.empty()) {
        return;
    }
    const DraftSetlist* current = project_.currentDraftSetlist();
    // Without a current set list the first one is offered; the check above made sure that there is
    // one.
    const DraftSetlist& setlist = current != nullptr ? *current : project->draftSetlists.front();
    // A given place wins, then the first free one; a full set list falls back to place 0.
    const int position =
        at ? *at : static_cast<int>(setlist.firstFreeRange(1, 0).value_or(0));
    librarySetlistError_.reset();
    // The random id ties later answers to this very request, and the project is stored as it was
    // when the dialog opened. An earlier error is cleared beforehand, so the new dialog starts
    // without it.
    librarySetlistRequest_ = LibrarySetlistRequest{UUID::random(), *project, sound, setlist.id, position};
    Q_EMIT librarySetlistChanged();
}

void SetlistController::closeLibrarySetlist() {
    if (!librarySetlistRequest_) {
        return;
    }
    librarySetlistRequest_.reset();
    Q_EMIT librarySetlistChanged();
}

// Places the chosen sound in the background. The request passed in must still be the open one: if
// the dialog was closed or opened anew, the ids differ and an error is shown instead.
void SetlistController::applyLibrarySetlist(const SoundBrowserRow& sound, const UUID& list, int position,
                                            const LibrarySetlistRequest& request) {
    const std::optional<KronosProject>& project = project_.project();
    if (tasks_.loading() || !project || !project_.projectURL() || !librarySetlistRequest_ ||
        librarySetlistRequest_->id != request.id) {
        librarySetlistError_ = staleLibraryRequest();
        Q_EMIT librarySetlistChanged();
        return;
    }
    // A sound of the open source carries its version; any other (the target library's) is found anew.
    const std::optional<SourceVersion> version =
        source_.sourceURL() && *source_.sourceURL() == sound.url ? source_.sourceVersion() : std::nullopt;
    const fs::path url = *project_.projectURL();
    // Used twice: as the expected state for the work and in finishLibrarySetlist to notice a
    // project that changed meanwhile.
    const KronosProject started = *project;
    librarySetlistError_.reset();
    librarySetlistRunning_ = true;
    Q_EMIT librarySetlistChanged();
    // Goes through the task runner and not through project_.commit, which is why
    // finishLibrarySetlist compares the project and adopts the result itself.
    tasks_.run<KronosProject>(
        kLibrarySetlistKey, TaskRunner::Cancellation::allowed,
        [sound, version, list, position, url, started] {
            return ProjectLibrarySetlist::place(sound, version, list, position, true, url, started,
                                                WholeSetExporter::exportWriters().exportFolders);
        },
        [this, list, position, id = request.id, url, started](TaskOutcome<KronosProject> outcome) {
            finishLibrarySetlist(std::move(outcome), list, position, id, url, started);
        });
}

void SetlistController::finishLibrarySetlist(TaskOutcome<KronosProject> outcome, const UUID& list, int position,
                                             const UUID& request, const fs::path& url,
                                             const KronosProject& started) {
    // Cleared before any of the returns below, so the dialog does not stay in its running state
    // after a failure.
    librarySetlistRunning_ = false;
    // False if the dialog was closed or replaced during the work. The result is still adopted, but
    // the selection is left alone.
    const bool shown = librarySetlistRequest_ && librarySetlistRequest_->id == request;
    if (!outcome.value) {
        librarySetlistError_ = outcome.cancelled ? QString::fromUtf8(Cancelled().what()) : describe(outcome.error);
        Q_EMIT librarySetlistChanged();
        return;
    }
    // A different file or a changed project means the result was built on an older state; adopting
    // it would overwrite the newer one in the window.
    if (project_.projectURL() != url || project_.project() != started) {
        librarySetlistError_ = staleLibraryRequest();
        Q_EMIT librarySetlistChanged();
        return;
    }
    // The file holds the placement now: the window takes it whichever dialog it shows, or it would keep
    // a project its next commit is refused against.
    const bool follow = shown &&
                        (navigation_ == nullptr || navigation_->section() == WorkspaceSection::setlists) &&
                        project_.selectedDraftSetlist() == list && selectedTargetPositions_.contains(position);
    project_.adoptReloadedProject(std::move(*outcome.value));
    if (follow) {
        const DraftSetlist* setlist = project_.currentDraftSetlist();
        // Looked up in the adopted project, as the placed slot's id is known only from there. Ids,
        // positions and focus are then set together so that they agree.
        if (const std::optional<DraftSlot> placed = setlist != nullptr ? setlist->slot(position) : std::nullopt) {
            selectedDraftSlot_ = placed->id;
            selectedTargetSlots_ = {placed->id};
            selectedTargetPositions_ = {position};
            Q_EMIT targetChanged();
        }
    }
    Q_EMIT librarySetlistChanged();
}

} // namespace tessaro::app
