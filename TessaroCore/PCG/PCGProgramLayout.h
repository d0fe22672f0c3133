#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Where things lie in a 4,960-byte program record, HD-1 and EXi alike. Every reader and writer of program
// records takes these offsets from here.
namespace tessaro::PCGProgramLayout {

inline constexpr std::uint32_t kRecordsPerBank = 128;
inline constexpr std::uint32_t kRecordBytes = 4960;

// The oscillator mode in bits 0–2: 0 single, 1 double, 2 drums, 3 EXi, 5 double drums.
inline constexpr std::size_t kOscillatorModeOffset = 2558;
inline constexpr std::uint8_t kOscillatorModeMask = 0x07;
inline constexpr std::uint8_t kSingleOscillatorMode = 0;
inline constexpr std::uint8_t kDoubleOscillatorMode = 1;
inline constexpr std::uint8_t kEXiOscillatorMode = 3;

// The program the drum track plays: its index, then its bank.
inline constexpr std::size_t kDrumTrackIndexOffset = 2688;
inline constexpr std::size_t kDrumTrackBankOffset = 2689;

// HD-1 oscillators: a block each, the first one's eight sample zones at its start.
inline constexpr std::size_t kOscillators = 2;
inline constexpr std::size_t kZonesPerOscillator = 8;
inline constexpr std::size_t kOscillatorBlocksOffset = 2774; // oscillator 1 follows
inline constexpr std::size_t kOscillatorBlockBytes = 466;    // of which the zones fill the first 176
inline constexpr std::size_t kZoneBytes = 22;
inline constexpr std::size_t kZoneModeOffset = 0; // bits 0–1
inline constexpr std::uint8_t kZoneModeMask = 0x03;
inline constexpr std::size_t kZoneBankOffset = 1;
inline constexpr std::size_t kZoneBankBytes = 16;
inline constexpr std::size_t kZoneNumberOffset = 18; // 16 bits, low byte first

// EXi programs: two slots of 1,052 bytes, each opened by its instrument type byte.
inline constexpr std::size_t kEXiSlotsOffset = 2857;
inline constexpr std::size_t kEXiSlotBytes = 1052;
inline constexpr std::array<std::size_t, 2> kEXiTypeOffsets{kEXiSlotsOffset, kEXiSlotsOffset + kEXiSlotBytes};

// Offset of zone `zone` of oscillator `oscillator` within a program record.
constexpr std::size_t zoneOffset(std::size_t oscillator, std::size_t zone) noexcept {
    return kOscillatorBlocksOffset + kOscillatorBlockBytes * oscillator + kZoneBytes * zone;
}

static_assert(zoneOffset(kOscillators - 1, kZonesPerOscillator) <= kRecordBytes);
static_assert(kEXiTypeOffsets[1] < kRecordBytes);

} // namespace tessaro::PCGProgramLayout
