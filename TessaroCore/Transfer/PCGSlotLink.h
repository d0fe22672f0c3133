#pragma once

#include "Document/ProjectRecords.h"
#include "PCG/PCGObjectAddress.h"
#include "PCG/PCGSetListReader.h"
#include "Slots/PCGSlotRewrite.h"

#include <optional>
#include <string>
#include <vector>

namespace tessaro {

// Pointing a copied set-list slot at a copied program or combi, shared by the writers that copy a slot
// together with the object it plays: the chain rule that links the two draft slots to the object, and the
// slot patch that writes the source slot's record over the target slot, pointed at the copy, with its name
// mirrored into the name directory. Stateless; safe from any thread.
namespace PCGSlotLink {

// The part of the chain rule every such writer applies (which source each slot must come from is the
// writer's own rule): both slots name a set list and slot 0–127, both records are 542 bytes, the source
// slot plays `played` (object kind bits 0–1 of byte 24, bank bits 0–4 of byte 25, index byte 26), and
// `copy`, the object the target slot will play, is of the same kind with a bank ID of at most 31. Addresses
// outside the banks a file holds pass here and are refused by the record copy.
bool chainHolds(const DraftSlot& sourceSlot, const DraftSlot& expectedTarget, const PCGObjectAddress& played,
                const PCGObjectAddress& copy);

// One target slot to write: the source slot's record pointed at the copied object.
struct SlotPatch {
    int setlist = 0; // the target slot's place, 0–127 each
    int slot = 0;
    PCGSlotRewrite::Field record; // the target slot's 542-byte record in the set-list bank
    PCGSlotRewrite::Field mirror; // the target slot's 24-byte name in the name directory
    Bytes bytes;                  // the source slot's record, bank bits 0–4 of byte 25 and byte 26 replaced
    PCGObjectAddress object;      // the copy the written slot plays
    std::string expectedName;     // the source slot's name as the set-list reader decodes it

    bool operator==(const SlotPatch&) const = default;
};

// The patch that makes the slot at `expectedTarget`'s place play `copy` with `sourceSlot`'s record, for a
// file whose set-list bank and name directory are `chunks` (in `data`). The bits 5–7 of byte 25 and every
// other byte of the record stay the source slot's. Absent when the record or the name lies outside its
// chunk, or when `copy` does not fit the slot's bank bits and index byte. The slots must have passed
// chainHolds.
std::optional<SlotPatch> patch(const PCGSlotRewrite::SetlistChunks& chunks, ByteView data,
                               const DraftSlot& sourceSlot, const DraftSlot& expectedTarget,
                               const PCGObjectAddress& copy, std::string expectedName);

// Whether `data` holds `slot`'s 542 bytes at its place in the set-list bank `chunks.bank`.
bool holdsSlot(const PCGSlotRewrite::SetlistChunks& chunks, ByteView data, const DraftSlot& slot);

// Writes the record and its first 24 bytes as the mirrored name. Checksums are the caller's, once after
// every patch.
void apply(Bytes& data, const SlotPatch& patch);

// Whether the slots read back from a written file show the patch: the name expected and the copy played.
bool shows(const std::vector<PCGSlotSummary>& written, const SlotPatch& patch);

// Writes every patch in order, then renews the checksums of the set-list bank and the name directory once.
void applyAll(Bytes& data, const std::vector<SlotPatch>& patches,
              const PCGSlotRewrite::SetlistChunks& chunks);

// Whether the written slots show every patch.
bool showsAll(const std::vector<PCGSlotSummary>& written, const std::vector<SlotPatch>& patches);

} // namespace PCGSlotLink

} // namespace tessaro
