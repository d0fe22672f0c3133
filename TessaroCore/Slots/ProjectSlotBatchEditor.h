#pragma once

#include "Document/KronosProject.h"
#include "Document/ProjectRecords.h"
#include "Document/SourceVersion.h"
#include "Support/Bytes.h"
#include "Support/UUID.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace tessaro {

// Changes the slots of the working project's draft set lists in batches. Each operation is one
// load-change-commit on the project file `projectURL`: it reads the file, loads the project, compares it
// with the expected project where one is taken (SlotBatchError staleProject on any difference; a null
// pointer skips the comparison), changes a copy, forgets omitted slots of the export review that no set
// list holds any more, checks cancellation, and commits only while the file still holds exactly the
// bytes it read (ProjectRepositoryError changedProject otherwise, also for an equal project stored with
// other bytes). A change that leaves the project as it was (an edit without values, for instance) writes
// nothing. Any failure stores nothing; errors of reading, loading and the commit's validation pass
// through unchanged.
//
// A slot stands at its targetPosition, else at its index in the set list; positions are 0–127, one slot
// each. The position-based operations pin every slot of the set lists they touch to its position first
// and leave those set lists sorted by position. A slot whose samples were staged has a sample link (a
// "draft-slot" resource named by the slot's id, its dependencies and a "draft-slot-samples" root on it):
// copies get links of their own on the same staged resources, moved slots keep theirs, and replaced or
// removed slots have theirs released (root removed; resource and dependencies kept).
//
// Refusals of the checks, in the order each operation makes them: SlotBatchError emptySelection (no
// slots or ids), ProjectError missingSource (a slot of another source), missingDraftSetlist, missingDraftSlot
// (an id the set list does not hold), invalidDraftPosition (a range outside 0–127), draftSetlistFull (a
// set list beyond 128 slots), sourceVersionMismatch or duplicateSource (a source that contradicts a stored
// one), and SlotPositionError occupied (a target range holding slots that are not to be replaced).
namespace ProjectSlotBatchEditor {

// What happens to slots that already stand in a target range.
enum class Occupied { refuse, replace };
// Whether the chosen slots leave their place or stay and are copied under new ids.
enum class Transfer { move, copy };
// Which sample links copyRoot copies: any link of the original, or only an active one.
enum class LinkRequirement { any, active };

// Rows of cells in position order; an empty row is a cell that holds no slot.
using SlotRows = std::vector<std::optional<DraftSlot>>;

// Puts new slots of `source` at consecutive positions from `at` of set list `into`, in the given order;
// each keeps its id, name and record and gets its position. The source is registered: a stored source
// with its id must have its metadata fingerprint and, when both have one, its content fingerprint
// (sourceVersionMismatch), and is replaced by `source` when that has an archive path; a new source must
// not repeat a stored one's files (duplicateSource).
void place(const std::vector<DraftSlot>& slots, const SourceVersion& source, const UUID& into,
           std::int64_t at, Occupied occupied, const std::filesystem::path& projectURL,
           const KronosProject* expectedProject);

// As place, on `loaded`, the project the caller decoded from `contents`, the bytes it read from the file:
// nothing is read or loaded again, and the commit stores only while the file still holds `contents`
// (ProjectRepositoryError changedProject otherwise). `loaded` is changed in place, not copied, and holds
// the placed project afterwards, or a partly changed one after a failure.
void place(const std::vector<DraftSlot>& slots, const SourceVersion& source, const UUID& into,
           std::int64_t at, Occupied occupied, const std::filesystem::path& projectURL,
           KronosProject&& loaded, ByteView contents);

// Inserts new slots of `source` unchanged at list index `index` (0 … slot count) of `into`: nothing is
// pinned or sorted, so a slot without position takes its new index, and positions that now collide are
// refused by the commit's validation (invalidDraftPosition). The source is registered as by place, but
// also replaces a stored source that has no archive path.
void insert(const std::vector<DraftSlot>& slots, const SourceVersion& source, const UUID& into,
            std::int64_t index, const std::filesystem::path& projectURL,
            const KronosProject* expectedProject);

// Moves or copies the slots `ids` of set list `from` to consecutive positions from `at` of `to` (which may
// be `from`), in their position order, closing gaps. Moving takes them out before the target range is
// checked, so a move within a set list may land on positions the moved slots held. Copies take only
// active links. Returns the placed slots' ids, the one at `at` first.
std::vector<UUID> relocate(const std::unordered_set<UUID>& ids, const UUID& from, const UUID& to,
                           std::int64_t at, Transfer transfer, Occupied occupied,
                           const std::filesystem::path& projectURL, const KronosProject* expectedProject);

// Moves or copies the cells `positions` (0–127, at least one; invalidDraftPosition otherwise) of set list
// `from` to `to` from `at`, the selection's shape kept: the cells in ascending order go to `at`, `at` + 1,
// …, an empty cell keeping its target cell free (or emptying it when replacing). When `expectedRows` is
// given the cells must still hold exactly those slots and empty cells (staleProject). Copies take only
// active links. Returns the ids of the slots written, in position order.
std::vector<UUID> relocatePositions(const std::set<std::int64_t>& positions, const UUID& from, const UUID& to,
                                    std::int64_t at, Transfer transfer, Occupied occupied,
                                    const std::optional<SlotRows>& expectedRows,
                                    const std::filesystem::path& projectURL,
                                    const KronosProject& expectedProject);

// Copies clipboard rows into `into` from `at` with their gaps, under new ids. Every copy of a slot that has
// a "draft-slot" resource gets an active link, also when the original's link was released meanwhile.
// Returns the new ids in position order.
std::vector<UUID> pastePositions(const SlotRows& rows, const UUID& into, std::int64_t at, Occupied occupied,
                                 const std::filesystem::path& projectURL,
                                 const KronosProject& expectedProject);

// Copies the slots under new ids to consecutive positions from `at`, which must all be free (an empty
// list is invalidDraftPosition). Links are copied as by pastePositions. Returns the new ids in order.
std::vector<UUID> paste(const std::vector<DraftSlot>& slots, const UUID& into, std::int64_t at,
                        const std::filesystem::path& projectURL, const KronosProject& expectedProject);

// Moves or copies the slots `ids` of `from`, in their list order, to list index `index` (0 … slot count)
// of `to`, keeping their target positions; positions that now collide are refused by the commit's
// validation. Moving within one set list keeps the index between the same neighbours. Copies take only
// active links. Returns the inserted slots' ids.
std::vector<UUID> transfer(const std::unordered_set<UUID>& ids, const UUID& from, const UUID& to,
                           std::int64_t index, Transfer mode, const std::filesystem::path& projectURL,
                           const KronosProject* expectedProject);

// Takes the slots `ids` out of set list `from`, whose other slots keep their positions, and releases
// their sample links. No expected project: the byte comparison of the commit guards it.
void remove(const std::unordered_set<UUID>& ids, const UUID& from, const std::filesystem::path& projectURL);

// Sets volume, transpose, colour and hold time (each when given, in this order, through DraftSlotEditor)
// of the slots `ids` of set list `in`. The first DraftSlotEditError (a value out of range, a record that
// is not 542 bytes) refuses the whole edit. No expected project, as for remove.
void edit(const std::unordered_set<UUID>& ids, const UUID& in, std::optional<std::int64_t> volume,
          std::optional<std::int64_t> transpose, std::optional<std::int64_t> color,
          std::optional<std::int64_t> hold, const std::filesystem::path& projectURL);

// A slot's sample link: the first "draft-slot" resource of the slot's source whose address is the slot's
// id, and the first "draft-slot-samples" root on it (null while the link is released). Both null when the
// slot has no such resource. The pointers are valid until `project` changes.
struct SampleLink {
    const Resource* resource = nullptr;
    const ProjectRoot* root = nullptr;
};
SampleLink sampleLink(const DraftSlot& slot, const KronosProject& project);

// Gives `copy` a sample link of its own like `original`'s: a copy of the original's "draft-slot"
// resource (same source, address the copy's id) under a new id, an active root on it and the original
// resource's dependencies. Nothing happens when the original has no such resource, or when an active
// link is required and the original's is released. Changes `project` in place; never fails.
void copyRoot(const DraftSlot& original, const DraftSlot& copy, KronosProject& project,
              LinkRequirement requirement);

// A song slot of a draft set list: what an export cannot carry, since a song is no program or combi of a
// bank, and so what "Song-Slots leeren" takes out.
struct SongSlot {
    UUID setlistID;
    std::string setlistName;
    UUID slotID;
    std::string slotName;
    std::int64_t position = 0;

    bool operator==(const SongSlot&) const = default;
};

// The song slots an export of `project` would have to write (SlotSelection::playsSong), in set-list and
// position order: those of the whole-set base stay out, since a whole set keeps its own song slots as
// they are.
std::vector<SongSlot> songSlots(const KronosProject& project);

// Takes every slot songSlots() lists out of its set list, in place: the other slots keep their positions,
// the songs' places become free places; their sample links are released and an export review that omitted
// one forgets it. Returns what was taken out; nothing changes and nothing is returned without song slots.
std::vector<SongSlot> clearSongSlots(KronosProject& project);

// "Song-Slots leeren": the same, committed in one change of the project file, against `expectedProject`.
// SlotBatchError emptySelection without song slots, nothing written; otherwise as every operation here.
void clearSongSlots(const std::filesystem::path& projectURL, const KronosProject& expectedProject);

} // namespace ProjectSlotBatchEditor

} // namespace tessaro
