#pragma once

#include "PCG/PCGProgramLayout.h"
#include "PCG/PCGSecondaryLayout.h"
#include "PCG/PCGSetListLayout.h"
#include "PCG/PCGSetListReader.h"
#include "PCG/PCGToneAdjustLayout.h"

#include <array>
#include <cstddef>
#include <cstdint>

// Where the empty target base keeps what makes it empty: record offsets the builder writes and the base
// check reads, named once for both.
namespace tessaro::EmptySetTargetLayout {

inline constexpr std::size_t kProgramBytes = PCGProgramLayout::kRecordBytes;
inline constexpr std::size_t kCombiBytes = 7810;
inline constexpr std::size_t kWaveSequenceBytes = 2216;
inline constexpr std::size_t kDrumKitBytes = 38424;
inline constexpr std::uint32_t kRecordsPerBank = 128;
inline constexpr std::uint32_t kFullProgramBankBytes = 12 + kRecordsPerBank * kProgramBytes; // 634,892
inline constexpr std::uint32_t kFullCombiBankBytes = 12 + kRecordsPerBank * kCombiBytes;     // 999,692
// The most records a user bank of a base may hold: a wave-sequence or drum-kit bank never holds more
// than the instrument's largest bank of 150.
inline constexpr std::uint32_t kMaximumBankRecords = 150;

// Program records.
using PCGProgramLayout::kEXiOscillatorMode;
using PCGProgramLayout::kOscillatorModeMask;
using PCGProgramLayout::kOscillatorModeOffset;
inline constexpr std::size_t kFirstEXiTypeOffset = PCGProgramLayout::kEXiTypeOffsets[0];
inline constexpr std::size_t kSecondEXiTypeOffset = PCGProgramLayout::kEXiTypeOffsets[1];
inline constexpr std::uint8_t kAL1Type = 2;
inline constexpr std::array<std::size_t, 2> kZoneTableOffsets{
    PCGProgramLayout::zoneOffset(0, 0), PCGProgramLayout::zoneOffset(1, 0)}; // oscillator 1 and 2
using PCGProgramLayout::kZoneBytes;
using PCGProgramLayout::kZoneModeMask;
using PCGProgramLayout::kZonesPerOscillator;
// The drum track's program: index, then bank.
inline constexpr std::size_t kDrumTrackProgramOffset = PCGProgramLayout::kDrumTrackIndexOffset;
static_assert(PCGProgramLayout::kDrumTrackBankOffset == kDrumTrackProgramOffset + 1);
// Tone Adjust assignment bytes: 8 knobs, 16 switches, 9 sliders.
inline constexpr std::array<std::size_t, PCGToneAdjustLayout::kControls> toneAdjustOffsets() {
    return PCGToneAdjustLayout::controlOffsets(false);
}

// Program and combi records alike.
inline constexpr std::size_t kDrumPatternOffset = 1292; // number (16 bits, low byte first), user flag
inline constexpr std::size_t kDrumPatternBytes = 3;
inline constexpr std::size_t kKarmaGEOffset = 1814; // 16 bits, low byte first, per KARMA module
inline constexpr std::size_t kKarmaWaveformOffset = 1833;
inline constexpr std::uint8_t kKarmaWaveformBit = 0x80;
inline constexpr std::size_t kKarmaModuleBytes = 744;
inline constexpr std::size_t kCombiKarmaModules = 4;

// Combi timbres: program index, program bank, then the status in bits 5–7 of the third byte.
inline constexpr std::size_t kTimbresOffset = 4802;
inline constexpr std::size_t kTimbreBytes = 188;
inline constexpr std::size_t kTimbres = 16;
inline constexpr std::size_t kTimbreStatusByte = 2;
inline constexpr std::uint8_t kTimbreStatusKeptBits = 0x1F;

// A sample reference: a mode or switch byte, then the 16-byte bank id and three bytes after it.
inline constexpr std::size_t kSampleReferenceTailBytes = 19;

// Wave-sequence records.
using PCGSecondaryLayout::kEntryBytes;
using PCGSecondaryLayout::kWaveSequenceStepCountBytes;
using PCGSecondaryLayout::kWaveSequenceSteps;
using PCGSecondaryLayout::kWaveSequenceStepsOffset;
inline constexpr std::uint8_t kStepModeMask = 0x03;
inline constexpr std::uint8_t kStepNeutralMode = 0x01;

// Drum-kit records.
using PCGSecondaryLayout::kDrumKitKeyBytes;
using PCGSecondaryLayout::kDrumKitKeys;
using PCGSecondaryLayout::kDrumKitKeysOffset;
using PCGSecondaryLayout::kDrumKitSlotsPerKey;
inline constexpr std::uint8_t kDrumLayerSampleBit = 0x01;

// The empty slot record (PCGSetListLayout::emptySlotRecord): all zero but its control bytes naming a
// program of bank 6; programs and combis point their neutral references at the same bank.
using PCGSetListLayout::kEmptySlotBank;

// The "DIV1" payload: bank-presence masks and one byte that must be 0.
inline constexpr std::size_t kDivisionCheckByte = 39;
inline constexpr std::size_t kProgramMaskLowByte = 5;
inline constexpr std::size_t kCombiMaskLowByte = 13;
inline constexpr std::size_t kDrumKitMaskLowByte = 21;
inline constexpr std::size_t kWaveSequenceMaskLowByte = 29;
inline constexpr std::uint8_t kProgramUserBitsOfLowByte = 0xC0; // bits 0–5 are program banks 0–5
inline constexpr std::uint8_t kCombiUserBitsOfLowByte = 0x80;   // bits 0–6 are combi banks 0–6
inline constexpr std::uint8_t kPresetBankBit = 0x01;

// A slot as the base's set lists hold it: no name, volume 0, playing program 0 of bank 6.
inline bool isEmptySlot(const PCGSlotSummary& slot) {
    return slot.name.empty() && slot.settings.volume == 0 && slot.reference &&
           slot.reference->kind == PCGObjectKind::program && slot.reference->bankID == kEmptySlotBank;
}

} // namespace tessaro::EmptySetTargetLayout
