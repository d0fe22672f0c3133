/*
 * Points a set list slot at a copied object by overwriting its stored record with the source
 * slot's bytes, in which only the bank and index are changed. chainHolds vets the two slot
 * snapshots and the played object, patch then computes a SlotPatch without touching the data, and
 * applyAll writes the patches and renews the checksums. Once the result has been read back into
 * summaries, showsAll confirms that the slots carry the expected names and references.
 */
#include "Transfer/PCGSlotLink.h"

#include "PCG/PCGSetListLayout.h"

#include <algorithm>

namespace tessaro::PCGSlotLink {

namespace {

using namespace PCGSetListLayout;

constexpr std::size_t kBankByte = kSlotControlOffset + 1;
constexpr std::size_t kIndexByte = kSlotControlOffset + 2;
constexpr std::uint8_t kMaximumIndex = 0xFF;

bool isPlace(std::int64_t setlist, std::int64_t slot) {
    return setlist >= 0 && setlist < std::int64_t{kSetlistCount} && slot >= 0 &&
           slot < std::int64_t{kSlotsPerSetlist};
}

// The size check matters because patch indexes into a copy of these bytes without checking bounds.
bool isSlotSnapshot(const DraftSlot& slot) {
    return isPlace(slot.sourceSetlist, slot.sourceSlot) && slot.rawSlot.size() == kSlotRecordBytes;
}

} // namespace

// The copy must be of the played kind because patch rewrites bank and index only, so the kind
// encoded in the source record carries over.
bool chainHolds(const DraftSlot& sourceSlot, const DraftSlot& expectedTarget, const PCGObjectAddress& played,
                const PCGObjectAddress& copy) {
    return isSlotSnapshot(sourceSlot) && isSlotSnapshot(expectedTarget) &&
           PCGSlotControl::plays(sourceSlot.rawSlot, played) && copy.kind == played.kind &&
           copy.bankID <= SlotControl::kBankIDMask;
}

// Expects slots that passed chainHolds, since set list and slot are narrowed to int here without a
// range check. Returns nothing if the copy's address does not fit the record or either field does
// not lie within its chunk.
std::optional<SlotPatch> patch(const PCGSlotRewrite::SetlistChunks& chunks, ByteView data,
                               const DraftSlot& sourceSlot, const DraftSlot& expectedTarget,
                               const PCGObjectAddress& copy, std::string expectedName) {
    const int setlist = static_cast<int>(expectedTarget.sourceSetlist);
    const int slot = static_cast<int>(expectedTarget.sourceSlot);
    SlotPatch result{setlist,
                     slot,
                     PCGSlotRewrite::slotRecord(*chunks.bank, setlist, slot),
                     PCGSlotRewrite::directorySlotName(*chunks.directory, setlist, slot),
                     sourceSlot.rawSlot,
                     copy,
                     std::move(expectedName)};
    const bool storable = copy.bankID >= 0 && copy.bankID <= SlotControl::kBankIDMask && copy.index >= 0 &&
                          copy.index <= kMaximumIndex;
    if (!storable || !PCGSlotRewrite::lies(result.record, *chunks.bank, data) ||
        !PCGSlotRewrite::lies(result.mirror, *chunks.directory, data)) {
        return std::nullopt;
    }
    // Bits outside the bank mask share this byte and keep the source slot's values.
    result.bytes[kBankByte] = static_cast<std::uint8_t>(
        (result.bytes[kBankByte] & ~SlotControl::kBankIDMask) | static_cast<std::uint8_t>(copy.bankID));
    result.bytes[kIndexByte] = static_cast<std::uint8_t>(copy.index);
    return result;
}

bool holdsSlot(const PCGSlotRewrite::SetlistChunks& chunks, ByteView data, const DraftSlot& slot) {
    const PCGSlotRewrite::Field record = PCGSlotRewrite::slotRecord(
        *chunks.bank, static_cast<int>(slot.sourceSetlist), static_cast<int>(slot.sourceSlot));
    return PCGSlotRewrite::lies(record, *chunks.bank, data) &&
           PCGSlotRewrite::holds(data, record, slot.rawSlot);
}

// The name is stored twice, so the record's leading kNameBytes also go to the directory.
void apply(Bytes& data, const SlotPatch& patch) {
    PCGSlotRewrite::put(data, patch.record, patch.bytes);
    PCGSlotRewrite::put(data, patch.mirror, ByteView(patch.bytes).first(kNameBytes));
}

bool shows(const std::vector<PCGSlotSummary>& written, const SlotPatch& patch) {
    // Summaries are expected in set list order: set list 2, slot 5 is at 2 * kSlotsPerSetlist + 5.
    const std::size_t position =
        static_cast<std::size_t>(patch.setlist) * kSlotsPerSetlist + static_cast<std::size_t>(patch.slot);
    if (position >= written.size()) {
        return false;
    }
    const PCGSlotSummary& summary = written[position];
    return summary.name == patch.expectedName && summary.reference &&
           summary.reference->address() == patch.object;
}

void applyAll(Bytes& data, const std::vector<SlotPatch>& patches,
              const PCGSlotRewrite::SetlistChunks& chunks) {
    for (const SlotPatch& patch : patches) {
        apply(data, patch);
    }
    // Runs once after the last write, because a later patch would make the checksums stale.
    PCGSlotRewrite::renewChecksums(data, chunks);
}

bool showsAll(const std::vector<PCGSlotSummary>& written, const std::vector<SlotPatch>& patches) {
    return std::all_of(patches.begin(), patches.end(),
                       [&](const SlotPatch& patch) { return shows(written, patch); });
}

} // namespace tessaro::PCGSlotLink
