/*
 * Checks how one wave sequence or drum kit record is found in a file, and how the sample
 * references inside it are decoded. The lookup tests change a fixture, serialise it, parse the
 * bytes into a chunk tree and pass both to record(), so fixture changes must come before bytes().
 * The decoding tests mostly hand a bare record to samples(), whose results carry offsets relative
 * to the record. Two errors are kept apart throughout: invalidReference for something that is not
 * there or names nothing, and unsupportedLayout for data of the wrong shape.
 */
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGErrors.h"
#include "PCG/PCGSecondaryReader.h"
#include "Samples/SampleReadError.h"
#include "Support/Files.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGSecondaryFixture.h"
#include "Tests/Support/Printers.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <fmt/format.h>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace tessaro {

namespace {

using test::FixtureChunk;
using test::PCGFixture;
using namespace test::PCGSecondaryFixture;
using test::PCGLayout::kDrumKitRecordBytes;
using test::PCGLayout::kWaveSequenceRecordBytes;

constexpr auto waveSequenceKind = PCGSecondaryKind::waveSequence;
constexpr auto drumKitKind = PCGSecondaryKind::drumKit;
using SampleReadCase = SampleReadError::Case;

// Gives a writable view into the fixture itself, so what is written through it appears in the next
// bytes(). The bank must have been added before.
std::span<std::uint8_t> fixtureRecord(PCGFixture& fixture, const PCGSecondaryAddress& address) {
    const int bank = static_cast<int>(address.bank);
    const int index = static_cast<int>(address.index);
    return address.kind == waveSequenceKind ? fixture.waveSequenceRecord(bank, index)
                                            : fixture.drumKitRecord(bank, index);
}

// Gives a record a name of its own, so that a record found at the wrong place shows.
void mark(PCGFixture& fixture, const PCGSecondaryAddress& address) {
    // Wave sequence 3/5 becomes "W03:005" and drum kit 1/0 "D01:000", so kind, bank and index can
    // all be told from the name.
    const auto name = test::nameField(fmt::format(
        "{}{:02}:{:03}", address.kind == waveSequenceKind ? 'W' : 'D', address.bank, address.index));
    std::copy(name.begin(), name.end(), fixtureRecord(fixture, address).begin());
}

// Turns an expected exception into a value that can be compared: the case of a SampleReadError, or
// an empty optional if the operation succeeds. Exceptions of other types pass through and fail the
// test.
template <typename Operation>
std::optional<SampleReadCase> failure(Operation operation) {
    try {
        operation();
    } catch (const SampleReadError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

// Returns the first child with the tag, by reference, so that a test can alter the tree in place.
// The tag must be present, because the search result is dereferenced directly.
PCGChunk& child(PCGChunk& parent, std::string_view tag) {
    return *std::find_if(parent.children.begin(), parent.children.end(),
                         [&](const PCGChunk& chunk) { return chunk.tag == tag; });
}

TEST(PCGSecondaryReader, FindsRecordsByBankCodeAndIndex) {
    PCGFixture fixture = PCGFixture::minimal();
    // The gaps make bank number and position differ: wave sequence bank 3 is third in the file and
    // bank 14 fourth. A lookup by position instead of by code would return the wrong record.
    const std::vector<int> waveSequenceBanks = {0, 1, 3, 14};
    const std::vector<int> drumKitBanks = {0, 1, 14};
    for (int bank : waveSequenceBanks) {
        fixture.addWaveSequenceBank(bank);
    }
    for (int bank : drumKitBanks) {
        fixture.addDrumKitBank(bank);
    }
    struct Row {
        PCGSecondaryAddress address;
        std::size_t bankPosition; // among the banks of the kind, in file order
        std::size_t recordBytes;
    };
    const std::vector<Row> rows = {
        {{waveSequenceKind, 0, 0}, 0, 2216},   {{waveSequenceKind, 0, 149}, 0, 2216},
        {{waveSequenceKind, 1, 0}, 1, 2216},   {{waveSequenceKind, 3, 5}, 2, 2216},
        {{waveSequenceKind, 14, 31}, 3, 2216}, {{drumKitKind, 0, 39}, 0, 38424},
        {{drumKitKind, 1, 0}, 1, 38424},       {{drumKitKind, 14, 15}, 2, 38424},
    };
    for (const Row& row : rows) {
        // All records are marked before the file is serialised; a later mark would be missing from
        // the data.
        mark(fixture, row.address);
    }
    const Bytes data = fixture.bytes();
    const PCGChunk root = PCGChunkReader::read(data);

    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.address));
        const PCGChunk& bank =
            *root.descendants(row.address.kind == waveSequenceKind ? "WBK1" : "DBK1")[row.bankPosition];
        const PCGSecondaryRecord found = PCGSecondaryReader::record(row.address, data, root);
        EXPECT_EQ(found.bank, bank);
        // Records start 24 bytes after the bank's offset and follow each other without gaps, so
        // wave sequence 3/5 lies at 24 + 5 * 2216 = 11104 from it.
        EXPECT_EQ(found.offset,
                  bank.offset + 24 + row.recordBytes * static_cast<std::size_t>(row.address.index));
        const auto expected = fixtureRecord(fixture, row.address);
        // The first comparison shows that the right record was found, the second that the reported
        // offset leads to the same bytes in the file.
        EXPECT_TRUE(std::equal(found.bytes.begin(), found.bytes.end(), expected.begin(), expected.end()));
        EXPECT_TRUE(std::equal(found.bytes.begin(), found.bytes.end(), data.begin() + found.offset));
    }
}

// A bank header needs 12 payload bytes; a shorter child before the bank must not be read as one.
TEST(PCGSecondaryReader, ChildTooShortForABankHeaderIsPassedOver) {
    PCGFixture fixture = PCGFixture::minimal();
    fixture.addWaveSequenceBank(1);
    mark(fixture, {waveSequenceKind, 1, 2});
    auto& banks = fixture.root().find("WSQ1")->children;
    // The stub carries the right tag, and its bytes are the first three of 0x00020000, the code of
    // bank 1, written high byte first. It stands in front so that the search meets it before the
    // real bank.
    banks.insert(banks.begin(), FixtureChunk::leaf("WBK1", Bytes{0x00, 0x02, 0x00}));
    const Bytes data = fixture.bytes();

    const PCGSecondaryRecord found =
        PCGSecondaryReader::record({waveSequenceKind, 1, 2}, data, PCGChunkReader::read(data));
    EXPECT_TRUE(std::equal(found.bytes.begin(), found.bytes.end(), fixture.waveSequenceRecord(1, 2).begin()));
}

TEST(PCGSecondaryReader, MissingOrMalformedBanksAreRefused) {
    struct Row {
        std::string fault;
        std::function<void(PCGFixture&)> build;
        PCGSecondaryAddress address;
        SampleReadCase expected;
        // Runs on the parsed tree, after the file has been built, for states that the chunk reader
        // itself would not produce. By default it does nothing.
        std::function<void(PCGChunk&)> alterTree = [](PCGChunk&) {};
    };
    // Returns a function that overwrites an existing bank, so the bank must be added first. Tag,
    // code and bank are captured by value because the function is called after replaceBank has
    // returned.
    const auto replaceBank = [](std::string tag, std::uint32_t code, FixtureChunk bank) {
        return [=](PCGFixture& fixture) { *fixture.root().bank(tag, code) = bank; };
    };
    // A bank that cannot be found gives invalidReference; one that is found but has the wrong tag,
    // count, record size or length gives unsupportedLayout.
    const std::vector<Row> rows = {
        {"no container of the kind",
         [](PCGFixture& f) { f.addDrumKitBank(0); },
         {waveSequenceKind, 0, 0},
         SampleReadCase::invalidReference},
        {"no bank with the code",
         [](PCGFixture& f) { f.addWaveSequenceBank(0).addWaveSequenceBank(1); },
         {waveSequenceKind, 2, 0},
         SampleReadCase::invalidReference},
        // The broken bank would give unsupportedLayout if it were searched at all.
        {"invalid address is refused before the search",
         [](PCGFixture& f) {
             f.addDrumKitBank(0);
             f.root().bank("DBK1", 0)->payload.push_back(0);
         },
         {drumKitKind, 0, 40},
         SampleReadCase::invalidReference},
        {"wanted bank only in a second container",
         [](PCGFixture& f) {
             // The bank in the second container is well formed, so the refusal shows that only the
             // first container of the kind is searched.
             f.addDrumKitBank(0);
             auto& children = f.root().children;
             children.insert(
                 children.end() - 1, // after the first container, before the set lists
                 FixtureChunk::node("DKT1", {test::makeBank("DBK1", 16, kDrumKitRecordBytes, 0x20000)}));
         },
         {drumKitKind, 1, 0},
         SampleReadCase::invalidReference},
        // The chunk reader admits only "WBK1" below "WSQ1", so the parsed tree is altered instead.
        {"bank found by its code carries another tag",
         [](PCGFixture& f) { f.addWaveSequenceBank(2); },
         {waveSequenceKind, 2, 0},
         SampleReadCase::unsupportedLayout,
         [](PCGChunk& root) { child(root, "WSQ1").children.front().tag = "DBK1"; }},
        {"user bank with 31 records",
         [&](PCGFixture& f) {
             // Count and payload of the replacement agree with each other; it is refused because a
             // user bank of wave sequences must hold exactly 32 records.
             f.addWaveSequenceBank(1);
             replaceBank("WBK1", 0x20000, test::makeBank("WBK1", 31, kWaveSequenceRecordBytes, 0x20000))(f);
         },
         {waveSequenceKind, 1, 0},
         SampleReadCase::unsupportedLayout},
        {"preset bank with a user bank's count",
         [&](PCGFixture& f) {
             // The preset bank of drum kits must hold 40 records, and 16 is the count of a user
             // bank.
             f.addDrumKitBank(0);
             replaceBank("DBK1", 0, test::makeBank("DBK1", 16, kDrumKitRecordBytes, 0))(f);
         },
         {drumKitKind, 0, 0},
         SampleReadCase::unsupportedLayout},
        {"drum-kit bank with wave-sequence records",
         [&](PCGFixture& f) {
             // The count of 16 is right for bank 1, but the records are 2,216 bytes long instead
             // of 38,424.
             f.addDrumKitBank(1);
             replaceBank("DBK1", 0x20000, test::makeBank("DBK1", 16, kWaveSequenceRecordBytes, 0x20000))(f);
         },
         {drumKitKind, 1, 0},
         SampleReadCase::unsupportedLayout},
        {"payload one byte longer than its records",
         [](PCGFixture& f) {
             // Record 0 lies wholly inside the payload, and yet the extra byte makes the call
             // fail: the length must be exactly 12 + 32 * 2216 = 70924.
             f.addWaveSequenceBank(3);
             f.root().bank("WBK1", 0x20002)->payload.push_back(0);
         },
         {waveSequenceKind, 3, 0},
         SampleReadCase::unsupportedLayout},
        {"payload one byte shorter than its last record",
         [](PCGFixture& f) {
             f.addWaveSequenceBank(3);
             f.root().bank("WBK1", 0x20002)->payload.pop_back();
         },
         {waveSequenceKind, 3, 31},
         SampleReadCase::unsupportedLayout},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        PCGFixture fixture = PCGFixture::minimal();
        row.build(fixture);
        // The bytes are taken before alterTree runs, so an altered tree no longer matches them,
        // which is what such a row needs.
        const Bytes data = fixture.bytes();
        PCGChunk root = PCGChunkReader::read(data);
        row.alterTree(root);
        EXPECT_EQ(failure([&] { PCGSecondaryReader::record(row.address, data, root); }), row.expected);
    }
}

// A tree parsed from other bytes than the ones passed must not lead the reader past the buffer.
TEST(PCGSecondaryReader, TreeThatRunsPastTheBytesIsRefused) {
    PCGFixture fixture = PCGFixture::minimal();
    fixture.addWaveSequenceBank(0).addWaveSequenceBank(1);
    const Bytes data = fixture.bytes();
    const PCGChunk root = PCGChunkReader::read(data);
    const PCGChunk& secondBank = *root.descendants("WBK1")[1];

    // The first bank is whole, but the buffer ends 16 bytes into the second, inside the 24 bytes
    // before its records. A bank cut off by the end of the buffer is refused, unlike a child whose
    // own size is too small for a header, which is passed over.
    const Bytes cutInSearch(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(secondBank.offset + 16));
    EXPECT_EQ(failure([&] {
                  PCGSecondaryReader::record({waveSequenceKind, 1, 0}, cutInSearch, root);
              }),
              SampleReadCase::unsupportedLayout);
    // Here the bank's header can be read and just the last byte of record 31 is missing.
    const Bytes cutInRecords(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(secondBank.end() - 1));
    EXPECT_EQ(failure([&] {
                  PCGSecondaryReader::record({waveSequenceKind, 1, 31}, cutInRecords, root);
              }),
              SampleReadCase::unsupportedLayout);
}

TEST(PCGSecondaryReader, ReadsARecordFromAFile) {
    const test::TemporaryDirectory folder;
    PCGFixture fixture = PCGFixture::minimal();
    fixture.addWaveSequenceBank(3);
    mark(fixture, {waveSequenceKind, 3, 5});
    const auto path = fixture.write(folder.path());

    // This overload opens and parses the file itself and gives back the record's bytes alone,
    // without bank or offset.
    const Bytes bytes = PCGSecondaryReader::record({waveSequenceKind, 3, 5}, path);
    const auto expected = fixture.waveSequenceRecord(3, 5);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected.begin(), expected.end()));

    // A file that cannot be opened and one that is not a PCG file fail with different exception
    // types, neither of them a SampleReadError.
    EXPECT_THROW(PCGSecondaryReader::record({waveSequenceKind, 3, 5}, folder / "Missing.PCG"), FileError);
    const Bytes notAPCG(64, 0x55);
    const auto other = folder / "Other.PCG";
    std::FILE* file = std::fopen(other.c_str(), "wb");
    // A fatal check, because writing through a null file pointer would crash the test program.
    ASSERT_NE(file, nullptr);
    std::fwrite(notAPCG.data(), 1, notAPCG.size(), file);
    // Closing writes out the buffered bytes; before that the reader could find an empty file.
    std::fclose(file);
    EXPECT_THROW(PCGSecondaryReader::record({waveSequenceKind, 3, 5}, other), PCGReadError);
}

// The references of records inside a whole file, and the file places they name for a rewrite.
TEST(PCGSecondaryReader, DecodesReferencesBuiltIntoAFile) {
    PCGFixture fixture = PCGFixture::minimal();
    fixture.addDrumKitBank(1).addWaveSequenceBank(2);
    const auto kit = fixture.drumKitRecord(1, 3);
    // The slots are filled out of order, while the result must be sorted by element. Numbers 0 and
    // 0xFFFF are both ordinary references, since bit 0 of the slot alone decides whether there is
    // one.
    setDrumKitSample(kit, 1, 1, kROMStereoBank, 0x1234);
    setDrumKitSample(kit, 127, 7, kUserBank, 0xFFFF);
    setDrumKitSample(kit, 5, 3, kSamplingRAMBank, 0);
    kit[drumKitEntryOffset(5, 3)] = 0xFF; // other type bits do not matter
    setDrumKitSample(kit, 0, 0, kUserBank, 7);
    kit[drumKitEntryOffset(0, 0)] = 0xFE; // bit 0 clear: no reference
    const auto sequence = fixture.waveSequenceRecord(2, 7);
    // The largest position is 1, so steps 0 and 1 are in use and the untouched steps after them
    // are not decoded.
    setWaveSequenceStepPositions(sequence, {1, 0, 0, 0});
    setWaveSequenceStep(sequence, 0, kROMBank, 300);
    setWaveSequenceStep(sequence, 1, kUserBank, 0x0102);
    const Bytes data = fixture.bytes();
    const PCGChunk root = PCGChunkReader::read(data);

    const PCGSecondaryRecord kitRecord = PCGSecondaryReader::record({drumKitKind, 1, 3}, data, root);
    const std::vector<PCGSecondarySample> kitSamples =
        PCGSecondaryReader::samples(kitRecord.bytes, drumKitKind);
    // The element is key * 8 + slot, so key 5, slot 3 gives 43. Keys are 300 bytes apart and slots
    // 34, which puts the number at 42 + 300 * 5 + 34 * 3 = 1644. The last value is the place of
    // the bank id in bits: it starts 17 bytes before the number, and (1644 - 17) * 8 = 13016.
    const std::vector<PCGSecondarySample> expectedKit = {
        {9, SampleBankIdentity(kROMStereoBank), 0x1234, 376, 2872},
        {43, SampleBankIdentity(kSamplingRAMBank), 0, 1644, 13016},
        {1023, SampleBankIdentity(kUserBank), 65535, 38380, 306904},
    };
    EXPECT_EQ(kitSamples, expectedKit);

    const PCGSecondaryRecord sequenceRecord =
        PCGSecondaryReader::record({waveSequenceKind, 2, 7}, data, root);
    const std::vector<PCGSecondarySample> sequenceSamples =
        PCGSecondaryReader::samples(sequenceRecord.bytes, waveSequenceKind);
    // Steps are 34 bytes apart, so the numbers lie at 58 and 92. The bank id again starts 17 bytes
    // earlier: (58 - 17) * 8 = 328.
    const std::vector<PCGSecondarySample> expectedSequence = {
        {0, SampleBankIdentity(kROMBank), 300, 58, 328},
        {1, SampleBankIdentity(kUserBank), 0x0102, 92, 600},
    };
    EXPECT_EQ(sequenceSamples, expectedSequence);

    // The offsets lead back to the bytes of the file that a rewrite would change.
    const PCGSecondarySample& first = kitSamples.front();
    // Offsets in a sample count from the start of its record, so the record's own offset is added
    // to reach the file. The number is stored low byte first.
    EXPECT_EQ(data[kitRecord.offset + first.numberOffset], 0x34);
    EXPECT_EQ(data[kitRecord.offset + first.numberOffset + 1], 0x12);
    const auto id = bankID(kROMStereoBank);
    // The place of the bank id is given in bits and has to be divided by 8 to index bytes.
    EXPECT_TRUE(std::equal(id.begin(), id.end(), data.begin() + kitRecord.offset + first.bankBitOffset / 8));
}

// A record filled with references in all 64 steps, so that the number of results shows the steps visited.
Bytes fullWaveSequence() {
    Bytes record(kWaveSequenceRecordBytes, 0);
    for (int step = 0; step < 64; ++step) {
        // Each step's sample number equals its own index, so a result read from the wrong step
        // shows at once.
        setWaveSequenceStep(record, step, kUserBank, static_cast<std::uint16_t>(step));
    }
    return record;
}

TEST(PCGSecondaryReader, WaveSequenceStepPositionsBoundTheStepsVisited) {
    struct Row {
        std::array<std::uint8_t, 4> positions;
        std::uint8_t byte28;
        std::uint8_t byte30;
        std::size_t visited;
    };
    // The steps in use run from 0 to the largest of the four positions, whichever field holds it:
    // 3, 7, 0, 5 gives 8 steps and 0, 0, 9, 2 gives 10. If byte 28 or byte 30 is not zero, all 64
    // steps are in use whatever the positions say.
    const std::vector<Row> rows = {
        {{3, 7, 0, 5}, 0, 0, 8},  {{0, 0, 0, 0}, 0, 0, 1},  {{0, 0, 0, 63}, 0, 0, 64},
        {{0, 0, 9, 2}, 0, 0, 10}, {{3, 7, 0, 5}, 0, 1, 64}, {{3, 7, 0, 5}, 0x80, 0, 64},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(fmt::format("positions {}, bytes 28/30 = {}/{}", fmt::join(row.positions, " "),
                                 row.byte28, row.byte30));
        Bytes record = fullWaveSequence();
        setWaveSequenceStepPositions(record, row.positions);
        setWaveSequenceLengthBytes(record, row.byte28, row.byte30);
        const auto found = PCGSecondaryReader::samples(record, waveSequenceKind);
        ASSERT_EQ(found.size(), row.visited);
        for (std::size_t step = 0; step < found.size(); ++step) {
            EXPECT_EQ(found[step].element, static_cast<int>(step));
            EXPECT_EQ(found[step].number, static_cast<int>(step));
        }
    }
}

TEST(PCGSecondaryReader, WaveSequenceStepPositionOf64IsRefused) {
    // 63 is the highest step, so 64 is the first bad position. Each field is tried alone while the
    // other three hold 1, which shows that all four are checked.
    for (std::size_t which = 0; which < 4; ++which) {
        for (const std::uint8_t position : {std::uint8_t{64}, std::uint8_t{0xFF}}) {
            std::array<std::uint8_t, 4> positions{1, 1, 1, 1};
            positions[which] = position;
            Bytes record = fullWaveSequence();
            setWaveSequenceStepPositions(record, positions);
            setWaveSequenceLengthBytes(record, 1, 1); // all steps in use: the positions are checked anyway
            EXPECT_EQ(failure([&] { PCGSecondaryReader::samples(record, waveSequenceKind); }),
                      SampleReadCase::unsupportedLayout)
                << "position " << int{position} << " in field " << which;
        }
    }
}

TEST(PCGSecondaryReader, WaveSequenceStepTypesDecideReferences) {
    Bytes record = fullWaveSequence();
    // Steps 0 to 7 are in use, which leaves step 9 outside.
    setWaveSequenceStepPositions(record, {7, 0, 0, 0});
    setWaveSequenceStepTypeByte(record, 1, 0x01);
    setWaveSequenceStepTypeByte(record, 2, 0x02);
    setWaveSequenceStepTypeByte(record, 3, 0xFD); // low bits 1: no reference
    setWaveSequenceStepTypeByte(record, 4, 0xFC); // low bits 0: a reference
    setWaveSequenceStepTypeByte(record, 9, 0x03); // type 3 beyond the steps in use is never looked at
    std::vector<int> elements;
    for (const PCGSecondarySample& sample : PCGSecondaryReader::samples(record, waveSequenceKind)) {
        elements.push_back(sample.element);
    }
    // Steps 1 and 2 drop out through types 1 and 2, and step 3 because 0xFD ends in the bits 01.
    // Step 4 stays, since 0xFC ends in 00; only the two low bits are the type.
    EXPECT_EQ(elements, (std::vector<int>{0, 4, 5, 6, 7}));

    // Type 3 inside the steps in use fails the whole call, although earlier steps decoded.
    setWaveSequenceStepTypeByte(record, 6, 0x03);
    EXPECT_EQ(failure([&] { PCGSecondaryReader::samples(record, waveSequenceKind); }),
              SampleReadCase::unsupportedLayout);
}

TEST(PCGSecondaryReader, DrumKitWithoutReferenceBitsHasNoSamples) {
    Bytes record(kDrumKitRecordBytes, 0);
    for (int key = 0; key < 128; ++key) {
        for (int slot = 0; slot < 8; ++slot) {
            record[drumKitEntryOffset(key, slot)] = 0xFE; // every bit but bit 0
            // Puts a non-zero byte at the start of the slot's bank id, so the slot looks filled
            // and only the clear bit 0 keeps it out of the list.
            record[drumKitEntryOffset(key, slot) + 1] = 0x4B;
        }
    }
    EXPECT_TRUE(PCGSecondaryReader::samples(record, drumKitKind).empty());
}

TEST(PCGSecondaryReader, RecordsOfTheWrongLengthOrWithRefusedBanksFail) {
    struct Row {
        std::string fault;
        std::function<Bytes()> record;
        PCGSecondaryKind kind;
        SampleReadCase expected;
    };
    // The length must match the kind exactly. The two wave sequences that are off by one are
    // filled with 0x01, which gives positions in range and steps of type 1, so nothing but their
    // length can cause the refusal.
    const std::vector<Row> rows = {
        {"empty", [] { return Bytes{}; }, waveSequenceKind, SampleReadCase::unsupportedLayout},
        {"wave sequence one byte short", [] { return Bytes(kWaveSequenceRecordBytes - 1, 0x01); },
         waveSequenceKind, SampleReadCase::unsupportedLayout},
        {"wave sequence one byte long", [] { return Bytes(kWaveSequenceRecordBytes + 1, 0x01); },
         waveSequenceKind, SampleReadCase::unsupportedLayout},
        {"drum kit read as wave sequence", [] { return Bytes(kDrumKitRecordBytes, 0); }, waveSequenceKind,
         SampleReadCase::unsupportedLayout},
        {"drum kit one byte short", [] { return Bytes(kDrumKitRecordBytes - 1, 0); }, drumKitKind,
         SampleReadCase::unsupportedLayout},
        {"wave sequence read as drum kit", [] { return Bytes(kWaveSequenceRecordBytes, 0); }, drumKitKind,
         SampleReadCase::unsupportedLayout},
        // An untouched record's first step is a reference to the all-zero id.
        {"wave sequence step without bank id", [] { return Bytes(kWaveSequenceRecordBytes, 0); },
         waveSequenceKind, SampleReadCase::invalidReference},
        {"drum-kit reference to an id that is zero apart from its stereo bit",
         [] {
             // In a zeroed record bit 0 of each slot is clear, so the slot set here is the only
             // reference. Its id is not wholly zero, but the stereo bit does not count when the
             // reader decides whether a bank is named.
             Bytes record(kDrumKitRecordBytes, 0);
             setDrumKitSample(record, 60, 2, "00000000000000000000000000000001", 5);
             return record;
         },
         drumKitKind, SampleReadCase::invalidReference},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        const Bytes record = row.record();
        // Only the error matters here, so the decoded samples are dropped; a call that succeeded
        // would yield an empty optional and fail the comparison.
        EXPECT_EQ(failure([&] { PCGSecondaryReader::samples(record, row.kind); }), row.expected);
    }
}

} // namespace
} // namespace tessaro
