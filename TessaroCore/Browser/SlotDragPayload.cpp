/*
 * Turns the one-line text of a slot drag into a typed payload and back, and decides whether a
 * payload may land at a given place. Reading runs through parse(), which checks length and
 * separator counts first and then hands the pieces to one reader per kind; the first broken rule
 * leaves through refuse() as an exception. Writing sorts its items, which is the order the grid
 * reader insists on. canDrop() answers with a bool and repeats the range, count and repeat checks,
 * because a payload can also be filled in without parse(). No state is kept between calls.
 */
#include "Browser/SlotDragPayload.h"

#include "Browser/SlotDragPayloadError.h"
#include "Support/Text.h"

#include <algorithm>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <limits>

namespace tessaro {

namespace {

using Case = SlotDragPayloadError::Case;

// The kind words are matched byte for byte, so a different letter case is an unknown kind. They
// are shared by parse() and text(), which keeps both directions in step.
constexpr std::string_view kSourcesKind = "kronos-sources";
constexpr std::string_view kDraftsKind = "kronos-drafts";
constexpr std::string_view kGridKind = "kronos-draft-grid";
constexpr std::size_t kFieldCount = 4;
constexpr std::string_view kFieldSeparator = ":";
constexpr std::string_view kItemSeparator = ",";
constexpr std::string_view kGridSeparator = "=";
// Stands after "=" for a position that held no slot, as in "7=-".
constexpr std::string_view kEmptyPosition = "-";
constexpr std::int64_t kPositions = 128; // slots and positions 0–127 of a set list; set lists 0–127

// Marked as not returning, so callers may dereference an optional right after a failed check has
// called it, and parse() may end with it instead of a return.
[[noreturn]] void refuse(Case rule) {
    throw SlotDragPayloadError(rule);
}

// How often the one-character `separator` occurs in `text`.
std::size_t occurrences(std::string_view text, std::string_view separator) {
    // Looks at the first character alone, so the separator must be exactly one character and not
    // empty.
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), separator.front()));
}

// One or more decimal digits after at most one sign, as a signed 64-bit value; absent for anything
// else, including a value that does not fit. The magnitude is checked before every step, so nothing
// overflows however many digits arrive.
std::optional<std::int64_t> number(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    // A negative value may reach 2^63, one more than the largest positive value, because the
    // signed range is not symmetric.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : std::numeric_limits<std::int64_t>::max();
    std::uint64_t magnitude = 0;
    for (const char character : text) {
        if (character < '0' || character > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(character - '0');
        // Tests magnitude * 10 + digit <= limit without computing it. With the positive limit
        // 9223372036854775807 and 922337203685477580 read so far, a final 7 gives (limit - 7) / 10
        // = 922337203685477580 and passes, while a final 8 gives 922337203685477579 and is
        // refused.
        if (magnitude > (limit - digit) / 10) {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (!negative) {
        return static_cast<std::int64_t>(magnitude);
    }
    // 2^63 does not fit a signed 64-bit value, so the smallest number is returned directly instead
    // of by negating a cast magnitude.
    return magnitude == limit ? std::numeric_limits<std::int64_t>::min()
                              : -static_cast<std::int64_t>(magnitude);
}

bool isPlace(std::int64_t value) {
    return value >= 0 && value < kPositions;
}

// The caller passes the rule to report, since the same UUID check serves the project or version
// id, the set list id and both kinds of slot id.
UUID identifier(std::string_view text, Case rule) {
    const std::optional<UUID> parsed = UUID::fromString(text);
    if (!parsed) {
        refuse(rule);
    }
    return *parsed;
}

// Sorts a copy so that equal values become neighbours; the caller's order stays as it was, which
// drafts() needs because its order is part of the payload.
template <typename Value>
bool hasRepeats(const std::vector<Value>& values) {
    std::vector<Value> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

// Reads the fields of a source drag. Items may arrive in any order and are returned ascending:
// "5,3" becomes 3, 5. A value that is no number and a number outside 0–127 are reported as
// different cases.
SlotDragPayload::Source sources(const UUID& version, std::string_view setlistField,
                                const std::vector<std::string_view>& items) {
    const std::optional<std::int64_t> setlist = number(setlistField);
    if (!setlist || !isPlace(*setlist)) {
        refuse(Case::invalidSetlist);
    }
    std::vector<std::int64_t> slots;
    slots.reserve(items.size());
    for (const std::string_view item : items) {
        const std::optional<std::int64_t> slot = number(item);
        if (!slot) {
            refuse(Case::invalidSlotNumber);
        }
        if (!isPlace(*slot)) {
            refuse(Case::slotOutOfRange);
        }
        slots.push_back(*slot);
    }
    // Sorting in place gives the ascending order the payload promises and also brings repeats
    // together for the check that follows.
    std::sort(slots.begin(), slots.end());
    if (std::adjacent_find(slots.begin(), slots.end()) != slots.end()) {
        refuse(Case::repeatedItem);
    }
    return {version, *setlist, std::move(slots)};
}

// Reads the tiles of a draft set list. Unlike sources(), it refuses a wrong order instead of
// sorting, and positions and expected ids are filled in step so that equal indexes belong
// together.
SlotDragPayload::ProjectPositions grid(const UUID& project, std::string_view setlistField,
                                       const std::vector<std::string_view>& items) {
    SlotDragPayload::ProjectPositions result{
        project, identifier(setlistField, Case::invalidSetlistID), {}, {}};
    result.positions.reserve(items.size());
    result.expectedIDs.reserve(items.size());
    for (const std::string_view item : items) {
        const std::vector<std::string_view> pieces = splitKeepingEmpty(item, kGridSeparator);
        // Exactly one "=" is needed: "5" gives one piece and "5=a=b" three, and both are refused
        // before a piece is read.
        if (pieces.size() != 2) {
            refuse(Case::invalidGridItem);
        }
        const std::optional<std::int64_t> position = number(pieces[0]);
        if (!position || !isPlace(*position)) {
            refuse(Case::invalidPosition);
        }
        const std::string_view slot = pieces[1];
        result.positions.push_back(*position);
        result.expectedIDs.push_back(slot == kEmptyPosition
                                         ? std::nullopt
                                         : std::optional(identifier(slot, Case::invalidExpectedSlot)));
    }
    // Repeats are tested before order, so "3=-,5=-,3=-" is reported as a repeat and not as
    // descending. is_sorted accepts equal neighbours, so the two checks together make the
    // positions strictly ascending.
    if (hasRepeats(result.positions)) {
        refuse(Case::repeatedItem);
    }
    if (!std::is_sorted(result.positions.begin(), result.positions.end())) {
        refuse(Case::descendingPositions);
    }
    return result;
}

SlotDragPayload::Project drafts(const UUID& project, std::string_view setlistField,
                                const std::vector<std::string_view>& items) {
    SlotDragPayload::Project result{project, identifier(setlistField, Case::invalidSetlistID), {}};
    result.slots.reserve(items.size());
    for (const std::string_view item : items) {
        result.slots.push_back(identifier(item, Case::invalidSlotID));
    }
    if (hasRepeats(result.slots)) {
        refuse(Case::repeatedItem);
    }
    return result;
}

// The pointer leads into the project's own vector, so it holds only while that project lives and
// its set lists are not changed. Two lookups of the same id give the same pointer, which
// canDropPositions() relies on.
const DraftSetlist* setlistOf(const KronosProject& project, const UUID& id) {
    const auto found = std::find_if(project.draftSetlists.begin(), project.draftSetlists.end(),
                                    [&](const DraftSetlist& setlist) { return setlist.id == id; });
    return found == project.draftSetlists.end() ? nullptr : &*found;
}

// No position gap … gap + count − 1 of `setlist` holds a slot other than the `moving` ones.
bool rangeFree(const DraftSetlist& setlist, std::int64_t gap, std::int64_t count,
               const std::unordered_set<UUID>& moving) {
    const std::vector<PositionedSlot> positioned = setlist.positionedSlots();
    return std::none_of(positioned.begin(), positioned.end(), [&](const PositionedSlot& slot) {
        // For gap 10 and count 3 this covers positions 10, 11 and 12. Slots in `moving` do not
        // block, because the drop takes them away from where they stand; this lets a block shift
        // by less than its own length.
        return slot.position >= gap && slot.position - gap < count && !moving.contains(slot.slot.id);
    });
}

std::int64_t countOf(std::size_t size) {
    return static_cast<std::int64_t>(size);
}

bool validCount(std::size_t count) {
    return count >= 1 && count <= SlotDragPayload::kMaximumItems;
}

// Judges a drag of tiles, which can land on fixed positions only. The block closes up from the gap
// on, so the size of the dragged block counts here and not the distances between its positions.
bool canDropPositions(const SlotDragPayload::ProjectPositions& payload, const KronosProject& project,
                      const DraftSetlist& target, std::int64_t gap, const SlotDropOptions& options) {
    const std::vector<std::int64_t>& positions = payload.positions;
    const std::int64_t count = countOf(positions.size());
    if (!options.fixedPositions || payload.project != project.id || !validCount(positions.size()) ||
        payload.expectedIDs.size() != positions.size()) {
        return false;
    }
    // These checks come before the origin is read, so that slot() is asked for positions within
    // 0–127 only. greater_equal finds a neighbour pair that does not rise, which covers both
    // repeats and descent. A gap of 126 with three tiles ends at 129 and is refused.
    if (!std::all_of(positions.begin(), positions.end(), isPlace) ||
        std::adjacent_find(positions.begin(), positions.end(), std::greater_equal<>()) != positions.end() ||
        gap + count > kPositions) {
        return false;
    }
    const DraftSetlist* origin = setlistOf(project, payload.setlist);
    if (!origin) {
        return false;
    }
    std::unordered_set<UUID> moving;
    for (std::size_t item = 0; item < positions.size(); ++item) {
        const std::optional<DraftSlot> standing = origin->slot(positions[item]);
        const std::optional<UUID> standingID = standing ? std::optional(standing->id) : std::nullopt;
        // Both sides may be absent, so a position that was empty must still be empty, and an
        // occupied one must still hold the same slot.
        if (standingID != payload.expectedIDs[item]) {
            return false; // the tile changed since the drag started
        }
        // A drag from another set list leaves `moving` empty: its slots free no position in the
        // target.
        if (standingID && origin == &target) {
            moving.insert(*standingID);
        }
    }
    return options.replacingProjectSlots || rangeFree(target, gap, count, moving);
}

// Judges a drag from a source PCG. Such slots are added to the target, so nothing counts as
// moving.
bool canDropSlots(const SlotDragPayload::Source& payload, const DraftSetlist& target, std::int64_t gap,
                  const std::optional<UUID>& sourceVersion, std::int64_t sourceSetlist,
                  const std::unordered_set<std::int64_t>& availableSourceSlots,
                  const SlotDropOptions& options) {
    const std::int64_t count = countOf(payload.slots.size());
    if (options.fixedPositions &&
        (gap + count > kPositions || (!options.replacingSourceSlots && !rangeFree(target, gap, count, {})))) {
        return false;
    }
    if (!validCount(payload.slots.size()) || hasRepeats(payload.slots) ||
        !std::all_of(payload.slots.begin(), payload.slots.end(), isPlace)) {
        return false;
    }
    // An absent `sourceVersion` differs from every payload version, so no source drop is accepted
    // while no source is shown.
    if (sourceVersion != payload.version || sourceSetlist != payload.setlist) {
        return false; // dragged from a source or set list the window no longer shows
    }
    if (!std::all_of(payload.slots.begin(), payload.slots.end(),
                     [&](std::int64_t slot) { return availableSourceSlots.contains(slot); })) {
        return false;
    }
    // When occupied positions may be covered, the number of slots already in the target says
    // nothing about room, so just the end of the block matters. Otherwise the total counts: 126
    // slots plus 3 dropped ones make 129 and are refused.
    if (options.fixedPositions && options.replacingSourceSlots) {
        return gap + count <= kPositions;
    }
    return countOf(target.slots.size()) + count <= kPositions;
}

// Judges a drag of draft slots named by id. Each id must still be in the set list it was dragged
// from, though its position there may have changed.
bool canDropSlots(const SlotDragPayload::Project& payload, const KronosProject& project,
                  const DraftSetlist& target, std::int64_t gap, const SlotDropOptions& options) {
    const std::int64_t count = countOf(payload.slots.size());
    const bool withinTarget = payload.setlist == target.id;
    if (options.fixedPositions) {
        const std::unordered_set<UUID> moving =
            withinTarget ? std::unordered_set<UUID>(payload.slots.begin(), payload.slots.end())
                         : std::unordered_set<UUID>();
        if (gap + count > kPositions ||
            (!options.replacingProjectSlots && !rangeFree(target, gap, count, moving))) {
            return false;
        }
    }
    if (!validCount(payload.slots.size()) || hasRepeats(payload.slots) || payload.project != project.id) {
        return false;
    }
    const DraftSetlist* origin = setlistOf(project, payload.setlist);
    if (!origin) {
        return false;
    }
    std::unordered_set<UUID> originSlots;
    for (const DraftSlot& slot : origin->slots) {
        originSlots.insert(slot.id);
    }
    if (!std::all_of(payload.slots.begin(), payload.slots.end(),
                     [&](const UUID& slot) { return originSlots.contains(slot); })) {
        return false;
    }
    if (options.fixedPositions && options.replacingProjectSlots) {
        return gap + count <= kPositions;
    }
    // A move within one set list leaves its slot count unchanged, so a full set list of 128 can
    // still be reordered.
    return countOf(target.slots.size()) + (withinTarget ? 0 : count) <= kPositions;
}

} // namespace

// The order of the checks decides which case is reported: a text with a bad id and an unknown kind
// gives invalidIdentifier, because the kind is compared last. The pieces are views into `text`,
// and the returned payload holds parsed values alone.
SlotDragPayload SlotDragPayload::parse(std::string_view text) {
    if (text.size() > kMaximumTextBytes) {
        refuse(Case::tooLong);
    }
    // Counted before splitting, so that no text makes more pieces than a drag text has.
    if (occurrences(text, kFieldSeparator) != kFieldCount - 1) {
        refuse(Case::wrongFieldCount);
    }
    const std::vector<std::string_view> fields = splitKeepingEmpty(text, kFieldSeparator);
    const UUID identifierField = identifier(fields[1], Case::invalidIdentifier);
    // n separators make n + 1 items, so 127 commas are the most for 128 items and the 128th is
    // refused.
    if (occurrences(fields[3], kItemSeparator) >= kMaximumItems) {
        refuse(Case::wrongItemCount);
    }
    const std::vector<std::string_view> items = splitKeepingEmpty(fields[3], kItemSeparator);
    if (fields[0] == kSourcesKind) {
        return {sources(identifierField, fields[2], items)};
    }
    if (fields[0] == kGridKind) {
        return {grid(identifierField, fields[2], items)};
    }
    if (fields[0] == kDraftsKind) {
        return {drafts(identifierField, fields[2], items)};
    }
    refuse(Case::unknownKind);
}

// Catches grammar errors alone; other exceptions, such as a failed allocation, still reach the
// caller.
std::optional<SlotDragPayload> SlotDragPayload::fromText(std::string_view text) {
    try {
        return parse(text);
    } catch (const SlotDragPayloadError&) {
        return std::nullopt;
    }
}

// Writes without checking ranges or repeats, so a payload that breaks those rules gives a text
// that parse() refuses. Slots 7 and 4 of set list 3 end the text with ":3:4,7".
std::string SlotDragPayload::text(const Source& source) {
    std::vector<std::int64_t> slots = source.slots;
    std::sort(slots.begin(), slots.end());
    return fmt::format("{}{}{}{}{}{}{}", kSourcesKind, kFieldSeparator, source.version.toString(),
                       kFieldSeparator, source.setlist, kFieldSeparator, fmt::join(slots, kItemSeparator));
}

std::string SlotDragPayload::text(const ProjectPositions& positions) {
    std::vector<std::pair<std::int64_t, std::optional<UUID>>> items;
    // Stops at the shorter of the two vectors, so a position without its expected id is not
    // written.
    for (std::size_t index = 0; index < positions.positions.size() && index < positions.expectedIDs.size();
         ++index) {
        items.emplace_back(positions.positions[index], positions.expectedIDs[index]);
    }
    // Each position is sorted together with its expected id, so the pairs stay intact.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    std::vector<std::string> written;
    written.reserve(items.size());
    for (const auto& [position, slot] : items) {
        written.push_back(fmt::format("{}{}{}", position, kGridSeparator,
                                      slot ? slot->toString() : std::string(kEmptyPosition)));
    }
    return fmt::format("{}{}{}{}{}{}{}", kGridKind, kFieldSeparator, positions.project.toString(),
                       kFieldSeparator, positions.setlist.toString(), kFieldSeparator,
                       fmt::join(written, kItemSeparator));
}

bool SlotDragPayload::canDrop(const KronosProject& project, const UUID& target, std::int64_t gap,
                              const std::optional<UUID>& sourceVersion, std::int64_t sourceSetlist,
                              const std::unordered_set<std::int64_t>& availableSourceSlots,
                              const SlotDropOptions& options) const {
    // 128 is the gap behind the last position. It is useful for a drop without fixed positions;
    // with them, a block of one or more slots no longer fits there. The bound also keeps the later
    // gap + count sums small.
    if (gap < 0 || gap > kPositions) {
        return false;
    }
    const DraftSetlist* targetSetlist = setlistOf(project, target);
    if (!targetSetlist) {
        return false;
    }
    if (const auto* positions = std::get_if<ProjectPositions>(&value)) {
        return canDropPositions(*positions, project, *targetSetlist, gap, options);
    }
    if (const auto* source = std::get_if<Source>(&value)) {
        return canDropSlots(*source, *targetSetlist, gap, sourceVersion, sourceSetlist, availableSourceSlots,
                            options);
    }
    // Project is the one alternative left after the two tests above. A further payload kind needs
    // its own branch before this line, or std::get throws for it.
    return canDropSlots(std::get<Project>(value), project, *targetSetlist, gap, options);
}

} // namespace tessaro
