#pragma once

#include "Support/Bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessaro::test {

// The common sound settings of a program or combi record, written into a zeroed record or a record span
// of PCGFixture. The layout is written down here on its own so that a wrong constant in the settings
// reader cannot hide behind the same constant in its fixture.
namespace SoundRecordFixture {

inline constexpr std::size_t kMasterReturnOffset = 1048; // two bytes
inline constexpr std::size_t kMasterVolumeOffset = 1188;
inline constexpr std::size_t kTempoOffset = 1304; // low byte, then high byte
inline constexpr std::size_t kKarmaOffset = 1306; // bit 7 on, bit 6 latch

// The on/off bytes (bit 6) of effect slots 0–15: IFX 1–12, MFX 1–2, TFX 1–2.
std::size_t effectSwitchOffset(int slot);

// Values as the instrument stores them; written as given (masked to their bytes), so invalid ones can be
// built on purpose. The defaults are the neutral settings.
struct FixtureCommonSettings {
    int tempo = 12000;
    bool karmaOn = false;
    bool karmaLatch = false;
    std::array<bool, 16> effectsOn{true, true, true, true, true, true, true, true,
                                   true, true, true, true, true, true, true, true};
    std::array<int, 2> masterReturns{127, 127};
    int masterVolume = 127;
};

// Writes the settings and leaves every other bit of the record alone (the effect bytes keep bits 0–5 and
// 7, the KARMA byte bits 0–5). A record too short to hold them throws std::invalid_argument.
void setCommonSettings(std::span<std::uint8_t> record, const FixtureCommonSettings& settings);

// A zeroed record of `size` bytes (4,960 program, 7,810 combi) carrying the settings.
Bytes recordWithSettings(std::size_t size, const FixtureCommonSettings& settings = {});

// One row of a parameter table document, written as given.
struct FixtureParameterRow {
    std::string schema;
    std::string label;
    std::int64_t bitOffset = 0;
    std::int64_t width = 8;
    std::int64_t minimum = 0;
    std::int64_t maximum = 127;
    std::string meaning{};
};

// The bytes of a "ParameterDefinitions.json" document holding `rows` under "parameters".
Bytes parameterDocument(const std::vector<FixtureParameterRow>& rows, int version = 1);

} // namespace SoundRecordFixture

} // namespace tessaro::test
