#include "Document/PCGDraftSlotReader.h"

#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListLayout.h"

namespace tessaro::PCGSetListReader {

namespace {

using namespace PCGSetListLayout;

bool liesInRange(int number, std::uint32_t count) {
    return number >= 0 && static_cast<std::uint32_t>(number) < count;
}

} // namespace

DraftSlot draftSlot(const PCGSlotSummary& summary, const UUID& sourceID, const std::filesystem::path& from) {
    const PCGFile file = PCGChunkReader::read(from);
    const std::vector<PCGSlotSummary> slots = namingFile(from, [&] { return read(file.root, file.data); });
    if (!liesInRange(summary.setlist, kSetlistCount) || !liesInRange(summary.slot, kSlotsPerSetlist)) {
        throw PCGSetListError::unsupportedLayout();
    }
    const std::size_t position =
        static_cast<std::size_t>(summary.setlist) * kSlotsPerSetlist + static_cast<std::size_t>(summary.slot);
    if (position >= slots.size() || slots[position] != summary) {
        throw PCGSetListError::unsupportedLayout();
    }
    return draftSlot(summary, sourceID, file.data);
}

DraftSlot draftSlot(const PCGSlotSummary& summary, const UUID& sourceID, ByteView data) {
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
