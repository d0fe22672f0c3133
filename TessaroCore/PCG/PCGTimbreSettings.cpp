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
constexpr int kGlobalChannelCode = 16;
constexpr int kTransposeLimit = 60;
constexpr int kHighestMIDIValue = 127;

int signedByte(std::uint8_t byte) {
    return static_cast<std::int8_t>(byte);
}

int checked(int value, int lowest, int highest) {
    if (value < lowest || value > highest) {
        throw PCGSetListError::unsupportedLayout();
    }
    return value;
}

} // namespace

PCGTimbreSettings PCGTimbreSettings::read(ByteView block) {
    if (block.size() != kBlockBytes) {
        throw PCGSetListError::unsupportedLayout();
    }
    PCGTimbreSettings settings;
    settings.midiChannelCode = checked(block[kChannelOffset] & kChannelMask, 0, kGlobalChannelCode);
    settings.volume = checked(block[kVolumeOffset], 0, kHighestMIDIValue);
    settings.pan = checked(block[kPanOffset], 0, kHighestMIDIValue);
    settings.transpose = checked(signedByte(block[kTransposeOffset]), -kTransposeLimit, kTransposeLimit);
    settings.keyLow = checked(block[kKeyLowOffset], 0, kHighestMIDIValue);
    settings.keyHigh = checked(block[kKeyHighOffset], 0, kHighestMIDIValue);
    settings.velocityLow = checked(block[kVelocityLowOffset], 1, kHighestMIDIValue);
    settings.velocityHigh = checked(block[kVelocityHighOffset], 1, kHighestMIDIValue);
    settings.muted = (block[kMuteOffset] & kMuteBit) != 0;
    return settings;
}

} // namespace tessaro
