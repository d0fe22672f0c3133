/*
 * Patches sample references into wave-sequence and drum-kit records held as plain byte spans. A
 * setter turns its key and slot, or its step, into a byte offset, cuts the 34-byte entry out of
 * the record with a bounds check, and writes through that view, so the caller's bytes change in
 * place. The two header setters write at fixed record offsets and skip the entry step. No state is
 * kept between calls.
 */
#include "Tests/Support/PCGSecondaryFixture.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tessaro::test::PCGSecondaryFixture {

namespace {

// Within an entry the bank id fills bytes 1–16 and the number bytes 18–19; writeReference leaves
// byte 17 as it was.
constexpr std::size_t kEntryBankOffset = 1;
constexpr std::size_t kEntryNumberOffset = 18;
constexpr std::array<std::size_t, 4> kStepPositionOffsets = {26, 27, 36, 37};

int nibble(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    throw std::invalid_argument(std::string("not a lower-case hexadecimal digit: ") + digit);
}

void writeReference(std::span<std::uint8_t> entry, std::string_view bankHex, std::uint16_t number) {
    // Parsing comes before the writes, so a malformed id throws with the old bank and number still
    // in the entry.
    const auto id = bankID(bankHex);
    std::copy(id.begin(), id.end(), entry.begin() + kEntryBankOffset);
    entry[kEntryNumberOffset] = static_cast<std::uint8_t>(number & 0xFF);
    entry[kEntryNumberOffset + 1] = static_cast<std::uint8_t>(number >> 8);
}

std::span<std::uint8_t> entryAt(std::span<std::uint8_t> record, std::size_t offset) {
    // The first test keeps the unsigned subtraction from wrapping. With 100 bytes, offset 66
    // leaves exactly 34 and passes, while 67 throws.
    if (offset > record.size() || record.size() - offset < kEntryBytes) {
        throw std::out_of_range("entry outside the record");
    }
    return record.subspan(offset, kEntryBytes);
}

} // namespace

std::array<std::uint8_t, 16> bankID(std::string_view hex) {
    if (hex.size() != 32) {
        throw std::invalid_argument("a bank id has 32 hexadecimal digits");
    }
    std::array<std::uint8_t, 16> id{};
    for (std::size_t index = 0; index < id.size(); ++index) {
        id[index] = static_cast<std::uint8_t>(nibble(hex[2 * index]) << 4 | nibble(hex[2 * index + 1]));
    }
    return id;
}

std::size_t drumKitEntryOffset(int key, int slot) {
    if (key < 0 || key >= 128 || slot < 0 || slot >= 8) {
        throw std::out_of_range("drum-kit key 0–127, slot 0–7");
    }
    // Key 1, slot 2 gives 24 + 300 + 68 = 392. The eight slots take 272 of a key's 300 bytes, so
    // the key stride is not simply eight entries.
    return kDrumKitKeysOffset + kDrumKitKeyBytes * static_cast<std::size_t>(key) +
           kEntryBytes * static_cast<std::size_t>(slot);
}

std::size_t waveSequenceStepOffset(int step) {
    if (step < 0 || step >= 64) {
        throw std::out_of_range("wave-sequence step 0–63");
    }
    return kWaveSequenceStepsOffset + kEntryBytes * static_cast<std::size_t>(step);
}

void setDrumKitSample(std::span<std::uint8_t> record, int key, int slot, std::string_view bankHex,
                      std::uint16_t number) {
    const auto entry = entryAt(record, drumKitEntryOffset(key, slot));
    entry[0] |= 0x01;
    writeReference(entry, bankHex, number);
}

void setWaveSequenceStep(std::span<std::uint8_t> record, int step, std::string_view bankHex,
                         std::uint16_t number) {
    const auto entry = entryAt(record, waveSequenceStepOffset(step));
    // Only the two type bits are cleared: 0x07 becomes 0x04, and the upper six bits survive.
    entry[0] = static_cast<std::uint8_t>(entry[0] & ~0x03);
    writeReference(entry, bankHex, number);
}

void setWaveSequenceStepTypeByte(std::span<std::uint8_t> record, int step, std::uint8_t typeByte) {
    entryAt(record, waveSequenceStepOffset(step))[0] = typeByte;
}

void setWaveSequenceStepPositions(std::span<std::uint8_t> record,
                                  const std::array<std::uint8_t, 4>& positions) {
    // The record must reach through byte 37, the highest of the four offsets.
    for (std::size_t index = 0; index < positions.size(); ++index) {
        record[kStepPositionOffsets[index]] = positions[index];
    }
}

void setWaveSequenceLengthBytes(std::span<std::uint8_t> record, std::uint8_t byte28, std::uint8_t byte30) {
    record[28] = byte28;
    record[30] = byte30;
}

} // namespace tessaro::test::PCGSecondaryFixture
