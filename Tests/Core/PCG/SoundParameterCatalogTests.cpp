/*
 * Tests the catalog that lists the editable bit fields of a sound record and writes changes to
 * them. A JSON document is decoded into a table, a TableBinding makes the catalog's static
 * functions use that table, and definitions() and apply() then work on plain record bytes. Which
 * rows count depends on the record's size, its mode and the effect or engine types it holds, so
 * those bytes have to be set before a key can match. The tests on the shipped table create no
 * binding. Refused changes are expected to leave the record untouched.
 */
#include "PCG/SoundEditError.h"
#include "PCG/SoundParameterCatalog.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/SoundEditExpectations.h"
#include "Tests/Support/SoundRecordFixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace tessaro {
namespace {

using test::SoundRecordFixture::FixtureParameterRow;
using test::SoundRecordFixture::parameterDocument;

using test::PCGLayout::kCombiRecordBytes;
using test::PCGLayout::kProgramRecordBytes;
// Bit offset of the timbres: byte 4802 * 8. Sixteen timbres of 188 bytes, or 1504 bits, end at
// 38416 + 16 * 1504 = 62480, the first bit behind them.
constexpr std::int64_t kTimbreArea = 38416;

// The row the design's examples use: a signed 7-bit depth of effect type 42.
const FixtureParameterRow kDepth{"effect/42", "FX · Depth", 17, 7, -64, 63, ""};

// Goes through the JSON text rather than building rows directly, so each test also runs the
// decoder. Version 1 is the one it accepts.
SoundParameterTable tableOf(const std::vector<FixtureParameterRow>& rows, int version = 1) {
    return SoundParameterTable::decode(parameterDocument(rows, version));
}

// Keeps the order of the definitions, so comparing the result checks the order of the list too.
std::vector<std::string> keysOf(const std::vector<SoundParameterDefinition>& definitions) {
    std::vector<std::string> keys;
    for (const SoundParameterDefinition& definition : definitions) {
        keys.push_back(definition.key());
    }
    return keys;
}

// Mode 3 gives an EXi program, modes 0 and 2 an HD-1 one. The five upper bits are set so that a
// reader comparing the whole byte fails: mode 3 is stored as 0xFB. The mode has to lie in 0–7.
Bytes programInMode(int mode) {
    Bytes program(kProgramRecordBytes, 0);
    program[2558] = static_cast<std::uint8_t>(0xF8 | mode); // the mode is the low three bits only
    return program;
}

TEST(SoundParameterCatalog, EffectRowIsKeyedBySlotAndWritesOnlyWhileTheSlotHoldsItsType) {
    const SoundParameterTable table = tableOf({kDepth});
    // The binding is declared after the table, so it is destroyed first and the table outlives it.
    const SoundParameterCatalog::TableBinding binding(table);
    Bytes combi(kCombiRecordBytes, 0);
    // The first twelve slots lie 74 bytes apart with slot 0's type in byte 88, so slot 3's is 88 +
    // 3 * 74 = 310. Its parameters start 64 bytes before that, at byte 246.
    combi[310] = 42; // slot 3
    // Row bit 17 lands on bit 1 of byte 248: 246 * 8 + 17 = 1985. Bit 0 belongs to something else
    // and is set here, so a write that clears it is noticed.
    combi[248] = 0x01;

    const auto definitions = SoundParameterCatalog::definitions(combi, 3);
    ASSERT_EQ(keysOf(definitions), std::vector<std::string>{"fx3/effect/42:17"});
    // The id names the row within its table, while the key adds the slot; the id alone is refused
    // as a key further down.
    EXPECT_EQ(definitions[0].id(), "effect/42:17");
    EXPECT_EQ(definitions[0].baseBit, (310 - 64) * 8);
    EXPECT_TRUE(definitions[0].editable());
    // Without a slot only common rows are asked for, and this table has none.
    EXPECT_TRUE(SoundParameterCatalog::definitions(combi, std::nullopt).empty());

    SoundParameterCatalog::apply(std::vector<SoundParameterChange>{{"fx3/effect/42:17", -1}}, combi);
    EXPECT_EQ(combi[248], 0xFF); // bits 1–7 set, bit 0 kept
    EXPECT_EQ(definitions[0].value(combi), -1);

    Bytes otherType(kCombiRecordBytes, 0);
    // Slot 3 now holds type 43, so the key that worked before no longer names anything in the
    // record.
    otherType[310] = 43;
    test::expectInvalidSettings([&] {
        SoundParameterCatalog::apply(std::vector<SoundParameterChange>{{"fx3/effect/42:17", -1}}, otherType);
    });
    // A zero in front of the slot or offset, a slot holding another type and a key without its
    // slot are refused, so a row has one spelling only.
    for (const char* key : {"fx03/effect/42:17", "fx3/effect/42:017", "fx4/effect/42:17", "effect/42:17"}) {
        SCOPED_TRACE(key);
        test::expectInvalidSettings([&] {
            SoundParameterCatalog::apply(std::vector<SoundParameterChange>{{key, -1}}, combi);
        });
    }
}

TEST(SoundParameterCatalog, UnusableDocumentsGiveTheEmptyTable) {
    FixtureParameterRow row = kDepth;
    nlohmann::json withoutMeaning = nlohmann::json::parse(parameterDocument({row}));
    // One incomplete row is enough to make the whole table empty; the decoder does not keep the
    // rows that are left.
    withoutMeaning["parameters"][0].erase("meaning");
    const std::string withoutMeaningText = withoutMeaning.dump();
    const std::vector<std::pair<const char*, Bytes>> documents{
        {"version 2", parameterDocument({row}, 2)},
        {"a row without meaning", Bytes(withoutMeaningText.begin(), withoutMeaningText.end())},
        {"not JSON", Bytes{'{', 'x'}},
        {"no parameters", Bytes{'{', '"', 'v', 'e', 'r', 's', 'i', 'o', 'n', '"', ':', '1', '}'}},
    };
    for (const auto& [name, document] : documents) {
        SCOPED_TRACE(name);
        // Decoding reports no error for these documents. The catalog then lists nothing, accepts
        // an empty change list and refuses every real change.
        const SoundParameterTable table = SoundParameterTable::decode(document);
        EXPECT_TRUE(table.empty());
        const SoundParameterCatalog::TableBinding binding(table);
        Bytes combi(kCombiRecordBytes, 0);
        combi[310] = 42;
        EXPECT_TRUE(SoundParameterCatalog::definitions(combi, 3).empty());
        SoundParameterCatalog::apply(std::vector<SoundParameterChange>{}, combi);
        test::expectInvalidSettings([&] {
            SoundParameterCatalog::apply(std::vector<SoundParameterChange>{{"fx3/effect/42:17", 1}}, combi);
        });
    }
    // The same row in an intact document does decode, so the empty tables above come from the
    // damage.
    EXPECT_FALSE(tableOf({row}).empty());
}

TEST(SoundParameterCatalog, CommonRowsFollowTheRecordKind) {
    const SoundParameterTable table = tableOf({
        {"hd1", "Osc · Level", 100},
        {"exiCommon", "Common · Level", 200},
        {"engine/4", "STR · Tension", 100},
        {"engine/7", "MOD · Depth", 16},
        {"combi", "Combi · Level", 300},
    });
    const SoundParameterCatalog::TableBinding binding(table);
    Bytes exi = programInMode(3);
    // Engine type bytes: the first is at 2857, the second 1052 bytes later. The table's engine
    // rows are picked by these values, so type 4 appears under exi0 and type 7 under exi1.
    exi[2857] = 4;
    exi[2857 + 1052] = 7;
    EXPECT_EQ(keysOf(SoundParameterCatalog::definitions(exi, std::nullopt)),
              (std::vector<std::string>{"exiCommon:200", "exi0/engine/4:100", "exi1/engine/7:16"}));
    // The second engine's parameters start at byte 2908 + 1052 = 3960, and 3960 * 8 = 31680.
    EXPECT_EQ(SoundParameterCatalog::definitions(exi, std::nullopt)[2].baseBit, 31680);
    EXPECT_EQ(keysOf(SoundParameterCatalog::definitions(programInMode(0), std::nullopt)),
              std::vector<std::string>{"hd1:100"});
    EXPECT_EQ(keysOf(SoundParameterCatalog::definitions(Bytes(kCombiRecordBytes, 0), std::nullopt)),
              std::vector<std::string>{"combi:300"});
    // The record's size decides its kind; 188 bytes is neither a program nor a combi here, which
    // gives an empty list with or without a slot.
    for (const std::optional<int> slot : {std::optional<int>(), std::optional<int>(0)}) {
        EXPECT_TRUE(SoundParameterCatalog::definitions(Bytes(188, 0), slot).empty());
    }
    // Slots outside 0–15 give an empty list rather than an error, unlike effectBlock, which
    // refuses 16.
    EXPECT_TRUE(SoundParameterCatalog::definitions(Bytes(kCombiRecordBytes, 0), 16).empty());
    EXPECT_TRUE(SoundParameterCatalog::definitions(Bytes(kCombiRecordBytes, 0), -1).empty());

    // An engine key applies only to an EXi program, with the engine type the program holds.
    Bytes hd1 = programInMode(0);
    test::expectInvalidSettings([&] {
        SoundParameterCatalog::apply(std::vector<SoundParameterChange>{{"exi0/engine/4:100", 1}}, hd1);
    });
    SoundParameterCatalog::apply(std::vector<SoundParameterChange>{{"exi1/engine/7:16", 5}}, exi);
    // Row bit 16 is two bytes into the second engine's parameters.
    EXPECT_EQ(exi[2908 + 1052 + 2], 5);
}

// A field is left out of the list when its bits overlap a place that belongs to another edit, or
// when its label marks it as such. "Combi · Low" and the effect type selector occupy the same bits
// at 8000, yet only the first is listed, so there the label decides.
TEST(SoundParameterCatalog, CommonListsLeaveOutWhatOtherEditsOwn) {
    struct Case {
        const char* name;
        FixtureParameterRow row;
        bool listed;
    };
    // Overlap counts by the bit. Tempo covers 10432–10447, so a field at 10428 that is 8 bits wide
    // reaches into it with its last four bits. Bit 6 of byte 89 is the effect switch and hidden,
    // bit 7 beside it is listed. Among the timbres, bytes 15 and 16 are listed when the field is
    // exactly that byte: 7 bits, or a start one bit later, is enough to drop it.
    const std::vector<Case> cases{
        {"timbre byte 15 of timbre 0", {"combi", "Timbre · Fifteen", kTimbreArea + 120, 8}, true},
        {"timbre byte 16 of timbre 15",
         {"combi", "Timbre · Sixteen", kTimbreArea + 15 * 1504 + 128, 8},
         true},
        {"timbre byte 15 with 7 bits", {"combi", "Timbre · Narrow", kTimbreArea + 120, 7}, false},
        {"one bit into timbre byte 15", {"combi", "Timbre · Shifted", kTimbreArea + 121, 8}, false},
        {"behind the timbres", {"combi", "Timbre · Beyond", 62480, 8}, false},
        {"below the timbres", {"combi", "Combi · Low", 8000, 8}, true},
        {"the name", {"combi", "Common · Name", 0, 8}, false},
        {"an effect type selector", {"combi", "IFX 1 · Effect Type", 8000, 8}, false},
        {"tempo", {"combi", "Tempo · Value", 10432, 16}, false},
        {"inside tempo's high byte", {"combi", "Tempo · High", 10440, 8}, false},
        {"reaching into tempo", {"combi", "Before Tempo", 10428, 8}, false},
        {"reaching into a return", {"combi", "Before Return", 8380, 8}, false},
        {"the volume", {"combi", "Master · Volume", 9504, 8}, false},
        {"KARMA on", {"combi", "KARMA · On", 10455, 1}, false},
        {"KARMA's other bits", {"combi", "KARMA · Other", 10448, 6}, true},
        {"an effect switch", {"combi", "IFX 1 · Switch", 89 * 8 + 6, 1}, false},
        {"beside an effect switch", {"combi", "IFX 1 · Beside", 89 * 8 + 7, 1}, true},
        {"over an effect type", {"combi", "IFX 1 · Before", 87 * 8 + 4, 8}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One row per table, so the size of the list tells directly whether this row was kept.
        const SoundParameterTable table = tableOf({c.row});
        const SoundParameterCatalog::TableBinding binding(table);
        EXPECT_EQ(SoundParameterCatalog::definitions(Bytes(kCombiRecordBytes, 0), std::nullopt).size(),
                  c.listed ? 1U : 0U);
    }
}

TEST(SoundParameterCatalog, FieldsReadAndWriteAcrossBytesAndRefuseWhatDoesNotFit) {
    // Bits count from the lowest bit of byte 0 upwards, so starting at bit 7 means a shift by
    // seven: 0xABCDEF << 7 is 0x55E6F780, stored with the low byte first. 24 bits from there touch
    // four bytes.
    SoundParameterDefinition wide{"hd1", "Wide · Field", 7, 24, 0, (1 << 24) - 1, ""};
    Bytes record(kProgramRecordBytes, 0);
    wide.applying(0xABCDEF, record);
    EXPECT_EQ(record[0], 0x80);
    EXPECT_EQ(record[1], 0xF7);
    EXPECT_EQ(record[2], 0xE6);
    EXPECT_EQ(record[3], 0x55);
    EXPECT_EQ(wide.value(record), 0xABCDEF);

    SoundParameterDefinition depth{"effect/42", "FX · Depth", 0, 7, -64, 63, ""};
    Bytes pattern(kProgramRecordBytes, 0);
    // Bit 6 is the sign of a 7-bit field: 0x40 alone reads as -64 in two's complement. Writing -1
    // sets all seven bits and leaves the neighbour's bit as it was.
    pattern[0] = 0x40 | 0x80; // 1000000, and bit 7 belongs to the neighbour
    EXPECT_EQ(depth.value(pattern), -64);
    depth.applying(-1, pattern);
    EXPECT_EQ(pattern[0], 0xFF);

    // A fill that is neither all zeros nor all ones, so a stray write is more likely to show when
    // the copies are compared.
    const Bytes untouched(kProgramRecordBytes, 0x5A);
    struct Case {
        const char* name;
        SoundParameterDefinition row;
        std::int64_t value;
    };
    // The limits are checked one at a time. With a width of 3 the value 9 lies in the range 0 to
    // 100 but needs four bits, so the field's own capacity counts as well. Widths go from 1 to 24,
    // and a field that starts four bits before the record's end and is 8 wide would run over it.
    const std::vector<Case> refused{
        {"above the maximum", {"hd1", "A · B", 8, 7, 0, 100, ""}, 101},
        {"below the minimum", {"hd1", "A · B", 8, 7, -5, 100, ""}, -6},
        {"a multisample selector", {"hd1", "OSC 1 · Multisample", 8, 7, 0, 100, ""}, 1},
        {"a drum-track program", {"hd1", "Drum Track · Program", 8, 7, 0, 100, ""}, 1},
        {"a range wider than the field", {"hd1", "A · B", 8, 3, 0, 100, ""}, 9},
        {"width 25", {"hd1", "A · B", 8, 25, 0, 100, ""}, 1},
        {"width 0", {"hd1", "A · B", 8, 0, 0, 100, ""}, 0},
        {"past the record", {"hd1", "A · B", kProgramRecordBytes * 8 - 4, 8, 0, 100, ""}, 1},
        {"before the record", {"hd1", "A · B", -1, 8, 0, 100, ""}, 1},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        Bytes copy = untouched;
        test::expectInvalidSettings([&] { c.row.applying(c.value, copy); });
        EXPECT_EQ(copy, untouched);
    }
    // What is editable depends on the label together with the schema: a drum track's switch may be
    // changed but not its pattern, and "Multisample" blocks a row of the common schema but not one
    // of an effect.
    EXPECT_TRUE((SoundParameterDefinition{"hd1", "Drum Track · Switch", 0, 1, 0, 1, ""}.editable()));
    EXPECT_FALSE((SoundParameterDefinition{"hd1", "Drum Track · Pattern", 0, 1, 0, 1, ""}.editable()));
    EXPECT_TRUE((SoundParameterDefinition{"effect/3", "FX · Multisample", 0, 1, 0, 1, ""}.editable()));
}

// The catalog checks a change on the table's packed copy of its row: every row shape, malformed ones
// included, must be refused or written exactly as the row itself does.
TEST(SoundParameterCatalog, ChangesThroughTheTableComeOutAsThroughTheirRows) {
    const std::vector<std::pair<const char*, FixtureParameterRow>> rows{
        {"a signed field across bytes", {"hd1", "A · Signed", 8005, 7, -64, 63}},
        {"the widest field", {"hd1", "A · Wide", 8003, 24, 0, (1 << 24) - 1}},
        {"a range wider than the field", {"hd1", "A · B", 8000, 3, 0, 100}},
        {"width 25", {"hd1", "A · B", 8000, 25, 0, 100}},
        {"width 0", {"hd1", "A · B", 8000, 0, 0, 100}},
        {"width 280, 24 in a byte", {"hd1", "A · B", 8000, 280, 0, 100}},
        {"a negative width", {"hd1", "A · B", 8000, -8, 0, 100}},
        {"a multisample selector", {"hd1", "OSC 1 · Multisample", 8000, 7, 0, 100}},
        {"at the record's end", {"hd1", "A · B", kProgramRecordBytes * 8 - 8, 8, 0, 255}},
        {"past the record", {"hd1", "A · B", kProgramRecordBytes * 8 - 4, 8, 0, 100}},
        {"before the record", {"hd1", "A · B", -1, 8, 0, 100}},
    };
    // Pairs on either side of the limits used above: -65 and -64, 7 and 8 for three bits, 63 and
    // 64, 100 and 101, and the largest 24-bit number.
    const std::vector<std::int64_t> values{-65, -64, -1, 0, 1, 7, 8, 63, 64, 100, 101, 255, (1 << 24) - 1};
    const Bytes original(kProgramRecordBytes, 0x5A); // an HD-1 program: mode 2
    for (const auto& [name, fixture] : rows) {
        SCOPED_TRACE(name);
        const SoundParameterTable table = tableOf({fixture});
        const SoundParameterCatalog::TableBinding binding(table);
        // Built from the same fixture as the table, so both ways start from equal data and a
        // difference can only arise in checking or writing.
        const SoundParameterDefinition row{fixture.schema,
                                           fixture.label,
                                           fixture.bitOffset,
                                           fixture.width,
                                           fixture.minimum,
                                           fixture.maximum,
                                           ""};
        // Common rows have no slot prefix, so the key is the schema and the offset; a row before
        // the record gets "hd1:-1".
        const std::string key = "hd1:" + std::to_string(fixture.bitOffset);
        for (const std::int64_t value : values) {
            SCOPED_TRACE(value);
            Bytes expected = original;
            const auto rowRefusal =
                test::caughtErrorCase<SoundEditError>([&] { row.applying(value, expected); });
            Bytes written = original;
            const std::vector<SoundParameterChange> changes{{key, value}};
            const auto tableRefusal = test::caughtErrorCase<SoundEditError>(
                [&] { SoundParameterCatalog::apply(changes, written); });
            // Compares the kind of refusal, not just whether there was one; the byte comparison
            // after it also covers a refused change that wrote something.
            EXPECT_EQ(tableRefusal, rowRefusal);
            EXPECT_EQ(written, expected);
        }
    }
}

TEST(SoundParameterCatalog, KeysEndInTheirBitOffsetInPlainDecimal) {
    const SoundParameterTable table = tableOf({
        {"hd1", "A · B", 8000, 8, 0, 255},
        {"effect/42", "FX · Before", -8, 8, 0, 255}, // placed 8 bits before effect slot 0's block
    });
    const SoundParameterCatalog::TableBinding binding(table);
    Bytes original = programInMode(0);
    original[88] = 42; // effect slot 0 holds type 42
    // Each of these is close to a key that exists, but an offset is accepted only as plain digits
    // with an optional minus: no plus, no blanks, no leading zeros, no "-0" and nothing that
    // overflows 64 bits.
    for (const char* key : {"hd1", "hd1:", "hd1:-", "hd1:08000", "hd1:+8000", "hd1:8000 ", "hd1: 8000",
                            "hd1:80-00", "hd1:-0", "hd1::8000", ":8000", "hd1:0000000000000000000008000",
                            "hd1:99999999999999999999999", "fx0/effect/42:-08",
                            // Bytes that are no digits though a half of them reads like one, and numbers that
                            // would name the row at 8000 if digits before its own were lost.
                            "hd1:\xB8\x30\x30\x30", "hd1:8\x3A\x30\x30", "hd1:8000\xB0", "hd1:108000",
                            "hd1:1000008000", "hd1:18000",
                            // Names of the common schema's length that differ from it in one byte.
                            "xd1:8000", "hD1:8000", "hd2:8000"}) {
        SCOPED_TRACE(key);
        Bytes record = original;
        test::expectInvalidSettings([&] {
            SoundParameterCatalog::apply(std::vector<SoundParameterChange>{{key, 1}}, record);
        });
        EXPECT_EQ(record, original);
    }
    Bytes record = original;
    SoundParameterCatalog::apply(std::vector<SoundParameterChange>{{"hd1:8000", 7}, {"fx0/effect/42:-8", 9}},
                                 record);
    // 8000 / 8 = 1000, and the effect row lands one byte before slot 0's block, at 23.
    EXPECT_EQ(record[1000], 7);
    EXPECT_EQ(record[(88 - 64) - 1], 9);
}

// Keys of eight bytes and more have their digits read from the key's last eight bytes at once, shorter
// ones digit by digit: every count of digits names its own row either way.
TEST(SoundParameterCatalog, KeysOfEveryLengthNameTheirRow) {
    // The second number is the bit in the whole record. Common rows use their offset as it is,
    // while effect rows add slot 0's start of 24 * 8 = 192, so 800 becomes 992.
    const std::vector<std::pair<std::string, std::int64_t>> rows{
        {"fx0/effect/42:8", 200},     {"fx0/effect/42:80", 272},      {"fx0/effect/42:800", 992},
        {"fx0/effect/42:8000", 8192}, {"fx0/effect/42:24000", 24192}, {"hd1:8", 8},
        {"hd1:8000", 8000},           {"hd1:24008", 24008},
    };
    std::vector<FixtureParameterRow> fixtures;
    std::vector<SoundParameterChange> changes;
    for (const auto& [key, recordBit] : rows) {
        const std::size_t colon = key.rfind(':');
        const std::string schema = key.starts_with("fx0/") ? "effect/42" : "hd1";
        fixtures.push_back({schema, "A · B", std::stoll(key.substr(colon + 1)), 8, 0, 255, ""});
        // The values count up from 1, so each row leaves its own mark and a key that hit another
        // row would show. The size is read before the element is added.
        changes.push_back({key, static_cast<std::int64_t>(changes.size() + 1)});
    }
    const SoundParameterTable table = tableOf(fixtures);
    const SoundParameterCatalog::TableBinding binding(table);
    Bytes record = programInMode(0);
    record[88] = 42; // effect slot 0 holds type 42
    Bytes expected = record;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        // The target bytes are all different and none is 88, so no write replaces another or
        // changes the type that the fx0 keys depend on.
        expected[static_cast<std::size_t>(rows[index].second / 8)] = static_cast<std::uint8_t>(index + 1);
    }
    SoundParameterCatalog::apply(changes, record);
    EXPECT_EQ(record, expected);
}

TEST(SoundParameterCatalog, ChangeListsAreCheckedWholeBeforeAnythingIsWritten) {
    // The rows leave out their range, and the default one admits 100 but not 128, which the cases
    // below rely on.
    const SoundParameterTable table = tableOf({
        {"combi", "A · First", 8000, 8},
        {"combi", "A · Second", 8008, 8},
        {"combi", "A · Shadowed", 8008, 4}, // same key as the row before: never written
    });
    const SoundParameterCatalog::TableBinding binding(table);
    const Bytes original(kCombiRecordBytes, 0);
    // Each list has a good change first, so writing while checking would leave a 1 in byte 1000.
    // Naming a key twice is refused even when both values agree.
    const std::vector<std::pair<const char*, std::vector<SoundParameterChange>>> refused{
        {"one key twice", {{"combi:8000", 1}, {"combi:8000", 1}}},
        {"an unknown key after a good one", {{"combi:8000", 1}, {"combi:8016", 1}}},
        {"a value out of range after a good one", {{"combi:8000", 1}, {"combi:8008", 128}}},
    };
    for (const auto& [name, changes] : refused) {
        SCOPED_TRACE(name);
        Bytes record = original;
        test::expectInvalidSettings(
            [&, &changes = changes] { SoundParameterCatalog::apply(changes, record); });
        EXPECT_EQ(record, original);
    }
    Bytes record = original;
    // 100 does not fit the four bits of the shadowed row, so its success shows that the first row
    // with the key is used. The changes need not follow the table's order.
    SoundParameterCatalog::apply(std::vector<SoundParameterChange>{{"combi:8008", 100}, {"combi:8000", 3}},
                                 record);
    EXPECT_EQ(record[1000], 3);
    EXPECT_EQ(record[1001], 100);
}

TEST(SoundParameterCatalog, EffectOverridesReplaceTheBlockButNotTheSwitch) {
    Bytes record(kProgramRecordBytes, 0);
    for (std::size_t i = 0; i < record.size(); ++i) {
        // Bytes hold their own index modulo 256, so a block copied from the wrong place differs
        // from the expected one.
        record[i] = static_cast<std::uint8_t>(i);
    }
    const Bytes first = SoundParameterCatalog::effectBlock(0, record);
    // A block is 65 bytes: the type first, then the 64 parameter bytes that lie before it in the
    // record, for slot 0 bytes 24–87.
    EXPECT_EQ(first[0], record[88]);
    EXPECT_EQ(Bytes(first.begin() + 1, first.end()), Bytes(record.begin() + 24, record.begin() + 88));
    const Bytes last = SoundParameterCatalog::effectBlock(15, record);
    // The spacing of 74 bytes does not reach the last slot: it would give 88 + 15 * 74 = 1198,
    // while the type is at 1184 and the parameters start at 1120.
    EXPECT_EQ(last[0], record[1184]);
    EXPECT_EQ(last[1], record[1120]);
    test::expectInvalidSettings([&] { SoundParameterCatalog::effectBlock(16, record); });
    test::expectInvalidSettings([&] { SoundParameterCatalog::effectBlock(0, Bytes(188, 0)); });

    Bytes block(65, 0x33);
    // The first byte is the type, so applying the block changes which effect the slot holds
    // together with its parameters.
    block[0] = 197;
    const SoundEffectOverride borrowed{5, UUID::random(), PCGObjectAddress{PCGObjectKind::program, 0, 1}, 2,
                                       block};
    Bytes edited = record;
    SoundParameterCatalog::apply(std::vector<SoundEffectOverride>{borrowed}, edited);
    EXPECT_EQ(SoundParameterCatalog::effectBlock(5, edited), block);
    // Slot 5 has its type at 88 + 5 * 74 = 458; the byte after it holds the switch and keeps the
    // record's value.
    EXPECT_EQ(edited[459], record[459]);

    Bytes twice = record;
    // Two overrides for one slot are refused even though they are equal, and before either is
    // written.
    test::expectInvalidSettings([&] {
        SoundParameterCatalog::apply(std::vector<SoundEffectOverride>{borrowed, borrowed}, twice);
    });
    EXPECT_EQ(twice, record);
}

TEST(SoundParameterCatalog, TheShippedTableHoldsTheFieldsOtherEditsWrite) {
    // No binding is created from here on, so the catalog falls back to the table it ships with.
    Bytes program = programInMode(0);
    Bytes exi = programInMode(3);
    Bytes combi(kCombiRecordBytes, 0);
    const auto has = [](const std::vector<SoundParameterDefinition>& definitions, const std::string& key) {
        return std::any_of(definitions.begin(), definitions.end(),
                           [&](const SoundParameterDefinition& d) { return d.key() == key; });
    };
    const auto geNumbers = [](const std::vector<SoundParameterDefinition>& definitions) {
        std::vector<std::int64_t> offsets;
        for (const SoundParameterDefinition& d : definitions) {
            // Three conditions together: a row with the right label that is not editable, or not
            // 16 bits wide, would be missing from the offsets.
            if (d.label.ends_with("· GE Number") && d.editable() && d.width == 16) {
                offsets.push_back(d.bitOffset);
            }
        }
        return offsets;
    };
    const auto programRows = SoundParameterCatalog::definitions(program, std::nullopt);
    const auto exiRows = SoundParameterCatalog::definitions(exi, std::nullopt);
    const auto combiRows = SoundParameterCatalog::definitions(combi, std::nullopt);
    EXPECT_EQ(geNumbers(programRows), std::vector<std::int64_t>{1814 * 8});
    EXPECT_EQ(geNumbers(exiRows), std::vector<std::int64_t>{1814 * 8});
    // A combi has four of these fields, 744 bytes apart, the first at the same byte as the one in
    // a program.
    EXPECT_EQ(geNumbers(combiRows), (std::vector<std::int64_t>{1814 * 8, 2558 * 8, 3302 * 8, 4046 * 8}));
    for (const char* key : {"hd1:8400", "hd1:8401", "hd1:8408"}) {
        EXPECT_TRUE(has(programRows, key)) << key;
    }
    // The first twelve effect slots, with fields four and five bytes behind each type byte: slot 0
    // gives bits 736 and 744.
    for (int v = 0; v < 12; ++v) {
        EXPECT_TRUE(has(combiRows, "combi:" + std::to_string(8 * (92 + 74 * v))));
        EXPECT_TRUE(has(combiRows, "combi:" + std::to_string(8 * (93 + 74 * v))));
    }
    combi[93] = 0xF0; // bits 4–7 belong to other fields
    // Bit 744 is byte 93, where 9 fills the low four bits and leaves 0xF0 above it. 14512 is byte
    // 1814, and 2048 = 0x0800 is stored with its low byte first.
    SoundParameterCatalog::apply(
        std::vector<SoundParameterChange>{{"combi:744", 9}, {"combi:736", 64}, {"combi:14512", 2048}}, combi);
    EXPECT_EQ(combi[93], 0xF9);
    EXPECT_EQ(combi[92], 64);
    EXPECT_EQ(combi[1814], 0x00);
    EXPECT_EQ(combi[1815], 0x08);
}

// Fields the instrument's design names are listed by those names, not by their bytes.
TEST(SoundParameterCatalog, TheShippedTableNamesTheRoutingFieldsByTheirDesignNames) {
    const Bytes combi(kCombiRecordBytes, 0);
    const auto combiRows = SoundParameterCatalog::definitions(combi, std::nullopt);
    const auto programRows = SoundParameterCatalog::definitions(programInMode(0), std::nullopt);
    const auto label = [](const std::vector<SoundParameterDefinition>& definitions, std::int64_t bit) {
        const auto found =
            std::find_if(definitions.begin(), definitions.end(),
                         [bit](const SoundParameterDefinition& d) { return d.bitOffset == bit; });
        // A missing row gives a readable text instead of dereferencing the end iterator, so a
        // failure shows what was expected at that bit.
        return found == definitions.end() ? std::string("(none)") : found->label;
    };
    // IFX 3 is slot 2, hence 74 * 2. Byte 93 is shared: its upper four bits start the field named
    // here, the lower four are those written in the test above. MFX 1 has its type at 976, which
    // is 88 + 12 * 74.
    const std::vector<std::pair<std::int64_t, std::string>> named = {
        {(89 + 74 * 2) * 8, "IFX 3 · Control Channel"},
        {(89 + 74 * 2) * 8 + 7, "IFX 3 · Chain"},
        {(90 + 74 * 2) * 8, "IFX 3 · Chain To"},
        {(93 + 74 * 2) * 8 + 4, "IFX 3 · FX Control / REC Send"},
        {(976 + 1) * 8, "MFX 1 · Control Channel"},
        {8400, "MFX · Common Field 1"},
        {8408, "MFX · Common Field 3"},
    };
    for (const auto& [bit, expected] : named) {
        EXPECT_EQ(label(combiRows, bit), expected) << bit;
    }
    // The program rows use the same series of names: bit 8401 lies between fields 1 and 3 of the
    // combi list.
    EXPECT_EQ(label(programRows, 8401), "MFX · Common Field 2");
}

} // namespace
} // namespace tessaro
