/*
 * Turns the zones of a program record into addresses of wave sequences or drum kits, and builds
 * the blank record that replaces a cleared one. programUses pairs an address with the offset its
 * number came from, and zoneLabel turns that offset back into an oscillator and zone.
 * secondaryReferences runs programUses over a list of programs and keeps the distinct addresses.
 * The functions share no state beyond the layout constants, and empty edits a copy of its input.
 */
#include "PCG/PCGProgramSecondaryUses.h"

#include "PCG/PCGChunkReader.h"
#include "PCG/PCGProgramMetadata.h"
#include "PCG/PCGProgramReader.h"
#include "PCG/PCGSecondaryLayout.h"
#include "Samples/SampleReadError.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <string_view>

namespace tessaro {

namespace SecondaryLibraryEditor {

namespace {

constexpr std::size_t kOscillatorModeOffset = 2558; // bits 0–2
constexpr std::uint8_t kOscillatorModeMask = 0x07;
constexpr std::uint8_t kWaveSequenceZone = 2;

// The places an emptied wave sequence or drum kit clears.
constexpr std::size_t kEmptyNameBytes = 24;
using PCGSecondaryLayout::kDrumKitKeyBytes;
using PCGSecondaryLayout::kDrumKitKeys;
using PCGSecondaryLayout::kDrumKitKeysOffset;
using PCGSecondaryLayout::kDrumKitSlotsPerKey;
using PCGSecondaryLayout::kEntryBytes; // one step or slot
using PCGSecondaryLayout::kWaveSequenceStepCountBytes;
using PCGSecondaryLayout::kWaveSequenceSteps;
using PCGSecondaryLayout::kWaveSequenceStepsOffset;
constexpr std::uint8_t kStepWithoutSample = 1; // source type 1: the step names no multisample
// Covers the 16-byte bank id, the unread byte and the two number bytes, so bytes 20–33 of an entry
// keep their contents.
constexpr std::size_t kClearedReferenceBytes = 19;

// Low byte first: the bytes 0x55 0x02 give 0x255, or 597. There is no range check, so the caller
// must know that offset + 1 lies inside the record.
std::size_t numberAt(ByteView record, std::size_t offset) {
    return static_cast<std::size_t>(record[offset]) | static_cast<std::size_t>(record[offset + 1]) << 8;
}

} // namespace

std::vector<PCGSecondaryUse> programUses(ByteView record) {
    using namespace PCGProgramReader;
    // The fixed offsets below are read without further checks, so the exact length has to be
    // settled first.
    if (record.size() != kRecordBytes) {
        throw SampleReadError::unsupportedLayout();
    }
    const int mode = record[kOscillatorModeOffset] & kOscillatorModeMask;
    const bool drums = mode == 2 || mode == 5;
    if (!drums && mode != 0 && mode != 1) {
        throw SampleReadError::unsupportedLayout();
    }
    // Modes 1 and 5 use two oscillators, modes 0 and 2 one. Mode 5 therefore yields exactly two
    // uses, while mode 0 yields between none and kZonesPerOscillator.
    const std::size_t oscillators = mode == 1 || mode == 5 ? 2 : 1;
    const std::size_t zones = drums ? 1 : kZonesPerOscillator;
    const PCGSecondaryKind kind = drums ? PCGSecondaryKind::drumKit : PCGSecondaryKind::waveSequence;
    std::vector<PCGSecondaryUse> uses;
    for (std::size_t oscillator = 0; oscillator < oscillators; ++oscillator) {
        for (std::size_t zone = 0; zone < zones; ++zone) {
            const std::size_t entry = zoneOffset(oscillator, zone);
            if (!drums && (record[entry + kZoneModeOffset] & kZoneModeMask) != kWaveSequenceZone) {
                continue;
            }
            const std::size_t offset = entry + kZoneNumberOffset;
            const auto number = static_cast<std::int64_t>(numberAt(record, offset));
            // fromNumeric throws for a number out of range, which discards the uses gathered so
            // far along with the local vector.
            uses.push_back({PCGSecondaryAddress::fromNumeric(kind, number), offset});
        }
    }
    return uses;
}

Bytes empty(ByteView record, PCGSecondaryKind kind) {
    Bytes emptied(record.begin(), record.end());
    const bool waves = kind == PCGSecondaryKind::waveSequence;
    const std::string_view name = waves ? "Init WaveSequence" : "Init Drumkit";
    // Writes the full name field, so no tail of a longer old name survives: "Init Drumkit" fills
    // 12 bytes and the other 12 become zero.
    for (std::size_t index = 0; index < std::min(kEmptyNameBytes, emptied.size()); ++index) {
        emptied[index] = index < name.size() ? static_cast<std::uint8_t>(name[index]) : 0;
    }
    // Clears one 34-byte step or slot: its type bits to `type`, its reference bytes 1–19 to zero.
    const auto clear = [&emptied](std::size_t block, std::uint8_t keptBits, std::uint8_t type) {
        if (block + kEntryBytes > emptied.size()) {
            return;
        }
        // Bits outside the type survive: for a wave-sequence step 0xA6 becomes (0xA6 & 0xFC) | 1 =
        // 0xA5.
        emptied[block] = static_cast<std::uint8_t>((emptied[block] & keptBits) | type);
        std::fill_n(emptied.begin() + static_cast<std::ptrdiff_t>(block + 1), kClearedReferenceBytes, 0);
    };
    if (waves) {
        // The length bytes must go as well as the positions: a nonzero one makes the sample reader
        // visit all 64 steps, whereas six zeros leave it one.
        for (const std::size_t offset : kWaveSequenceStepCountBytes) {
            if (offset < emptied.size()) {
                emptied[offset] = 0;
            }
        }
        // Type 1 has to be written, because the sample reader takes type 0 as a reference, even
        // with a zeroed id and number.
        for (std::size_t step = 0; step < kWaveSequenceSteps; ++step) {
            clear(kWaveSequenceStepsOffset + step * kEntryBytes, 0xFC, kStepWithoutSample);
        }
        return emptied;
    }
    // Slots fill the first 8 × 34 = 272 bytes of a key; the remaining 28 are left alone.
    for (std::size_t key = 0; key < kDrumKitKeys; ++key) {
        for (std::size_t slot = 0; slot < kDrumKitSlotsPerKey; ++slot) {
            clear(kDrumKitKeysOffset + key * kDrumKitKeyBytes + slot * kEntryBytes, 0xFE, 0);
        }
    }
    return emptied;
}

std::string zoneLabel(std::size_t numberOffset) {
    using namespace PCGProgramReader;
    // Distance from the first zone of the first oscillator. One oscillator block plus two zones
    // gives "OSC 2 · Zone 3". The offset must come from programUses, since the subtraction is
    // unsigned.
    const std::size_t zone = numberOffset - kZoneNumberOffset - kOscillatorBlocksOffset;
    return fmt::format("OSC {} · Zone {}", zone / kOscillatorBlockBytes + 1,
                       zone % kOscillatorBlockBytes / kZoneBytes + 1);
}

} // namespace SecondaryLibraryEditor

namespace WholeSetMergePlan {

std::unordered_set<PCGSecondaryAddress> secondaryReferences(const std::vector<PCGObjectAddress>& programs,
                                                            ByteView data) {
    const PCGChunk root = PCGChunkReader::read(data);
    std::unordered_set<PCGSecondaryAddress> references;
    for (const PCGObjectAddress& address : programs) {
        const PCGProgramMetadata program = PCGProgramMetadata::read(address, data, root);
        // Must come before programUses, which would read an EXi record's bytes as HD-1 modes and
        // zones.
        if (program.engine == PCGProgramEngine::exi) {
            continue;
        }
        for (const PCGSecondaryUse& use : SecondaryLibraryEditor::programUses(program.bytes)) {
            references.insert(use.address);
        }
    }
    return references;
}

} // namespace WholeSetMergePlan

} // namespace tessaro
