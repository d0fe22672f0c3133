/*
 * Makes each edit of a slot on a copy and returns that copy, so a throw leaves the caller's slot
 * as it was. An edit checks its value first and the record size second, so a bad value on a bad
 * record is reported as a value error. Only then does it write into the raw record, masking where
 * settings share a control byte. name() also updates the slot's separate name, which
 * nameMatchesRecord() compares with the record.
 */
#include "Document/DraftSlotEditor.h"

#include "Document/DraftSlotEditError.h"
#include "PCG/PCGSetListLayout.h"
#include "Support/Latin1.h"
#include "Support/Text.h"

#include <algorithm>

namespace tessaro::DraftSlotEditor {

namespace {

using namespace PCGSetListLayout;

// The control bytes by their place in the slot record.
constexpr std::size_t kKindByte = kSlotControlOffset;       // kind, colour, font
constexpr std::size_t kBankByte = kSlotControlOffset + 1;   // bank id, upper transpose bits
constexpr std::size_t kHoldByte = kSlotControlOffset + 3;   // hold time in seconds
constexpr std::size_t kVolumeByte = kSlotControlOffset + 4; // volume
constexpr std::size_t kTrackByte = kSlotControlOffset + 5;  // keyboard track, font 4, lower transpose bits

constexpr std::int64_t kMaximumVolume = 127;
constexpr std::int64_t kMaximumColor = SlotControl::kColorMask;
constexpr std::int64_t kMaximumFont = SlotControl::kFontFour;
constexpr std::uint8_t kFontBits = 0xC0;
constexpr std::uint8_t kColorBits = SlotControl::kColorMask << SlotControl::kColorShift;
constexpr std::uint8_t kTransposeBits = 0xE0; // bits 5–7 of byte 25 and of byte 29
constexpr std::uint8_t kLowThreeBits = 0x07;

void requireRange(std::int64_t value, std::int64_t lowest, std::int64_t highest) {
    if (value < lowest || value > highest) {
        throw DraftSlotEditError::outOfRange();
    }
}

// Asks for the exact size, not a minimum, because the edits write at fixed offsets without further
// bounds checks.
void requireRecord(const DraftSlot& slot) {
    if (slot.rawSlot.size() != kSlotRecordBytes) {
        throw DraftSlotEditError::invalidSlot();
    }
}

// The text as ISO Latin-1 bytes, at most `limit` of them. A zero byte would end the stored text early:
// the name read back would no longer be the slot's name, and a comment would leave data after its end
// that blocks every later comment edit.
Bytes encodedText(std::string_view text, std::size_t limit) {
    std::optional<Bytes> bytes = Latin1::encode(text);
    if (!bytes) {
        throw DraftSlotEditError::textNotRepresentable();
    }
    // The length is counted after encoding, at one byte per character, so an umlaut counts once.
    // Too long a text and a zero byte raise the same error.
    if (bytes->size() > limit || std::find(bytes->begin(), bytes->end(), std::uint8_t{0}) != bytes->end()) {
        throw DraftSlotEditError::outOfRange();
    }
    return std::move(*bytes);
}

// The text must not be longer than `width`, which encodedText() ensures. The zero fill comes first
// so that no old text survives: "Pad" written over "Piano" would otherwise read "Padno".
void putField(Bytes& record, std::size_t offset, std::size_t width, const Bytes& text) {
    std::fill_n(record.begin() + static_cast<std::ptrdiff_t>(offset), width, std::uint8_t{0});
    std::copy(text.begin(), text.end(), record.begin() + static_cast<std::ptrdiff_t>(offset));
}

// A stored comment ends at its first zero byte; anything non-zero after it is data of unknown meaning.
bool hasDataAfterComment(const Bytes& record) {
    const auto field = record.begin() + static_cast<std::ptrdiff_t>(kSlotCommentOffset);
    const auto end = std::find(field, record.end(), std::uint8_t{0});
    // The bytes "A", 0, 0, "x" give true. If there is no zero byte up to the record's end, the
    // range is empty and the answer is false.
    return std::any_of(end, record.end(), [](std::uint8_t byte) { return byte != 0; });
}

} // namespace

PCGSlotSettings settings(const DraftSlot& slot) {
    // The size is tested first, so that the copy of the six control bytes below stays inside the
    // record.
    if (slot.rawSlot.size() != kSlotRecordBytes || !slot.hasDecodableSettings()) {
        throw DraftSlotEditError::invalidSlot();
    }
    PCGSlotControl::Bytes6 control{};
    std::copy_n(slot.rawSlot.begin() + static_cast<std::ptrdiff_t>(kSlotControlOffset), control.size(),
                control.begin());
    return PCGSlotControl::settings(control);
}

bool nameMatchesRecord(const DraftSlot& slot) {
    // Needs only the name bytes, not a full record; a shorter one counts as a mismatch instead of
    // throwing.
    if (slot.rawSlot.size() < kNameBytes) {
        return false;
    }
    return Latin1::nameEquals(ByteView(slot.rawSlot).first(kNameBytes), slot.name);
}

DraftSlot name(std::string_view text, const DraftSlot& slot) {
    // Trimmed before encoding, so outer spaces do not count towards the limit and the record and
    // `name` receive the same text.
    std::string trimmed = trimmedSpaces(text);
    const Bytes bytes = encodedText(trimmed, kNameBytes);
    requireRecord(slot);
    DraftSlot changed = slot;
    putField(changed.rawSlot, kSlotNameOffset, kNameBytes, bytes);
    changed.name = std::move(trimmed);
    return changed;
}

DraftSlot comment(std::string_view text, const DraftSlot& slot) {
    const Bytes bytes = encodedText(text, kSlotCommentBytes);
    requireRecord(slot);
    // Refused instead of overwritten, because putField() clears the whole field and would destroy
    // the unknown bytes. Unlike a name, the comment is stored with its outer spaces.
    if (hasDataAfterComment(slot.rawSlot)) {
        throw DraftSlotEditError::unknownCommentTail();
    }
    DraftSlot changed = slot;
    putField(changed.rawSlot, kSlotCommentOffset, kSlotCommentBytes, bytes);
    return changed;
}

DraftSlot volume(std::int64_t value, const DraftSlot& slot) {
    requireRange(value, 0, kMaximumVolume);
    requireRecord(slot);
    DraftSlot changed = slot;
    // The volume has this byte to itself, so it is replaced whole, without a mask.
    changed.rawSlot[kVolumeByte] = static_cast<std::uint8_t>(value);
    return changed;
}

DraftSlot holdSeconds(std::int64_t value, const DraftSlot& slot) {
    requireRange(value, 0, SlotControl::kMaximumHoldSeconds);
    requireRecord(slot);
    DraftSlot changed = slot;
    changed.rawSlot[kHoldByte] = static_cast<std::uint8_t>(value);
    return changed;
}

DraftSlot color(std::int64_t value, const DraftSlot& slot) {
    requireRange(value, 0, kMaximumColor);
    requireRecord(slot);
    DraftSlot changed = slot;
    std::uint8_t& kind = changed.rawSlot[kKindByte];
    // Clears the old colour before the new one is merged in; without that, old and new bits would
    // mix. The range check above keeps the shifted value out of the neighbouring kind and font
    // bits.
    kind = static_cast<std::uint8_t>((kind & ~kColorBits) | value << SlotControl::kColorShift);
    return changed;
}

DraftSlot font(std::int64_t value, const DraftSlot& slot) {
    requireRange(value, 0, kMaximumFont);
    requireRecord(slot);
    DraftSlot changed = slot;
    std::uint8_t& kind = changed.rawSlot[kKindByte];
    std::uint8_t& track = changed.rawSlot[kTrackByte];
    // The two font bits of the kind byte have no room for this font, so it is stored as a flag in
    // the track byte with those two bits cleared.
    if (value == SlotControl::kFontFour) {
        kind = static_cast<std::uint8_t>(kind & ~kFontBits);
        track = static_cast<std::uint8_t>(track | SlotControl::kFontFourBit);
    } else {
        // The flag must be cleared here as well, or a slot that had font four before would keep
        // its mark next to the new font bits.
        kind = static_cast<std::uint8_t>((kind & ~kFontBits) | value << SlotControl::kFontShift);
        track = static_cast<std::uint8_t>(track & ~SlotControl::kFontFourBit);
    }
    return changed;
}

DraftSlot transpose(std::int64_t value, const DraftSlot& slot) {
    requireRange(value, -SlotControl::kMaximumTranspose, SlotControl::kMaximumTranspose);
    requireRecord(slot);
    DraftSlot changed = slot;
    // Negative values are wrapped by adding the number of values the field can hold, which gives
    // the two's complement pattern; zero and positive values are stored as they are.
    const int field = static_cast<int>(value < 0 ? value + SlotControl::kTransposeFieldValues : value);
    std::uint8_t& bank = changed.rawSlot[kBankByte];
    std::uint8_t& track = changed.rawSlot[kTrackByte];
    // The field is split over two bytes: its low three bits go to the track byte, the bits above
    // them to the bank byte. A field of 12 (binary 001100) has 4 as its low part.
    const int high = field >> SlotControl::kTransposeLowBits;
    const int low = field & kLowThreeBits;
    // Both bytes also hold other settings, the bank id here and the keyboard track and font flag
    // below, so only the top three bits of each are replaced.
    bank = static_cast<std::uint8_t>((bank & ~kTransposeBits) | high << SlotControl::kTransposeBitsShift);
    track = static_cast<std::uint8_t>((track & ~kTransposeBits) | low << SlotControl::kTransposeBitsShift);
    return changed;
}

} // namespace tessaro::DraftSlotEditor
