/*
 * Fixes the slot palette, two parallel arrays of 16 names and 16 colour values that share the
 * colour number as their index.
 */
#include "Document/KronosSlotPalette.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

TEST(KronosSlotPalette, GivesEachColourNumberItsNameAndValue) {
    struct Row {
        std::size_t number;
        std::string_view name;
        std::uint32_t rgb;
    };
    const Row rows[] = {
        {0, "Default", 0x4D4D4D}, {3, "Burgundy", 0x691B1B}, {7, "Cacao", 0x7F4236},
        {9, "Navy", 0x1A2B88},    {12, "Azure", 0x88A4C5},   {15, "Slate", 0x626262},
    };
    // Stops the test when an array has another size, because row 15 would otherwise read past the
    // end of a shorter one.
    ASSERT_EQ(KronosSlotPalette::names.size(), 16u);
    ASSERT_EQ(KronosSlotPalette::rgb.size(), 16u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.number);
        EXPECT_EQ(KronosSlotPalette::names[row.number], row.name);
        EXPECT_EQ(KronosSlotPalette::rgb[row.number], row.rgb);
    }
}

TEST(KronosSlotPalette, ValuesHoldOnlyTwentyFourColourBits) {
    for (std::uint32_t value : KronosSlotPalette::rgb) {
        // The mask covers the top eight bits, so a value with an alpha part such as 0xFF1A2B88
        // would fail.
        EXPECT_EQ(value & 0xFF000000u, 0u) << std::hex << value;
    }
    // Navy: red 26, green 43, blue 136.
    const std::uint32_t navy = KronosSlotPalette::rgb[9];
    EXPECT_EQ((navy >> 16) & 0xFF, 26u);
    EXPECT_EQ((navy >> 8) & 0xFF, 43u);
    EXPECT_EQ(navy & 0xFF, 136u);
}

} // namespace
} // namespace tessaro
