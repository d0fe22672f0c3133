/*
 * Pins the byte layout that PCGChunkWriter gives chunks and banks, partly against literal bytes
 * and partly by reading fields back with BigEndian and PCGByteChecksum, then the std::length_error
 * for a three-letter tag or records of unequal length.
 */
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGChunkWriter.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace tessaro {
namespace {

TEST(PCGChunkWriterTest, WritesTheInstrumentsKeptBytesAndTheLeafSum) {
    const Bytes leaf = PCGChunkWriter::chunk("SBK1", Bytes{1, 2, 250}, false);
    EXPECT_EQ(leaf, (Bytes{'S', 'B', 'K', '1', 0, 0, 0, 3, 0, 0, 1, 253, 1, 2, 250}));
    const Bytes container = PCGChunkWriter::chunk("CMB1", leaf, true);
    // Bytes 8 to 11 vary with tag and kind: CMB1 gets 0, 3, 4, 0 and PRG1 gets 0, 0, 4, 0, while
    // the leaf above ends them with its payload sum, 1 + 2 + 250 = 253.
    EXPECT_EQ(Bytes(container.begin() + 8, container.begin() + 12), (Bytes{0, 3, 4, 0}));
    EXPECT_EQ(Bytes(PCGChunkWriter::chunk("PRG1", {}, true)),
              (Bytes{'P', 'R', 'G', '1', 0, 0, 0, 0, 0, 0, 4, 0}));

    const Bytes bank = PCGChunkWriter::bank("PBK1", 0x20001, Bytes(24, 7), 2);
    EXPECT_EQ(bank, PCGChunkWriter::bank("PBK1", 0x20001, std::vector<Bytes>{Bytes(24, 7), Bytes(24, 7)}));
    EXPECT_EQ(Bytes(bank.begin() + 8, bank.begin() + 11), (Bytes{0, 5, 0}));
    EXPECT_EQ(bank[11], PCGByteChecksum::sum(bank, 12, bank.size()));
    EXPECT_EQ(BigEndian::u32(bank, 12), 2u);
    EXPECT_EQ(BigEndian::u32(bank, 16), 24u);
    EXPECT_EQ(BigEndian::u32(bank, 20), 0x20001u);
    // With no records there is no length to take, so the size word is 0.
    EXPECT_EQ(BigEndian::u32(PCGChunkWriter::bank("WBK1", 0, std::vector<Bytes>{}), 16), 0u);

    EXPECT_THROW(PCGChunkWriter::chunk("PCG", {}, true), std::length_error);
    EXPECT_THROW(PCGChunkWriter::bank("PBK1", 0, std::vector<Bytes>{Bytes(24), Bytes(25)}),
                 std::length_error);
}

} // namespace
} // namespace tessaro
