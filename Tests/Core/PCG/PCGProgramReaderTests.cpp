/*
 * Checks how PCGProgramReader decodes the 16 oscillator zones of an HD-1 program, from a parsed
 * tree with its bytes, from a bare record and from a file path. The helpers compute one set of
 * distinct zone values, which is both written into records and turned into the expected
 * references, so a zone read from the wrong place shows up as a difference. The refusal tests also
 * pin down the error type: a tree or file gives PCGSetListError, a bare record of the wrong size
 * SampleReadError.
 */
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGErrors.h"
#include "PCG/PCGProgramReader.h"
#include "Samples/SampleReadError.h"
#include "Support/Files.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGSecondaryFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <fmt/format.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tessaro {

// GoogleTest finds PrintTo by argument-dependent lookup in the namespace of the printed type. It
// therefore stands outside the unnamed namespace, where that lookup would not find it; static
// keeps it local all the same.
static void PrintTo(const PCGZoneReference& z, std::ostream* stream) {
    *stream << "oscillator " << z.oscillator << " zone " << z.zone << " at " << z.offset << ": mode "
            << z.mode << ", " << z.bankIdentityHex << " #" << z.multisampleIndexCandidate << ", "
            << z.raw22Hex;
}

namespace {

using test::FixtureChunk;
using test::PCGFixture;
using test::PCGLayout::kProgramRecordBytes;
namespace Records = test::PCGRecordFixture;
namespace Banks = test::PCGSecondaryFixture;

template <typename Operation>
std::optional<PCGSetListError::Case> layoutFailure(Operation operation) {
    return test::caughtErrorCase<PCGSetListError>(operation);
}

using test::programCode;

// The zone a program gets from writeDistinctZones: a mode, bank and number of its own for each zone.
struct ZoneValues {
    int mode;
    std::string bank;
    std::uint16_t number;
};

ZoneValues distinctZone(int program, int oscillator, int zone) {
    // Numbers the zones 0 to 15 across both oscillators. Program 2, oscillator 1, zone 3 gives n =
    // 11: mode 3, a bank ending in 0b and the number 0x1234 + 0x200 + 0xB = 0x143F. As n stays
    // below 0x100, the numbers of different programs do not collide.
    const int n = oscillator * 8 + zone;
    const std::string bank =
        n % 2 == 0 ? std::string(Banks::kUserBank) : fmt::format("4b4f524700000000000000004d5300{:02x}", n);
    return {n % 4, bank, static_cast<std::uint16_t>(0x1234 + 0x100 * program + n)};
}

void writeDistinctZones(std::span<std::uint8_t> record, int program) {
    for (int oscillator = 0; oscillator < 2; ++oscillator) {
        for (int zone = 0; zone < 8; ++zone) {
            const ZoneValues v = distinctZone(program, oscillator, zone);
            Records::setZone(record, oscillator, zone, v.mode, v.bank, v.number);
        }
    }
}

// Lists the zones in the reader's order, oscillator first and then zone. recordStart is the
// position of the record in the bytes passed to the reader, or 0 for a bare record.
std::vector<PCGZoneReference> expectedZones(int program, std::uint64_t recordStart) {
    std::vector<PCGZoneReference> zones;
    for (int oscillator = 0; oscillator < 2; ++oscillator) {
        for (int zone = 0; zone < 8; ++zone) {
            const ZoneValues v = distinctZone(program, oscillator, zone);
            PCGZoneReference reference;
            reference.oscillator = oscillator;
            reference.zone = zone;
            reference.offset = recordStart + Records::zoneOffset(oscillator, zone);
            reference.mode = v.mode;
            reference.bankIdentityHex = v.bank;
            reference.multisampleIndexCandidate = v.number;
            // The number doubles as a wave sequence index in mode 2 and in no other mode, where
            // the optional stays empty.
            if (v.mode == 2) {
                reference.waveSequenceIndexCandidate = v.number;
            }
            // Spells out the 22 raw bytes: mode, 16 bytes of bank, a zero, the number with its low
            // byte first, and two zeros. The number 0x143F appears as 3f14.
            reference.raw22Hex =
                fmt::format("{:02x}{}00{:02x}{:02x}0000", v.mode, v.bank, v.number & 0xFF, v.number >> 8);
            zones.push_back(reference);
        }
    }
    return zones;
}

TEST(PCGProgramReader, ReadsTheZonesOfTheHD1ProgramNamedByBankCodeAndIndex) {
    PCGFixture fixture = PCGFixture::minimal();
    // Out of id order, with an EXi bank among them: bank 5 has code 0x8000, 17 0x20000 and 30 0x2000D.
    fixture.addProgramBank(30).addProgramBank(1, PCGProgramEngine::exi).addProgramBank(5).addProgramBank(17);
    // The expected offsets need the bank's place in the tree, which follows the order of adding:
    // 30, 1, 5, 17. Bank 5 is therefore at position 2. The indexes 0 and 127 cover both ends of a
    // bank.
    struct Program {
        int bankID;
        int index;
        std::size_t bankPosition; // among the program banks of the tree
    };
    const std::vector<Program> programs = {{5, 3, 2}, {17, 0, 3}, {30, 127, 0}};
    for (std::size_t p = 0; p < programs.size(); ++p) {
        writeDistinctZones(fixture.programRecord(programs[p].bankID, programs[p].index), static_cast<int>(p));
    }
    const Bytes data = fixture.bytes();
    const PCGChunk root = PCGChunkReader::read(data);
    const auto& banks = root.descendants("PRG1").front()->children;

    for (std::size_t p = 0; p < programs.size(); ++p) {
        SCOPED_TRACE(testing::Message() << "program " << programs[p].bankID << ':' << programs[p].index);
        // The first record starts 24 bytes after the chunk's offset, and the records follow
        // without gaps. Index 3 of bank 5 starts 24 + 3 × 4,960 = 14,904 bytes in.
        const std::uint64_t recordStart =
            banks[programs[p].bankPosition].offset + 24 + kProgramRecordBytes * programs[p].index;
        EXPECT_EQ(PCGProgramReader::zones(root, data, programs[p].bankID, programs[p].index),
                  expectedZones(static_cast<int>(p), recordStart));
    }
}

TEST(PCGProgramReader, DecodesTheZonesOfABareRecord) {
    Bytes record = Records::blankProgram();
    const auto blank = PCGProgramReader::zones(record);
    ASSERT_EQ(blank.size(), 16U);
    for (const PCGZoneReference& zone : blank) {
        EXPECT_EQ(zone.mode, 0);
        EXPECT_EQ(zone.bankIdentityHex, std::string(32, '0'));
        EXPECT_EQ(zone.multisampleIndexCandidate, 0);
        EXPECT_EQ(zone.waveSequenceIndexCandidate, std::nullopt);
        EXPECT_EQ(zone.raw22Hex, std::string(44, '0'));
    }
    // Offsets from a bare record count from its first byte, which is why expectedZones gets a
    // start of 0 below.
    EXPECT_EQ(blank.front().offset, 2774U);
    EXPECT_EQ(blank.back().offset, 3394U);

    writeDistinctZones(record, 4);
    EXPECT_EQ(PCGProgramReader::zones(record), expectedZones(4, 0));
    // The zones of the oscillators a program plays are the first of all its zones.
    const std::vector<PCGZoneReference> all = PCGProgramReader::zones(record);
    for (const std::size_t oscillators : {0U, 1U, 2U, 3U}) {
        SCOPED_TRACE(oscillators);
        // Gives 0, 8, 16 and 16 zones for the four requests: asking for more than two oscillators
        // is capped, not refused.
        const auto count = static_cast<std::ptrdiff_t>(std::min<std::size_t>(oscillators, 2) * 8);
        EXPECT_EQ(PCGProgramReader::zones(record, oscillators),
                  std::vector<PCGZoneReference>(all.begin(), all.begin() + count));
    }

    // Only bits 0–1 of zone byte 0 are the mode.
    std::array<std::uint8_t, 22> bytes{};
    // 0xFE is 11111110 in binary, so its two lowest bits give mode 2 while the bits above are set
    // to show that they are ignored. Bytes 18 and 19 hold the number with the low byte first,
    // giving 0x1234.
    bytes[0] = 0xFE;
    bytes[18] = 0x34;
    bytes[19] = 0x12;
    Records::setZoneBytes(record, 1, 7, bytes);
    const PCGZoneReference last = PCGProgramReader::zones(record).back();
    EXPECT_EQ(last.mode, 2);
    EXPECT_EQ(last.multisampleIndexCandidate, 0x1234);
    EXPECT_EQ(last.waveSequenceIndexCandidate, 0x1234);

    for (const std::size_t size : {kProgramRecordBytes - 1, kProgramRecordBytes + 1, std::size_t{0}}) {
        SCOPED_TRACE(size);
        // Runs both overloads. The request for one oscillator must be refused as well, although it
        // would need fewer bytes than the whole record.
        for (const std::size_t oscillators : {2U, 1U}) {
            try {
                oscillators == 2 ? PCGProgramReader::zones(Bytes(size, 0))
                                 : PCGProgramReader::zones(Bytes(size, 0), oscillators);
                // Reached when zones returns normally; without it a missing exception would go
                // unnoticed.
                ADD_FAILURE() << "accepted";
            } catch (const SampleReadError& error) {
                EXPECT_EQ(error.errorCase(), SampleReadError::Case::unsupportedLayout);
            }
        }
    }
}

TEST(PCGProgramReader, KorgMSBankCodeOnlyForTheInstrumentsOwnBankForm) {
    // The last four digits are read as a hexadecimal number, so ffff gives 65,535. Since 0000
    // gives the valid code 0, callers have to test whether there is a value and not whether it is
    // zero. A wrong length, a non-hex digit, upper case or a different fixed part gives no value.
    const std::vector<std::pair<std::string, std::optional<int>>> rows = {
        {"4b4f524700000000000000004d530004", 4},
        {"4b4f524700000000000000004d530000", 0},
        {"4b4f524700000000000000004d53ffff", 0xFFFF},
        {"4b4f525800000000000000004d530004", std::nullopt}, // "KORX"
        {"4b4f524700000000000000004d540004", std::nullopt}, // "MT"
        {"4b4f524700000000000000004d5300040", std::nullopt},
        {"4b4f524700000000000000004d5300z4", std::nullopt},
        {"4B4F524700000000000000004D530004", std::nullopt},
        {std::string(Banks::kUserBank), std::nullopt},
    };
    for (const auto& [hex, expected] : rows) {
        SCOPED_TRACE(hex);
        PCGZoneReference zone;
        zone.bankIdentityHex = hex;
        EXPECT_EQ(zone.korgMSBankCode(), expected);
    }
}

TEST(PCGProgramReader, RefusesRequestsAndBanksOutsideTheLayout) {
    // The request values are 64 bits wide so that a row can pass a bank id which does not fit in
    // 32.
    struct Row {
        const char* fault;
        std::function<void(PCGFixture&)> build;
        std::int64_t bankID;
        std::int64_t index;
    };
    const auto withBanks = [](std::vector<int> bankIDs) {
        return [=](PCGFixture& f) {
            for (int bankID : bankIDs) {
                f.addProgramBank(bankID);
            }
        };
    };
    // Every row expects the same case, whether the request or the file is at fault. Bank id 2^32 +
    // 17 would become 17 if cut to 32 bits, and bank 17 is present, so such a cut would let it
    // through. Where two banks share a code the first one decides: the HD-1 bank behind the EXi
    // bank is not used.
    const std::vector<Row> rows = {
        {"bank id 6", withBanks({5, 17}), 6, 0},
        {"bank id 16", withBanks({5, 17}), 16, 0},
        {"bank id 31", withBanks({30}), 31, 0},
        {"negative bank id", withBanks({0}), -1, 0},
        {"bank id beyond 32 bits", withBanks({17}), (std::int64_t{1} << 32) + 17, 0},
        {"index 128", withBanks({0}), 0, 128},
        {"negative index", withBanks({0}), 0, -1},
        {"no program container", [](PCGFixture& f) { f.addCombiBank(0); }, 0, 0},
        {"no bank with the code", withBanks({0, 1}), 2, 0},
        {"EXi bank", [](PCGFixture& f) { f.addProgramBank(24, PCGProgramEngine::exi); }, 24, 0},
        {"EXi bank before an HD-1 bank of the same code",
         [](PCGFixture& f) { f.addProgramBank(3, PCGProgramEngine::exi).addProgramBank(3); }, 3, 0},
        {"records of 4,000 bytes",
         [](PCGFixture& f) { f.addChunk("PRG1", test::makeBank("PBK1", 128, 4000, programCode(2))); }, 2, 0},
        {"127 records",
         [](PCGFixture& f) { f.addChunk("PRG1", test::makeBank("PBK1", 127, 4960, programCode(2))); }, 2, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        PCGFixture fixture = PCGFixture::minimal();
        row.build(fixture);
        const Bytes data = fixture.bytes();
        const PCGChunk root = PCGChunkReader::read(data);
        EXPECT_EQ(layoutFailure([&] { PCGProgramReader::zones(root, data, row.bankID, row.index); }),
                  PCGSetListError::Case::unsupportedLayout);
    }
}

// A tree parsed from other bytes than the ones passed must not lead the reader past the buffer.
TEST(PCGProgramReader, TreeThatRunsPastTheBytesIsRefused) {
    PCGFixture fixture = PCGFixture::minimal();
    fixture.addProgramBank(0).addProgramBank(17);
    const Bytes data = fixture.bytes();
    const PCGChunk root = PCGChunkReader::read(data);

    // The tree still describes the full bank 17, the second PBK1 chunk, while the bytes end inside
    // it. The request is for record 127, the last one, so its end lies beyond each cut.
    for (const Bytes& cut : test::cutsInside(data, *root.descendants("PBK1")[1])) {
        SCOPED_TRACE(cut.size());
        EXPECT_EQ(layoutFailure([&] { PCGProgramReader::zones(root, cut, 17, 127); }),
                  PCGSetListError::Case::unsupportedLayout);
    }
}

TEST(PCGProgramReader, ReadsZonesFromAFile) {
    const test::TemporaryDirectory folder;
    PCGFixture fixture = PCGFixture::minimal();
    fixture.addProgramBank(20);
    writeDistinctZones(fixture.programRecord(20, 33), 1);
    const auto path = fixture.write(folder.path());
    const Bytes data = fixture.bytes();

    // The overload that takes a path must agree with parsing the same bytes by hand, including the
    // offsets, which count from the start of the file.
    EXPECT_EQ(PCGProgramReader::zones(path, 20, 33),
              PCGProgramReader::zones(PCGChunkReader::read(data), data, 20, 33));
    EXPECT_EQ(layoutFailure([&] { PCGProgramReader::zones(path, 21, 0); }),
              PCGSetListError::Case::unsupportedLayout);
    // A file that cannot be opened is reported as FileError, separate from the layout error for a
    // readable file without the bank.
    EXPECT_THROW(PCGProgramReader::zones(folder / "Missing.PCG", 20, 33), FileError);
}

} // namespace

} // namespace tessaro
