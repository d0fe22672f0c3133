#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tessaro {

// Name and display colour of each of the 16 colour numbers a set-list slot carries. Entry i of both
// tables belongs to colour number i; callers bring a number outside 0…15 into range before indexing.
namespace KronosSlotPalette {

// English names, used as help text and accessible label of the colour choices.
extern const std::array<std::string_view, 16> names;
// 0xRRGGBB: red in bits 16–23, green in 8–15, blue in 0–7, bits 24–31 zero; sRGB, opaque.
extern const std::array<std::uint32_t, 16> rgb;

} // namespace KronosSlotPalette

} // namespace tessaro
