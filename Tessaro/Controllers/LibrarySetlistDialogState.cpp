/*
 * Holds the choices of a dialog that puts a library sound into a setlist position, and derives its
 * lists from them on demand. The sound and the setlist are remembered by id and looked up again on
 * each query, so new inputs or a changed filter cannot leave a stale row behind. Rows pass through
 * two stages: availableRows picks side and kind and sorts, then rows applies bank and search. The
 * chosen sound and a dropped text are both resolved against that final list, so a row that is
 * filtered out can be neither.
 */
#include "Tessaro/Controllers/LibrarySetlistDialogState.h"

#include "Tessaro/Controllers/SlotLabels.h"
#include "TessaroCore/Support/Text.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace tessaro::app {

namespace {

// Opens each drag text, followed by the request's id and the row's id; droppedRow compares the
// whole text.
const QString kDragPrefix = QStringLiteral("setlist-dialog/");

// The address a row shows: where it sits in the target set, else its place in its own file.
const PCGObjectAddress& shownAddress(const SoundBrowserRow& row) {
    return row.physicalAddress ? *row.physicalAddress : row.entry.address;
}

bool sameSound(const SoundBrowserRow& left, const SoundBrowserRow& right) {
    // The id alone is not enough here; source and file must agree as well before two rows count as
    // the same sound.
    return left.id() == right.id() && left.sourceID == right.sourceID && left.url == right.url;
}

} // namespace

LibrarySetlistDialogState::LibrarySetlistDialogState(LibrarySetlistRequest request, KronosProject project,
                                                     std::vector<SoundBrowserRow> sourceRows,
                                                     std::vector<SoundBrowserRow> targetRows)
    : request_(std::move(request)), project_(std::move(project)), sourceRows_(std::move(sourceRows)),
      targetRows_(std::move(targetRows)) {
    // Reads the members, not the parameters, which have been moved from by now. The result is also
    // kept apart from `targetSounds_`, because availableRows needs the side the initial sound
    // belongs to after the user has switched sides.
    initialTarget_ = initialTarget(request_, targetRows_);
    targetSounds_ = initialTarget_;
    if (const std::optional<SoundBrowserRow>& initial = request_.initialSound) {
        // Kind and bank are set to those of the initial sound, so that neither filter hides it
        // when the dialog opens.
        kind_ = initial->entry.address.kind == PCGObjectKind::combi ? kCombis : kPrograms;
        bank_ = shownAddress(*initial).bankID;
        soundID_ = initial->id();
    }
    listID_ = request_.listID;
    // Clamped before the page is derived from it, so an out-of-range request still opens on an
    // existing page. With 16 cells per page, for example, position 37 would open page 2.
    position_ = std::clamp(request_.position, 0, SetlistController::kPositions - 1);
    page_ = position_ / kCellsPerPage;
}

bool LibrarySetlistDialogState::initialTarget(const LibrarySetlistRequest& request,
                                              const std::vector<SoundBrowserRow>& targetRows) {
    // Without an initial sound the target side is preferred as soon as it has a row at all.
    if (!request.initialSound) {
        return !targetRows.empty();
    }
    return std::any_of(targetRows.begin(), targetRows.end(),
                       [&](const SoundBrowserRow& row) { return sameSound(row, *request.initialSound); });
}

// Leaves the choices untouched. A chosen sound or setlist that is gone from the new inputs makes
// sound() or list() come back empty, and pointers obtained from list() before this call must no
// longer be used.
void LibrarySetlistDialogState::setInputs(KronosProject project, std::vector<SoundBrowserRow> sourceRows,
                                          std::vector<SoundBrowserRow> targetRows) {
    project_ = std::move(project);
    sourceRows_ = std::move(sourceRows);
    targetRows_ = std::move(targetRows);
}

void LibrarySetlistDialogState::setKind(int kind) {
    if (kind == kind_) {
        return;
    }
    kind_ = kind;
    // A sound of the old kind cannot appear in the new list, and the bank filter might hide
    // everything there, so both are dropped. Choosing the current kind again returns early and
    // keeps them.
    soundID_.reset();
    bank_ = kAllBanks;
}

void LibrarySetlistDialogState::setTargetSounds(bool target) {
    if (target == targetSounds_) {
        return;
    }
    targetSounds_ = target;
    soundID_.reset();
    bank_ = kAllBanks;
}

void LibrarySetlistDialogState::setPosition(int position) {
    // Does not turn the page; the position may lie outside the page shown, and then no cell is
    // marked as selected.
    position_ = std::clamp(position, 0, SetlistController::kPositions - 1);
}

void LibrarySetlistDialogState::setPage(int page) {
    page = std::clamp(page, 0, SetlistController::kPages - 1);
    if (page == page_) {
        return;
    }
    page_ = page;
    // A position already on the new page is kept; otherwise the first cell of that page is
    // selected, so the selection is visible after turning the page.
    if (position_ / kCellsPerPage != page) {
        position_ = page * kCellsPerPage;
    }
}

PCGObjectKind LibrarySetlistDialogState::objectKind() const {
    return kind_ == kCombis ? PCGObjectKind::combi : PCGObjectKind::program;
}

std::int64_t LibrarySetlistDialogState::displayBank(const SoundBrowserRow& row) const {
    return shownAddress(row).bankID;
}

QString LibrarySetlistDialogState::bankName(std::int64_t bank) const {
    // Labels by the chosen kind, not by a row's own, so addressLabel expects rows of the current
    // kind, as availableRows delivers them.
    return bankLabel(bank, objectKind());
}

QString LibrarySetlistDialogState::addressLabel(const SoundBrowserRow& row) const {
    const PCGObjectAddress& address = shownAddress(row);
    return QStringLiteral("%1 %2").arg(bankName(address.bankID)).arg(address.index, 3, 10, QLatin1Char('0'));
}

QString LibrarySetlistDialogState::dragValue(const SoundBrowserRow& row) const {
    // The request's id ties the text to this dialog: a text dragged out of a dialog for another
    // request matches no row here.
    return kDragPrefix + QString::fromStdString(request_.id.toString()) + QLatin1Char('/') +
           QString::fromStdString(row.id());
}

std::vector<SoundBrowserRow> LibrarySetlistDialogState::availableRows() const {
    const std::vector<SoundBrowserRow>& side = targetSounds_ ? targetRows_ : sourceRows_;
    std::vector<SoundBrowserRow> rows;
    rows.reserve(side.size() + 1);
    const std::optional<SoundBrowserRow>& initial = request_.initialSound;
    // The initial sound is added only on its own side and only when that side does not already
    // list its id, so it stays selectable without appearing twice.
    if (initial && initialTarget_ == targetSounds_ &&
        std::none_of(side.begin(), side.end(),
                     [&](const SoundBrowserRow& row) { return row.id() == initial->id(); })) {
        rows.push_back(*initial);
    }
    rows.insert(rows.end(), side.begin(), side.end());
    const PCGObjectKind wanted = objectKind();
    // Applies to the added initial sound too: it disappears when the other kind is chosen.
    std::erase_if(rows, [wanted](const SoundBrowserRow& row) {
        return row.isEmpty || row.entry.address.kind != wanted;
    });
    // Stable, so that rows sharing an address keep their input order, with an added initial sound
    // ahead of them.
    std::stable_sort(rows.begin(), rows.end(), [](const SoundBrowserRow& left, const SoundBrowserRow& right) {
        const PCGObjectAddress& a = shownAddress(left);
        const PCGObjectAddress& b = shownAddress(right);
        return std::tie(a.bankID, a.index) < std::tie(b.bankID, b.index);
    });
    return rows;
}

std::vector<std::int64_t> LibrarySetlistDialogState::banks() const {
    std::set<std::int64_t> banks;
    // Taken before the bank and search filters, so choosing one bank does not empty the menu of
    // the others. The set yields each bank once, in ascending order.
    for (const SoundBrowserRow& row : availableRows()) {
        banks.insert(displayBank(row));
    }
    return {banks.begin(), banks.end()};
}

std::vector<SoundBrowserRow> LibrarySetlistDialogState::rows() const {
    std::vector<SoundBrowserRow> rows = availableRows();
    const std::string search = search_.toStdString();
    std::erase_if(rows, [&](const SoundBrowserRow& row) {
        if (bank_ != kAllBanks && displayBank(row) != bank_) {
            return true;
        }
        // Sound names are the instrument's, mostly English: compared the same way in every interface
        // language, so that "init" finds "INIT" for a Turkish user too.
        return !containsIgnoringCase(row.name(), search) &&
               !containsIgnoringCase(addressLabel(row).toStdString(), search);
    });
    return rows;
}

// Looks among the filtered rows: a search that hides the chosen sound makes this empty, while the
// stored id stays and the sound returns once the filter lets it through.
std::optional<SoundBrowserRow> LibrarySetlistDialogState::sound() const {
    if (!soundID_) {
        return std::nullopt;
    }
    for (SoundBrowserRow& row : rows()) {
        if (row.id() == *soundID_) {
            // Moving out is fine because rows() returned a fresh list that belongs to this loop.
            return std::move(row);
        }
    }
    return std::nullopt;
}

// Points into the held project and is null when no setlist has the chosen id, which the callers
// treat as "no slots" or as a refused drop.
const DraftSetlist* LibrarySetlistDialogState::list() const {
    const auto found = std::find_if(project_.draftSetlists.begin(), project_.draftSetlists.end(),
                                    [this](const DraftSetlist& setlist) { return setlist.id == listID_; });
    return found == project_.draftSetlists.end() ? nullptr : &*found;
}

bool LibrarySetlistDialogState::occupied() const {
    const DraftSetlist* setlist = list();
    return setlist != nullptr && setlist->slot(position_).has_value();
}

std::vector<LibrarySetlistCell> LibrarySetlistDialogState::cells() const {
    const DraftSetlist* setlist = list();
    std::vector<LibrarySetlistCell> cells;
    cells.reserve(kCellsPerPage);
    for (int index = 0; index < kCellsPerPage; ++index) {
        LibrarySetlistCell cell;
        // Counts across pages: with 16 cells per page, index 5 on page 2 is position 37.
        cell.position = page_ * kCellsPerPage + index;
        cell.selected = cell.position == position_;
        // Without a setlist the page still gets its full number of cells, left at their defaults
        // apart from position and selection.
        if (const std::optional<DraftSlot> slot = setlist != nullptr ? setlist->slot(cell.position) : std::nullopt) {
            cell.name = QString::fromStdString(slot->name);
            cell.kind = slotKind(*slot);
            cell.color = slotColor(*slot);
            cell.empty = false;
        }
        cells.push_back(std::move(cell));
    }
    return cells;
}

std::vector<std::pair<UUID, QString>> LibrarySetlistDialogState::setlistEntries() const {
    std::vector<std::pair<UUID, QString>> entries;
    for (std::size_t index = 0; index < project_.draftSetlists.size(); ++index) {
        const DraftSetlist& setlist = project_.draftSetlists[index];
        // The number is the setlist's index in the project, counted from zero and padded to three
        // digits: the first one reads "000 · " and its name.
        entries.emplace_back(setlist.id, QStringLiteral("%1 · %2")
                                             .arg(static_cast<int>(index), 3, 10, QLatin1Char('0'))
                                             .arg(QString::fromStdString(setlist.name)));
    }
    return entries;
}

std::optional<SoundBrowserRow> LibrarySetlistDialogState::droppedRow(const QStringList& texts, bool busy) const {
    // Exactly one text is accepted; a drop carrying several is refused as a whole instead of
    // taking the first.
    if (busy || texts.size() != 1) {
        return std::nullopt;
    }
    for (SoundBrowserRow& row : rows()) {
        // The text is never taken apart. It is compared with the value each listed row would
        // carry, so a foreign text or a row since filtered out finds no match.
        if (dragValue(row) == texts.front()) {
            if (list() == nullptr) {
                return std::nullopt;
            }
            return std::move(row);
        }
    }
    return std::nullopt;
}

std::optional<SoundBrowserRow> LibrarySetlistDialogState::drop(const QStringList& texts, int position, bool busy) {
    std::optional<SoundBrowserRow> dropped = droppedRow(texts, busy);
    // A refused drop returns before anything is set, leaving the earlier position and sound in
    // place.
    if (!dropped) {
        return std::nullopt;
    }
    setPosition(position);
    soundID_ = dropped->id();
    return dropped;
}

} // namespace tessaro::app
