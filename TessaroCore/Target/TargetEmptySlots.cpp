#include "Target/TargetEmptySlots.h"

#include "PCG/PCGCombiReader.h"
#include "PCG/PCGProgramMetadata.h"
#include "PCG/PCGProgramReader.h"
#include "PCG/PCGSecondaryReader.h"
#include "Support/Text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tessaro::TargetEmptySlots {

namespace {

// Switches shared by programs and combis: a running drum track or KARMA makes sound without any timbre.
constexpr std::size_t kDrumTrackOffset = 1295;
constexpr std::uint8_t kDrumTrackBit = 0x10;
constexpr std::size_t kKarmaOffset = 1306;
constexpr std::uint8_t kKarmaBit = 0x80;

// Combi timbres: the status code sits in bits 5–7 of a timbre block's third byte.
constexpr std::size_t kTimbreStatusByte = 2;
constexpr std::uint8_t kFirstNonOffStatusByte = 0x20; // status code 1 in the top three bits

// Programs: the EXi oscillator mode with its two instrument-type bytes; HD-1 modes with their zones.
constexpr int kEXiOscillatorMode = 3;
constexpr std::size_t kEXiInstrumentOffsets[] = {2857, 3909};
constexpr int kSingleOscillatorMode = 0;
constexpr int kDoubleOscillatorMode = 1;

// Drum kits: after the 24-byte name, 128 key blocks of 300 bytes opening with 8 entries of 34 bytes;
// bit 0 of an entry's first byte switches it on.
constexpr std::size_t kDrumKeysOffset = 24;
constexpr std::size_t kDrumKeys = 128;
constexpr std::size_t kDrumKeyBytes = 300;
constexpr std::size_t kDrumEntries = 8;
constexpr std::size_t kDrumEntryBytes = 34;
constexpr std::uint8_t kDrumEntryOnBit = 0x01;

// Wave sequences: 64 steps of 34 bytes after a 40-byte head; bits 0–1 of a step's first byte are its mode.
constexpr std::size_t kWaveStepsOffset = 40;
constexpr std::size_t kWaveSteps = 64;
constexpr std::size_t kWaveStepBytes = 34;
constexpr std::uint8_t kWaveStepModeMask = 0x03;
constexpr std::uint8_t kNeutralWaveStepMode = 1;

constexpr std::string_view kNoName = "OHNE NAMEN";

bool switchedOn(ByteView record) {
    return (record[kDrumTrackOffset] & kDrumTrackBit) != 0 || (record[kKarmaOffset] & kKarmaBit) != 0;
}

bool everyTimbreOff(ByteView combi) {
    for (std::size_t timbre = 0; timbre < PCGCombiReader::kTimbres; ++timbre) {
        if (combi[PCGCombiReader::kTimbreBlocksOffset + timbre * PCGTimbreSettings::kBlockBytes +
                  kTimbreStatusByte] >= kFirstNonOffStatusByte) {
            return false;
        }
    }
    return true;
}

bool neutralEXiProgram(const PCGProgramMetadata& program) {
    return program.oscillatorMode() == kEXiOscillatorMode &&
           std::all_of(std::begin(kEXiInstrumentOffsets), std::end(kEXiInstrumentOffsets),
                       [&](std::size_t offset) { return program.bytes[offset] == 0; });
}

bool everyZoneOff(ByteView program) {
    for (std::size_t oscillator = 0; oscillator < PCGProgramReader::kOscillators; ++oscillator) {
        for (std::size_t zone = 0; zone < PCGProgramReader::kZonesPerOscillator; ++zone) {
            if ((program[PCGProgramReader::zoneOffset(oscillator, zone) + PCGProgramReader::kZoneModeOffset] &
                 PCGProgramReader::kZoneModeMask) != 0) {
                return false;
            }
        }
    }
    return true;
}

bool neutralHD1Program(const PCGProgramMetadata& program) {
    const int mode = program.oscillatorMode();
    return (mode == kSingleOscillatorMode || mode == kDoubleOscillatorMode) &&
           !program.programToneAdjustChangesSampleSelection() && everyZoneOff(program.bytes);
}

bool neutralProgram(ByteView record, std::optional<PCGProgramEngine> engine) {
    if (!engine) {
        return false;
    }
    const PCGProgramMetadata program{Bytes(record.begin(), record.end()), *engine};
    return *engine == PCGProgramEngine::exi ? neutralEXiProgram(program) : neutralHD1Program(program);
}

bool neutralDrumKit(ByteView record) {
    for (std::size_t key = 0; key < kDrumKeys; ++key) {
        for (std::size_t entry = 0; entry < kDrumEntries; ++entry) {
            const std::size_t offset = kDrumKeysOffset + key * kDrumKeyBytes + entry * kDrumEntryBytes;
            if ((record[offset] & kDrumEntryOnBit) != 0) {
                return false;
            }
        }
    }
    return true;
}

bool neutralWaveSequence(ByteView record) {
    for (std::size_t step = 0; step < kWaveSteps; ++step) {
        if ((record[kWaveStepsOffset + step * kWaveStepBytes] & kWaveStepModeMask) != kNeutralWaveStepMode) {
            return false;
        }
    }
    return true;
}

} // namespace

bool unnamed(std::string_view name) {
    const std::string trimmed = trimmedWhitespaceAndNewlines(name);
    if (trimmed.empty()) {
        return true;
    }
    // Only ASCII letters change under upper-casing an ASCII text, so a plain comparison answers alike.
    if (std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return trimmed.size() == kNoName.size() &&
               std::equal(trimmed.begin(), trimmed.end(), kNoName.begin(), [](char c, char upper) {
                   return (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) == upper;
               });
    }
    return uppercased(trimmed) == kNoName;
}

bool primary(ByteView record, PCGObjectKind kind, std::optional<PCGProgramEngine> engine) {
    const std::size_t expected =
        kind == PCGObjectKind::program ? PCGProgramReader::kRecordBytes : PCGCombiReader::kRecordBytes;
    if (record.size() != expected || switchedOn(record)) {
        return false;
    }
    return kind == PCGObjectKind::combi ? everyTimbreOff(record) : neutralProgram(record, engine);
}

bool secondary(ByteView record, PCGSecondaryKind kind) {
    switch (kind) {
    case PCGSecondaryKind::drumKit:
        return record.size() == PCGSecondaryReader::kDrumKitRecordBytes && neutralDrumKit(record);
    case PCGSecondaryKind::waveSequence:
        return record.size() == PCGSecondaryReader::kWaveSequenceRecordBytes && neutralWaveSequence(record);
    }
    return false;
}

} // namespace tessaro::TargetEmptySlots
