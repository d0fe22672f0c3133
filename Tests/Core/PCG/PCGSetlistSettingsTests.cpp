/*
 * Pins how a set list's sixteen-byte tail turns into settings and back, and how the reader finds
 * that tail in a PCG file. The first group feeds bytes to read and values to applying, checking
 * exact bytes, refusals, and that bits the settings do not own survive a write. The JSON group
 * separates wrong shape, refused while decoding, from wrong range, left to validate. The reader
 * group builds files from the shared fixture, compares rawTail with offsets into the bank, then
 * goes through a path on disk. Refusals are checked by error case or type, since bad values, bad
 * layout, unreadable chunks and missing files must stay distinguishable.
 */
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGErrors.h"
#include "PCG/PCGSetlistSettings.h"
#include "Support/Files.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/SetListErrorExpectations.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <vector>

namespace tessaro {

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the namespace of the
// settings type; inside the anonymous namespace below it would not be found and failures would
// print raw bytes.
static void PrintTo(const PCGSetlistSettings& s, std::ostream* stream) {
    *stream << "bypass " << s.bypass << " trim " << s.inputTrim << " bands [";
    for (std::int64_t band : s.bandHalfDB) {
        *stream << ' ' << band;
    }
    *stream << " ] follow " << s.controlAssignFromSlot << " style " << s.slotStyle;
}

namespace {

using test::FixtureChunk;
using test::PCGFixture;
using Tail = std::array<std::uint8_t, 16>;

void expectInvalidValue(const std::function<void()>& operation) {
    test::expectErrorCase<SetlistSettingsError>(operation, SetlistSettingsError::Case::invalidValue);
}

// Starts from neutral and changes one copy, so a table row names just the fields that differ from
// the value of sixteen zero bytes.
PCGSetlistSettings with(const std::function<void(PCGSetlistSettings&)>& change) {
    PCGSetlistSettings settings = PCGSetlistSettings::neutral();
    change(settings);
    return settings;
}

// A value in which no two fields look alike, the bands running through the whole range.
PCGSetlistSettings busyValue() {
    // Positional initialisation: bypass, trim, nine bands, control assignment, style. Reordering
    // the struct's members would silently change or break this.
    return {true, 17, {-36, -35, -1, 0, 1, 2, 35, 36, -18}, true, 1};
}

TEST(PCGSetlistSettings, NeutralIsTheValueOfZeroBytes) {
    EXPECT_EQ(PCGSetlistSettings::neutral(),
              (PCGSetlistSettings{false, 99, {0, 0, 0, 0, 0, 0, 0, 0, 0}, false, 0}));
    // Zero bytes mean trim 99, not 0, because the trim is stored as its distance below 99.
    EXPECT_EQ(PCGSetlistSettings::read(Bytes(16, 0)), PCGSetlistSettings::neutral());
}

TEST(PCGSetlistSettings, DecodesOrRefusesEachTail) {
    struct Row {
        const char* name;
        Bytes tail;
        std::optional<PCGSetlistSettings> expected; // absent: invalidValue
    };
    // Builds a zero tail with a few bytes replaced. A repeated offset keeps the later value, and
    // at() throws on an offset past 15 rather than writing outside the buffer.
    const auto tail = [](std::vector<std::pair<std::size_t, std::uint8_t>> edits) {
        Bytes bytes(16, 0);
        for (const auto& [offset, value] : edits) {
            bytes.at(offset) = value;
        }
        return bytes;
    };
    // Byte 0 holds bypass in bit 0 and 99 minus the trim in the upper seven bits. So 0x02 gives 99
    // − 1 = 98, while 0xC8 gives 99 − 100 = −1 and is refused. Bytes 1 to 9 are signed bands: 0xDC
    // is 220 − 256 = −36, the lowest allowed, and 0xDB is −37. Style is the low two bits of byte
    // 12, which leaves 3 as the one pattern to refuse.
    const std::vector<Row> rows = {
        {"bypass, trim 99", tail({{0, 0x01}}), with([](auto& s) { s.bypass = true; })},
        {"bypass, trim 0", tail({{0, 0xC7}}), with([](auto& s) {
             // 0xC7 is 199: bit 0 sets bypass, and 199 >> 1 = 99 leaves a trim of 99 − 99 = 0.
             s.bypass = true;
             s.inputTrim = 0;
         })},
        {"trim 98", tail({{0, 0x02}}), with([](auto& s) { s.inputTrim = 98; })},
        {"trim −1", tail({{0, 0xC8}}), std::nullopt},
        {"trim −28", tail({{0, 0xFF}}), std::nullopt},
        {"first band −36", tail({{1, 0xDC}}), with([](auto& s) { s.bandHalfDB[0] = -36; })},
        {"last band +36", tail({{9, 0x24}}), with([](auto& s) { s.bandHalfDB[8] = 36; })},
        {"fifth band −1", tail({{5, 0xFF}}), with([](auto& s) { s.bandHalfDB[4] = -1; })},
        {"band −37", tail({{3, 0xDB}}), std::nullopt},
        {"band +37", tail({{9, 0x25}}), std::nullopt},
        {"band −128", tail({{1, 0x80}}), std::nullopt},
        {"control surface follows", tail({{11, 0x01}}),
         with([](auto& s) { s.controlAssignFromSlot = true; })},
        {"control byte without bit 0", tail({{11, 0xFE}}), PCGSetlistSettings::neutral()},
        {"style 2 among kept bits", tail({{12, 0xFE}}), with([](auto& s) { s.slotStyle = 2; })},
        {"style 1", tail({{12, 0x01}}), with([](auto& s) { s.slotStyle = 1; })},
        {"style 3", tail({{12, 0x03}}), std::nullopt},
        {"bytes nobody reads", tail({{10, 0xFF}, {13, 0xFF}, {14, 0xFF}, {15, 0xFF}}),
         PCGSetlistSettings::neutral()},
        {"15 bytes", Bytes(15, 0), std::nullopt},
        {"17 bytes", Bytes(17, 0), std::nullopt},
        {"empty", Bytes{}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.expected) {
            expectInvalidValue([&] { PCGSetlistSettings::read(row.tail); });
            continue;
        }
        EXPECT_EQ(PCGSetlistSettings::read(row.tail), *row.expected);
    }
}

// Neutral writes zeros into its own bits, so what remains set shows the ownership mask: byte 10
// and bytes 13 to 15 whole, the upper seven bits of byte 11 and the upper six of byte 12.
TEST(PCGSetlistSettings, NeutralOnAllOnesKeepsOnlyTheBitsItDoesNotOwn) {
    const Bytes ones(16, 0xFF);
    const Bytes expected = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0xFF, 0xFE, 0xFC, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(PCGSetlistSettings::neutral().applying(ones), expected);
    // applying returns a new tail; the one passed in must stay as it was.
    EXPECT_EQ(ones, Bytes(16, 0xFF));
}

TEST(PCGSetlistSettings, EncodesEveryField) {
    // Byte 0 is 2 × (99 − 17) + 1 = 165 = 0xA5. Negative bands are two's complement, so the last
    // one, −18, becomes 256 − 18 = 238 = 0xEE.
    const Bytes expected = {0xA5, 0xDC, 0xDD, 0xFF, 0x00, 0x01, 0x02, 0x23,
                            0x24, 0xEE, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(busyValue().applying(Bytes(16, 0)), expected);
}

TEST(PCGSetlistSettings, ReadGivesBackWhatApplyingWrote) {
    std::vector<PCGSetlistSettings> values = {PCGSetlistSettings::neutral(),
                                              busyValue(),
                                              {true, 0, std::vector<std::int64_t>(9, -36), true, 2},
                                              {false, 99, std::vector<std::int64_t>(9, 36), false, 2}};
    // Covers every legal trim. Bypass alternates because it shares byte 0 with the trim, so a
    // shift or mask that lets one leak into the other shows up.
    for (std::int64_t trim = 0; trim <= 99; ++trim) {
        values.push_back(with([&](auto& s) {
            s.inputTrim = trim;
            s.bypass = trim % 2 == 0;
        }));
    }
    // All zeros catches bits wrongly set, all ones catches bits wrongly cleared, and the mixed
    // pattern catches foreign bytes that are swapped or moved.
    const std::vector<Bytes> tails = {
        Bytes(16, 0),
        Bytes(16, 0xFF),
        {0x5A, 0xA5, 0x3C, 0xC3, 0x0F, 0xF0, 0x69, 0x96, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF1}};
    for (const Bytes& tail : tails) {
        for (const PCGSetlistSettings& value : values) {
            SCOPED_TRACE(testing::PrintToString(value) + " on " + hexLower(tail));
            const Bytes written = value.applying(tail);
            EXPECT_EQ(PCGSetlistSettings::read(written), value);
            // Equality after reading back cannot reveal damage to bits that read ignores, so these
            // are compared with the old tail directly.
            EXPECT_EQ(written[10], tail[10]);
            EXPECT_EQ(written[11] & 0xFE, tail[11] & 0xFE);
            EXPECT_EQ(written[12] & 0xFC, tail[12] & 0xFC);
            EXPECT_EQ(Bytes(written.begin() + 13, written.end()), Bytes(tail.begin() + 13, tail.end()));
        }
    }
}

TEST(PCGSetlistSettings, ValueOutOfRangeIsRefusedByValidateAndApplying) {
    // These values are built in memory and never came through read, so validate and applying have
    // to catch them. Band 256 matters because its low byte is 0: narrowing before the range check
    // would write it as a valid flat band.
    const std::vector<std::pair<const char*, PCGSetlistSettings>> rows = {
        {"trim 100", with([](auto& s) { s.inputTrim = 100; })},
        {"trim −1", with([](auto& s) { s.inputTrim = -1; })},
        {"eight bands", with([](auto& s) { s.bandHalfDB.pop_back(); })},
        {"ten bands", with([](auto& s) { s.bandHalfDB.push_back(0); })},
        {"no bands", with([](auto& s) { s.bandHalfDB.clear(); })},
        {"band +37", with([](auto& s) { s.bandHalfDB[8] = 37; })},
        {"band −37", with([](auto& s) { s.bandHalfDB[0] = -37; })},
        {"band 256", with([](auto& s) { s.bandHalfDB[3] = 256; })},
        {"style 3", with([](auto& s) { s.slotStyle = 3; })},
        {"style −1", with([](auto& s) { s.slotStyle = -1; })},
    };
    for (const auto& [name, value] : rows) {
        SCOPED_TRACE(name);
        // The init-capture gives the lambda a real reference, since a structured binding cannot be
        // captured directly before C++20.
        expectInvalidValue([&, &value = value] { value.validate(); });
        // Size 16 proves the value alone is enough for a refusal; with 15 and 17 both value and
        // tail are wrong, and the error case must stay the same.
        for (const std::size_t size : {15, 16, 17}) {
            expectInvalidValue([&, &value = value] { value.applying(Bytes(size, 0)); });
        }
    }
    // Here the value is valid, so the tail's length is the sole reason to refuse.
    for (const std::size_t size : {0, 15, 17}) {
        SCOPED_TRACE(size);
        expectInvalidValue([&] { PCGSetlistSettings::neutral().applying(Bytes(size, 0)); });
    }
}

TEST(PCGSetlistSettings, ErrorsCarryTheirSentences) {
    // The user-facing text is compared in full, so any rewording has to be made here too.
    EXPECT_STREQ(SetlistSettingsError::invalidValue().what(),
                 "Setlist-Einstellungen liegen außerhalb des unterstützten Formats oder Wertebereichs.");
    EXPECT_EQ(SetlistSettingsError::changedProject().description(),
              "Die Setlist-Einstellungen wurden inzwischen geändert. Bitte neu laden.");
}

TEST(PCGSetlistSettingsJSON, StoresAllFiveMembersAndReadsThemBack) {
    const nlohmann::json stored = PCGSetlistSettings::neutral();
    // nlohmann::json keeps object keys sorted by default, hence the alphabetical order instead of
    // the struct's own.
    EXPECT_EQ(stored.dump(), R"({"bandHalfDB":[0,0,0,0,0,0,0,0,0],"bypass":false,)"
                             R"("controlAssignFromSlot":false,"inputTrim":99,"slotStyle":0})");

    // Encoding over all ones shows that foreign bits do not reach the decoded value or its JSON.
    const PCGSetlistSettings decoded = PCGSetlistSettings::read(busyValue().applying(Bytes(16, 0xFF)));
    const nlohmann::json text = nlohmann::json::parse(nlohmann::json(decoded).dump());
    EXPECT_EQ(text.get<PCGSetlistSettings>(), busyValue());
}

TEST(PCGSetlistSettingsJSON, DecodingRefusesMissingMembersAndWrongTypes) {
    const nlohmann::json valid = busyValue();
    for (const char* key : {"bypass", "inputTrim", "bandHalfDB", "controlAssignFromSlot", "slotStyle"}) {
        SCOPED_TRACE(key);
        // An absent key and a key holding null are separate cases; neither may fall back to a
        // default.
        nlohmann::json missing = valid;
        missing.erase(key);
        EXPECT_THROW(missing.get<PCGSetlistSettings>(), nlohmann::json::exception);
        nlohmann::json null = valid;
        null[key] = nullptr;
        EXPECT_THROW(null.get<PCGSetlistSettings>(), nlohmann::json::exception);
    }
    // The library's plain integer conversion would cut 98.5 to 98, a legal trim, and wrap
    // 18446744073709551615 to −1. Decoding must therefore check the kind of number and whether it
    // fits, not just convert.
    const std::vector<std::pair<const char*, nlohmann::json>> wrongTypes = {
        {"bypass", 1},
        {"bypass", "true"},
        {"inputTrim", "99"},
        {"inputTrim", 98.5},
        {"inputTrim", 18446744073709551615ULL},
        {"bandHalfDB", 0},
        {"bandHalfDB", nlohmann::json::array({0, 0, 0, 0, true, 0, 0, 0, 0})},
        {"controlAssignFromSlot", 0},
        {"slotStyle", false},
    };
    for (const auto& [key, value] : wrongTypes) {
        SCOPED_TRACE(std::string(key) + " = " + value.dump());
        // A fresh copy for each row keeps exactly one member wrong.
        nlohmann::json wrong = valid;
        wrong[key] = value;
        EXPECT_THROW(wrong.get<PCGSetlistSettings>(), nlohmann::json::exception);
    }
    EXPECT_THROW(nlohmann::json::array().get<PCGSetlistSettings>(), nlohmann::json::exception);
}

// Style 7 and a list of two bands have the right types, so decoding accepts them and ignores the
// unknown key. Code that loads stored settings has to call validate before relying on the ranges.
TEST(PCGSetlistSettingsJSON, DecodingLeavesRangesToValidate) {
    nlohmann::json stored = busyValue();
    stored["slotStyle"] = 7;
    stored["bandHalfDB"] = nlohmann::json::array({1, 2});
    stored["comment"] = "ignored";
    const auto decoded = stored.get<PCGSetlistSettings>();
    EXPECT_EQ(decoded.slotStyle, 7);
    EXPECT_EQ(decoded.bandHalfDB, (std::vector<std::int64_t>{1, 2}));
    expectInvalidValue([&] { decoded.validate(); });
}

// Foreign bytes and bits are filled on purpose: 0xFF in byte 11 must read as just bit 0, and 0xFE
// in byte 12 as style 2.
constexpr Tail kFirstTail = {0x01, 0xDC, 2, 3, 4, 5, 6, 7, 8, 0x24, 0xAA, 0xFF, 0xFE, 0xBB, 0xCC, 0xDD};
constexpr Tail kLastTail = {0xC6, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x11, 0x01, 0x01, 0x22, 0x33, 0x44};

PCGFixture tailFixture() {
    PCGFixture fixture = PCGFixture::minimal();
    // 0 and 127 are the two ends of the bank, where an error in the start offset or the record
    // size shows.
    fixture.setSetlistTail(0, kFirstTail);
    fixture.setSetlistTail(127, kLastTail);
    return fixture;
}

TEST(PCGSetlistSettingsReader, RawTailLiesAtTheEndOfEachSetlistRecord) {
    const Bytes file = tailFixture().bytes();
    const PCGChunk root = PCGChunkReader::read(file);
    const PCGChunk& bank = *root.descendants("SBK1").front();

    const Bytes first = PCGSetlistSettingsReader::rawTail(file, root, 0);
    // The first record starts 24 bytes after bank.offset and is 69,416 bytes long, so it ends at
    // 69,440 and its tail begins at 69,424.
    EXPECT_EQ(first, Bytes(file.begin() + bank.offset + 69'424, file.begin() + bank.offset + 69'440));
    EXPECT_EQ(first, Bytes(kFirstTail.begin(), kFirstTail.end()));

    const Bytes last = PCGSetlistSettingsReader::rawTail(file, root, 127);
    // The last tail touches the end of the bank; nothing follows the final record.
    EXPECT_EQ(last, Bytes(file.begin() + bank.end() - 16, file.begin() + bank.end()));
    EXPECT_EQ(last, Bytes(kLastTail.begin(), kLastTail.end()));

    // A bad index is an invalidValue error, unlike a bad bank, which is an unsupported layout.
    for (const int setlist : {-1, 128}) {
        SCOPED_TRACE(setlist);
        expectInvalidValue([&] { PCGSetlistSettingsReader::rawTail(file, root, setlist); });
    }
}

TEST(PCGSetlistSettingsReader, RawTailNeedsOneFullSetlistBank) {
    struct Row {
        const char* name;
        std::function<void(FixtureChunk&)> change;
    };
    // One record too few, no bank, and a second bank beside the good one. The last shows that
    // rawTail does not simply take the first match.
    const std::vector<Row> rows = {
        {"127 set lists",
         [](FixtureChunk& root) { *root.find("SBK1") = test::makeBank("SBK1", 127, 69'416, 0); }},
        {"no set-list bank", [](FixtureChunk& root) { root.find("STL1")->children.clear(); }},
        {"two set-list banks",
         [](FixtureChunk& root) { root.find("STL1")->children.push_back(test::makeBank("SBK1", 1, 24, 0)); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PCGFixture fixture = PCGFixture::minimal();
        row.change(fixture.root());
        const Bytes file = fixture.bytes();
        const PCGChunk root = PCGChunkReader::read(file);
        // Set list 0 would exist even in the bank of 127, so the refusal concerns the bank and not
        // the index.
        test::expectSetListUnsupportedLayout([&] { PCGSetlistSettingsReader::rawTail(file, root, 0); });
    }
}

TEST(PCGSetlistSettingsReader, RawTailRefusesBytesShorterThanTheTree) {
    const Bytes file = PCGFixture::minimal().bytes();
    const PCGChunk root = PCGChunkReader::read(file);
    // The tree describes the whole file, but the view lacks its last byte. rawTail must compare
    // the tree with the bytes it was given, even for set list 0, whose tail lies far before the
    // cut.
    const ByteView truncated = ByteView(file).first(file.size() - 1);
    test::expectSetListUnsupportedLayout([&] { PCGSetlistSettingsReader::rawTail(truncated, root, 0); });
}

TEST(PCGSetlistSettingsReader, ReadsOneSetlistOfAValidatedFile) {
    const test::TemporaryDirectory folder;
    const auto path = tailFixture().write(folder.path());
    EXPECT_EQ(PCGSetlistSettingsReader::read(path, 0),
              (PCGSetlistSettings{true, 99, {-36, 2, 3, 4, 5, 6, 7, 8, 36}, true, 2}));
    // 0xC6 is 198: bit 0 is clear, and 198 >> 1 = 99 gives trim 0. The 0xFF in byte 9 is band −1.
    EXPECT_EQ(PCGSetlistSettingsReader::read(path, 127),
              (PCGSetlistSettings{false, 0, {0, 0, 0, 0, 0, 0, 0, 0, -1}, true, 1}));
    // The fixture left this set list alone, so its neighbours' tails must not show here.
    EXPECT_EQ(PCGSetlistSettingsReader::read(path, 64), PCGSetlistSettings::neutral());
}

TEST(PCGSetlistSettingsReader, ReadPassesOnEachFailure) {
    const test::TemporaryDirectory folder;
    // A set-list number out of range is refused before the path is looked at.
    expectInvalidValue([&] { PCGSetlistSettingsReader::read(folder / "missing.PCG", 128); });
    expectInvalidValue([&] { PCGSetlistSettingsReader::read(folder / "missing.PCG", -1); });
    // With a legal number the path does get opened, and the file error comes through unchanged.
    EXPECT_THROW(PCGSetlistSettingsReader::read(folder / "missing.PCG", 0), FileError);

    const auto truncated = PCGFixture::minimal().write(folder.path(), "Truncated.PCG");
    std::filesystem::resize_file(truncated, 27);
    EXPECT_THROW(PCGSetlistSettingsReader::read(truncated, 0), PCGReadError);

    PCGFixture damaged = PCGFixture::minimal();
    // A checksum mismatch surfaces as an unsupported layout, not as PCGReadError.
    damaged.corruptChecksum("SBK1");
    const auto checksum = damaged.write(folder.path(), "Checksum.PCG");
    test::expectSetListUnsupportedLayout([&] { PCGSetlistSettingsReader::read(checksum, 0); });

    PCGFixture outOfRange = PCGFixture::minimal();
    outOfRange.setSetlistTail(3, {0xC8});
    const auto badTail = outOfRange.write(folder.path(), "BadTail.PCG");
    expectInvalidValue([&] { PCGSetlistSettingsReader::read(badTail, 3); });
    // Set list 3 holds trim −1, yet set list 2 in the same file still reads: only the requested
    // tail is decoded.
    EXPECT_EQ(PCGSetlistSettingsReader::read(badTail, 2), PCGSetlistSettings::neutral());
}

} // namespace
} // namespace tessaro
