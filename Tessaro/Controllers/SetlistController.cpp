#include "Tessaro/Controllers/SetlistController.h"

#include "Document/PCGDraftSlotReader.h"
#include "Slots/SourceSlotTakeOver.h"
#include "Tessaro/Controllers/ErrorDescription.h"
#include "Tessaro/Controllers/ProgressTexts.h"
#include "Tessaro/Controllers/SelectionRules.h"
#include "WholeSet/WholeSetExporter.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>
#include <variant>

namespace tessaro::app {

namespace {

namespace fs = std::filesystem;

const QString kTakeOverKey = QStringLiteral("sourceArchive");
const QString kMoveKey = QStringLiteral("slotDropMove");

// The status sentence `sentence` (with the place "%1") naming the error's description.
QString failure(const QString& sentence, const std::exception_ptr& error) {
    return sentence.arg(QString::fromStdString(errorDescription(error)));
}

} // namespace

// Everything the take-over's background work needs, copied on the interface thread when it starts.
struct SetlistController::TakeOver {
    fs::path projectURL;
    KronosProject expected;
    SourceVersion version;
    fs::path sourceURL;
    std::vector<PCGSlotSummary> slots; // in placement order
    UUID setlist;
    int start = 0;
    ProjectSlotBatchEditor::Occupied occupied = ProjectSlotBatchEditor::Occupied::refuse;
    PCGSetListReader::DraftSlotObserver madeSlots;     // counts the slots read, for the status bar
    ProjectSourceArchive::CaptureObserver copiedFiles; // counts the source's files while it is archived

    // The new slots' ids in order; the work and its errors are the core's take-over.
    std::vector<UUID> run() const {
        return SourceSlotTakeOver::takeOver(slots, version, sourceURL, setlist, start, projectURL, expected,
                                            WholeSetExporter::exportWriters().exportFolders, madeSlots,
                                            copiedFiles, occupied);
    }
};

SetlistController::SetlistController(TaskRunner& tasks, WorkspaceGuard& guard, ProjectSession& project,
                                     SourceSession& source, QObject* parent)
    : QObject(parent), tasks_(tasks), guard_(guard), project_(project), source_(source) {
    connect(&project_, &ProjectSession::selectedSetlistChanged, this, &SetlistController::startOverOnSetlist);
    connect(&project_, &ProjectSession::projectChanged, this, &SetlistController::forgetVanishedSlots);
    connect(&project_, &ProjectSession::historyRestored, this, [this] {
        setSelectedDraftSlot(std::nullopt);
        Q_EMIT targetChanged();
    });
}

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
    page = std::clamp(page, 0, kPages - 1);
    if (page == targetPage_) {
        return;
    }
    targetPage_ = page;
    const std::optional<int> focused = selectedDraftIndex();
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

std::set<int> SetlistController::activeTargetPositions() const {
    const DraftSetlist* setlist = project_.currentDraftSetlist();
    if (setlist == nullptr) {
        return {};
    }
    const std::set<UUID> active = activeTargetIDs();
    if (!selectedTargetPositions_.empty()) {
        std::set<UUID> standing;
        for (const int position : selectedTargetPositions_) {
            if (const std::optional<DraftSlot> slot = setlist->slot(position)) {
                standing.insert(slot->id);
            }
        }
        if (standing == active) {
            return selectedTargetPositions_;
        }
    }
    std::set<int> positions;
    for (const PositionedSlot& positioned : setlist->positionedSlots()) {
        if (active.contains(positioned.slot.id)) {
            positions.insert(static_cast<int>(positioned.position));
        }
    }
    return positions;
}

void SetlistController::selectTargetPosition(int position, Qt::KeyboardModifiers modifiers) {
    guard_.requestDetailNavigation(
        [this, position, modifiers] { selectTargetPositionUnchecked(position, modifiers); });
}

void SetlistController::selectTargetPositionUnchecked(int position, Qt::KeyboardModifiers modifiers) {
    if (tasks_.loading() || position < 0 || position >= kPositions ||
        project_.currentDraftSetlist() == nullptr) {
        return;
    }
    std::set<int> positions = activeTargetPositions();
    std::optional<int> anchor = targetPositionAnchor_;
    if (!anchor && targetSelectionAnchor_) {
        anchor = positionOf(*targetSelectionAnchor_);
    }
    const bool command = modifiers.testFlag(Qt::ControlModifier);
    if (!modifiers.testFlag(Qt::ShiftModifier) || !anchor) {
        if (command || targetMultiMode_) {
            SelectionRules::toggle(positions, position);
        } else {
            positions = {position};
        }
        targetPositionAnchor_ = position;
    } else {
        if (!command) {
            positions.clear();
        }
        positions.merge(SelectionRules::range(*anchor, position));
    }
    targetInsertionPosition_ = position;
    selectPositions(std::move(positions), position);
    Q_EMIT targetChanged();
}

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
            if (const std::optional<DraftSlot> slot = setlist->slot(*focus);
                slot && selectedTargetSlots_.contains(slot->id)) {
                focused = slot->id;
            }
        }
        if (!focused) {
            for (const PositionedSlot& positioned : setlist->positionedSlots()) {
                if (selectedTargetSlots_.contains(positioned.slot.id)) {
                    focused = positioned.slot.id;
                    break;
                }
            }
        }
    }
    setSelectedDraftSlot(focused);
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
    const int first = scope == SelectionScope::all ? 0 : targetPage_ * kPositionsPerPage;
    const int count = scope == SelectionScope::all ? kPositions : kPositionsPerPage;
    for (int position = first; position < first + count; ++position) {
        positions.insert(position);
    }
    if (scope == SelectionScope::page && adding) {
        const std::set<int> active = activeTargetPositions();
        positions.insert(active.begin(), active.end());
    }
    targetPositionAnchor_ = *positions.begin();
    selectPositions(std::move(positions), std::nullopt);
    targetSelectionAnchor_ = selectedDraftSlot_;
    Q_EMIT targetChanged();
}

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
    SelectionRules::focus(selectedDraftSlot_, selectedTargetSlots_, slot);
}

void SetlistController::chooseDraftSetlist(const UUID& id) {
    guard_.requestDetailNavigation([this, id] { project_.selectDraftSetlist(id); });
}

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
    std::set<UUID> present;
    if (setlist != nullptr) {
        for (const DraftSlot& slot : setlist->slots) {
            present.insert(slot.id);
        }
    }
    std::erase_if(selectedTargetSlots_, [&present](const UUID& id) { return !present.contains(id); });
    if (selectedDraftSlot_ && !present.contains(*selectedDraftSlot_)) {
        selectedDraftSlot_.reset();
    }
    Q_EMIT targetChanged();
}

ShownText SetlistController::targetSetTitle() const {
    const std::optional<KronosProject>& project = project_.project();
    if (project && project->fullSetBaseSourceID) {
        for (const SourceVersion& source : project->sources) {
            if (source.id == *project->fullSetBaseSourceID && source.pcgLocationHint) {
                return {QString::fromStdString(fs::path(*source.pcgLocationHint).stem().string()), true};
            }
        }
    }
    const std::optional<fs::path>& url = project_.projectURL();
    if (!url) {
        return {QStringLiteral("Kein Ziel geöffnet"), false};
    }
    const std::string folder = url->parent_path().filename().string();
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
                return QStringLiteral("%1 \u00B7 %2")
                    .arg(static_cast<int>(index), 3, 10, QLatin1Char('0'))
                    .arg(QString::fromStdString(setlists[index].name));
            }
        }
    }
    return QStringLiteral("Keine Setlist");
}

bool SetlistController::canTakeOver() const {
    const DraftSetlist* setlist = project_.currentDraftSetlist();
    return source_.selectedSlot() && !tasks_.loading() && setlist != nullptr &&
           setlist->slots.size() < static_cast<std::size_t>(kPositions);
}

void SetlistController::takeOverSourceSlot(int slot) {
    if (tasks_.loading()) {
        return;
    }
    source_.selectSingleSourceSlot(slot);
    addSelectedSlot();
}

void SetlistController::addSelectedSlot() {
    guard_.requestDetailNavigation([this] { addSelectedSlotUnchecked(); });
}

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
    const auto count = static_cast<std::int64_t>(chosen.size());
    if (!dropPosition && static_cast<std::int64_t>(setlist->slots.size()) + count > kPositions) {
        tasks_.setStatus(
            count == 1 ? QStringLiteral("Nicht genügend freie Slots: Die gesamte Auswahl benötigt %1 Platz.")
                             .arg(count)
                       : QStringLiteral("Nicht genügend freie Slots: Die gesamte Auswahl benötigt %1 Plätze.")
                             .arg(count));
        return;
    }
    const std::optional<std::int64_t> start =
        dropPosition ? std::optional<std::int64_t>(*dropPosition) : setlist->firstFreeRange(count, 0);
    if (!start) {
        tasks_.setStatus(QStringLiteral("Kein ausreichend großer freier Zielbereich."));
        return;
    }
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
    selectedTargetSlots_ = std::set<UUID>(placed.begin(), placed.end());
    if (!placed.empty()) {
        setSelectedDraftSlot(placed.front());
        targetSelectionAnchor_ = placed.front();
    }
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

bool SetlistController::canReceiveSlotDrop(const QString& text, int position) const {
    const std::optional<KronosProject>& project = project_.project();
    if (tasks_.loading() || guard_.hasUnsavedEdits() || !project) {
        return false;
    }
    const std::optional<SlotDragPayload> payload = SlotDragPayload::fromText(text.toStdString());
    if (!payload) {
        return false;
    }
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

bool SetlistController::receiveDrop(const QStringList& texts, int position) {
    if (guard_.hasUnsavedEdits()) {
        tasks_.setStatus(
            QStringLiteral("Bitte die ungespeicherten Änderungen vor dem Ablegen speichern oder verwerfen."));
        return false;
    }
    if (tasks_.loading() || texts.isEmpty() || !canReceiveSlotDrop(texts.front(), position)) {
        return false;
    }
    if (project_.currentDraftSetlist() == nullptr || !project_.projectURL() || !project_.project()) {
        return false;
    }
    // The check has just parsed the text and compared its ids as UUIDs, so the branches below work on
    // the parsed form: a text in lower case means the same slots as its upper-case spelling.
    const SlotDragPayload payload = *SlotDragPayload::fromText(texts.front().toStdString());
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
    if (source_.chosenSlots().size() != sources.slots.size()) {
        tasks_.setStatus(
            QStringLiteral("Die gesamte Auswahl passt nicht in diese Setlist oder ist ungültig."));
        return false;
    }
    addSelectedSlotUnchecked(position);
    return true;
}

void SetlistController::moveDraftPositions(const SlotDragPayload::ProjectPositions& payload, int position) {
    const std::set<std::int64_t> positions(payload.positions.begin(), payload.positions.end());
    const UUID to = project_.currentDraftSetlist()->id;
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
            selectedTargetSlots_ = std::set<UUID>(moved.begin(), moved.end());
            selectedDraftSlot_ = moved.empty() ? std::nullopt : std::optional<UUID>(moved.front());
            selectedTargetPositions_.clear();
            for (int target = position; target < position + count; ++target) {
                selectedTargetPositions_.insert(target);
            }
            targetPositionAnchor_ = position;
            targetSelectionAnchor_ = selectedDraftSlot_;
            targetInsertionPosition_ = position;
            targetPage_ = position / kPositionsPerPage;
            Q_EMIT targetChanged();
            return movedStatus(count);
        });
}

void SetlistController::moveDraftSlots(const SlotDragPayload::Project& payload, int position) {
    const std::unordered_set<UUID> ids(payload.slots.begin(), payload.slots.end());
    const UUID to = project_.currentDraftSetlist()->id;
    project_.commit<std::vector<UUID>>(
        kMoveKey, TaskRunner::Cancellation::runsToEnd,
        [ids, from = payload.setlist, to, position, url = *project_.projectURL(),
         expected = *project_.project()] {
            return ProjectSlotBatchEditor::relocate(
                ids, from, to, position, ProjectSlotBatchEditor::Transfer::move,
                ProjectSlotBatchEditor::Occupied::replace, url, &expected);
        },
        [this](const TaskOutcome<std::vector<UUID>>& outcome) { moveFailed(outcome.error); },
        [this, position](const std::vector<UUID>& moved) {
            selectedTargetSlots_ = std::set<UUID>(moved.begin(), moved.end());
            selectedDraftSlot_ = moved.empty() ? std::nullopt : std::optional<UUID>(moved.front());
            targetInsertionPosition_ = position;
            if (const std::optional<int> first = selectedDraftIndex()) {
                targetPage_ = *first / kPositionsPerPage;
            }
            Q_EMIT targetChanged();
            return movedStatus(static_cast<int>(moved.size()));
        });
}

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
        payload.positions.push_back(place);
        payload.expectedIDs.push_back(slot ? std::optional<UUID>(slot->id) : std::nullopt);
    }
    return QString::fromStdString(SlotDragPayload::text(payload));
}

void SetlistController::moveFailed(const std::exception_ptr& error) {
    if (error) {
        tasks_.setStatus(failure(QStringLiteral("Auswahl nicht verschoben: %1"), error));
    }
}

QString SetlistController::movedStatus(int count) {
    return QStringLiteral("%1 Slots verschoben · belegte Zielkacheln ersetzt. Rückgängig mit Strg+Z.")
        .arg(count);
}

} // namespace tessaro::app
