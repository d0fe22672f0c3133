/*
 * Cuts slot records out of a PCG file's bytes and wraps each in a new draft slot. The path and
 * snapshot overloads meet in madeSlots, which compares every summary with the file's own list
 * before the byte-level draftSlot copies the record. Calling that last overload directly skips the
 * comparison and leaves only the bounds check. Records are copied, so the drafts do not depend on
 * the file's bytes afterwards.
 */
#include "Document/PCGDraftSlotReader.h"

#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListLayout.h"

namespace tessaro::PCGSetListReader {

namespace {

using namespace PCGSetListLayout;

bool liesInRange(int number, std::uint32_t count) {
    return number >= 0 && static_cast<std::uint32_t>(number) < count;
}

// The summary must still describe the file's slot at its set list and slot.
void requireUnchanged(const PCGSlotSummary& summary, const std::vector<PCGSlotSummary>& slots) {
    // Checked before the position is computed, because a wrong pair can land on another slot: set
    // list 0, slot 130 gives position 130, which belongs to set list 1, slot 2.
    if (!liesInRange(summary.setlist, kSetlistCount) || !liesInRange(summary.slot, kSlotsPerSetlist)) {
        throw PCGSetListError::unsupportedLayout();
    }
    const std::size_t position =
        static_cast<std::size_t>(summary.setlist) * kSlotsPerSetlist + static_cast<std::size_t>(summary.slot);
    // The size test comes first so that a list shorter than the full layout is refused instead of
    // read past its end.
    if (position >= slots.size() || slots[position] != summary) {
        throw PCGSetListError::unsupportedLayout();
    }
}

// The draft slots of `summaries`, each checked against `slots`, the file's own summaries, and cut from
// `data`, the file's bytes.
std::vector<DraftSlot> madeSlots(const std::vector<PCGSlotSummary>& summaries, const UUID& sourceID,
                                 const std::vector<PCGSlotSummary>& slots, ByteView data,
                                 const DraftSlotObserver& observer) {
    std::vector<DraftSlot> drafts;
    drafts.reserve(summaries.size());
    for (const PCGSlotSummary& summary : summaries) {
        requireUnchanged(summary, slots);
        // A summary listed twice gives two drafts with the same bytes but separately drawn ids.
        drafts.push_back(draftSlot(summary, sourceID, data));
        if (observer) {
            // The new draft is already counted, so the first of three reports 1 of 3. If the
            // observer throws, the drafts made so far are dropped with the vector.
            observer(drafts.size(), summaries.size());
        }
    }
    return drafts;
}

} // namespace

DraftSlot draftSlot(const PCGSlotSummary& summary, const UUID& sourceID, const std::filesystem::path& from) {
    // front() is valid because madeSlots either returns one draft per summary or throws.
    return draftSlots({summary}, sourceID, from).front();
}

std::vector<DraftSlot> draftSlots(const std::vector<PCGSlotSummary>& summaries, const UUID& sourceID,
                                  const std::filesystem::path& from, const DraftSlotObserver& observer) {
    const PCGFile file = PCGChunkReader::read(from);
    // The summaries come from the same bytes the records are cut from below, so the comparison and
    // the copy see one state of the file.
    const std::vector<PCGSlotSummary> slots = namingFile(from, [&] { return read(file.root, file.data); });
    return madeSlots(summaries, sourceID, slots, file.data, observer);
}

std::vector<DraftSlot> draftSlots(const std::vector<PCGSlotSummary>& summaries, const UUID& sourceID,
                                  const PCGInspectionSnapshot& snapshot, const DraftSlotObserver& observer) {
    return madeSlots(summaries, sourceID, snapshot.slots(), snapshot.data(), observer);
}

DraftSlot draftSlot(const PCGSlotSummary& summary, const UUID& sourceID, ByteView data) {
    // The offset comes from the summary, so it is tested against `data` before the slice is taken.
    if (!fits(data.size(), summary.offset, kSlotRecordBytes)) {
        throw PCGSetListError::unsupportedLayout();
    }
    const ByteView record = slice(data, summary.offset, kSlotRecordBytes);

    DraftSlot slot;
    slot.id = UUID::random();
    slot.sourceID = sourceID;
    slot.sourceSetlist = summary.setlist;
    slot.sourceSlot = summary.slot;
    slot.name = summary.name;
    slot.rawSlot.assign(record.begin(), record.end());
    return slot;
}

} // namespace tessaro::PCGSetListReader
