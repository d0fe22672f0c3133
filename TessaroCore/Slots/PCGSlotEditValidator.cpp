#include "Slots/PCGSlotEditValidator.h"

#include "Document/DraftSlotEditor.h"
#include "Document/DraftSlotOrigin.h"
#include "PCG/PCGSetListLayout.h"
#include "PCG/PCGSetListReader.h"
#include "Support/Latin1.h"

#include <algorithm>

namespace tessaro {

namespace {

std::string slotEditSentence(PCGSlotEditError::Case errorCase) {
    using Case = PCGSlotEditError::Case;
    switch (errorCase) {
    case Case::invalidSlot:
        return "Die beiden Slot-Fassungen gehören nicht zu demselben gültigen Slot.";
    case Case::unsupportedEdit:
        return "Diese Slot-Änderung kann nicht in die PCG geschrieben werden.";
    }
    return genericErrorDescription("PCGSlotEditError", static_cast<int>(errorCase));
}

} // namespace

PCGSlotEditError::PCGSlotEditError(Case errorCase) : Error(slotEditSentence(errorCase)), case_(errorCase) {}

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

// A changed comment must be exactly what the slot editor writes into the original for the edited text,
// so the editor's own refusals (a stored comment with data after its end) hold here too.
void checkComment(const DraftSlot& original, const DraftSlot& edited) {
    const auto comment = [](const Bytes& record) {
        return ByteView(record).subspan(kSlotCommentOffset, kSlotCommentBytes);
    };
    const ByteView editedComment = comment(edited.rawSlot);
    if (std::ranges::equal(comment(original.rawSlot), editedComment)) {
        return;
    }
    const DraftSlot rewritten = DraftSlotEditor::comment(Latin1::decodeField(editedComment), original);
    if (!std::ranges::equal(comment(rewritten.rawSlot), editedComment)) {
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

void validate(const DraftSlot& original, const DraftSlot& edited) {
    if (!sameSlot(original, edited) || !DraftSlotOrigin::validAddress(original) ||
        original.rawSlot.size() != kSlotRecordBytes || edited.rawSlot.size() != kSlotRecordBytes ||
        !original.hasDecodableSettings() || !edited.hasDecodableSettings() ||
        !DraftSlotEditor::nameMatchesRecord(original) || !DraftSlotEditor::nameMatchesRecord(edited)) {
        throw PCGSlotEditError::invalidSlot();
    }
    checkComment(original, edited);
    checkControlBytes(original.rawSlot, edited.rawSlot);
}

} // namespace PCGSlotEditValidator

} // namespace tessaro
