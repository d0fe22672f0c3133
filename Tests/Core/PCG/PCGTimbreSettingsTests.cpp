/*
 * Checks how a timbre block of 188 bytes decodes into settings, and which blocks are refused. Each
 * table row takes one valid base block, resizes it, overwrites a few bytes, and states either a
 * refusal or the change expected in the base settings. Every row goes through both entry points:
 * read, which throws on a bad block, and decode, which returns an empty optional, so the two
 * cannot drift apart. baseBlock and baseSettings describe the same timbre and have to be changed
 * together.
 */
#include "PCG/PCGErrors.h"
#include "PCG/PCGTimbreSettings.h"
#include "Tests/Support/ErrorExpectations.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

namespace tessaro {

// Must stay in the namespace of the settings type, outside the anonymous one, for GoogleTest to
// find it when a comparison fails.
static void PrintTo(const PCGTimbreSettings& s, std::ostream* stream) {
    *stream << "channel " << s.midiChannelCode << (s.muted ? " muted" : "") << " volume " << s.volume
            << " pan " << s.pan << " transpose " << s.transpose << " keys " << s.keyLow << "–" << s.keyHigh
            << " velocities " << s.velocityLow << "–" << s.velocityHigh;
}

namespace {

void expectUnsupportedLayout(ByteView block) {
    test::expectErrorCase<PCGSetListError>([&] { PCGTimbreSettings::read(block); },
                                           PCGSetListError::Case::unsupportedLayout);
}

// A valid block in which every field has a value of its own, so a field read from the wrong byte shows.
Bytes baseBlock() {
    // Bytes not set below stay zero and have no influence on the result.
    Bytes block(PCGTimbreSettings::kBlockBytes, 0);
    block[2] = 0x23;  // status 1, channel code 3
    block[5] = 100;   // volume
    block[7] = 0xF4;  // transpose −12
    block[14] = 64;   // pan
    block[34] = 0x80; // muted
    block[37] = 96;   // top key
    block[38] = 36;   // bottom key
    block[40] = 120;  // top velocity
    block[41] = 10;   // bottom velocity
    return block;
}

PCGTimbreSettings baseSettings() {
    // Low comes before high here, whereas the block stores the top key and top velocity before the
    // bottom ones; mixing up the two orders would swap 36 with 96 or 10 with 120.
    return {3, true, 100, 64, -12, 36, 96, 10, 120};
}

struct Row {
    const char* name;
    // Applied before the edits, so every edited offset has to lie below it or at() throws.
    std::size_t size;
    std::vector<std::pair<std::size_t, std::uint8_t>> edits;
    // Absent: the block is refused. Otherwise applied to baseSettings() to give the expected value.
    std::optional<std::function<void(PCGTimbreSettings&)>> expected;
};

TEST(PCGTimbreSettings, DecodesOrRefusesEachBlock) {
    const auto same = [](PCGTimbreSettings&) {};
    // The channel code is the low five bits of byte 2: 0x30 gives 16, the highest accepted, and
    // 0x31 gives 17. 0xE0 leaves code 0 because the upper three bits are status. Transpose is
    // signed: 0xC4 is 196 − 256 = −60, still allowed, and 0xC3 is −61. Velocities start at 1, keys
    // at 0. Just bit 7 of byte 34 mutes, so 0x7F means not muted.
    const std::vector<Row> rows = {
        {"base", 188, {}, same},
        {"187 bytes", 187, {}, std::nullopt},
        {"189 bytes", 189, {}, std::nullopt},
        {"empty", 0, {}, std::nullopt},
        {"channel code 17", 188, {{2, 0x31}}, std::nullopt},
        {"channel code 31", 188, {{2, 0x1F}}, std::nullopt},
        {"global channel", 188, {{2, 0x30}}, [](PCGTimbreSettings& s) { s.midiChannelCode = 16; }},
        {"status bits ignored", 188, {{2, 0xE0}}, [](PCGTimbreSettings& s) { s.midiChannelCode = 0; }},
        {"volume 128", 188, {{5, 0x80}}, std::nullopt},
        {"volume 127", 188, {{5, 0x7F}}, [](PCGTimbreSettings& s) { s.volume = 127; }},
        {"pan 128", 188, {{14, 0x80}}, std::nullopt},
        {"transpose −60", 188, {{7, 0xC4}}, [](PCGTimbreSettings& s) { s.transpose = -60; }},
        {"transpose +60", 188, {{7, 0x3C}}, [](PCGTimbreSettings& s) { s.transpose = 60; }},
        {"transpose −61", 188, {{7, 0xC3}}, std::nullopt},
        {"transpose +61", 188, {{7, 0x3D}}, std::nullopt},
        {"bottom key 128", 188, {{38, 0x80}}, std::nullopt},
        {"top key 128", 188, {{37, 0x80}}, std::nullopt},
        {"bottom key above top key",
         188,
         {{37, 0}, {38, 127}},
         [](PCGTimbreSettings& s) {
             // A bottom key above the top key is legal and kept as stored, neither swapped nor
             // refused.
             s.keyHigh = 0;
             s.keyLow = 127;
         }},
        {"top velocity 0", 188, {{40, 0}}, std::nullopt},
        {"bottom velocity 0", 188, {{41, 0}}, std::nullopt},
        {"top velocity 128", 188, {{40, 0x80}}, std::nullopt},
        {"bottom velocity above top",
         188,
         {{40, 1}, {41, 127}},
         [](PCGTimbreSettings& s) {
             // The same holds for velocities, as long as each lies between 1 and 127.
             s.velocityHigh = 1;
             s.velocityLow = 127;
         }},
        {"mute bit alone", 188, {{34, 0x80}}, same},
        {"mute byte 0xFF", 188, {{34, 0xFF}}, same},
        {"other mute-byte bits", 188, {{34, 0x7F}}, [](PCGTimbreSettings& s) { s.muted = false; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes block = baseBlock();
        // Growing to 189 appends a zero byte, so the first 188 still form a valid block and the
        // length alone causes the refusal.
        block.resize(row.size);
        for (const auto& [offset, value] : row.edits) {
            block.at(offset) = value;
        }
        if (!row.expected) {
            expectUnsupportedLayout(block);
            // The same bad block must not make decode throw; it reports failure through the empty
            // optional.
            EXPECT_FALSE(PCGTimbreSettings::decode(block).has_value());
            continue;
        }
        PCGTimbreSettings expected = baseSettings();
        (*row.expected)(expected);
        EXPECT_EQ(PCGTimbreSettings::read(block), expected);
        // Comparing an optional with a plain value also fails when the optional is empty, so no
        // separate has_value check is needed.
        EXPECT_EQ(PCGTimbreSettings::decode(block), expected);
    }
}

} // namespace
} // namespace tessaro
