/*
 * Decodes the fields of one timbre block and accepts them only as a whole. decode() checks the
 * length, picks out the fields and tests their ranges, answering nullopt on any failure; read()
 * turns that answer into an exception, so both accept exactly the same blocks.
 */
#include "PCG/PCGTimbreSettings.h"

#include "PCG/PCGErrors.h"

#include <cstdint>

namespace tessaro {

namespace {

// Offsets within the timbre block.
constexpr std::size_t kChannelOffset = 2; // bits 0–4; bits 5–7 are the timbre's status
constexpr std::size_t kVolumeOffset = 5;
constexpr std::size_t kTransposeOffset = 7;
constexpr std::size_t kPanOffset = 14;
constexpr std::size_t kMuteOffset = 34; // bit 7
constexpr std::size_t kKeyHighOffset = 37;
constexpr std::size_t kKeyLowOffset = 38;
constexpr std::size_t kVelocityHighOffset = 40;
constexpr std::size_t kVelocityLowOffset = 41;

constexpr std::uint8_t kChannelMask = 0x1F;
constexpr std::uint8_t kMuteBit = 0x80;
// Highest channel code accepted; the five masked bits can reach 31, and 17–31 are refused.
constexpr int kGlobalChannelCode = 16;
constexpr int kTransposeLimit = 60;
constexpr int kHighestMIDIValue = 127;

// Reads the byte as two's complement: 0xF4 gives −12.
int signedTimbreByte(std::uint8_t byte) {
    return static_cast<std::int8_t>(byte);
}

bool within(int value, int lowest, int highest) {
    return value >= lowest && value <= highest;
}

} // namespace

std::optional<PCGTimbreSettings> PCGTimbreSettings::decode(ByteView block) noexcept {
    // The fixed offsets below are indexed unchecked, so the length has to be settled first.
    if (block.size() != kBlockBytes) {
        return std::nullopt;
    }
    PCGTimbreSettings settings;
    settings.midiChannelCode = block[kChannelOffset] & kChannelMask;
    settings.volume = block[kVolumeOffset];
    settings.pan = block[kPanOffset];
    settings.transpose = signedTimbreByte(block[kTransposeOffset]);
    settings.keyLow = block[kKeyLowOffset];
    settings.keyHigh = block[kKeyHighOffset];
    settings.velocityLow = block[kVelocityLowOffset];
    settings.velocityHigh = block[kVelocityHighOffset];
    settings.muted = (block[kMuteOffset] & kMuteBit) != 0;
    // Each limit is tested alone, not low against high. Velocities start at 1, so a zero velocity
    // byte rejects the whole block.
    const bool valid =
        within(settings.midiChannelCode, 0, kGlobalChannelCode) &&
        within(settings.volume, 0, kHighestMIDIValue) && within(settings.pan, 0, kHighestMIDIValue) &&
        within(settings.transpose, -kTransposeLimit, kTransposeLimit) &&
        within(settings.keyLow, 0, kHighestMIDIValue) && within(settings.keyHigh, 0, kHighestMIDIValue) &&
        within(settings.velocityLow, 1, kHighestMIDIValue) &&
        within(settings.velocityHigh, 1, kHighestMIDIValue);
    if (!valid) {
        return std::nullopt;
    }
    return settings;
}

PCGTimbreSettings PCGTimbreSettings::read(ByteView block) {
    const std::optional<PCGTimbreSettings> settings = decode(block);
    if (!settings) {
        throw PCGSetListError::unsupportedLayout();
    }
    return *settings;
}

} // namespace tessaro
