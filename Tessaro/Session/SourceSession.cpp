/*
 * Opens a source file and holds what the user sees and selects in it, together with a stored
 * history of opened sources. An opening passes the guard, reads and fingerprints the file in a
 * task, and only then replaces the session's state in apply, so a failed read leaves the previous
 * source in place. Slot numbers count within the selected set list, which is why changing the list
 * or the source drops the selection. History and hidden list live in the settings, are keyed by
 * fingerprint, and are merged with the project's sources when the menu asks for them.
 */
#include "Tessaro/Session/SourceSession.h"

#include "Browser/SlotDragPayload.h"
#include "PCG/PCGInspectionCache.h"
#include "Project/ProjectStore.h"
#include "Project/SourceFingerprint.h"
#include "Support/JSONCoding.h"
#include "Tessaro/Common/ErrorDescription.h"
#include "Tessaro/Common/SelectionRules.h"
#include "Tessaro/Common/ShownNumbers.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>

namespace tessaro::app {

namespace {

namespace fs = std::filesystem;

const QString kOpenKey = QStringLiteral("openSource");

// The path as a file location standardises it: absolute, "." and ".." removed, links left alone.
fs::path standardized(const fs::path& path) {
    return fs::absolute(path).lexically_normal();
}

// The path with every symbolic link resolved, then standardised; as far as it exists.
fs::path resolved(const fs::path& path) {
    // The overload with an error code reports failures without throwing; the textual form then
    // serves for comparison.
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(fs::absolute(path), error);
    return error ? standardized(path) : canonical.lexically_normal();
}

// Reads all or nothing: a single element that does not convert makes get throw, and the whole list
// counts as empty.
template <typename Value>
std::vector<Value> decodedList(const QByteArray& stored) {
    if (stored.isEmpty()) {
        return {};
    }
    try {
        const nlohmann::json json = JSONCoding::decodeDocument(
            std::string_view(stored.constData(), static_cast<std::size_t>(stored.size())));
        if (!json.is_array()) {
            return {};
        }
        return json.get<std::vector<Value>>();
    } catch (const std::exception&) {
        return {}; // an unreadable value counts as empty; the next write replaces it
    }
}

// dump throws on text that is not valid UTF-8. The empty result tells the callers to skip the
// write, so the stored value stays as it was.
template <typename Value>
std::optional<QByteArray> encodedList(const std::vector<Value>& values) {
    try {
        return QByteArray::fromStdString(nlohmann::json(values).dump());
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace

// Carries the task's results to apply. matched is empty without a project or a fitting source;
// reloaded is set only if there is a match and the project also has a location on disk.
struct SourceSession::Opened {
    std::shared_ptr<const PCGInspectionSnapshot> snapshot;
    std::string fingerprint;
    std::optional<UUID> matched;
    std::optional<KronosProject> reloaded; // after a recorded location
};

SourceSession::SourceSession(TaskRunner& tasks, ProjectSession& project, WorkspaceGuard& guard,
                             AppSettings& settings, QObject* parent)
    : QObject(parent), tasks_(tasks), project_(project), guard_(guard), settings_(settings) {}

// The arguments are captured by value, so the callback does not depend on the caller's path or id
// still existing when the guard runs it.
void SourceSession::open(const fs::path& pcg, const std::optional<UUID>& expectedSourceID) {
    guard_.requestDetailNavigation([this, pcg, expectedSourceID] { openUnchecked(pcg, expectedSourceID); });
}

// Performs the opening without asking the guard. The work gets copies of the project and its
// location and does not capture this, so it never touches session state; only the completion
// handler does.
void SourceSession::openUnchecked(const fs::path& given, const std::optional<UUID>& expectedSourceID) {
    const fs::path pcg = fs::absolute(given);
    tasks_.setStatus(QStringLiteral("Lese %1 …").arg(QString::fromStdString(pcg.filename().string())));
    std::optional<KronosProject> project = project_.project();
    std::optional<fs::path> projectURL = project_.projectURL();
    tasks_.run<Opened>(
        kOpenKey, TaskRunner::Cancellation::runsToEnd,
        [pcg, expectedSourceID, project = std::move(project), projectURL = std::move(projectURL)] {
            Opened opened;
            const std::vector<fs::path> files = SourceFingerprint::metadataFiles(pcg);
            opened.snapshot = PCGInspectionCache::shared().snapshot(pcg);
            opened.fingerprint = SourceFingerprint::calculate(files);
            if (project) {
                opened.matched = matchedProjectSource(*project, opened.fingerprint, expectedSourceID, pcg);
            }
            // The location is written first and the project loaded afterwards, so reloaded already
            // contains the new path when apply hands it to the project session.
            if (opened.matched && projectURL) {
                ProjectStore::recordSourcePCGLocation(*opened.matched, pcg, *projectURL);
                opened.reloaded = ProjectStore::load(*projectURL);
            }
            return opened;
        },
        [this, pcg](TaskOutcome<Opened> outcome) {
            if (!outcome.value) {
                if (outcome.error) { // the opening runs to its end: no cancellation to report
                    tasks_.setStatus(QStringLiteral("Datei nicht lesbar: %1")
                                         .arg(QString::fromStdString(errorDescription(outcome.error))));
                }
                return;
            }
            apply(std::move(*outcome.value), pcg);
        });
}

// The order matters: the reloaded project is adopted before the matched source is looked up in it,
// the snapshot is set before slots() is counted, and the signals come last so that listeners find
// the new source complete.
void SourceSession::apply(Opened opened, const fs::path& pcg) {
    if (opened.reloaded) {
        project_.adoptReloadedProject(std::move(*opened.reloaded));
    }
    snapshot_ = std::move(opened.snapshot);
    sourceRoot_ = pcg.parent_path();
    sourceURL_ = pcg;

    const std::string folderHint = standardized(pcg).parent_path().string();
    const std::string fileHint = standardized(pcg).string();
    // A matched source keeps its project id, while this copy takes the path just opened. If the
    // project no longer holds the matched id by now, version stays empty and the file is treated
    // as one for browsing only.
    std::optional<SourceVersion> version;
    if (const auto& project = project_.project(); project && opened.matched) {
        const auto found =
            std::find_if(project->sources.begin(), project->sources.end(),
                         [&](const SourceVersion& source) { return source.id == *opened.matched; });
        if (found != project->sources.end()) {
            version = *found;
            version->locationHint = folderHint;
            version->pcgLocationHint = fileHint;
        }
    }
    if (!version) {
        // Browsing only: not part of the project, and a new identity at every opening.
        version = SourceVersion{UUID::random(), opened.fingerprint, folderHint,  fileHint,
                                std::nullopt,   std::nullopt,       std::nullopt};
    }
    sourceVersion_ = std::move(version);
    // Also lifts an earlier removal from the list, so opening a file again brings it back to the
    // menu.
    rememberBrowserSource(*sourceVersion_);

    sourceName_ = QString::fromStdString(pcg.filename().string());
    // Set directly, since setSelectedList would return early if list 0 was already selected and
    // keep the old file's selection.
    selectedList_ = 0;
    // Slot numbers chosen in another file mean nothing in this one.
    forgetSelection();
    const std::size_t count = slots().size();
    const QString shown = shownCount(static_cast<qint64>(count));
    tasks_.setStatus(count == 1 ? QStringLiteral("%1 Slot geladen. Quelle bleibt unverändert.").arg(shown)
                                : QStringLiteral("%1 Slots geladen. Quelle bleibt unverändert.").arg(shown));
    sourcePage_ = 0;
    Q_EMIT sourceChanged();
    Q_EMIT selectionChanged();
}

// Returns a shared empty vector when no source is open, so callers can iterate without a check. Do
// not keep the reference across an opening or closing, which replaces the snapshot.
const std::vector<PCGSlotSummary>& SourceSession::slots() const noexcept {
    static const std::vector<PCGSlotSummary> none;
    return snapshot_ ? snapshot_->slots() : none;
}

const std::vector<PCGCatalogEntry>& SourceSession::catalog() const noexcept {
    static const std::vector<PCGCatalogEntry> none;
    return snapshot_ ? snapshot_->catalog() : none;
}

// Reads only the first entry of each block of kSlotsPerSetlist and so relies on the slots being
// stored set list by set list. With 128 per list, 300 entries give three results, taken from
// entries 0, 128 and 256.
std::vector<std::pair<int, std::string>> SourceSession::setlists() const {
    std::vector<std::pair<int, std::string>> result;
    const std::vector<PCGSlotSummary>& all = slots();
    for (std::size_t first = 0; first < all.size(); first += kSlotsPerSetlist) {
        result.emplace_back(all[first].setlist, all[first].setlistName);
    }
    return result;
}

// The slot number counts within the selected set list. The result points into the snapshot and is
// null if there is no such slot.
const PCGSlotSummary* SourceSession::slot(int slot) const {
    // Set list n holds entries n × 128 … n × 128 + 127; the search only serves a source laid out otherwise.
    const auto position =
        static_cast<std::size_t>(selectedList_) * kSlotsPerSetlist + static_cast<std::size_t>(slot);
    const std::vector<PCGSlotSummary>& all = slots();
    // List 2, slot 5 is tried at 2 × 128 + 5 = 261 and accepted only if the entry there carries
    // both numbers. A negative number would wrap to a huge position, so the sign is tested before
    // the entry is read.
    if (selectedList_ >= 0 && slot >= 0 && position < all.size() && all[position].setlist == selectedList_ &&
        all[position].slot == slot) {
        return &all[position];
    }
    const auto found = std::find_if(all.begin(), all.end(), [&](const PCGSlotSummary& summary) {
        return summary.setlist == selectedList_ && summary.slot == slot;
    });
    return found == all.end() ? nullptr : &*found;
}

// The file name without its extension; with no file open, the placeholder text that closeSource
// puts in sourceName_.
QString SourceSession::sourceSetTitle() const {
    return sourceURL_ ? QString::fromStdString(sourceURL_->stem().string()) : sourceName_;
}

// The early return keeps the selection and page when the current list is chosen again.
void SourceSession::setSelectedList(int setlist) {
    if (setlist == selectedList_) {
        return;
    }
    selectedList_ = setlist;
    forgetSelection();
    sourcePage_ = 0;
    Q_EMIT selectionChanged();
}

// Emits nothing; the callers signal once their other changes are done.
void SourceSession::forgetSelection() {
    selectedSourceSlots_.clear();
    sourceSelectionAnchor_.reset();
    selectedSlot_.reset();
}

// Filtering leaves the selection alone. The signal only tells listeners that the set of matching
// slots may differ.
void SourceSession::setSearch(const QString& search) {
    if (search == search_) {
        return;
    }
    search_ = search;
    Q_EMIT selectionChanged();
}

// A slot matches by its own name or by the name of the object it refers to, if it has one. Case is
// ignored, and an empty search matches everything.
bool SourceSession::matchesSearch(const PCGSlotSummary& slot) const {
    if (search_.isEmpty()) {
        return true;
    }
    const auto contains = [this](std::string_view text) {
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
            .contains(search_, Qt::CaseInsensitive);
    };
    return contains(slot.name) ||
           (slot.reference && slot.reference->objectName && contains(*slot.reference->objectName));
}

void SourceSession::setSourceMultiMode(bool on) {
    if (on == sourceMultiMode_) {
        return;
    }
    sourceMultiMode_ = on;
    Q_EMIT selectionChanged();
}

// Emits nothing itself; the selection methods below call it after changing the set and then emit
// once.
void SourceSession::setSelectedSlot(std::optional<int> slot) {
    SelectionRules::focus(selectedSlot_, selectedSourceSlots_, slot);
}

// Ignored while work runs. Shift selects from the anchor, Control or multi mode toggles one slot,
// and a plain click selects just that slot. Shift without an anchor falls through to the other two
// cases.
void SourceSession::selectSource(int slot, Qt::KeyboardModifiers modifiers) {
    if (tasks_.loading()) {
        return;
    }
    const bool command = modifiers.testFlag(Qt::ControlModifier);
    // The anchor stays put here, so successive Shift clicks extend from the same slot: a click on
    // 3, Shift on 7, then Shift on 5 leaves the range between 3 and 5. With Control held too, the
    // range is added to the selection instead of replacing it.
    if (modifiers.testFlag(Qt::ShiftModifier) && sourceSelectionAnchor_) {
        std::set<int> range = SelectionRules::range(*sourceSelectionAnchor_, slot);
        if (command) {
            selectedSourceSlots_.merge(range);
        } else {
            selectedSourceSlots_ = std::move(range);
        }
    } else if (command || sourceMultiMode_) {
        SelectionRules::toggle(selectedSourceSlots_, slot);
        sourceSelectionAnchor_ = slot;
    } else {
        selectedSourceSlots_ = {slot};
        sourceSelectionAnchor_ = slot;
    }
    // A toggle may have just removed the clicked slot. The focus then moves to the lowest one
    // left: taking 5 out of {2, 5, 9} focuses 2, and taking out the last slot clears the focus.
    if (selectedSourceSlots_.contains(slot)) {
        setSelectedSlot(slot);
    } else if (!selectedSourceSlots_.empty()) {
        setSelectedSlot(*selectedSourceSlots_.begin());
    } else {
        setSelectedSlot(std::nullopt);
    }
    Q_EMIT selectionChanged();
}

// Replaces the selection with the current page or the whole set list. adding matters only for a
// page, whose slots then join those already selected.
void SourceSession::selectSourcePage(SelectionScope scope, bool adding) {
    std::set<int> numbers;
    for (const PCGSlotSummary& summary : slots()) {
        // Integer division gives the page of a slot, so page 0 covers the slots from 0 to
        // kSlotsPerPage - 1.
        if (summary.setlist == selectedList_ &&
            (scope == SelectionScope::all || summary.slot / kSlotsPerPage == sourcePage_)) {
            numbers.insert(summary.slot);
        }
    }
    if (scope == SelectionScope::page && adding) {
        numbers.insert(selectedSourceSlots_.begin(), selectedSourceSlots_.end());
    }
    selectedSourceSlots_ = std::move(numbers);
    setSelectedSlot(selectedSourceSlots_.empty() ? std::nullopt
                                                 : std::optional(*selectedSourceSlots_.begin()));
    // A following Shift click extends from the focused slot.
    sourceSelectionAnchor_ = selectedSlot_;
    Q_EMIT selectionChanged();
}

void SourceSession::selectSingleSourceSlot(int slot) {
    selectedSourceSlots_ = {slot};
    setSelectedSlot(slot);
    Q_EMIT selectionChanged();
}

void SourceSession::selectSourceSlots(std::set<int> slots) {
    // Taken before the move below, which leaves slots without usable contents.
    const std::optional<int> first = slots.empty() ? std::nullopt : std::optional<int>(*slots.begin());
    selectedSourceSlots_ = std::move(slots);
    setSelectedSlot(first);
    Q_EMIT selectionChanged();
}

// Dragging a selected slot takes the whole selection along; any other slot travels alone and
// leaves the selection as it is. With {3, 4, 5} selected, dragging 4 carries all three, dragging 9
// only 9. The payload names the source by the id from apply, which is new at each opening for
// files outside the project. Empty without a source.
QString SourceSession::sourceDragPayload(int slot) const {
    if (!sourceVersion_) {
        return {};
    }
    const std::set<int> dragged =
        selectedSourceSlots_.contains(slot) ? selectedSourceSlots_ : std::set<int>{slot};
    SlotDragPayload::Source payload{sourceVersion_->id, selectedList_, {dragged.begin(), dragged.end()}};
    return QString::fromStdString(SlotDragPayload::text(payload));
}

// Unlike forgetSelection, this keeps the anchor, so a later Shift click still extends from it.
void SourceSession::clearSourceSelection() {
    selectedSourceSlots_.clear();
    setSelectedSlot(std::nullopt);
    Q_EMIT selectionChanged();
}

// Falls back to the focused slot when nothing is selected. Numbers without an entry in the source
// are skipped, so the result can be shorter than the selection. The summaries are copies and stay
// valid after the source changes.
std::vector<PCGSlotSummary> SourceSession::chosenSlots() const {
    std::set<int> numbers = selectedSourceSlots_;
    if (numbers.empty() && selectedSlot_) {
        numbers.insert(*selectedSlot_);
    }
    std::vector<PCGSlotSummary> chosen;
    for (const int number : numbers) { // ascending: the order of placement
        if (const PCGSlotSummary* summary = slot(number)) {
            chosen.push_back(*summary);
        }
    }
    return chosen;
}

void SourceSession::setSourcePage(int page) {
    // Clamping comes before the comparison, so stepping past the first or last page changes
    // nothing and emits nothing.
    page = std::clamp(page, 0, kPages - 1);
    if (page == sourcePage_) {
        return;
    }
    sourcePage_ = page;
    Q_EMIT selectionChanged();
}

std::vector<SourceVersion> SourceSession::rememberedSources() const {
    return decodedList<SourceVersion>(settings_.data(AppSettings::browserSourceHistoryKey));
}

std::vector<std::string> SourceSession::hiddenBrowserSources() const {
    return decodedList<std::string>(settings_.data(AppSettings::hiddenBrowserSourcesKey));
}

// Sorting makes the stored value independent of the order in which sources were hidden.
void SourceSession::writeHidden(std::vector<std::string> hidden) {
    std::sort(hidden.begin(), hidden.end());
    if (const std::optional<QByteArray> encoded = encodedList(hidden)) {
        settings_.setData(AppSettings::hiddenBrowserSourcesKey, *encoded);
    }
}

// Puts the source at the front of the history, newest first. Its fingerprint has to leave the
// hidden list too, or availableBrowserSources would go on filtering it out.
void SourceSession::rememberBrowserSource(const SourceVersion& source) {
    std::vector<std::string> hidden = hiddenBrowserSources();
    std::erase(hidden, source.metadataFingerprint);
    writeHidden(std::move(hidden));

    std::vector<SourceVersion> remembered = rememberedSources();
    // Either match makes an entry outdated: a moved file has the same fingerprint under another
    // path, and a file changed in place has the same path with another fingerprint. Both are
    // replaced by the new entry instead of standing beside it.
    std::erase_if(remembered, [&](const SourceVersion& entry) {
        return entry.metadataFingerprint == source.metadataFingerprint ||
               entry.pcgLocationHint == source.pcgLocationHint;
    });
    remembered.insert(remembered.begin(), source);
    writeRemembered(remembered);
}

void SourceSession::writeRemembered(const std::vector<SourceVersion>& remembered) {
    if (const std::optional<QByteArray> encoded = encodedList(remembered)) {
        settings_.setData(AppSettings::browserSourceHistoryKey, *encoded);
    }
}

// decodedList reads the empty values as empty lists. Clearing the hidden list also lets project
// sources that were removed from the menu appear there again.
void SourceSession::forgetBrowserSources() {
    settings_.setData(AppSettings::browserSourceHistoryKey, QByteArray());
    settings_.setData(AppSettings::hiddenBrowserSourcesKey, QByteArray());
}

// Resets all state of the source before either signal goes out. The search text, the multi mode
// and the stored history are kept.
void SourceSession::closeSource() {
    sourceURL_.reset();
    sourceRoot_.reset();
    sourceVersion_.reset();
    snapshot_.reset();
    forgetSelection();
    sourceName_ = QStringLiteral("Keine Quelle geöffnet");
    selectedList_ = 0;
    sourcePage_ = 0;
    Q_EMIT sourceChanged();
    Q_EMIT selectionChanged();
}

// Deleting the history entry is not enough: a project source with the same fingerprint would still
// be offered. The hidden list covers that case without changing the project. A source that is open
// at the moment stays open.
void SourceSession::removeBrowserSource(const SourceVersion& source) {
    std::vector<SourceVersion> remembered = rememberedSources();
    std::erase_if(remembered, [&](const SourceVersion& entry) {
        return entry.metadataFingerprint == source.metadataFingerprint;
    });
    std::vector<std::string> hidden = hiddenBrowserSources();
    if (std::find(hidden.begin(), hidden.end(), source.metadataFingerprint) == hidden.end()) {
        hidden.push_back(source.metadataFingerprint);
    }
    writeRemembered(remembered);
    writeHidden(std::move(hidden));
    tasks_.setStatus(
        QStringLiteral("Quelle aus der Auswahl entfernt. Dateien und übernommene Klänge bleiben erhalten."));
}

// Project sources come first and then the history, newest first. Where both hold the same
// fingerprint, the project's entry wins because it is seen earlier.
std::vector<SourceVersion> SourceSession::availableBrowserSources() const {
    std::vector<SourceVersion> candidates;
    if (const auto& project = project_.project()) {
        // A copy, so moving entries out of candidates below leaves the project untouched.
        candidates = project->sources;
    }
    std::vector<SourceVersion> remembered = rememberedSources();
    candidates.insert(candidates.end(), std::make_move_iterator(remembered.begin()),
                      std::make_move_iterator(remembered.end()));
    const std::vector<std::string> hiddenList = hiddenBrowserSources();
    const std::set<std::string> hidden(hiddenList.begin(), hiddenList.end());
    std::set<std::string> seen;
    std::vector<SourceVersion> available;
    for (SourceVersion& candidate : candidates) {
        // The insert stands last on purpose: a candidate rejected by an earlier test does not mark
        // its fingerprint as seen. A project source without a path therefore does not block a
        // remembered one with the same contents that has a path.
        if (candidate.combiVariant || !candidate.pcgLocationHint ||
            hidden.contains(candidate.metadataFingerprint) ||
            !seen.insert(candidate.metadataFingerprint).second) {
            continue;
        }
        available.push_back(std::move(candidate));
    }
    return available;
}

QString SourceSession::browserSourceTitle(const SourceVersion& source) const {
    if (!source.pcgLocationHint) {
        return QString::fromStdString(source.id.toString());
    }
    const std::string fileName = fs::path(*source.pcgLocationHint).filename().string();
    QString title = QString::fromStdString(fileName);
    const std::vector<SourceVersion> available = availableBrowserSources();
    // The count includes the source itself when it is in the list, hence the threshold of two. Two
    // files called Set.PCG in different folders each get the first eight characters of their
    // fingerprint appended.
    const auto namesakes = std::count_if(available.begin(), available.end(), [&](const SourceVersion& other) {
        return other.pcgLocationHint && fs::path(*other.pcgLocationHint).filename().string() == fileName;
    });
    if (namesakes >= 2) {
        title += QStringLiteral(" \u00B7 ") + QString::fromStdString(source.metadataFingerprint.substr(0, 8));
    }
    if (sourceVersion_ && sourceVersion_->metadataFingerprint == source.metadataFingerprint) {
        title += QStringLiteral(" \u2713");
    }
    return title;
}

// An equal fingerprint is required throughout, so an expected id whose file has changed does not
// match. The first pass takes the first source in project order that has the expected id or the
// same resolved path; the second accepts any source with the same contents. If A and B share a
// fingerprint, opening B's path without an expected id gives B, while opening a third copy
// elsewhere gives A. Combi variants match only by the expected id.
std::optional<UUID> matchedProjectSource(const KronosProject& project, const std::string& fingerprint,
                                         const std::optional<UUID>& expectedSourceID, const fs::path& pcg) {
    const fs::path opened = resolved(pcg);
    for (const SourceVersion& source : project.sources) {
        if (source.metadataFingerprint != fingerprint) {
            continue;
        }
        if (expectedSourceID && source.id == *expectedSourceID) {
            return source.id;
        }
        if (!source.combiVariant && source.pcgLocationHint && resolved(*source.pcgLocationHint) == opened) {
            return source.id;
        }
    }
    for (const SourceVersion& source : project.sources) {
        if (!source.combiVariant && source.metadataFingerprint == fingerprint) {
            return source.id;
        }
    }
    return std::nullopt;
}

} // namespace tessaro::app
