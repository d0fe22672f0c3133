/*
 * Holds two tables read with the same index, so they must be reordered together: entry 3 is
 * "Burgundy" in one and 0x691B1B in the other.
 */
#include "Document/KronosSlotPalette.h"

namespace tessaro::KronosSlotPalette {

const std::array<std::string_view, 16> names = {
    "Default", "Charcoal", "Brick", "Burgundy", "Ivy",   "Olive", "Gold",   "Cacao",
    "Indigo",  "Navy",     "Rose",  "Lavender", "Azure", "Denim", "Silver", "Slate",
};

const std::array<std::uint32_t, 16> rgb = {
    0x4D4D4D, 0x2F2F2F, 0xB23F3F, 0x691B1B, 0x91A730, 0x374520, 0xAA842A, 0x7F4236,
    0x5360A5, 0x1A2B88, 0xAB81A2, 0x9267BA, 0x88A4C5, 0x6A7F96, 0x808080, 0x626262,
};

} // namespace tessaro::KronosSlotPalette
