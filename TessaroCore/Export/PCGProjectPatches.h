#pragma once

#include "Export/PCGProjectWritePlan.h"
#include "PCG/PCGChunk.h"
#include "PCG/PCGChunkReader.h"
#include "Slots/PCGSlotRewrite.h"
#include "Support/Bytes.h"

#include <cstdint>
#include <map>

namespace tessaro {

// Where the bytes of the target stand in an output whose one drum-pattern chunk changed its length:
// everything from `from` on (the old chunk's end) moved by `by` bytes. The default moves nothing.
struct PCGOutputShift {
    std::uint64_t from = UINT64_MAX;
    std::int64_t by = 0;

    std::uint64_t map(std::uint64_t offset) const noexcept {
        return offset >= from ? static_cast<std::uint64_t>(static_cast<std::int64_t>(offset) + by) : offset;
    }
};

// The byte ranges of the target that a write replaces, each accepted only where the target still holds
// the bytes the plan was made against, and the bank chunks they lie in. Ranges never change the file's
// length. Kept by offset, so they come out in ascending order without a further sort. patch() compares
// against the target's bytes as read, which must stay as they are while patches are added.
class PCGProjectPatchList {
public:
    explicit PCGProjectPatchList(ByteView target) : target_(target) {}

    // Replaces `expected.size()` bytes at `offset` with `replacement` inside the payload of `bank`. A
    // second patch at the same offset is taken once when its bytes agree. PCGProjectWriteError
    // invalidSnapshot when the lengths differ, the range leaves the bank's payload or the target, the
    // target holds other bytes there, or another patch at the offset brings other bytes.
    void patch(std::uint64_t offset, ByteView expected, Bytes replacement, const PCGChunk& bank);

    const std::map<std::uint64_t, Bytes>& patches() const noexcept { return patches_; }
    // The bank chunks holding at least one patch, by their file offset.
    const std::map<std::uint64_t, PCGChunk>& touchedBanks() const noexcept { return banks_; }

    // invalidSnapshot when a patch starts before the one before it ends.
    void requireDisjoint() const;
    // Puts every patch into `data`, the target's bytes (a copy, or the buffer the list compared against
    // once no patch is added any more), and renews the checksum of every touched bank; Cancelled before
    // each checksum.
    void applyTo(Bytes& data) const;
    // Whether `written` holds every patch's bytes where `shift` puts its offset.
    bool heldBy(ByteView written, const PCGOutputShift& shift = {}) const;

private:
    ByteView target_;
    std::map<std::uint64_t, Bytes> patches_;
    std::map<std::uint64_t, PCGChunk> banks_;
};

namespace PCGProjectPatches {

// The patches a write of `plan` makes over `target`, whose tree holds exactly the one set-list bank and
// name directory `chunks` and which passed the full validation: placed programs and combis (their
// prepared records, a combi's with its sound edit already in; the drum-pattern number; a program's one
// sound edit; the KARMA policy), wave-sequence and
// drum-kit copies that change bytes, set-list slots with their directory names, then set-list names with
// their directory copies and settings tails.
//
// PCGProjectWriteError invalidSnapshot for every refusal of the list above, an address no user bank of
// the target holds whole, a combi without prepared bytes, a record of another length, a slot outside set
// lists and slots 0–127 or without prepared bytes, a name edit outside set lists 0–127 or without a draft
// set list. A name edit whose replacement the store's set-list name rule refuses fails with that rule's
// ProjectError. SoundEditError, the edit's own validation errors, SampleReadError of the wave-sequence and
// drum-kit lookup and SetlistSettingsError pass through.
PCGProjectPatchList collect(const PCGProjectWritePlan& plan, const PCGFile& target,
                            const PCGSlotRewrite::SetlistChunks& chunks);

// The 24-byte name field a set list gets for `name`: the name as the store keeps it (trimmed), in ISO
// Latin-1, zero-padded. ProjectError with the rule's sentence for a name the store's set-list name rule
// refuses.
Bytes setlistNameField(const std::string& name);

} // namespace PCGProjectPatches

} // namespace tessaro
