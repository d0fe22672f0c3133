/*
 * Checks a stored timbre change and writes its present settings into a timbre block. applying()
 * runs validate() first, so the put helpers can cast and mask values without range checks of their
 * own. Validation judges the edit and the block it was made against; the block to be changed is
 * only checked for its size. An absent setting skips its write, which keeps the old bits. The JSON
 * functions carry the edit in and out of storage and leave all range checks to validate().
 */
#include "Document/CombiTimbreEdit.h"

#include "PCG/PCGTimbreSettings.h"
#include "Support/JSONCoding.h"

#include <array>
#include <nlohmann/json.hpp>

namespace tessaro {

namespace {

constexpr std::int64_t kTimbreCount = 16;
// Where a timbre block keeps what an edit can set.
constexpr std::size_t kProgramIndexOffset = 0;
constexpr std::size_t kProgramBankOffset = 1;
constexpr std::size_t kStatusOffset = 2; // bits 5–7 of the timbre block's byte 2, the channel code in 0–4
constexpr int kStatusShift = 5;
constexpr std::uint8_t kChannelMask = 0x1F;
constexpr std::size_t kVolumeOffset = 5;
constexpr std::size_t kTransposeOffset = 7; // two's complement
constexpr std::size_t kPanOffset = 14;
constexpr std::size_t kBusOffset = 29; // bus code in bits 0–4, the drum-kit bus switch in bit 7
constexpr std::uint8_t kBusMask = 0x1F;
constexpr std::uint8_t kDrumKitBusBit = 0x80;
constexpr std::size_t kMuteOffset = 34; // bit 7
constexpr std::uint8_t kMuteBit = 0x80;
constexpr std::size_t kKeyHighOffset = 37; // the top key and velocity come before the bottom ones
constexpr std::size_t kKeyLowOffset = 38;
constexpr std::size_t kVelocityHighOffset = 40;
constexpr std::size_t kVelocityLowOffset = 41;
constexpr std::int64_t kBothStatus = 2; // "BTH": kept when the source has it, never chosen by an edit
constexpr std::int64_t kHighestProgramBank = 30;
constexpr std::int64_t kHighestMIDIValue = 127;
constexpr std::int64_t kTransposeLimit = 60;
constexpr std::int64_t kGlobalChannelCode = 16;
// Bus codes a timbre may be sent to: the main outputs, IFX 1–12, the individual outputs 1–4, the output
// pairs 1/2 and 3/4, and off.
constexpr std::array<std::int64_t, 20> kBusCodes{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                 10, 11, 12, 13, 14, 15, 16, 21, 22, 25};
constexpr std::array<std::int64_t, 4> kChoosableStatusCodes{0, 1, 3, 4};

// An absent value passes, since it will write nothing; both bounds are included.
bool within(const std::optional<std::int64_t>& value, std::int64_t lowest, std::int64_t highest) {
    return !value || (*value >= lowest && *value <= highest);
}

// A list search rather than a range test, because the allowed codes have gaps: bus code 16 is
// found, 17 to 20 are not.
template <std::size_t Count>
bool contains(const std::array<std::int64_t, Count>& values, std::int64_t value) {
    for (const std::int64_t candidate : values) {
        if (candidate == value) {
            return true;
        }
    }
    return false;
}

// Tests whether a setting is present, not what it holds: `muted` with the value false is a real
// change (unmute) and counts. A new setting has to be added here too, or an edit holding only that
// one is refused as empty.
bool setsAnything(const CombiTimbreEdit& edit) {
    return edit.muted || edit.solo || edit.busCode || edit.useDrumKitBus || edit.statusCode || edit.program ||
           edit.volume || edit.pan || edit.transpose || edit.midiChannelCode || edit.keyLow || edit.keyHigh ||
           edit.velocityLow || edit.velocityHigh;
}

// Velocities start at 1, keys at 0. The limits also keep the later byte writes lossless: -60 to 60
// fits a signed byte, and channel codes up to 16 fit their five bits.
bool rangesHold(const CombiTimbreEdit& edit) {
    return within(edit.volume, 0, kHighestMIDIValue) && within(edit.pan, 0, kHighestMIDIValue) &&
           within(edit.transpose, -kTransposeLimit, kTransposeLimit) &&
           within(edit.midiChannelCode, 0, kGlobalChannelCode) && within(edit.keyLow, 0, kHighestMIDIValue) &&
           within(edit.keyHigh, 0, kHighestMIDIValue) && within(edit.velocityLow, 1, kHighestMIDIValue) &&
           within(edit.velocityHigh, 1, kHighestMIDIValue);
}

// Call only with a block of the full timbre size.
bool statusAllowed(const CombiTimbreEdit& edit) {
    if (!edit.statusCode || contains(kChoosableStatusCodes, *edit.statusCode)) {
        return true;
    }
    // The status sits in the top three bits: an expected byte of 0x45 gives 0x45 >> 5 = 2, so an
    // edit with status 2 passes, while 0x25 gives 1 and the same edit is refused.
    const std::int64_t expectedStatus = edit.expectedTimbre[kStatusOffset] >> kStatusShift;
    return *edit.statusCode == kBothStatus && expectedStatus == kBothStatus;
}

// A combi address is refused even when its numbers fit. Bank and index must each fit the single
// byte that applying() gives them.
bool programAllowed(const std::optional<PCGObjectAddress>& program) {
    return !program || (program->kind == PCGObjectKind::program && program->bankID >= 0 &&
                        program->bankID <= kHighestProgramBank && program->index >= 0 &&
                        program->index <= kHighestMIDIValue);
}

bool decodesAsTimbre(ByteView block) {
    return PCGTimbreSettings::decode(block).has_value();
}

// The low eight bits of a value, as a byte-wide field stores it.
std::uint8_t lowByte(std::int64_t value) {
    // Going through the unsigned type gives negative values a defined result: a transpose of -3
    // becomes 0xFD, its two's complement byte.
    return static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) & 0xFF);
}

void putByte(Bytes& block, std::size_t offset, const std::optional<std::int64_t>& value) {
    if (value) {
        block[offset] = lowByte(*value);
    }
}

// Writes `value` into the bits of `mask`, shifted by `shift`, keeping the byte's other bits.
void putBits(Bytes& block, std::size_t offset, std::uint8_t mask, int shift, std::int64_t value) {
    // Status 4 with shift 5 and mask 0xE0 gives 0x80; in a byte of 0x23 the kept part is 0x03, so
    // the result is 0x83. Masking after the shift stops an oversized value from spilling into bits
    // outside the field.
    const auto field = static_cast<std::uint8_t>((lowByte(value) << shift) & mask);
    block[offset] = static_cast<std::uint8_t>((block[offset] & ~mask) | field);
}

// Has three outcomes: absent leaves the bit alone, true sets it, false clears it. The other seven
// bits stay.
void putFlag(Bytes& block, std::size_t offset, std::uint8_t bit, const std::optional<bool>& value) {
    if (value) {
        block[offset] = static_cast<std::uint8_t>(*value ? block[offset] | bit : block[offset] & ~bit);
    }
}

} // namespace

PCGObjectAddress CombiTimbreEdit::address() const noexcept {
    return PCGObjectAddress{PCGObjectKind::combi, bank, index};
}

void CombiTimbreEdit::validate() const {
    // The order matters: && stops at the first failure, so the size test keeps statusAllowed()
    // from reading byte 2 of a block that is too short.
    const bool valid = address().isSupportedSource() && timbre >= 0 && timbre < kTimbreCount &&
                       expectedTimbre.size() == PCGTimbreSettings::kBlockBytes && setsAnything(*this) &&
                       (!busCode || contains(kBusCodes, *busCode)) && rangesHold(*this) &&
                       statusAllowed(*this) && programAllowed(program) && decodesAsTimbre(expectedTimbre);
    if (!valid) {
        throw CombiEditError::invalidEdit();
    }
}

Bytes CombiTimbreEdit::applying(ByteView block) const {
    validate();
    // validate() has measured `expectedTimbre` only. This block comes from the caller and is
    // indexed up to byte 41 below, so its size needs a check of its own.
    if (block.size() != PCGTimbreSettings::kBlockBytes) {
        throw CombiEditError::invalidEdit();
    }
    Bytes result(block.begin(), block.end());
    putByte(result, kVolumeOffset, volume);
    putByte(result, kPanOffset, pan);
    putByte(result, kTransposeOffset, transpose);
    putByte(result, kKeyLowOffset, keyLow);
    putByte(result, kKeyHighOffset, keyHigh);
    putByte(result, kVelocityLowOffset, velocityLow);
    putByte(result, kVelocityHighOffset, velocityHigh);
    // Channel and status share byte 2, so each is written through its own mask, 0x1F here and 0xE0
    // for the status. Setting one leaves the other as it was, and the order of the two writes does
    // not matter.
    if (midiChannelCode) {
        putBits(result, kStatusOffset, kChannelMask, 0, *midiChannelCode);
    }
    if (statusCode) {
        putBits(result, kStatusOffset, static_cast<std::uint8_t>(~kChannelMask), kStatusShift, *statusCode);
    }
    // Bus code and drum-kit switch share byte 29 in the same way; bits 5 and 6 belong to neither
    // and are kept.
    if (busCode) {
        putBits(result, kBusOffset, kBusMask, 0, *busCode);
    }
    putFlag(result, kBusOffset, kDrumKitBusBit, useDrumKitBus);
    putFlag(result, kMuteOffset, kMuteBit, muted);
    // Index and bank change together, as one address: bank 3, index 17 is stored as byte 17
    // followed by byte 3.
    if (program) {
        result[kProgramIndexOffset] = lowByte(program->index);
        result[kProgramBankOffset] = lowByte(program->bankID);
    }
    return result;
}

void to_json(nlohmann::json& json, const CombiTimbreEdit& edit) {
    json = nlohmann::json{{"sourceID", edit.sourceID},
                          {"bank", edit.bank},
                          {"index", edit.index},
                          {"timbre", edit.timbre},
                          {"expectedTimbre", JSONCoding::encodeBytes(edit.expectedTimbre)}};
    JSONCoding::putOptional(json, "muted", edit.muted);
    // Stored like the other settings although applying() ignores it: the changed block carries no
    // trace of it.
    JSONCoding::putOptional(json, "solo", edit.solo);
    JSONCoding::putOptional(json, "busCode", edit.busCode);
    JSONCoding::putOptional(json, "useDrumKitBus", edit.useDrumKitBus);
    JSONCoding::putOptional(json, "statusCode", edit.statusCode);
    JSONCoding::putOptional(json, "program", edit.program);
    JSONCoding::putOptional(json, "volume", edit.volume);
    JSONCoding::putOptional(json, "pan", edit.pan);
    JSONCoding::putOptional(json, "transpose", edit.transpose);
    JSONCoding::putOptional(json, "midiChannelCode", edit.midiChannelCode);
    JSONCoding::putOptional(json, "keyLow", edit.keyLow);
    JSONCoding::putOptional(json, "keyHigh", edit.keyHigh);
    JSONCoding::putOptional(json, "velocityLow", edit.velocityLow);
    JSONCoding::putOptional(json, "velocityHigh", edit.velocityHigh);
}

// Fills `edit` field by field, so when a read throws, the fields before it have already changed.
// The keys must match those in to_json().
void from_json(const nlohmann::json& json, CombiTimbreEdit& edit) {
    using namespace JSONCoding;
    edit.sourceID = requiredValue<UUID>(json, "sourceID");
    edit.bank = requiredInteger(json, "bank");
    edit.index = requiredInteger(json, "index");
    edit.timbre = requiredInteger(json, "timbre");
    edit.expectedTimbre = requiredBytes(json, "expectedTimbre");
    edit.muted = optionalValue<bool>(json, "muted");
    edit.solo = optionalValue<bool>(json, "solo");
    edit.busCode = optionalInteger(json, "busCode");
    edit.useDrumKitBus = optionalValue<bool>(json, "useDrumKitBus");
    edit.statusCode = optionalInteger(json, "statusCode");
    edit.program = optionalValue<PCGObjectAddress>(json, "program");
    edit.volume = optionalInteger(json, "volume");
    edit.pan = optionalInteger(json, "pan");
    edit.transpose = optionalInteger(json, "transpose");
    edit.midiChannelCode = optionalInteger(json, "midiChannelCode");
    edit.keyLow = optionalInteger(json, "keyLow");
    edit.keyHigh = optionalInteger(json, "keyHigh");
    edit.velocityLow = optionalInteger(json, "velocityLow");
    edit.velocityHigh = optionalInteger(json, "velocityHigh");
}

} // namespace tessaro
