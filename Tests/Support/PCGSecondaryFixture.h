#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tessaro::test {

// Sample references inside wave-sequence and drum-kit records, written into the record spans that
// PCGFixture::waveSequenceRecord and drumKitRecord give. The layout is written down here on its own so
// that a wrong constant in the reader cannot hide behind the same constant in its fixture.
namespace PCGSecondaryFixture {

inline constexpr std::size_t kEntryBytes = 34;
inline constexpr std::size_t kDrumKitKeysOffset = 24;
inline constexpr std::size_t kDrumKitKeyBytes = 300;
inline constexpr std::size_t kWaveSequenceStepsOffset = 40;

// Bank ids as the instrument writes them: the built-in banks ("KORG", zeros, "MS", zero, bank byte) and
// one user bank, each as 32 lower-case hexadecimal digits.
inline constexpr std::string_view kROMBank = "4b4f524700000000000000004d530000";
inline constexpr std::string_view kROMStereoBank = "4b4f524700000000000000004d530001";
inline constexpr std::string_view kSamplingRAMBank = "4b4f524700000000000000004d530002";
inline constexpr std::string_view kUserBank = "0123456789abcdef0fedcba987654320";

// The 16 bytes of 32 hexadecimal digits (lower case, no hyphens); throws std::invalid_argument otherwise.
std::array<std::uint8_t, 16> bankID(std::string_view hex);

// The first byte of the entry of drum-kit key 0–127, slot 0–7, or of wave-sequence step 0–63.
std::size_t drumKitEntryOffset(int key, int slot);
std::size_t waveSequenceStepOffset(int step);

// Makes slot `slot` of key `key` refer to sample `number` of bank `bankHex`: bit 0 of the entry's first
// byte set, the bank id and the number (low byte first) written.
void setDrumKitSample(std::span<std::uint8_t> record, int key, int slot, std::string_view bankHex,
                      std::uint16_t number);
// Makes step `step` a reference (type 0) to multisample `number` of bank `bankHex`.
void setWaveSequenceStep(std::span<std::uint8_t> record, int step, std::string_view bankHex,
                         std::uint16_t number);
// Writes the whole first byte of a step; its low two bits are the step's type.
void setWaveSequenceStepTypeByte(std::span<std::uint8_t> record, int step, std::uint8_t typeByte);
// The four step positions (header bytes 26, 27, 36, 37) and the two bytes (28, 30) that, when either is
// non-zero, put all 64 steps in use.
void setWaveSequenceStepPositions(std::span<std::uint8_t> record,
                                  const std::array<std::uint8_t, 4>& positions);
void setWaveSequenceLengthBytes(std::span<std::uint8_t> record, std::uint8_t byte28, std::uint8_t byte30);

} // namespace PCGSecondaryFixture

} // namespace tessaro::test
