#include "Slots/PCGSlotEditValidator.h"

#include "Document/DraftSlotEditError.h"
#include "PCG/PCGSetListLayout.h"
#include "PCG/PCGSetListReader.h"
#include "Support/Latin1.h"

#include <algorithm>

namespace tessaro {

PCGSlotEditError::PCGSlotEditError(Case errorCase)
    : Error(genericErrorDescription("PCGSlotEditError", static_cast<int>(errorCase))), case_(errorCase) {}

namespace PCGSlotEditValidator {

namespace {

using namespace PCGSetListLayout;

// The control bytes by their place in the slot record.
constexpr std::size_t kKindByte = kSlotControlOffset;      // kind, colour, font
constexpr std::size_t kBankByte = kSlotControlOffset + 1;  // bank id, upper transpose bits
constexpr std::size_t kIndexByte = kSlotControlOffset + 2; // index of the program or combi
constexpr std::size_t kTrackByte = kSlotControlOffset + 5; // keyboard track, font 4, lower transpose bits

bool sameSlot(const DraftSlot& original, const DraftSlot& edited) {
    return original.id == edited.id && original.sourceID == edited.sourceID &&
           original.sourceSetlist == edited.sourceSetlist && original.sourceSlot == edited.sourceSlot &&
           original.directObject == edited.directObject;
}

bool hasBytesAfterTerminator(ByteView field) {
    const auto terminator = std::find(field.begin(), field.end(), std::uint8_t{0});
    return std::any_of(terminator, field.end(), [](std::uint8_t byte) { return byte != 0; });
}

// The slot editor writes a comment as its Latin-1 bytes followed by zero bytes, and refuses to replace a
// comment whose field holds data after its end, which it cannot interpret. A changed comment must be
// exactly what the editor would have written into the original.
void checkComment(const Bytes& original, const Bytes& edited) {
    const ByteView originalComment = ByteView(original).subspan(kSlotCommentOffset, kSlotCommentBytes);
    const ByteView editedComment = ByteView(edited).subspan(kSlotCommentOffset, kSlotCommentBytes);
    if (std::equal(originalComment.begin(), originalComment.end(), editedComment.begin())) {
        return;
    }
    if (hasBytesAfterTerminator(originalComment)) {
        throw DraftSlotEditError::unknownCommentTail();
    }
    if (hasBytesAfterTerminator(editedComment)) {
        throw PCGSlotEditError::unsupportedEdit();
    }
}

// Bits of a control byte that point at the slot's object or belong to no edit; they must stay.
std::uint8_t fixedBits(std::size_t offset) {
    switch (offset) {
    case kKindByte:
        return SlotControl::kKindMask;
    case kBankByte:
        return SlotControl::kBankIDMask;
    case kIndexByte:
        return 0xFF;
    case kTrackByte:
        return SlotControl::kKeyboardTrackMask;
    default:
        return 0; // hold time, volume and the comment may change freely
    }
}

void checkControlBytes(const Bytes& original, const Bytes& edited) {
    for (std::size_t offset = kSlotControlOffset; offset < kSlotCommentOffset; ++offset) {
        if (((original[offset] ^ edited[offset]) & fixedBits(offset)) != 0) {
            throw PCGSlotEditError::unsupportedEdit();
        }
    }
}

} // namespace

bool nameMatches(const DraftSlot& slot) {
    if (slot.rawSlot.size() < kNameBytes) {
        return false;
    }
    return Latin1::decodeName(ByteView(slot.rawSlot).first(kNameBytes)) == slot.name;
}

void validate(const DraftSlot& original, const DraftSlot& edited) {
    if (!sameSlot(original, edited) || !original.hasValidOrigin() ||
        original.rawSlot.size() != kSlotRecordBytes || edited.rawSlot.size() != kSlotRecordBytes ||
        !original.hasDecodableSettings() || !edited.hasDecodableSettings() ||
        !nameMatches(original) || !nameMatches(edited)) {
        throw PCGSlotEditError::invalidSlot();
    }
    checkComment(original.rawSlot, edited.rawSlot);
    checkControlBytes(original.rawSlot, edited.rawSlot);
}

} // namespace PCGSlotEditValidator

} // namespace tessaro
