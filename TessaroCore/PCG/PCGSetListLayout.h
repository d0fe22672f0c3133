#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Where things lie in the set-list bank ("SBK1") and its name directory ("SDB1"). Every reader and writer
// of set lists and slots takes its offsets from here.
namespace tessaro::PCGSetListLayout {

inline constexpr std::size_t kNameBytes = 24; // every record begins with a zero-padded Latin-1 name

inline constexpr std::uint32_t kSetlistCount = 128;
inline constexpr std::uint32_t kSlotsPerSetlist = 128;
inline constexpr std::size_t kSlotCount = std::size_t{kSetlistCount} * kSlotsPerSetlist;

// The set-list bank: 128 records, code 0.
inline constexpr std::uint32_t kSetlistBankCode = 0;
inline constexpr std::uint32_t kSetlistRecordBytes = 69'416;
inline constexpr std::size_t kSetlistNameOffset = 0;
inline constexpr std::size_t kSetlistSlotsOffset = 24; // slot n at 24 + n × kSlotRecordBytes
inline constexpr std::size_t kSetlistTailOffset = 69'400;
inline constexpr std::size_t kSetlistTailBytes = 16;

// One slot record inside a set-list record.
inline constexpr std::size_t kSlotRecordBytes = 542;
inline constexpr std::size_t kSlotNameOffset = 0;
inline constexpr std::size_t kSlotControlOffset = 24;
inline constexpr std::size_t kSlotControlBytes = 6;
inline constexpr std::size_t kSlotCommentOffset = 30;
inline constexpr std::size_t kSlotCommentBytes = 512;

// The name directory: 128 records, code 0, each mirroring one set list's names.
inline constexpr std::uint32_t kDirectoryBankCode = 0;
inline constexpr std::uint32_t kDirectoryRecordBytes = 3'612;
inline constexpr std::size_t kDirectorySetlistNameOffset = 0;
inline constexpr std::size_t kDirectorySlotNamesOffset = 28; // slot n's name at 28 + n × kDirectorySlotStride
inline constexpr std::size_t kDirectorySlotStride = 28;      // a name and four bytes nobody reads

static_assert(kSetlistSlotsOffset + kSlotsPerSetlist * kSlotRecordBytes == kSetlistTailOffset);
static_assert(kSetlistTailOffset + kSetlistTailBytes == kSetlistRecordBytes);
static_assert(kSlotCommentOffset + kSlotCommentBytes == kSlotRecordBytes);
static_assert(kDirectorySlotNamesOffset + kSlotsPerSetlist * kDirectorySlotStride == kDirectoryRecordBytes);

// Offset of slot `slot` from the start of its set-list record.
constexpr std::size_t slotOffsetInSetlist(std::uint32_t slot) noexcept {
    return kSetlistSlotsOffset + std::size_t{slot} * kSlotRecordBytes;
}

// Offset of slot `slot`'s name from the start of its directory record.
constexpr std::size_t directorySlotNameOffset(std::uint32_t slot) noexcept {
    return kDirectorySlotNamesOffset + std::size_t{slot} * kDirectorySlotStride;
}

// The six control bytes at kSlotControlOffset; bit 0 is the least significant.
//   byte 0: bits 0–1 object kind, 2–5 colour, 6–7 font (unless byte 5 bit 4 is set)
//   byte 1: bits 0–4 bank id, 5–7 upper three bits of the transpose field
//   byte 2: index of the program or combi
//   byte 3: hold time in seconds
//   byte 4: volume; bit 7 must be clear
//   byte 5: bits 0–3 keyboard track, bit 4 font 4, 5–7 lower three bits of the transpose field
namespace SlotControl {
inline constexpr std::uint8_t kCombiKind = 0;
inline constexpr std::uint8_t kProgramKind = 1;
inline constexpr std::uint8_t kSongKind = 2;
inline constexpr std::uint8_t kKindMask = 0x03;
inline constexpr int kColorShift = 2;
inline constexpr std::uint8_t kColorMask = 0x0F;
inline constexpr int kFontShift = 6;
inline constexpr std::uint8_t kBankIDMask = 0x1F;
inline constexpr int kTransposeBitsShift = 5; // in byte 1 and in byte 5
inline constexpr int kTransposeLowBits = 3;   // the share of byte 5 in the field
inline constexpr std::uint8_t kKeyboardTrackMask = 0x0F;
inline constexpr std::uint8_t kFontFourBit = 0x10;
inline constexpr int kFontFour = 4;
inline constexpr std::uint8_t kMaximumHoldSeconds = 60;
inline constexpr std::uint8_t kVolumeForbiddenBit = 0x80;
// The 6-bit transpose field holds 0…+24 as itself and −24…−1 as 40…63; 25…39 mean nothing.
inline constexpr int kMaximumTranspose = 24;
inline constexpr int kTransposeFieldValues = 64;
} // namespace SlotControl

// A free place of a set list as the instrument keeps one: a slot record of zeros but for its object, program
// 0 of the fixed bank 6, at volume 0. It has no name and no comment, so a working set taken from the set
// lets it stay a free place.
inline constexpr std::uint8_t kEmptySlotBank = 6;
inline std::array<std::uint8_t, kSlotRecordBytes> emptySlotRecord() noexcept {
    std::array<std::uint8_t, kSlotRecordBytes> record{};
    record[kSlotControlOffset] = SlotControl::kProgramKind;
    record[kSlotControlOffset + 1] = kEmptySlotBank;
    return record;
}

} // namespace tessaro::PCGSetListLayout
