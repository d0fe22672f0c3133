#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tessaro {

// Where the 33 Tone Adjust controls of a program record and of a combi timbre block lie: 8 knobs, 16
// switches and 9 sliders, always taken in that order. A control's offset points at its assignment byte:
// bits 0–6 the assigned parameter (0 none), bit 7 the oscillator (HD-1) or EXi instrument it acts on.
// In a program only the switches are 4 bytes wide (bytes 2–3 their on-value, signed 16 bits, low byte
// first); in a timbre block all are, and byte 1 bit 0 is a switch's stored state.
namespace PCGToneAdjustLayout {

inline constexpr std::size_t kControls = 33;
inline constexpr std::size_t kKnobs = 8;
inline constexpr std::size_t kSwitches = 16;
inline constexpr std::size_t kSliders = 9;
inline constexpr std::size_t kWideControlBytes = 4;
inline constexpr std::uint8_t kParameterMask = 0x7F;
inline constexpr std::uint8_t kTargetBit = 0x80;
static_assert(kKnobs + kSwitches + kSliders == kControls);

inline constexpr std::size_t kProgramKnobsOffset = 2586;    // 2 bytes each
inline constexpr std::size_t kProgramSwitchesOffset = 2602; // 4 bytes each
inline constexpr std::size_t kProgramSlidersOffset = 2666;  // 2 bytes each
inline constexpr std::size_t kNarrowControlBytes = 2;
inline constexpr std::size_t kTimbreControlsOffset = 54; // in the 188-byte block, 4 bytes each

inline constexpr bool isSwitch(std::size_t control) noexcept {
    return control >= kKnobs && control < kKnobs + kSwitches;
}

// Offset of control 0–32 in a 4,960-byte program record.
inline constexpr std::size_t programControlOffset(std::size_t control) noexcept {
    if (control < kKnobs) {
        return kProgramKnobsOffset + kNarrowControlBytes * control;
    }
    if (isSwitch(control)) {
        return kProgramSwitchesOffset + kWideControlBytes * (control - kKnobs);
    }
    return kProgramSlidersOffset + kNarrowControlBytes * (control - kKnobs - kSwitches);
}

// Offset of control 0–32 in a 188-byte combi timbre block.
inline constexpr std::size_t timbreControlOffset(std::size_t control) noexcept {
    return kTimbreControlsOffset + kWideControlBytes * control;
}

// The 33 offsets in control order, of a timbre block when `timbre` is true, else of a program record.
inline constexpr std::array<std::size_t, kControls> controlOffsets(bool timbre) noexcept {
    std::array<std::size_t, kControls> offsets{};
    for (std::size_t control = 0; control < kControls; ++control) {
        offsets[control] = timbre ? timbreControlOffset(control) : programControlOffset(control);
    }
    return offsets;
}

static_assert(programControlOffset(kKnobs + kSwitches + kSliders - 1) == 2682);
static_assert(timbreControlOffset(kControls - 1) + kWideControlBytes <= 188);

// The control's German display name: "Regler 1"–"Regler 8", "Schalter 1"–"Schalter 16", "Fader 1"–"Fader 9".
std::string controlName(std::size_t control);

} // namespace PCGToneAdjustLayout

} // namespace tessaro
