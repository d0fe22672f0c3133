#pragma once

#include "PCG/PCGChunk.h"
#include "PCG/PCGErrors.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/SharedText.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {

class PCGBlockSums;

// The program or combi a set-list slot plays.
struct PCGObjectReference {
    PCGObjectKind kind = PCGObjectKind::program;
    int bankID = 0;                       // 0–31 as stored; not checked against the banks the file holds
    int index = 0;                        // 0–255 as stored
    std::optional<SharedText> objectName; // absent when the file holds no object at that address

    PCGObjectAddress address() const noexcept { return {kind, bankID, index}; }

    bool operator==(const PCGObjectReference&) const = default;
};

// A slot's settings, decoded from its control bytes.
struct PCGSlotSettings {
    int colorIndex = 0;    // 0–15
    int fontIndex = 0;     // 0–4
    int holdSeconds = 0;   // 0–60
    int volume = 0;        // 0–127
    int transpose = 0;     // −24…+24 semitones
    int keyboardTrack = 0; // 0–15

    bool operator==(const PCGSlotSettings&) const = default;
};

// The six control bytes of a slot record, shared by every reader and validator of slots.
namespace PCGSlotControl {

using Bytes6 = std::array<std::uint8_t, 6>;

// True when the bytes name a known kind (not 3), a hold time of at most 60 s, a volume of at most 127
// and a transpose within ±24.
bool isValid(const Bytes6& bytes) noexcept;
// The decoded settings; meaningful for bytes that are valid.
PCGSlotSettings settings(const Bytes6& bytes) noexcept;
// Whether a whole 542-byte slot record plays `object`: its kind bits (0 combi, 1 program), bank bits 0–4
// of the second control byte and the index byte name it. False for a record of any other length.
bool plays(ByteView slotRecord, const PCGObjectAddress& object) noexcept;

} // namespace PCGSlotControl

// One set-list slot as read from a PCG file. Names are trimmed; the comment is not. The texts of a summary
// the reader made are borrowed from what its `texts` keeps: they are valid while the summary or a copy of it
// lives, and code that keeps one of them longer copies it with str().
struct PCGSlotSummary {
    int setlist = 0;        // 0–127
    SharedText setlistName; // one text shared by the summaries of a set list's slots
    int slot = 0;           // 0–127
    SharedText name;        // shared with the name of the sound the slot plays where the two are alike
    SharedText comment;
    std::uint64_t offset = 0;                    // file offset of the slot's 542-byte record
    std::optional<PCGObjectReference> reference; // absent for a song slot
    PCGSlotSettings settings;
    std::string rawControlHex; // the six control bytes as twelve lower-case hex digits, in byte order
    SharedTextKeeper texts{};  // keeps the characters of the texts above that the reader lent them

    bool operator==(const PCGSlotSummary&) const = default;
};

// The full validation of a PCG file and the one reader of its set lists. A file passes when every bank
// checksum is right, no program or combi bank id occurs twice, there is exactly one set-list bank and
// one name directory of the fixed shapes, the directory mirrors every name of the bank byte for byte, and
// the control bytes of all 16,384 slots are valid. Within an operation that bound a PCGReadScope,
// repeated reads of the same tree and bytes are answered from its memo.
namespace PCGSetListReader {

// The 16,384 slot summaries of `data`, the buffer `root` was parsed from: set list 0 slots 0–127, then
// set list 1, and so on. A file that fails the validation gives PCGSetListError duplicateObject (two
// program banks or two combi banks with one bank id) or unsupportedLayout (every other fault); nothing
// is returned or memoised then.
std::vector<PCGSlotSummary> read(const PCGChunk& root, ByteView data);

// The same, shared: within a bound PCGReadScope the memo's own summaries, without a copy.
std::shared_ptr<const std::vector<PCGSlotSummary>> readShared(const PCGChunk& root, ByteView data);

// The same as read() with the block sums made of `data` as it was read (see PCGBlockSums), which then
// answer the checksums; sums made of other bytes, or none (null), are passed over. The same results and
// errors.
std::vector<PCGSlotSummary> read(const PCGChunk& root, ByteView data, const PCGBlockSums* sums);

// The objects the 16,384 slots of `data` play, in slot order (a song slot plays none), read from the control
// bytes alone: no name is decoded and the file is not checked again, so this is for a file already
// validated. PCGSetListError bankMissing or invalidBank when the set-list bank is not the one of its fixed
// shape, invalidSlot for control bytes that are not valid.
std::vector<PCGObjectAddress> playedObjects(const PCGChunk& root, ByteView data);

// Succeeds exactly when read(root, data) would, with the same errors, without decoding any name or
// summary. A successful validation is not memoised.
void validate(const PCGChunk& root, ByteView data);
// The same with block sums, as read() takes them.
void validate(const PCGChunk& root, ByteView data, const PCGBlockSums* sums);

// Validates like validate() and tells whether every slot's summary passes `test`: the summaries are made
// and tested one at a time instead of all being kept. Within a bound PCGReadScope a memoised read is
// tested instead.
bool allSlots(const PCGChunk& root, ByteView data, const std::function<bool(const PCGSlotSummary&)>& test);

// The file forms read the file whole and parse it first: FileError and PCGReadError pass through. Their
// PCGReadError and PCGSetListError name the file.
std::vector<PCGSlotSummary> read(const std::filesystem::path& path);
void validate(const std::filesystem::path& path);

} // namespace PCGSetListReader

} // namespace tessaro
