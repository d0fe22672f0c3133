#pragma once

#include <array>
#include <cstddef>

// Where things lie in a wave-sequence ("WSQ1") and a drum-kit ("DKT1") record. The readers of their
// references and the writers that empty them take their offsets from here.
namespace tessaro::PCGSecondaryLayout {

// One wave-sequence step or drum-kit sample entry: type in the first byte, then the 16-byte bank id, one
// unread byte and the number, low byte first.
inline constexpr std::size_t kEntryBytes = 34;

// Wave sequence: a 40-byte header, then 64 steps. The header's four step positions bound the steps in use
// unless one of its two length bytes is set, in which case all 64 are.
inline constexpr std::size_t kWaveSequenceStepsOffset = 40;
inline constexpr std::size_t kWaveSequenceSteps = 64;
inline constexpr std::array<std::size_t, 4> kWaveSequencePositionOffsets = {26, 27, 36, 37};
inline constexpr std::array<std::size_t, 2> kWaveSequenceLengthOffsets = {28, 30};
// The header bytes that count the steps, all six of them: an emptied wave sequence clears each.
inline constexpr std::array<std::size_t, 6> kWaveSequenceStepCountBytes = {26, 27, 28, 30, 36, 37};

// Drum kit: a 24-byte name, then 128 keys of 300 bytes, each beginning with 8 sample entries.
inline constexpr std::size_t kDrumKitKeysOffset = 24;
inline constexpr std::size_t kDrumKitKeys = 128;
inline constexpr std::size_t kDrumKitKeyBytes = 300;
inline constexpr std::size_t kDrumKitSlotsPerKey = 8;

} // namespace tessaro::PCGSecondaryLayout
