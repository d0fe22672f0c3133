/*
 * Checks the list of all drum kits and wave sequences in a file, and the emptying of a single
 * record so that it refers to no sample. The catalog tests build a fixture, serialise it, parse
 * the chunks and read the entries from tree and bytes together. The emptying test fills records
 * with a recognisable byte first, so that each byte that was changed or kept can be told apart,
 * and uses PCGSecondaryReader::samples() to confirm that no reference is left.
 */
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGProgramSecondaryUses.h"
#include "PCG/PCGSecondaryCatalogReader.h"
#include "PCG/PCGSecondaryReader.h"
#include "Samples/SampleReadError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGSecondaryFixture.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace Secondary = test::PCGSecondaryFixture;

std::vector<PCGSecondaryCatalogEntry> catalogOf(const test::PCGFixture& fixture) {
    // The bytes are gone once this returns, so the entries have to own whatever the tests compare
    // afterwards.
    const Bytes data = fixture.bytes();
    return PCGSecondaryCatalogReader::entries(PCGChunkReader::read(data), data);
}

TEST(PCGSecondaryCatalogReader, ListsDrumKitsBeforeWaveSequencesInFlatOrderWithTheirStoredNames) {
    EXPECT_TRUE(catalogOf(test::PCGFixture::minimal()).empty());

    test::PCGFixture fixture = test::PCGFixture::minimal();
    // Bank 1 is added before bank 0, and the drum kits last, so the expected order cannot come
    // from the order of adding.
    fixture.addWaveSequenceBank(1).addWaveSequenceBank(0).addDrumKitBank(14);
    const auto name = [](std::span<std::uint8_t> record, std::string_view field) {
        // The whole 24-byte name field is cleared first, so a shorter name ends in zero bytes. A
        // field longer than 24 would run on into the data after the name.
        std::fill_n(record.begin(), 24, 0);
        std::copy(field.begin(), field.end(), record.begin());
    };
    name(fixture.waveSequenceRecord(0, 5), "  Pad 1");
    name(fixture.waveSequenceRecord(1, 0), "ABCDEFGHIJKLMNOPQRSTUVWX"); // no zero byte
    name(fixture.waveSequenceRecord(1, 1), "   ");
    name(fixture.waveSequenceRecord(1, 2), "K\xE4se");
    const std::vector<PCGSecondaryCatalogEntry> catalog = catalogOf(fixture);

    // One drum kit bank of 16 comes first, then 150 and 32 wave sequences. Wave sequence n is
    // therefore at 16 + n, and bank 1 begins at 16 + 150.
    ASSERT_EQ(catalog.size(), 16u + 150u + 32u);
    EXPECT_EQ(catalog[0].address, (PCGSecondaryAddress{PCGSecondaryKind::drumKit, 14, 0}));
    for (std::size_t index = 16; index < catalog.size(); ++index) {
        ASSERT_EQ(catalog[index].address.kind, PCGSecondaryKind::waveSequence);
        ASSERT_EQ(catalog[index].address.numericIndex(), static_cast<std::int64_t>(index - 16));
    }
    // Leading spaces are dropped, a name of spaces alone becomes empty, a full field needs no
    // terminator, and byte E4 comes out as the letter it stands for in Latin-1.
    EXPECT_EQ(catalog[16 + 5].name, "Pad 1");
    EXPECT_EQ(catalog[16 + 150].name, "ABCDEFGHIJKLMNOPQRSTUVWX");
    EXPECT_EQ(catalog[16 + 151].name, "");
    EXPECT_EQ(catalog[16 + 152].name, "Käse");
    // The label counts within the bank: the last entry has flat number 181 but is shown as 031.
    EXPECT_EQ(catalog[16 + 5].addressLabel(), "INT 005");
    EXPECT_EQ(catalog[15].addressLabel(), "U-GG 015");
    EXPECT_EQ(catalog[16 + 150 + 31].addressLabel(), "U-A 031");
}

TEST(PCGSecondaryCatalogReader, BankCodesOutsideThePresetAndUserBanksAndShortBanksAreRefused) {
    // User bank n has the code 0x20000 + n - 1, so bank 14 ends the range at 0x2000D. The codes
    // tried lie just above it, just below 0x20000 and between the preset code 0 and the user
    // codes; count and record size are right, so only the code can be refused.
    for (const std::uint32_t code : {0x2000Eu, 0x1FFFFu, 0x10000u}) {
        test::PCGFixture fixture = test::PCGFixture::minimal();
        fixture.addChunk("WSQ1", test::makeBank("WBK1", 32, 2216, code));
        test::expectErrorCase<SampleReadError>([&] { catalogOf(fixture); },
                                               SampleReadError::Case::unsupportedLayout);
    }
    test::PCGFixture fixture = test::PCGFixture::minimal();
    // Ten bytes cannot hold the 12-byte bank header. The catalog refuses such a bank, whereas the
    // lookup of one record passes over it.
    fixture.addChunk("DKT1", test::FixtureChunk::leaf("DBK1", Bytes(10, 0)));
    test::expectErrorCase<SampleReadError>([&] { catalogOf(fixture); },
                                           SampleReadError::Case::unsupportedLayout);
}

TEST(SecondaryLibraryEditor, EmptiedWaveSequencesAndDrumKitsNameNoSampleAndKeepTheirOtherBytes) {
    Bytes wave(PCGSecondaryReader::kWaveSequenceRecordBytes, 0xAA);
    Secondary::setWaveSequenceStep(wave, 3, Secondary::kUserBank, 7);
    // Non-zero length bytes bring all 64 steps into use, so emptying only the first few steps
    // would not be enough.
    Secondary::setWaveSequenceLengthBytes(wave, 1, 1);
    const Bytes emptyWave = SecondaryLibraryEditor::empty(wave, PCGSecondaryKind::waveSequence);
    EXPECT_EQ(std::string(emptyWave.begin(), emptyWave.begin() + 24),
              std::string("Init WaveSequence") + std::string(7, '\0'));
    EXPECT_TRUE(PCGSecondaryReader::samples(emptyWave, PCGSecondaryKind::waveSequence).empty());
    const std::size_t step = Secondary::waveSequenceStepOffset(3);
    EXPECT_EQ(emptyWave[step] & 0x03, 1);
    // Only the two type bits of this byte change; type 1 marks a step that names no sample.
    EXPECT_EQ(emptyWave[step] & 0xFC, wave[step] & 0xFC);
    EXPECT_EQ(emptyWave[step + 20], 0xAA);
    for (const std::size_t header : {26, 27, 28, 30, 36, 37}) {
        EXPECT_EQ(emptyWave[header], 0) << header;
    }
    for (int each = 0; each < 64; ++each) {
        const std::size_t at = Secondary::waveSequenceStepOffset(each);
        ASSERT_EQ(emptyWave[at] & 0x03, 1) << each;
        // Bytes 1 to 19 of a step cover its bank id and sample number. They are cleared, while the
        // data from byte 20 on stays.
        ASSERT_TRUE(std::all_of(emptyWave.begin() + static_cast<std::ptrdiff_t>(at + 1),
                                emptyWave.begin() + static_cast<std::ptrdiff_t>(at + 20), [](auto b) { return b == 0; }))
            << each;
    }
    EXPECT_EQ(SecondaryLibraryEditor::empty(emptyWave, PCGSecondaryKind::waveSequence), emptyWave);

    // 0x55 has bit 0 set, so all 1,024 slots start out as references and each one has to be
    // switched off.
    Bytes kit(PCGSecondaryReader::kDrumKitRecordBytes, 0x55);
    Secondary::setDrumKitSample(kit, 127, 7, Secondary::kUserBank, 9);
    const Bytes emptyKit = SecondaryLibraryEditor::empty(kit, PCGSecondaryKind::drumKit);
    EXPECT_EQ(std::string(emptyKit.begin(), emptyKit.begin() + 24),
              std::string("Init Drumkit") + std::string(12, '\0'));
    EXPECT_TRUE(PCGSecondaryReader::samples(emptyKit, PCGSecondaryKind::drumKit).empty());
    const std::size_t slot = Secondary::drumKitEntryOffset(127, 7);
    EXPECT_EQ(emptyKit[slot], kit[slot] & 0xFE);
    EXPECT_EQ(emptyKit[slot + 20], 0x55);
    EXPECT_EQ(emptyKit.back(), 0x55);
    for (int key = 0; key < 128; ++key) {
        for (int each = 0; each < 8; ++each) {
            ASSERT_EQ(emptyKit[Secondary::drumKitEntryOffset(key, each)] & 0x01, 0) << key << "/" << each;
        }
    }
    // Emptying an empty record must change nothing.
    EXPECT_EQ(SecondaryLibraryEditor::empty(emptyKit, PCGSecondaryKind::drumKit), emptyKit);
}

} // namespace
} // namespace tessaro
