/*
 * Decodes the three control bytes of a raw set-list slot record: object type, bank and index.
 * Nothing is kept between calls. selectedObject() and playsSong() insist on the full record
 * length, while sameObjectBytes() needs only enough bytes to reach the index. A refusal comes back
 * as an empty optional or false, not as an exception.
 */
#include "Document/SlotSelection.h"

#include "PCG/PCGSetListLayout.h"

namespace tessaro::SlotSelection {

namespace {

using namespace PCGSetListLayout;

constexpr std::size_t kTypeByte = kSlotControlOffset;
constexpr std::size_t kBankByte = kSlotControlOffset + 1;
constexpr std::size_t kIndexByte = kSlotControlOffset + 2;

} // namespace

std::optional<PCGObjectAddress> selectedObject(ByteView rawSlot) noexcept {
    if (rawSlot.size() != kSlotRecordBytes) {
        return std::nullopt;
    }
    const std::uint8_t type = rawSlot[kTypeByte] & SlotControl::kKindMask;
    // Must precede the conditional below, which would turn a song or type 3 into a program.
    if (type != SlotControl::kCombiKind && type != SlotControl::kProgramKind) {
        return std::nullopt;
    }
    return PCGObjectAddress{type == SlotControl::kCombiKind ? PCGObjectKind::combi : PCGObjectKind::program,
                            rawSlot[kBankByte] & SlotControl::kBankIDMask, rawSlot[kIndexByte]};
}

bool playsSong(ByteView rawSlot) noexcept {
    return rawSlot.size() == kSlotRecordBytes &&
           (rawSlot[kTypeByte] & SlotControl::kKindMask) == SlotControl::kSongKind;
}

bool sameObjectBytes(ByteView rawSlot, ByteView otherRawSlot) noexcept {
    // The index byte is the last of the three, so a length past it covers them all.
    if (rawSlot.size() <= kIndexByte || otherRawSlot.size() <= kIndexByte) {
        return false;
    }
    return (rawSlot[kTypeByte] & SlotControl::kKindMask) ==
               (otherRawSlot[kTypeByte] & SlotControl::kKindMask) &&
           (rawSlot[kBankByte] & SlotControl::kBankIDMask) ==
               (otherRawSlot[kBankByte] & SlotControl::kBankIDMask) &&
           rawSlot[kIndexByte] == otherRawSlot[kIndexByte];
}

} // namespace tessaro::SlotSelection
