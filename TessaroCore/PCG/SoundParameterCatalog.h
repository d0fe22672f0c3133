#pragma once

#include "Support/Bytes.h"

#include <array>
#include <cstddef>

namespace tessaro {

// Where the sound parameters sit in program and combi records.
namespace SoundParameterCatalog {

inline constexpr std::size_t kProgramRecordBytes = 4960;
inline constexpr std::size_t kCombiRecordBytes = 7810;
inline constexpr int kEffectSlotCount = 16; // 12 insert effects, 2 master effects, 2 total effects
inline constexpr std::size_t kEffectParameterBytes = 64; // the parameters stored before each type byte

// Record offsets of the effect-type bytes of effect slots 0–15, the same in program and combi records.
inline constexpr std::array<std::size_t, kEffectSlotCount> effectTypeOffsets{
    88, 162, 236, 310, 384, 458, 532, 606, 680, 754, 828, 902, 976, 1044, 1116, 1184};

// The 65-byte effect block of slot 0–15: the slot's type byte followed by the 64 record bytes before it.
// Another slot, or a record that is neither 4,960 (program) nor 7,810 (combi) bytes, fails with
// SoundEditError invalidSettings.
Bytes effectBlock(int slot, ByteView record);

} // namespace SoundParameterCatalog

} // namespace tessaro
