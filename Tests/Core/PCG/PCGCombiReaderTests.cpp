/*
 * Checks how PCGCombiReader finds a combi by bank id and index and decodes its sixteen timbres.
 * The tests write known timbre values into a PCGFixture, serialise it, parse the bytes with
 * PCGChunkReader and compare the references read with the values written. Fixture edits have to
 * come before the call to bytes(), because the reader works on that serialised buffer and on the
 * offsets in the parsed tree. The remaining tests cover the program-need rules, refused requests
 * and banks, buffers shorter than their tree, and reading by path.
 */
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGCombiReader.h"
#include "PCG/PCGErrors.h"
#include "Support/Files.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tessaro {

// GoogleTest finds this printer by argument-dependent lookup when a comparison fails, so it has to
// stay in the namespace of PCGTimbreReference; inside the unnamed namespace below it would not be
// found.
static void PrintTo(const PCGTimbreReference& r, std::ostream* stream) {
    *stream << "timbre " << r.timbre << " at " << r.offset << ": status " << r.statusCode << ", program "
            << r.programBankID << ':' << r.programIndex << (r.settings ? "" : ", no settings");
}

namespace {

using test::FixtureChunk;
using test::PCGFixture;
using test::PCGLayout::kCombiRecordBytes;
using test::PCGRecordFixture::FixtureTimbre;
namespace Records = test::PCGRecordFixture;

// An empty optional compares unequal to any case, so a comparison with an expected case also fails
// when the result holds no error.
template <typename Operation>
std::optional<PCGSetListError::Case> layoutFailure(Operation operation) {
    return test::caughtErrorCase<PCGSetListError>(operation);
}

using test::combiCode;

// A timbre whose every field depends on the combi and the timbre, so a block read from the wrong record
// or the wrong position shows.
FixtureTimbre distinctTimbre(int bankID, int index, int timbre) {
    // The formulas stay inside ranges the reader accepts: channel codes run from 0 to 16,
    // velocityLow starts at 1, and keyLow (at most 15) stays below keyHigh (at least 64). For bank
    // 3, index 4, timbre 1 they give program 13 of bank 21, status 1 and channel code 4.
    FixtureTimbre values;
    values.programIndex = (index * 3 + timbre) % 256;
    values.programBankID = 17 + (bankID + timbre) % 14;
    values.status = timbre % 8;
    values.midiChannel = (bankID + timbre) % 17;
    values.muted = timbre % 3 == 0;
    values.volume = 100 - timbre;
    values.transpose = timbre - 8;
    values.pan = 64 + bankID;
    values.keyLow = timbre;
    values.keyHigh = 127 - index % 64;
    values.velocityLow = 1 + timbre;
    values.velocityHigh = 120 + bankID % 8;
    return values;
}

PCGTimbreSettings settingsOf(const FixtureTimbre& v) {
    // The initialiser is positional and puts pan before transpose, the reverse of the order in
    // distinctTimbre. Swapping two integers here would still compile and would make correct
    // readings look wrong.
    return {v.midiChannel, v.muted,   v.volume,      v.pan,         v.transpose,
            v.keyLow,      v.keyHigh, v.velocityLow, v.velocityHigh};
}

TEST(PCGCombiReader, ReadsTheTimbresOfTheCombiNamedByBankCodeAndIndex) {
    PCGFixture fixture = PCGFixture::minimal();
    // Banks out of id order, so that a bank taken by position instead of by code shows; internal bank 3,
    // and user banks 7 and 13 (codes 0x20000 and 0x20006).
    for (int bankID : {13, 0, 7, 3}) {
        fixture.addCombiBank(bankID);
    }
    // A child too short for a bank header comes first and must be passed over, and a leaf before the
    // combi container puts the first bank's chunk header at file offset 1,000.
    auto& banks = fixture.root().find("CMB1")->children;
    // The reference points into the fixture tree. The insertion at the front of the root's
    // children further down can move the container it belongs to, so banks must not be used after
    // that.
    banks.insert(banks.begin(), FixtureChunk::leaf("CBK1", Bytes{0x00, 0x00, 0x00}));
    const std::size_t shortChunk = test::PCGLayout::kChunkHeaderBytes + 3;
    // The three chunk headers are those of the root, PAD1 and CMB1. With a 16-byte file header and
    // 12-byte chunk headers the padding is 1000 - 15 - 16 - 36 = 933 bytes.
    const std::size_t padding =
        1000 - shortChunk - test::PCGLayout::kFileHeaderBytes - 3 * test::PCGLayout::kChunkHeaderBytes;
    fixture.root().children.insert(fixture.root().children.begin(),
                                   FixtureChunk::leaf("PAD1", Bytes(padding, 0)));

    struct Combi {
        int bankID;
        int index;
        std::size_t bankPosition; // among the "CBK1" chunks of the tree, the short one first
    };
    // Positions follow the order in which the banks were added, 13, 0, 7, 3, shifted by one for
    // the short chunk. The indexes include both ends of a bank, 0 and 127.
    const std::vector<Combi> combis = {{13, 0, 1}, {0, 1, 2}, {7, 127, 3}, {3, 64, 4}};
    for (const Combi& combi : combis) {
        for (int t = 0; t < 16; ++t) {
            Records::setTimbre(fixture.combiRecord(combi.bankID, combi.index), t,
                               distinctTimbre(combi.bankID, combi.index, t));
        }
    }
    const Bytes data = fixture.bytes();
    const PCGChunk root = PCGChunkReader::read(data);

    for (const Combi& combi : combis) {
        SCOPED_TRACE(testing::Message() << "combi " << combi.bankID << ':' << combi.index);
        // Skips the 12-byte chunk header and the three 32-bit words of the bank header, then whole
        // records: index 64 starts 24 + 64 * 7,810 = 499,864 bytes after the bank's chunk header.
        const std::uint64_t recordStart = root.descendants("CBK1")[combi.bankPosition]->offset + 24 +
                                          kCombiRecordBytes * static_cast<std::size_t>(combi.index);
        std::vector<PCGTimbreReference> expected;
        for (int t = 0; t < 16; ++t) {
            const FixtureTimbre values = distinctTimbre(combi.bankID, combi.index, t);
            expected.push_back({t, recordStart + Records::timbreBlockOffset(t), values.status,
                                values.programBankID, values.programIndex, settingsOf(values)});
        }
        EXPECT_EQ(PCGCombiReader::timbres(root, data, combi.bankID, combi.index), expected);
    }
    const auto first = PCGCombiReader::timbres(root, data, 13, 0);
    // Literal offsets guard against an error shared by the reader and the fixture helpers: 1,000 +
    // 24 + 4,802 = 5,826 for timbre 0, and 15 blocks of 188 bytes further on, 8,646 for timbre 15.
    EXPECT_EQ(first.front().offset, 5826U);
    EXPECT_EQ(first.back().offset, 8646U);
}

TEST(PCGCombiReader, StatusAndMuteDecideWhichProgramsACombiNeeds) {
    struct Row {
        const char* name;
        int status;
        int midiChannel;
        bool muted;
        int velocityLow;
        int expectedStatus;
        bool expectSettings;
        bool internal;
        bool imported;
    };
    // The status sits in the top three bits of the byte and the channel code in the low five: 0x2F
    // is 001 01111, status 1 with channel 15, and 0xE0 is 111 00000, status 7 with channel 0.
    // Muting lifts the imported need but not the internal one, and it counts only if the settings
    // could be decoded. That is why the muted row with velocity 0 still needs its imported
    // program.
    const std::vector<Row> rows = {
        {"byte 2 = 0x2F: INT on channel code 15", 1, 15, false, 1, 1, true, true, true},
        {"byte 2 = 0xE0: status 7", 7, 0, false, 1, 7, true, false, false},
        {"INT muted", 1, 0, true, 1, 1, true, true, false},
        {"INT muted, velocity 0 refuses the settings", 1, 0, true, 0, 1, false, true, true},
        {"INT, channel code 17 refuses the settings", 1, 17, false, 1, 1, false, true, true},
        {"BTH", 2, 16, false, 1, 2, true, true, true},
        {"BTH muted", 2, 3, true, 1, 2, true, true, false},
        {"Off", 0, 0, false, 1, 0, true, false, false},
        {"EXT", 3, 0, false, 1, 3, true, false, false},
        {"EX2", 4, 0, false, 1, 4, true, false, false},
    };
    PCGFixture fixture = PCGFixture::minimal();
    fixture.addCombiBank(5);
    for (std::size_t t = 0; t < rows.size(); ++t) {
        FixtureTimbre values;
        values.programIndex = 42;
        values.programBankID = 18;
        values.status = rows[t].status;
        values.midiChannel = rows[t].midiChannel;
        values.muted = rows[t].muted;
        values.velocityLow = rows[t].velocityLow;
        Records::setTimbre(fixture.combiRecord(5, 9), static_cast<int>(t), values);
    }
    const Bytes data = fixture.bytes();
    const auto timbres = PCGCombiReader::timbres(PCGChunkReader::read(data), data, 5, 9);

    for (std::size_t t = 0; t < rows.size(); ++t) {
        SCOPED_TRACE(rows[t].name);
        const PCGTimbreReference& timbre = timbres[t];
        EXPECT_EQ(timbre.statusCode, rows[t].expectedStatus);
        EXPECT_EQ(timbre.settings.has_value(), rows[t].expectSettings);
        EXPECT_EQ(timbre.programBankID, 18);
        EXPECT_EQ(timbre.programIndex, 42);
        EXPECT_EQ(timbre.requiresInternalProgram(), rows[t].internal);
        EXPECT_EQ(timbre.requiresImportedProgram(), rows[t].imported);
    }
    EXPECT_EQ(timbres[0].settings->midiChannelCode, 15);
}

TEST(PCGCombiReader, RefusesRequestsAndBanksOutsideTheLayout) {
    struct Row {
        const char* fault;
        std::function<void(PCGFixture&)> build;
        std::int64_t bankID;
        std::int64_t index;
    };
    // The inner lambda copies bankID, since it runs in the loop below, long after the outer call
    // and its parameter are gone.
    const auto withBank = [](int bankID) { return [=](PCGFixture& f) { f.addCombiBank(bankID); }; };
    // A damaged bank first and a sound one with the same code after it: the first one decides.
    const auto damagedThenSound = [](std::uint32_t count, std::uint32_t recordBytes,
                                     std::uint32_t countField) {
        return [=](PCGFixture& f) {
            FixtureChunk damaged = test::makeBank("CBK1", count, recordBytes, combiCode(2));
            // Byte 3 is the low byte of the big-endian record count, so the stated count can
            // differ from the number of records present. In the first damaged row the header
            // claims 128 records while the payload holds 127.
            damaged.payload[3] = static_cast<std::uint8_t>(countField);
            f.addChunk("CMB1", std::move(damaged));
            f.addCombiBank(2);
        };
    };
    // Bank ids end at 13 and indexes at 127. The last row has a header that agrees with its
    // payload and is still refused, so a bank must hold exactly 128 records.
    const std::vector<Row> rows = {
        {"bank id 14", withBank(13), 14, 0},
        {"negative bank id", withBank(0), -1, 0},
        {"index 128", withBank(0), 0, 128},
        {"negative index", withBank(0), 0, -1},
        {"no combi container", [](PCGFixture& f) { f.addProgramBank(0); }, 0, 0},
        {"no bank with the code", [](PCGFixture& f) { f.addCombiBank(0).addCombiBank(1); }, 2, 0},
        {"payload one record short", damagedThenSound(127, 7810, 128), 2, 0},
        {"record size 7,809", damagedThenSound(128, 7809, 128), 2, 0},
        {"127 records", damagedThenSound(127, 7810, 127), 2, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        PCGFixture fixture = PCGFixture::minimal();
        row.build(fixture);
        const Bytes data = fixture.bytes();
        const PCGChunk root = PCGChunkReader::read(data);
        EXPECT_EQ(layoutFailure([&] { PCGCombiReader::timbres(root, data, row.bankID, row.index); }),
                  PCGSetListError::Case::unsupportedLayout);
    }
}

TEST(PCGCombiReader, DecodesOneBlockOfTheTimbreSize) {
    Bytes record(kCombiRecordBytes);
    Records::setTimbre(record, 0, distinctTimbre(3, 4, 1));
    const auto block = Records::timbreBlock(record, 0);
    // The timbre number and offset are handed through, not derived from the block: the data lies
    // in slot 0 of the record, yet the result reports timbre 1 at 4,802. One byte less than the
    // 188 of a block is refused.
    const PCGTimbreReference reference = PCGCombiReader::timbre(block, 1, 4802);
    EXPECT_EQ(reference.timbre, 1);
    EXPECT_EQ(reference.offset, 4802u);
    EXPECT_EQ(reference.programBankID, distinctTimbre(3, 4, 1).programBankID);
    EXPECT_EQ(reference.settings, settingsOf(distinctTimbre(3, 4, 1)));
    EXPECT_EQ(layoutFailure([&] { PCGCombiReader::timbre(block.first(187), 0, 0); }),
              PCGSetListError::Case::unsupportedLayout);
}

// A tree parsed from other bytes than the ones passed must not lead the reader past the buffer.
TEST(PCGCombiReader, TreeThatRunsPastTheBytesIsRefused) {
    PCGFixture fixture = PCGFixture::minimal();
    fixture.addCombiBank(0).addCombiBank(1);
    const Bytes data = fixture.bytes();
    const PCGChunk root = PCGChunkReader::read(data);

    // Index 127 is the last record of the last bank, so even a cut that removes just the tail of
    // that bank takes away bytes the request covers.
    for (const Bytes& cut : test::cutsInside(data, *root.descendants("CBK1")[1])) {
        SCOPED_TRACE(cut.size());
        EXPECT_EQ(layoutFailure([&] { PCGCombiReader::timbres(root, cut, 1, 127); }),
                  PCGSetListError::Case::unsupportedLayout);
    }
}

TEST(PCGCombiReader, ReadsTimbresFromAFile) {
    const test::TemporaryDirectory folder;
    PCGFixture fixture = PCGFixture::minimal();
    fixture.addCombiBank(8);
    for (int t = 0; t < 16; ++t) {
        Records::setTimbre(fixture.combiRecord(8, 100), t, distinctTimbre(8, 100, t));
    }
    const auto path = fixture.write(folder.path());
    const Bytes data = fixture.bytes();

    // Reading by path must match reading from bytes. The failures differ by stage: FileError for a
    // file that is not there, PCGReadError for bytes that are no PCG file, and the layout error
    // for a readable file without the bank.
    EXPECT_EQ(PCGCombiReader::timbres(path, 8, 100),
              PCGCombiReader::timbres(PCGChunkReader::read(data), data, 8, 100));
    EXPECT_EQ(layoutFailure([&] { PCGCombiReader::timbres(path, 9, 0); }),
              PCGSetListError::Case::unsupportedLayout);
    EXPECT_THROW(PCGCombiReader::timbres(folder / "Missing.PCG", 8, 100), FileError);
    const auto other = test::writeFixtureFile(folder / "Other.PCG", Bytes(64, 0x55));
    EXPECT_THROW(PCGCombiReader::timbres(other, 8, 100), PCGReadError);
}

} // namespace

} // namespace tessaro
