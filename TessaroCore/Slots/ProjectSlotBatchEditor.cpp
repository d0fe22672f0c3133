/*
 * Applies batch changes to the draft slots of a project file: read, change in memory, then a
 * compare-and-replace write against the bytes first read. The changes run on the in-memory project
 * before anything is published, so a throw during a change leaves the file as it was. Operations
 * on positions pin them first and keep the list in position order, while those on list indexes
 * insert straight into the slot vector. A sample link is found through its slot's id, so a copied
 * slot needs a link of its own, and replacing or removing a slot releases its link.
 */
#include "Slots/ProjectSlotBatchEditor.h"

#include "Document/DraftSlotEditor.h"
#include "Document/ProjectError.h"
#include "Document/SlotBatchError.h"
#include "Document/SlotSelection.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Slots/SlotPositionError.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <type_traits>
#include <utility>

namespace tessaro::ProjectSlotBatchEditor {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kPositions = DraftSetlist::kPositions;
// The same bound in the type of vector sizes, for comparisons with slots.size().
constexpr std::size_t kMaximumSlots = DraftSetlist::kPositions;

// ---- The transaction frame

// The project decoded from the bytes the file held when the operation began.
struct Loaded {
    Bytes contents;
    KronosProject project;
};

// Compares decoded projects, not bytes, and skips the comparison when no expected project is
// given. The bytes are kept beside the project because the final write must be checked against
// exactly what was decoded here.
Loaded begin(const fs::path& projectURL, const KronosProject* expectedProject) {
    Bytes contents = readWholeFile(projectURL, ProjectStore::maximumDocumentBytes);
    KronosProject project = ProjectStore::load(contents, projectURL);
    if (expectedProject != nullptr && project != *expectedProject) {
        throw SlotBatchError::staleProject();
    }
    return {std::move(contents), std::move(project)};
}

// Pruning comes first so that omitted review slots whose slot has just gone are dropped in the
// same write. The cancellation check is the last step before the commit, so a cancelled operation
// writes nothing.
void publish(KronosProject& project, const fs::path& projectURL, ByteView expectedContents) {
    ProjectStore::pruneOmittedSlots(project);
    throwIfCancelled();
    ProjectRepository::replaceExpectingContents(project, projectURL, expectedContents);
}

// Publishes the changed project unless the change left it as it was: rewriting an unchanged project
// would only break another editor's pending compare-and-replace of the same file.
void publishChange(KronosProject& project, const KronosProject& unchanged, const fs::path& projectURL,
                   ByteView expectedContents) {
    if (project != unchanged) {
        publish(project, projectURL, expectedContents);
    }
}

// Runs `change` on the loaded project and publishes the result; returns what `change` returns.
template <typename Change>
auto transact(const fs::path& projectURL, const KronosProject* expectedProject, Change&& change) {
    Loaded loaded = begin(projectURL, expectedProject);
    // A full copy taken before the change, since `change` works in place and publishChange has to
    // tell whether anything differs afterwards.
    const KronosProject unchanged = loaded.project;
    if constexpr (std::is_void_v<std::invoke_result_t<Change, KronosProject&>>) {
        change(loaded.project);
        publishChange(loaded.project, unchanged, projectURL, loaded.contents);
    } else {
        // The result is computed before the write but reaches the caller only when publishing did
        // not throw, so returned ids never belong to a refused change.
        auto result = change(loaded.project);
        publishChange(loaded.project, unchanged, projectURL, loaded.contents);
        return result;
    }
}

// ---- Finding set lists and slots

DraftSetlist& setlist(KronosProject& project, const UUID& id) {
    // The reference returned points into project.draftSetlists and stays valid while no set list
    // is added or removed. The operations here change only what is inside a set list, so they may
    // hold two such references at once, even to the same set list.
    const auto found = std::find_if(project.draftSetlists.begin(), project.draftSetlists.end(),
                                    [&](const DraftSetlist& candidate) { return candidate.id == id; });
    if (found == project.draftSetlists.end()) {
        throw ProjectError::missingDraftSetlist();
    }
    return *found;
}

// Returns copies in list order, not in the order of `ids`. Finding fewer slots than ids means that
// at least one id is not in this set list, and then the whole operation is refused instead of
// working on the part that was found. Some callers ignore the result and use only these checks.
std::vector<DraftSlot> selected(const std::unordered_set<UUID>& ids, const DraftSetlist& setlist) {
    if (ids.empty()) {
        throw SlotBatchError::emptySelection();
    }
    std::vector<DraftSlot> slots;
    std::copy_if(setlist.slots.begin(), setlist.slots.end(), std::back_inserter(slots),
                 [&](const DraftSlot& slot) { return ids.contains(slot.id); });
    if (slots.size() < ids.size()) {
        throw ProjectError::missingDraftSlot();
    }
    return slots;
}

// A slot without a target position stands at its list index. Removing or inserting before it would
// therefore shift it, which is why position-based operations call pinPositions before they change
// the list.
std::int64_t positionOf(const DraftSetlist& setlist, std::size_t index) {
    return setlist.slots[index].targetPosition.value_or(static_cast<std::int64_t>(index));
}

// Half-open range: start 10 and count 3 cover 10, 11 and 12. The first test keeps the difference
// from going negative.
bool inRange(std::int64_t position, std::int64_t start, std::int64_t count) {
    return position >= start && position - start < count;
}

// start … start + count − 1 lies within 0–127 and holds at least one position.
void requireRange(std::int64_t start, std::int64_t count) {
    // The end is tested as count > kPositions - start, so a huge count cannot overflow a sum.
    // Start 126 takes a count of 2 (126 and 127) but not 3; a count of 0 is refused at any start.
    if (start < 0 || start >= kPositions || count < 1 || count > kPositions - start) {
        throw ProjectError::invalidDraftPosition();
    }
}

void checkSpace(const DraftSetlist& setlist, std::int64_t start, std::int64_t count) {
    requireRange(start, count);
    for (std::size_t index = 0; index < setlist.slots.size(); ++index) {
        if (inRange(positionOf(setlist, index), start, count)) {
            throw SlotPositionError::occupied();
        }
    }
}

// ---- Changing a set list

void removeSlots(DraftSetlist& setlist, const std::unordered_set<UUID>& ids) {
    std::erase_if(setlist.slots, [&](const DraftSlot& slot) { return ids.contains(slot.id); });
}

// Takes the slots standing in the range out of the set list and releases their sample links.
void replaceRange(KronosProject& project, DraftSetlist& setlist, std::int64_t start, std::int64_t count) {
    std::unordered_set<UUID> replaced;
    // The ids are gathered before anything is removed, because positionOf may fall back on the
    // index, which a removal would change during the loop. The range itself is not checked here;
    // callers do that first.
    for (std::size_t index = 0; index < setlist.slots.size(); ++index) {
        if (inRange(positionOf(setlist, index), start, count)) {
            replaced.insert(setlist.slots[index].id);
        }
    }
    removeSlots(setlist, replaced);
    ProjectStore::releaseSampleLinks(project, replaced);
}

// The positioned slots are taken before the list is cleared, as they are computed from it.
// Afterwards the list order follows the positions.
void sortByPosition(DraftSetlist& setlist) {
    std::vector<PositionedSlot> positioned = setlist.positionedSlots();
    setlist.slots.clear();
    for (PositionedSlot& entry : positioned) {
        setlist.slots.push_back(std::move(entry.slot));
    }
}

// Appending alone would leave the new slots at the end of the list whatever their positions, so
// the list is sorted again. Callers set each new slot's target position beforehand.
void append(DraftSetlist& setlist, std::vector<DraftSlot> slots) {
    std::move(slots.begin(), slots.end(), std::back_inserter(setlist.slots));
    sortByPosition(setlist);
}

std::vector<UUID> idsOf(const std::vector<DraftSlot>& slots) {
    std::vector<UUID> ids;
    ids.reserve(slots.size());
    for (const DraftSlot& slot : slots) {
        ids.push_back(slot.id);
    }
    return ids;
}

// A copy of `slot` under a new id, with its own sample link where `requirement` lets one be copied.
DraftSlot copied(const DraftSlot& slot, KronosProject& project, LinkRequirement requirement) {
    DraftSlot copy = slot;
    copy.id = UUID::random();
    // The copy already has its new id here, because copyRoot writes that id into the address of
    // the new link.
    copyRoot(slot, copy, project, requirement);
    return copy;
}

// The common writer of the position-based operations: row j goes to start + j. The caller has found the
// set list and pinned its positions.
std::vector<UUID> putRows(const SlotRows& rows, DraftSetlist& setlist, std::int64_t start, Transfer transfer,
                          Occupied occupied, LinkRequirement requirement, KronosProject& project) {
    // Empty rows count towards the range, while no rows at all fail in requireRange. Rows A,
    // empty, B at start 10 put A at 10 and B at 12. Position 11 gets no slot, yet with `refuse` a
    // slot standing there stops the operation, and with `replace` it is taken out.
    const auto count = static_cast<std::int64_t>(rows.size());
    requireRange(start, count);
    if (occupied == Occupied::refuse) {
        for (std::size_t index = 0; index < setlist.slots.size(); ++index) {
            if (inRange(positionOf(setlist, index), start, count)) {
                throw SlotPositionError::occupied();
            }
        }
    }
    std::vector<DraftSlot> written;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (!rows[row]) {
            continue;
        }
        // A moved row keeps its id and with it its sample link. The caller has already taken it
        // out of its set list, so it neither blocks its own new range nor has its link released by
        // the replacement below.
        DraftSlot slot = transfer == Transfer::copy ? copied(*rows[row], project, requirement) : *rows[row];
        slot.targetPosition = start + static_cast<std::int64_t>(row);
        written.push_back(std::move(slot));
    }
    // After the copies: a slot copied onto its own range has its link copied while it is still active.
    if (occupied == Occupied::replace) {
        replaceRange(project, setlist, start, count);
    }
    // Taken before the slots are moved into the list, and in row order, so the caller can match
    // the ids to the rows that were not empty.
    std::vector<UUID> ids = idsOf(written);
    append(setlist, std::move(written));
    return ids;
}

// ---- Sources

enum class SourceUse { place, insert };

void registerSource(KronosProject& project, const SourceVersion& source, SourceUse use) {
    const auto stored =
        std::find_if(project.sources.begin(), project.sources.end(),
                     [&](const SourceVersion& candidate) { return candidate.id == source.id; });
    if (stored == project.sources.end()) {
        // A source under a new id is refused when repeatsSource finds it to repeat a stored one,
        // so the same source is not listed under two ids.
        if (std::any_of(project.sources.begin(), project.sources.end(), [&](const SourceVersion& candidate) {
                return ProjectStore::repeatsSource(candidate, source);
            })) {
            throw ProjectError::duplicateSource();
        }
        project.sources.push_back(source);
        return;
    }
    // Content fingerprints are compared only when both sides have one; a missing one is no
    // mismatch. The metadata fingerprints must be equal in any case.
    const bool contentDiffers = stored->contentFingerprint && source.contentFingerprint &&
                                *stored->contentFingerprint != *source.contentFingerprint;
    if (stored->metadataFingerprint != source.metadataFingerprint || contentDiffers) {
        throw ProjectError::sourceVersionMismatch();
    }
    // A source with an archive path replaces the stored entry. One without a path replaces it only
    // for `insert`, and only when the stored entry has no path either, so a stored archive path is
    // never lost to an entry that lacks one.
    if (source.archiveRelativePath || (use == SourceUse::insert && !stored->archiveRelativePath)) {
        *stored = source;
    }
}

// The slots of one call must all come from the source passed with them, since that is the only
// source registered; another source id would leave a slot pointing at a source the project may not
// hold.
void requireSlotsOf(const std::vector<DraftSlot>& slots, const SourceVersion& source) {
    if (slots.empty()) {
        throw SlotBatchError::emptySelection();
    }
    if (std::any_of(slots.begin(), slots.end(),
                    [&](const DraftSlot& slot) { return slot.sourceID != source.id; })) {
        throw ProjectError::missingSource();
    }
}

// An index into a list of `size` entries where something can be inserted: 0 … size.
std::ptrdiff_t insertionIndex(std::int64_t index, std::size_t size) {
    // An index equal to the size is allowed and means appending. The negative test runs first
    // because the cast would turn -1 into a huge unsigned number.
    if (index < 0 || static_cast<std::uint64_t>(index) > size) {
        throw ProjectError::invalidDraftPosition();
    }
    return static_cast<std::ptrdiff_t>(index);
}

} // namespace

// ---- Placing new slots

namespace {

// Places `slots` in `project` as place() describes.
void placeIn(KronosProject& project, const std::vector<DraftSlot>& slots, const SourceVersion& source,
             const UUID& into, std::int64_t at, Occupied occupied) {
    requireSlotsOf(slots, source);
    DraftSetlist& target = setlist(project, into);
    const auto count = static_cast<std::int64_t>(slots.size());
    // Checked for both modes, as replaceRange does no range check of its own. With four slots the
    // highest start is 124.
    if (at < 0 || at > kPositions || count > kPositions - at) {
        throw ProjectError::invalidDraftPosition();
    }
    target.pinPositions();
    if (occupied == Occupied::replace) {
        replaceRange(project, target, at, count);
    } else {
        checkSpace(target, at, count);
    }
    // Registered only after the range has been checked or cleared, and before the slots that refer
    // to the source join the set list. A mismatch thrown here still leaves the file alone, as only
    // the project in memory has changed.
    registerSource(project, source, SourceUse::place);
    std::vector<DraftSlot> placed = slots;
    for (std::size_t index = 0; index < placed.size(); ++index) {
        placed[index].targetPosition = at + static_cast<std::int64_t>(index);
    }
    append(target, std::move(placed));
}

} // namespace

void place(const std::vector<DraftSlot>& slots, const SourceVersion& source, const UUID& into,
           std::int64_t at, Occupied occupied, const fs::path& projectURL,
           const KronosProject* expectedProject) {
    transact(projectURL, expectedProject,
             [&](KronosProject& project) { placeIn(project, slots, source, into, at, occupied); });
}

// Starts from a project the caller has already loaded and changes it in place, even when a later
// step throws. `contents` must be the bytes `loaded` was decoded from, since the commit compares
// the file with them. No expected project is checked here.
void place(const std::vector<DraftSlot>& slots, const SourceVersion& source, const UUID& into,
           std::int64_t at, Occupied occupied, const fs::path& projectURL, KronosProject&& loaded,
           ByteView contents) {
    // Placing changes no more than the target set list, the stored sources and the roots of replaced
    // slots' sample links. Only those are kept to tell whether anything changed: a copy of a whole
    // project of sixteen thousand slots would cost more than the placing itself.
    const auto target = std::find_if(loaded.draftSetlists.begin(), loaded.draftSetlists.end(),
                                     [&](const DraftSetlist& candidate) { return candidate.id == into; });
    // A missing set list is not reported yet; placeIn throws for it, so the comparison after it
    // runs only with a set list that was found.
    const std::optional<DraftSetlist> targetBefore =
        target != loaded.draftSetlists.end() ? std::optional<DraftSetlist>(*target) : std::nullopt;
    const std::vector<SourceVersion> sourcesBefore = loaded.sources;
    const std::vector<ProjectRoot> rootsBefore = loaded.roots;
    KronosProject& project = loaded;
    placeIn(project, slots, source, into, at, occupied);
    if (setlist(project, into) != targetBefore || project.sources != sourcesBefore ||
        project.roots != rootsBefore) {
        publish(project, projectURL, contents);
    }
}

void insert(const std::vector<DraftSlot>& slots, const SourceVersion& source, const UUID& into,
            std::int64_t index, const fs::path& projectURL, const KronosProject* expectedProject) {
    transact(projectURL, expectedProject, [&](KronosProject& project) {
        requireSlotsOf(slots, source);
        DraftSetlist& target = setlist(project, into);
        const std::ptrdiff_t at = insertionIndex(index, target.slots.size());
        // `index` is a place in the list, not a position from 0 to 127, and nothing is pinned: a
        // slot without a target position moves along with its index. The limit therefore applies
        // to the number of slots, not to a free range.
        if (target.slots.size() + slots.size() > kMaximumSlots) {
            throw ProjectError::draftSetlistFull();
        }
        registerSource(project, source, SourceUse::insert);
        target.slots.insert(target.slots.begin() + at, slots.begin(), slots.end());
    });
}

// ---- Moving, copying and pasting slots

std::vector<UUID> relocate(const std::unordered_set<UUID>& ids, const UUID& from, const UUID& to,
                           std::int64_t at, Transfer transfer, Occupied occupied, const fs::path& projectURL,
                           const KronosProject* expectedProject) {
    return transact(projectURL, expectedProject, [&](KronosProject& project) {
        DraftSetlist& holding = setlist(project, from);
        DraftSetlist& target = setlist(project, to);
        // With `from` equal to `to` both references name one set list. Pinning comes before the
        // selection because the chosen copies must carry their positions: the sort below
        // dereferences them.
        holding.pinPositions();
        target.pinPositions();
        std::vector<DraftSlot> chosen = selected(ids, holding);
        std::stable_sort(chosen.begin(), chosen.end(), [](const DraftSlot& a, const DraftSlot& b) {
            return *a.targetPosition < *b.targetPosition;
        });
        const auto count = static_cast<std::int64_t>(chosen.size());
        if (at < 0 || at > kPositions || count > kPositions - at) {
            throw ProjectError::invalidDraftPosition();
        }
        std::vector<DraftSlot> placed;
        // Slots are packed without gaps in position order: slots at 3, 7 and 9 moved to 20 end up
        // at 20, 21 and 22. Copies are made before any range is replaced, while the originals'
        // links are still active.
        for (std::size_t index = 0; index < chosen.size(); ++index) {
            DraftSlot slot = transfer == Transfer::copy
                                 ? copied(chosen[index], project, LinkRequirement::active)
                                 : chosen[index];
            slot.targetPosition = at + static_cast<std::int64_t>(index);
            placed.push_back(std::move(slot));
        }
        // Must happen before the range is checked or replaced. Within one set list, moving 5 and 6
        // to 6 would otherwise find 6 occupied by a slot that is itself moving, or release that
        // slot's link.
        if (transfer == Transfer::move) {
            removeSlots(holding, ids);
        }
        if (occupied == Occupied::replace) {
            replaceRange(project, target, at, count);
        } else {
            checkSpace(target, at, count);
        }
        std::vector<UUID> placedIDs = idsOf(placed);
        append(target, std::move(placed));
        return placedIDs;
    });
}

std::vector<UUID> relocatePositions(const std::set<std::int64_t>& positions, const UUID& from, const UUID& to,
                                    std::int64_t at, Transfer transfer, Occupied occupied,
                                    const std::optional<SlotRows>& expectedRows, const fs::path& projectURL,
                                    const KronosProject& expectedProject) {
    return transact(projectURL, &expectedProject, [&](KronosProject& project) {
        // The set is sorted, so testing its first and last entries bounds all of them.
        if (positions.empty() || *positions.begin() < 0 || *positions.rbegin() >= kPositions) {
            throw ProjectError::invalidDraftPosition();
        }
        DraftSetlist& holding = setlist(project, from);
        DraftSetlist& target = setlist(project, to);
        SlotRows rows;
        // One row for each position in ascending order, empty where no slot stands. Positions 3
        // and 5 give two rows that go to `at` and at + 1; the gap between them is not kept.
        for (const std::int64_t position : positions) {
            rows.push_back(holding.slot(position));
        }
        // Compared before pinPositions, which may write target positions into the slots and so
        // make them differ from the rows the caller saw.
        if (expectedRows && rows != *expectedRows) {
            throw SlotBatchError::staleProject();
        }
        holding.pinPositions();
        target.pinPositions();
        // Only the slots leave the set list; their links are not released, because the same ids
        // are put back by putRows.
        if (transfer == Transfer::move) {
            std::unordered_set<UUID> moving;
            for (const auto& row : rows) {
                if (row) {
                    moving.insert(row->id);
                }
            }
            removeSlots(holding, moving);
        }
        const LinkRequirement requirement =
            transfer == Transfer::copy ? LinkRequirement::active : LinkRequirement::any;
        return putRows(rows, target, at, transfer, occupied, requirement, project);
    });
}

std::vector<UUID> pastePositions(const SlotRows& rows, const UUID& into, std::int64_t at, Occupied occupied,
                                 const fs::path& projectURL, const KronosProject& expectedProject) {
    return transact(projectURL, &expectedProject, [&](KronosProject& project) {
        DraftSetlist& target = setlist(project, into);
        target.pinPositions();
        // With LinkRequirement::any a link is copied even when its root is gone, so a pasted slot
        // can get an active link although the original's was released.
        return putRows(rows, target, at, Transfer::copy, occupied, LinkRequirement::any, project);
    });
}

std::vector<UUID> paste(const std::vector<DraftSlot>& slots, const UUID& into, std::int64_t at,
                        const fs::path& projectURL, const KronosProject& expectedProject) {
    return transact(projectURL, &expectedProject, [&](KronosProject& project) {
        DraftSetlist& target = setlist(project, into);
        target.pinPositions();
        // Pasting a plain list never replaces slots. An occupied position in the range refuses the
        // whole paste, and so does an empty list, as a range needs at least one position.
        checkSpace(target, at, static_cast<std::int64_t>(slots.size()));
        std::vector<DraftSlot> copies;
        for (std::size_t index = 0; index < slots.size(); ++index) {
            DraftSlot copy = copied(slots[index], project, LinkRequirement::any);
            copy.targetPosition = at + static_cast<std::int64_t>(index);
            copies.push_back(std::move(copy));
        }
        std::vector<UUID> ids = idsOf(copies);
        append(target, std::move(copies));
        return ids;
    });
}

std::vector<UUID> transfer(const std::unordered_set<UUID>& ids, const UUID& from, const UUID& to,
                           std::int64_t index, Transfer mode, const fs::path& projectURL,
                           const KronosProject* expectedProject) {
    return transact(projectURL, expectedProject, [&](KronosProject& project) {
        DraftSetlist& holding = setlist(project, from);
        DraftSetlist& target = setlist(project, to);
        std::vector<DraftSlot> chosen = selected(ids, holding);
        std::ptrdiff_t at = insertionIndex(index, target.slots.size());
        const bool sameSetlist = &holding == &target;
        // Moving within one set list adds nothing, so a full one can still be reordered; copying,
        // or moving in from another set list, adds every chosen slot.
        const std::size_t gained = !sameSetlist || mode == Transfer::copy ? chosen.size() : 0;
        if (target.slots.size() + gained > kMaximumSlots) {
            throw ProjectError::draftSetlistFull();
        }
        if (mode == Transfer::copy) {
            for (DraftSlot& slot : chosen) {
                slot = copied(slot, project, LinkRequirement::active);
            }
        } else {
            if (sameSetlist) {
                // The index was given for the list before removal, so the chosen slots ahead of it
                // are subtracted while they are still there. Moving A and C of A, B, C, D to index
                // 3 gives 3 - 2 = 1; B and D remain, and the result is B, A, C, D.
                at -= std::count_if(holding.slots.begin(), holding.slots.begin() + at,
                                    [&](const DraftSlot& slot) { return ids.contains(slot.id); });
            }
            removeSlots(holding, ids);
        }
        target.slots.insert(target.slots.begin() + at, chosen.begin(), chosen.end());
        return idsOf(chosen);
    });
}

// ---- Removing slots and changing their settings

void remove(const std::unordered_set<UUID>& ids, const UUID& from, const fs::path& projectURL) {
    transact(projectURL, nullptr, [&](KronosProject& project) {
        DraftSetlist& holding = setlist(project, from);
        holding.pinPositions();
        // Called only for its checks: an empty selection or an unknown id stops the removal. The
        // pinning above keeps the remaining slots at their positions when the list closes up.
        selected(ids, holding);
        removeSlots(holding, ids);
        ProjectStore::releaseSampleLinks(project, ids);
    });
}

void edit(const std::unordered_set<UUID>& ids, const UUID& in, std::optional<std::int64_t> volume,
          std::optional<std::int64_t> transpose, std::optional<std::int64_t> color,
          std::optional<std::int64_t> hold, const fs::path& projectURL) {
    transact(projectURL, nullptr, [&](KronosProject& project) {
        DraftSetlist& edited = setlist(project, in);
        selected(ids, edited);
        for (DraftSlot& slot : edited.slots) {
            if (!ids.contains(slot.id)) {
                continue;
            }
            // The requested values are applied one after another to a copy, each step building on
            // the last; an absent value leaves its setting alone. When no slot ends up different,
            // transact writes nothing.
            DraftSlot changed = slot;
            if (volume) {
                changed = DraftSlotEditor::volume(*volume, changed);
            }
            if (transpose) {
                changed = DraftSlotEditor::transpose(*transpose, changed);
            }
            if (color) {
                changed = DraftSlotEditor::color(*color, changed);
            }
            if (hold) {
                changed = DraftSlotEditor::holdSeconds(*hold, changed);
            }
            slot = std::move(changed);
        }
    });
}

// ---- Sample links

SampleLink sampleLink(const DraftSlot& slot, const KronosProject& project) {
    // A link is a resource matched by kind, source and slot id, plus a root that makes it active.
    // The result holds neither, the resource alone, or both. The pointers refer into `project` and
    // are invalid once its resources or roots grow.
    const std::string address = slot.id.toString();
    const auto resource =
        std::find_if(project.resources.begin(), project.resources.end(), [&](const Resource& r) {
            return r.kind == Resource::kDraftSlotKind && r.sourceID == slot.sourceID &&
                   r.originalAddress == address;
        });
    if (resource == project.resources.end()) {
        return {};
    }
    const auto root =
        std::find_if(project.roots.begin(), project.roots.end(), [&](const ProjectRoot& candidate) {
            return candidate.role == ProjectRoot::kDraftSlotSamplesRole &&
                   candidate.resourceID == resource->id;
        });
    return {&*resource, root == project.roots.end() ? nullptr : &*root};
}

void copyRoot(const DraftSlot& original, const DraftSlot& copy, KronosProject& project,
              LinkRequirement requirement) {
    const SampleLink link = sampleLink(original, project);
    if (link.resource == nullptr || (requirement == LinkRequirement::active && link.root == nullptr)) {
        return;
    }
    // Id and resource are copied out first, because push_back may reallocate project.resources and
    // leave link.resource dangling.
    const UUID foundID = link.resource->id;
    Resource linked = *link.resource;
    linked.id = UUID::random();
    linked.originalAddress = copy.id.toString();
    project.resources.push_back(linked);
    // The copy gets a root in any case, so with LinkRequirement::any its link is active even where
    // the original's was not.
    project.roots.push_back({UUID::random(), linked.id, ProjectRoot::kDraftSlotSamplesRole});
    // The size is fixed before the loop, as the loop appends to the same vector; entries are
    // reached by index because an iterator would not survive a reallocation. If the original owns
    // two dependencies, two more are added for the copy, requiring the same ids.
    const std::size_t existing = project.dependencies.size();
    for (std::size_t index = 0; index < existing; ++index) {
        if (project.dependencies[index].ownerID == foundID) {
            project.dependencies.push_back({linked.id, project.dependencies[index].requiredID});
        }
    }
}

std::vector<SongSlot> songSlots(const KronosProject& project) {
    std::vector<SongSlot> songs;
    for (const DraftSetlist& setlist : project.draftSetlists) {
        // Goes through the slots in position order, so songs are listed as they stand in the set
        // list. Slots that come from the full set's base source are left out.
        for (const std::size_t index : setlist.positionedOrder()) {
            const DraftSlot& slot = setlist.slots[index];
            if (SlotSelection::playsSong(slot.rawSlot) && slot.sourceID != project.fullSetBaseSourceID) {
                songs.push_back({setlist.id, setlist.name, slot.id, slot.name, setlist.positionAt(index)});
            }
        }
    }
    return songs;
}

// The list is made before the removal, so the returned names and positions describe the slots as
// they stood. Without song slots the project is returned untouched.
std::vector<SongSlot> clearSongSlots(KronosProject& project) {
    std::vector<SongSlot> songs = songSlots(project);
    if (songs.empty()) {
        return songs;
    }
    std::unordered_set<UUID> ids;
    for (const SongSlot& song : songs) {
        ids.insert(song.slotID);
    }
    for (DraftSetlist& holding : project.draftSetlists) {
        // Only set lists that lose a slot are pinned, so the others stay exactly as they were.
        if (std::ranges::any_of(holding.slots,
                                [&](const DraftSlot& slot) { return ids.contains(slot.id); })) {
            holding.pinPositions();
            removeSlots(holding, ids);
        }
    }
    ProjectStore::releaseSampleLinks(project, ids);
    // Pruned here as well, for callers that change a project in memory and do not go through
    // publish.
    ProjectStore::pruneOmittedSlots(project);
    return songs;
}

void clearSongSlots(const fs::path& projectURL, const KronosProject& expectedProject) {
    transact(projectURL, &expectedProject, [](KronosProject& project) {
        // Calls the in-memory form above. Finding nothing to clear is an error here, whereas that
        // form returns an empty list.
        if (clearSongSlots(project).empty()) {
            throw SlotBatchError::emptySelection();
        }
    });
}

} // namespace tessaro::ProjectSlotBatchEditor
