/*
 * Places common settings such as tempo, KARMA, effect switches and master levels at fixed byte
 * offsets of a sound record, and builds parameter tables as JSON bytes. Flags are set bit by bit
 * and levels as whole bytes, so a record that already holds other data keeps the rest of it.
 */
#include "Tests/Support/SoundRecordFixture.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tessaro::test::SoundRecordFixture {

namespace {

constexpr std::uint8_t kEffectOnBit = 0x40;
constexpr std::uint8_t kKarmaOnBit = 0x80;
constexpr std::uint8_t kKarmaLatchBit = 0x40;

// Touches only the given bit, which matters for the KARMA byte, where the on and latch flags are
// set one after the other.
void setBit(std::uint8_t& byte, std::uint8_t bit, bool on) {
    byte = on ? static_cast<std::uint8_t>(byte | bit) : static_cast<std::uint8_t>(byte & ~bit);
}

} // namespace

// Slots 0 to 11 lie 74 bytes apart, so slot 11 is at 89 + 74·11 = 903. Slots 12 to 15 are not
// evenly spaced and come from the table, where slot 13 is at 1045.
std::size_t effectSwitchOffset(int slot) {
    constexpr std::array<std::size_t, 4> kMasterAndTotal{977, 1045, 1117, 1185};
    if (slot < 0 || slot > 15) {
        throw std::invalid_argument("effect slot outside 0–15");
    }
    return slot < 12 ? 89 + 74 * static_cast<std::size_t>(slot) : kMasterAndTotal[slot - 12];
}

void setCommonSettings(std::span<std::uint8_t> record, const FixtureCommonSettings& settings) {
    // The length is checked before the first write, so a record refused here is left unchanged.
    if (record.size() <= kKarmaOffset) {
        throw std::invalid_argument("record too short for the common settings");
    }
    // The tempo is stored low byte first: 12000 (0x2EE0) becomes E0, then 2E. Bits above the lower
    // sixteen are dropped.
    record[kTempoOffset] = static_cast<std::uint8_t>(settings.tempo & 0xFF);
    record[kTempoOffset + 1] = static_cast<std::uint8_t>((settings.tempo >> 8) & 0xFF);
    setBit(record[kKarmaOffset], kKarmaOnBit, settings.karmaOn);
    setBit(record[kKarmaOffset], kKarmaLatchBit, settings.karmaLatch);
    for (int slot = 0; slot < 16; ++slot) {
        setBit(record[effectSwitchOffset(slot)], kEffectOnBit, settings.effectsOn[slot]);
    }
    record[kMasterReturnOffset] = static_cast<std::uint8_t>(settings.masterReturns[0]);
    record[kMasterReturnOffset + 1] = static_cast<std::uint8_t>(settings.masterReturns[1]);
    record[kMasterVolumeOffset] = static_cast<std::uint8_t>(settings.masterVolume);
}

Bytes recordWithSettings(std::size_t size, const FixtureCommonSettings& settings) {
    Bytes record(size);
    setCommonSettings(record, settings);
    return record;
}

Bytes parameterDocument(const std::vector<FixtureParameterRow>& rows, int version) {
    // Starting from an explicit array makes an empty row list come out as [] rather than null. Row
    // values are not checked, so tests can describe invalid parameters too.
    nlohmann::json parameters = nlohmann::json::array();
    for (const FixtureParameterRow& row : rows) {
        parameters.push_back({{"schema", row.schema},
                              {"label", row.label},
                              {"bitOffset", row.bitOffset},
                              {"width", row.width},
                              {"minimum", row.minimum},
                              {"maximum", row.maximum},
                              {"meaning", row.meaning}});
    }
    const std::string text = nlohmann::json{{"version", version}, {"parameters", parameters}}.dump();
    return Bytes(text.begin(), text.end());
}

} // namespace tessaro::test::SoundRecordFixture
