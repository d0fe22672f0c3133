/*
 * Writes single fields into raw program and combi records that the caller owns, changing bytes in
 * place. The setters find a field through fixed offsets or an offset function that checks its
 * slot, zone or entry number, then store through small byte, 16-bit and bit-stream helpers. The
 * record itself is the only state, so fields set earlier survive unless a later call covers the
 * same bytes. Field values are mostly cut to their width instead of refused, which lets odd values
 * into a record. Order matters for EXi samples: the slot's type byte must be set first, because it
 * decides where the sample stream begins.
 */
#include "Tests/Support/PCGRecordFixture.h"

#include "Tests/Support/PCGSecondaryFixture.h"

#include <algorithm>
#include <stdexcept>

namespace tessaro::test::PCGRecordFixture {

namespace {

constexpr std::size_t kProgramRecordBytes = 4960;
constexpr std::size_t kTimbres = 16;
constexpr std::size_t kToneAdjustEntries = 33;

// Program record facts.
constexpr std::size_t kDrumPatternOffset = 1292;
constexpr std::size_t kDrumPatternUserOffset = 1294;
// Serves both setKarmaGE and setKarmaModule, which adds its module stride to it, so it applies to
// combi records too.
constexpr std::size_t kKarmaGEOffset = 1814;
constexpr std::size_t kOscillatorModeOffset = 2558;
constexpr std::size_t kDrumTrackIndexOffset = 2688;
constexpr std::size_t kDrumTrackBankOffset = 2689;

// EXi slot bytes.
constexpr std::size_t kTypeDetailOffset = 51;
constexpr std::size_t kType7StreamOffset = 518;
constexpr std::size_t kType4StreamOffset = 592;

// Keeps the low eight bits, so a negative value lands as two's complement: -12 is stored as 244.
// The span is indexed without a bounds check; callers must pass a whole record or block.
void put(std::span<std::uint8_t> bytes, std::size_t offset, int value) {
    bytes[offset] = static_cast<std::uint8_t>(value);
}

void putLittle16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void requireProgram(std::span<const std::uint8_t> program) {
    if (program.size() != kProgramRecordBytes) {
        throw std::invalid_argument("a program record has 4,960 bytes");
    }
}

void requireRange(int value, int lowest, int highest, const char* what) {
    if (value < lowest || value > highest) {
        throw std::out_of_range(what);
    }
}

// Slot 0 begins at 2857 and slot 1 at 2857 + 1052 = 3909.
std::size_t exiSlotOffset(int slot) {
    requireRange(slot, 0, 1, "EXi slot 0–1");
    return kEXiSlotsOffset + kEXiSlotBytes * static_cast<std::size_t>(slot);
}

// Writes `width` bits of `value` at stream bit `first`, counting bits from the least significant of the
// stream's first byte upward.
void putBits(std::span<std::uint8_t> program, std::size_t streamStart, std::size_t first, std::size_t width,
             std::uint32_t value) {
    for (std::size_t bit = 0; bit < width; ++bit) {
        const std::size_t position = first + bit;
        std::uint8_t& byte = program[streamStart + position / 8];
        const auto mask = static_cast<std::uint8_t>(1U << (position % 8));
        // Clears as well as sets, so writing a field twice leaves no old bits, and neighbouring
        // fields sharing the byte are kept.
        byte = (value >> bit & 1U) != 0 ? static_cast<std::uint8_t>(byte | mask)
                                        : static_cast<std::uint8_t>(byte & ~mask);
    }
}

} // namespace

std::size_t timbreBlockOffset(int timbre) {
    requireRange(timbre, 0, static_cast<int>(kTimbres) - 1, "timbre 0–15");
    return kTimbreBlocksOffset + kTimbreBlockBytes * static_cast<std::size_t>(timbre);
}

std::span<std::uint8_t> timbreBlock(std::span<std::uint8_t> combiRecord, int timbre) {
    return combiRecord.subspan(timbreBlockOffset(timbre), kTimbreBlockBytes);
}

void setTimbre(std::span<std::uint8_t> combiRecord, int timbre, const FixtureTimbre& values) {
    const auto block = timbreBlock(combiRecord, timbre);
    put(block, 0, values.programIndex);
    put(block, 1, values.programBankID);
    // Status 1 on channel code 0 gives 0x20; the masks stop an oversized value from spilling into
    // the other field.
    put(block, 2, (values.status & 0x07) << 5 | (values.midiChannel & 0x1F));
    put(block, 5, values.volume);
    put(block, 7, values.transpose);
    put(block, 14, values.pan);
    // Only bit 7 is the mute flag; the other seven bits are carried over from the record.
    put(block, 34, values.muted ? block[34] | 0x80 : block[34] & 0x7F);
    put(block, 37, values.keyHigh);
    put(block, 38, values.keyLow);
    put(block, 40, values.velocityHigh);
    put(block, 41, values.velocityLow);
}

void setTimbreBus(std::span<std::uint8_t> combiRecord, int timbre, int busCode, bool drumKitBus) {
    const auto block = timbreBlock(combiRecord, timbre);
    // Bits 5–6 are kept. Bus code 3 with the drum-kit switch gives 0x83 when those bits are clear.
    put(block, 29, (block[29] & 0x60) | (drumKitBus ? 0x80 : 0) | (busCode & 0x1F));
}

void setEffectRouting(std::span<std::uint8_t> record, int slot, const FixtureEffectRouting& routing) {
    requireRange(slot, 0, 11, "insert effect 0–11");
    const std::size_t at = 89 + 74 * static_cast<std::size_t>(slot);
    put(record, at, routing.chained ? (record[at] | 0x80) : (record[at] & 0x7F));
    put(record, at + 1, (record[at + 1] & 0xF0) | (routing.chainTarget & 0x0F));
    put(record, at + 3, routing.pan);
    // The upper half of this byte holds the send that setEffectSend writes, so the two setters can
    // run in either order.
    put(record, at + 4, (record[at + 4] & 0xF0) | (routing.outputCode & 0x0F));
}

std::size_t effectTypeOffset(int slot) {
    requireRange(slot, 0, 15, "effect slot 0–15");
    constexpr std::array<std::size_t, 4> kSharedEffects{976, 1044, 1116, 1184};
    // Insert effects are evenly spaced, slot 11 lying at 88 + 814 = 902; the last four slots are
    // not, hence the table.
    return slot < 12 ? 88 + 74 * static_cast<std::size_t>(slot) : kSharedEffects[static_cast<std::size_t>(slot - 12)];
}

void setEffectType(std::span<std::uint8_t> record, int slot, int type) {
    put(record, effectTypeOffset(slot), type);
}

void setEffectSend(std::span<std::uint8_t> record, int slot, int send) {
    requireRange(slot, 0, 11, "insert effect 0–11");
    const std::size_t at = 93 + 74 * static_cast<std::size_t>(slot);
    put(record, at, (record[at] & 0xCF) | ((send & 0x03) << 4));
}

// Takes one timbre's block, as timbreBlock returns it, and not the whole combi record. Entry 32
// fills block bytes 182–185.
void setTimbreToneAdjust(std::span<std::uint8_t> block, int entry, const std::array<std::uint8_t, 4>& bytes) {
    requireRange(entry, 0, static_cast<int>(kToneAdjustEntries) - 1, "Tone Adjust entry 0–32");
    std::copy(bytes.begin(), bytes.end(), block.begin() + kTimbreToneAdjustOffset + 4 * entry);
}

std::uint8_t assignment(int parameter, int target) {
    requireRange(parameter, 0, 127, "parameter 0–127");
    requireRange(target, 0, 1, "oscillator or EXi slot 0–1");
    // Parameter 5 on target 1 gives 5 | 128 = 133.
    return static_cast<std::uint8_t>(parameter | target << 7);
}

// Both EXi type bytes are zero here, so setEXiSample throws on this record until setEXiInstrument
// has set type 4 or 7.
Bytes blankProgram() {
    return Bytes(kProgramRecordBytes, 0);
}

// Zones and EXi slots share record space: zone 3 of oscillator 0 covers bytes 2840–2861, while EXi
// slot 0 starts at 2857. Filling both in one record overwrites part of the first.
std::size_t zoneOffset(int oscillator, int zone) {
    requireRange(oscillator, 0, 1, "oscillator 0–1");
    requireRange(zone, 0, 7, "zone 0–7");
    return kOscillatorsOffset + kOscillatorBytes * static_cast<std::size_t>(oscillator) +
           kZoneBytes * static_cast<std::size_t>(zone);
}

void setZone(std::span<std::uint8_t> program, int oscillator, int zone, int mode, std::string_view bankHex,
             std::uint16_t number) {
    const std::size_t offset = zoneOffset(oscillator, zone);
    // The upper six bits of the first byte stay as they were.
    program[offset] = static_cast<std::uint8_t>((program[offset] & ~0x03) | (mode & 0x03));
    const auto identity = PCGSecondaryFixture::bankID(bankHex);
    std::copy(identity.begin(), identity.end(), program.begin() + offset + 1);
    putLittle16(program, offset + 18, number);
}

void setZoneBytes(std::span<std::uint8_t> program, int oscillator, int zone,
                  const std::array<std::uint8_t, 22>& bytes) {
    std::copy(bytes.begin(), bytes.end(), program.begin() + zoneOffset(oscillator, zone));
}

void setOscillatorMode(std::span<std::uint8_t> program, int mode) {
    put(program, kOscillatorModeOffset, mode);
}

void setDrumPattern(std::span<std::uint8_t> program, std::uint16_t number, bool user) {
    putLittle16(program, kDrumPatternOffset, number);
    // The whole byte is replaced; the drum-track switch in the next byte, 1295, is untouched.
    put(program, kDrumPatternUserOffset, user ? 1 : 0);
}

void setKarmaGE(std::span<std::uint8_t> program, std::uint16_t number) {
    putLittle16(program, kKarmaGEOffset, number);
}

void setDrumTrackProgram(std::span<std::uint8_t> program, int bankID, int index) {
    // The index comes before the bank in the record, the reverse of the parameter order.
    put(program, kDrumTrackIndexOffset, index);
    put(program, kDrumTrackBankOffset, bankID);
}

// The three runs join without gaps: 2586–2601, 2602–2665 and 2666–2683. Entry 10 lies at 2602 + 4
// × 2 = 2610.
std::size_t programToneAdjustOffset(int entry) {
    requireRange(entry, 0, static_cast<int>(kToneAdjustEntries) - 1, "Tone Adjust entry 0–32");
    if (entry < 8) {
        return 2586 + 2 * static_cast<std::size_t>(entry);
    }
    if (entry < 24) {
        return 2602 + 4 * static_cast<std::size_t>(entry - 8);
    }
    return 2666 + 2 * static_cast<std::size_t>(entry - 24);
}

void setProgramToneAdjust(std::span<std::uint8_t> program, int entry, std::uint8_t assignmentByte,
                          std::uint8_t byte2, std::uint8_t byte3) {
    const std::size_t offset = programToneAdjustOffset(entry);
    const bool wide = entry >= 8 && entry < 24;
    // Checked before anything is written, since bytes 2 and 3 of a narrow entry would belong to
    // the next entry.
    if (!wide && (byte2 != 0 || byte3 != 0)) {
        throw std::invalid_argument("only entries 8–23 have bytes 2 and 3");
    }
    program[offset] = assignmentByte;
    if (wide) {
        program[offset + 2] = byte2;
        program[offset + 3] = byte3;
    }
}

// Changes the type byte alone; sample bits written for an earlier type stay at that type's stream
// position.
void setEXiInstrument(std::span<std::uint8_t> program, int slot, std::uint8_t type) {
    program[exiSlotOffset(slot)] = type;
}

void setEXiTypeDetail(std::span<std::uint8_t> program, int slot, std::uint16_t value) {
    putLittle16(program, exiSlotOffset(slot) + kTypeDetailOffset, value);
}

std::size_t exiStreamOffset(std::span<const std::uint8_t> program, int slot) {
    requireProgram(program);
    const std::size_t start = exiSlotOffset(slot);
    switch (program[start]) {
    case 4:
        return start + kType4StreamOffset;
    case 7:
        return start + kType7StreamOffset;
    default:
        throw std::invalid_argument("only EXi types 4 and 7 hold sample references");
    }
}

void setEXiSample(std::span<std::uint8_t> program, int slot, int reference, std::string_view bankHex,
                  std::uint16_t number) {
    requireRange(reference, 0, 3, "EXi sample reference 0–3");
    requireRange(number, 0, 0x3FFF, "a 14-bit sample number");
    const std::size_t stream = exiStreamOffset(program, slot);
    const auto j = static_cast<std::size_t>(reference);
    // The stream opens with four mask bits, then four 128-bit identities, then four 14-bit numbers
    // from bit 516. Reference 1 uses mask bit 1, identity bits 132–259 and number bits 530–543.
    // Identities therefore start in the middle of a byte, which is why they go through putBits.
    putBits(program, stream, j, 1, 1);
    const auto identity = PCGSecondaryFixture::bankID(bankHex);
    for (std::size_t byte = 0; byte < identity.size(); ++byte) {
        putBits(program, stream, 4 + 128 * j + 8 * byte, 8, identity[byte]);
    }
    putBits(program, stream, 516 + 14 * j, 14, number);
}

// The range check does not know the record kind. In a program, pass module 0 only: module 1 would
// start at 1814 + 744 = 2558, the oscillator mode byte.
void setKarmaModule(std::span<std::uint8_t> record, int module, std::uint16_t ge, bool waveformSend) {
    requireRange(module, 0, 3, "KARMA module 0–3");
    constexpr std::size_t kModuleBytes = 744;
    constexpr std::size_t kWaveformByte = 19; // behind the GE number at the module's start
    const std::size_t at = kKarmaGEOffset + kModuleBytes * static_cast<std::size_t>(module);
    putLittle16(record, at, ge);
    const std::uint8_t filter = record[at + kWaveformByte];
    put(record, at + kWaveformByte, waveformSend ? (filter | 0x80) : (filter & 0x7F));
}

} // namespace tessaro::test::PCGRecordFixture
