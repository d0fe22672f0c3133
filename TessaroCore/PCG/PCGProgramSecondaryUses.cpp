#include "PCG/PCGProgramSecondaryUses.h"

#include "PCG/PCGChunkReader.h"
#include "PCG/PCGProgramMetadata.h"
#include "PCG/PCGProgramReader.h"
#include "Samples/SampleReadError.h"

namespace tessaro {

namespace SecondaryLibraryEditor {

namespace {

constexpr std::size_t kOscillatorModeOffset = 2558; // bits 0–2
constexpr std::uint8_t kOscillatorModeMask = 0x07;
constexpr std::uint8_t kWaveSequenceZone = 2;

std::size_t numberAt(ByteView record, std::size_t offset) {
    return static_cast<std::size_t>(record[offset]) | static_cast<std::size_t>(record[offset + 1]) << 8;
}

} // namespace

std::vector<PCGSecondaryUse> programUses(ByteView record) {
    using namespace PCGProgramReader;
    if (record.size() != kRecordBytes) {
        throw SampleReadError::unsupportedLayout();
    }
    const int mode = record[kOscillatorModeOffset] & kOscillatorModeMask;
    const bool drums = mode == 2 || mode == 5;
    if (!drums && mode != 0 && mode != 1) {
        throw SampleReadError::unsupportedLayout();
    }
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
            uses.push_back({PCGSecondaryAddress::fromNumeric(kind, number), offset});
        }
    }
    return uses;
}

} // namespace SecondaryLibraryEditor

namespace WholeSetMergePlan {

std::unordered_set<PCGSecondaryAddress> secondaryReferences(const std::vector<PCGObjectAddress>& programs,
                                                            ByteView data) {
    const PCGChunk root = PCGChunkReader::read(data);
    std::unordered_set<PCGSecondaryAddress> references;
    for (const PCGObjectAddress& address : programs) {
        const PCGProgramMetadata program = PCGProgramMetadata::read(address, data, root);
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
