/*
 * Checks how a flat wave-sequence number becomes a bank code, an index and a trimmed name. A
 * fixture with fifteen banks is turned into bytes, parsed into a chunk tree, and the tree goes to
 * the resolver together with the same bytes. The damage tests alter the fixture before it is
 * turned into bytes and expect an error, while a number past the last sequence of an intact file
 * gives an empty result. The last test goes through paths on disk instead.
 */
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGErrors.h"
#include "PCG/PCGWaveSequenceBankReader.h"
#include "Support/Files.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/SetListErrorExpectations.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <ostream>
#include <vector>

namespace tessaro {

// GoogleTest finds this printer by argument-dependent lookup, so it stands in the namespace of the
// address type; from the unnamed namespace below it would not be found.
static void PrintTo(const PCGWaveSequenceAddress& a, std::ostream* stream) {
    *stream << a.numericCandidate << " → " << a.address() << " \"" << a.name << '"';
}

namespace {

using test::FixtureChunk;
using test::PCGFixture;

// Code of the first user bank; the others count up by one, so the fourteenth has 0x2000D, or
// 131085.
constexpr std::int64_t kUserBankBase = 0x20000;

void writeNameField(std::span<std::uint8_t> record, const std::array<std::uint8_t, 24>& field) {
    std::copy(field.begin(), field.end(), record.begin());
}

// The smallest file with all fifteen wave-sequence banks, some of the records named.
PCGFixture waveSequenceFixture() {
    PCGFixture fixture = PCGFixture::minimal();
    for (int bank = 0; bank < 15; ++bank) {
        fixture.addWaveSequenceBank(bank);
    }
    // Bank 2 record 0 is number 150 + 32 = 182, and bank 14 record 31 is 150 + 13 * 32 + 31 = 597.
    // The padded names expect spaces, a tab and the byte 0xA0 to be trimmed from the ends.
    writeNameField(fixture.waveSequenceRecord(0, 0), test::nameField("Abc"));
    writeNameField(fixture.waveSequenceRecord(0, 5), test::nameField("  Pad  "));
    writeNameField(fixture.waveSequenceRecord(2, 0), test::nameField("ABCDEFGHIJKLMNOPQRSTUVWX"));
    fixture.waveSequenceRecord(2, 0)[24] = 'Y'; // the name field ends after 24 bytes even without a zero
    writeNameField(fixture.waveSequenceRecord(14, 31), test::nameField("\tLast\xA0"));
    writeNameField(fixture.waveSequenceRecord(9, 0), test::nameField("Nine"));
    return fixture;
}

// The reference points into the fixture, so edits through it reach the next bytes() call. The
// container must be present, since the result of find is dereferenced directly.
std::vector<FixtureChunk>& waveSequenceBanks(PCGFixture& fixture) {
    return fixture.root().find("WSQ1")->children;
}

std::optional<PCGWaveSequenceAddress> resolve(const Bytes& file, std::int64_t number) {
    const PCGChunk root = PCGChunkReader::read(file);
    return PCGWaveSequenceBankReader::resolve(root, file, number);
}

// Built once: every test that needs the intact file reads the same bytes.
const Bytes& file() {
    static const Bytes bytes = waveSequenceFixture().bytes();
    return bytes;
}

// Bank 0 holds 150 records and each of the 14 user banks 32, which makes 598 numbers. From 150 on,
// a number splits by division: 406 - 150 = 256, and 256 / 32 gives user code offset 8, index 0.
TEST(PCGWaveSequenceBankReader, MapsFlatNumbersOntoBanks) {
    struct Row {
        std::int64_t number;
        std::optional<PCGWaveSequenceAddress> expected;
    };
    const std::vector<Row> rows = {
        {0, PCGWaveSequenceAddress{0, 0, 0, "Abc"}},
        {5, PCGWaveSequenceAddress{5, 0, 5, "Pad"}},
        {149, PCGWaveSequenceAddress{149, 0, 149, ""}},
        {150, PCGWaveSequenceAddress{150, kUserBankBase, 0, ""}},
        {181, PCGWaveSequenceAddress{181, kUserBankBase, 31, ""}},
        {182, PCGWaveSequenceAddress{182, kUserBankBase + 1, 0, "ABCDEFGHIJKLMNOPQRSTUVWX"}},
        {406, PCGWaveSequenceAddress{406, kUserBankBase + 8, 0, "Nine"}},
        {597, PCGWaveSequenceAddress{597, kUserBankBase + 13, 31, "Last"}},
        {598, std::nullopt},
        {std::numeric_limits<std::int64_t>::max(), std::nullopt},
    };
    const PCGChunk root = PCGChunkReader::read(file());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.number);
        EXPECT_EQ(PCGWaveSequenceBankReader::resolve(root, file(), row.number), row.expected);
    }
}

TEST(PCGWaveSequenceBankReader, AddressIsBankCodeSlashIndex) {
    EXPECT_EQ(resolve(file(), 5)->address(), "0/5");
    EXPECT_EQ(resolve(file(), 155)->address(), "131072/5");
    EXPECT_EQ(resolve(file(), 597)->address(), "131085/31");
}

// A negative number is an error, unlike one past the end, which gives an empty result.
TEST(PCGWaveSequenceBankReader, NegativeNumberIsRefused) {
    test::expectSetListUnsupportedLayout([] { resolve(file(), -1); });
    test::expectSetListUnsupportedLayout([] { resolve(file(), std::numeric_limits<std::int64_t>::min()); });
}

TEST(PCGWaveSequenceBankReader, DataShorterThanTheTreeIsRefusedWithoutReadingPastIt) {
    const PCGChunk root = PCGChunkReader::read(file());
    // The tree still describes the whole file while the view stops 100 bytes after the first
    // child's offset, so the resolver has to compare the tree's offsets with the view before it
    // reads.
    const ByteView truncated = ByteView(file()).first(root.children.front().offset + 100);
    test::expectSetListUnsupportedLayout([&] { PCGWaveSequenceBankReader::resolve(root, truncated, 0); });
}

TEST(PCGWaveSequenceBankReader, ContainerWithoutFifteenBanksIsRefusedForEveryNumber) {
    struct Row {
        const char* name;
        std::function<void(PCGFixture&)> change;
    };
    const std::vector<Row> rows = {
        {"14 banks", [](PCGFixture& f) { waveSequenceBanks(f).pop_back(); }},
        {"16 banks",
         [](PCGFixture& f) {
             // The extra bank continues the code sequence, so only the count is wrong.
             waveSequenceBanks(f).push_back(test::makeBank("WBK1", 32, 2216, kUserBankBase + 14));
         }},
        {"no banks", [](PCGFixture& f) { waveSequenceBanks(f).clear(); }},
        {"no container",
         [](PCGFixture& f) {
             std::erase_if(f.root().children, [](const FixtureChunk& c) { return c.tag == "WSQ1"; });
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PCGFixture fixture = waveSequenceFixture();
        row.change(fixture);
        const Bytes file = fixture.bytes();
        // Even 598 is refused here, though an intact container gives an empty result for it.
        for (const std::int64_t number : {0, 597, 598}) {
            SCOPED_TRACE(number);
            test::expectSetListUnsupportedLayout([&] { resolve(file, number); });
        }
    }
}

TEST(PCGWaveSequenceBankReader, OnlyTheFirstContainerCounts) {
    PCGFixture fixture = waveSequenceFixture();
    // A copy with fourteen banks, which would be refused if it were the one consulted.
    FixtureChunk second = *fixture.root().find("WSQ1");
    second.children.pop_back();
    fixture.root().children.push_back(second);
    EXPECT_EQ(resolve(fixture.bytes(), 0)->name, "Abc");
}

// User bank 9 is child 9 of the container; its sequences are the numbers 406–437.
TEST(PCGWaveSequenceBankReader, DamagedUserBankNineIsNoticedOnlyWhenReached) {
    struct Row {
        const char* name;
        FixtureChunk bank;
    };
    const std::vector<Row> rows = {
        {"code of user bank 10", test::makeBank("WBK1", 32, 2216, kUserBankBase + 9)},
        {"preset code", test::makeBank("WBK1", 32, 2216, 0)},
        {"33 records", test::makeBank("WBK1", 33, 2216, kUserBankBase + 8)},
        {"31 records", test::makeBank("WBK1", 31, 2216, kUserBankBase + 8)},
        {"records of 2,215 bytes", test::makeBank("WBK1", 32, 2215, kUserBankBase + 8)},
        {"payload too short for its header", FixtureChunk::leaf("WBK1", Bytes(8, 0))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PCGFixture fixture = waveSequenceFixture();
        waveSequenceBanks(fixture)[9] = row.bank;
        const Bytes file = fixture.bytes();
        // Number 405 is the last record of the bank before, so it still resolves. 597 lies in an
        // intact bank and 598 in none, yet both are refused, because the damaged bank comes before
        // them.
        EXPECT_EQ(resolve(file, 405), (PCGWaveSequenceAddress{405, kUserBankBase + 7, 31, ""}));
        test::expectSetListUnsupportedLayout([&] { resolve(file, 406); });
        test::expectSetListUnsupportedLayout([&] { resolve(file, 597); });
        test::expectSetListUnsupportedLayout([&] { resolve(file, 598); });
    }
}

TEST(PCGWaveSequenceBankReader, DamagedPresetBankIsRefusedForTheFirstNumber) {
    PCGFixture fixture = waveSequenceFixture();
    // Count and record size are those of the preset bank; only the code belongs to a user bank.
    waveSequenceBanks(fixture)[0] = test::makeBank("WBK1", 150, 2216, kUserBankBase);
    test::expectSetListUnsupportedLayout([&] { resolve(fixture.bytes(), 0); });
}

TEST(PCGWaveSequenceBankReader, ReadsFromAFile) {
    const test::TemporaryDirectory folder;
    const auto path = waveSequenceFixture().write(folder.path());
    EXPECT_EQ(PCGWaveSequenceBankReader::resolve(path, 182),
              (PCGWaveSequenceAddress{182, kUserBankBase + 1, 0, "ABCDEFGHIJKLMNOPQRSTUVWX"}));

    EXPECT_THROW(PCGWaveSequenceBankReader::resolve(folder / "missing.PCG", 0), FileError);
    const auto garbage = PCGFixture::minimal().write(folder.path(), "Garbage.PCG");
    // One byte below 28, the smallest size accepted for a PCG file.
    std::filesystem::resize_file(garbage, 27);
    EXPECT_THROW(PCGWaveSequenceBankReader::resolve(garbage, 0), PCGReadError);
}

} // namespace
} // namespace tessaro
