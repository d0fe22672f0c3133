/*
 * Checks the parser that turns PCG bytes into a tree of chunks, and the byte sums that go with it.
 * Malformed input is built as small fixtures, some with bytes changed by hand, and each must fail
 * with its own error case plus an offset or tag where one applies. The limits are tested from both
 * sides: the largest accepted value and the first refused one. Parsing leaves wrong checksums
 * alone. The block sums are a table built while a file is read, and they must agree with the plain
 * sum for any range tested.
 */
#include "PCG/PCGChunkReader.h"
#include "Support/Files.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tessaro {
namespace {

using test::FixtureChunk;
using test::serializePCG;

// The root chunk follows the 16-byte file header.
constexpr std::uint64_t kRootOffset = 16;
// The root's own chunk header takes 12 bytes, and 16 + 12 = 28.
constexpr std::uint64_t kFirstChildOffset = 28;

// The raw bytes of one chunk, for payloads that a container must not parse as its own children.
Bytes chunkBytes(const FixtureChunk& chunk) {
    Bytes bytes = serializePCG(chunk);
    // Serializing puts the 16-byte file header in front; without it the bare chunk can serve as a
    // payload.
    bytes.erase(bytes.begin(), bytes.begin() + 16);
    return bytes;
}

FixtureChunk rootWith(std::vector<FixtureChunk> children) {
    return FixtureChunk::node("PCG1", std::move(children));
}

// Counts the innermost chunk as a level: nested(1) is a single PCG1 and nested(3) wraps it twice.
// A count below 1 still gives one chunk.
FixtureChunk nested(int levels) {
    FixtureChunk chunk = FixtureChunk::node("PCG1");
    for (int level = 1; level < levels; ++level) {
        chunk = FixtureChunk::node("PCG1", {chunk});
    }
    return chunk;
}

// The root counts as a chunk too, so the file holds one more than the count.
FixtureChunk leaves(std::size_t count) {
    return rootWith(std::vector<FixtureChunk>(count, FixtureChunk::leaf("ABCD", Bytes{1, 2})));
}

struct ChunkRefusal {
    std::string name;
    Bytes file;
    PCGReadError::Case expected;
    // Stays empty for the cases that report no position; the comparison is exact, so an unexpected
    // offset fails the row.
    std::optional<std::uint64_t> offset = std::nullopt;
    std::string tag = {};
};

std::vector<ChunkRefusal> chunkRefusals() {
    std::vector<ChunkRefusal> rows;
    // File header and root header make 28 bytes, the smallest file the parser accepts; the next
    // rows damage copies of it.
    const Bytes empty = serializePCG(FixtureChunk::node("PCG1"));

    rows.push_back({"EmptyBuffer", {}, PCGReadError::Case::unsupportedSize});
    rows.push_back(
        {"TwentySevenBytes", Bytes(empty.begin(), empty.end() - 1), PCGReadError::Case::unsupportedSize});
    Bytes header = empty;
    header[15] = 1;
    rows.push_back({"HeaderDiffersInLastByte", header, PCGReadError::Case::unsupportedHeader});
    Bytes trailing = empty;
    trailing.push_back(0);
    // The root must end exactly where the file does, so the extra byte is reported at the root and
    // not at its own position.
    rows.push_back({"ByteAfterTheRoot", trailing, PCGReadError::Case::invalidChunk, kRootOffset});
    rows.push_back({"RootIsNotPCG1", serializePCG(FixtureChunk::node("PRG1")),
                    PCGReadError::Case::invalidChunk, kRootOffset});

    // The two values lie just outside printable ASCII, which runs from 0x20 to 0x7E.
    for (std::uint8_t bad : {std::uint8_t{0x7F}, std::uint8_t{0x1F}}) {
        FixtureChunk child = FixtureChunk::leaf("AB?D");
        child.tag[2] = static_cast<char>(bad);
        rows.push_back({"TagByte" + std::to_string(bad), serializePCG(rootWith({child})),
                        PCGReadError::Case::invalidChunk, kFirstChildOffset});
    }

    FixtureChunk oversized = FixtureChunk::leaf("ABCD", Bytes(8));
    // Declares 9 bytes where 8 are left in the root.
    oversized.sizeOverride = 9;
    rows.push_back({"PayloadOneLargerThanTheParent", serializePCG(rootWith({oversized})),
                    PCGReadError::Case::invalidChunk, kFirstChildOffset});

    // A container whose payload leaves 1 to 11 bytes after its last child.
    for (std::size_t extra : {std::size_t{1}, std::size_t{11}}) {
        Bytes payload = chunkBytes(FixtureChunk::leaf("PBK1", Bytes(4)));
        // Taken before the payload grows, since the offset depends on its old size: the inner
        // chunk is 12 + 4 = 16 bytes, so the leftover starts at 28 + 12 + 16 = 56.
        const std::uint64_t nextChild = kFirstChildOffset + 12 + payload.size();
        payload.resize(payload.size() + extra);
        // The fixture writes PRG1 as a leaf to keep the handmade payload, but the parser goes by
        // the tag and reads it as a container.
        rows.push_back({"ContainerLeaves" + std::to_string(extra) + "Bytes",
                        serializePCG(rootWith({FixtureChunk::leaf("PRG1", payload)})),
                        PCGReadError::Case::invalidChunk, nextChild});
    }

    // An unexpected child is reported by its tag, without an offset.
    rows.push_back({"ProgramContainerHoldsCombiBank",
                    serializePCG(rootWith({FixtureChunk::node("PRG1", {FixtureChunk::leaf("CBK1")})})),
                    PCGReadError::Case::unexpectedChild, std::nullopt, "CBK1"});
    rows.push_back({"UnexpectedChildDeepInTheTree",
                    serializePCG(rootWith({FixtureChunk::node(
                        "SLS1", {FixtureChunk::node("STL1", {FixtureChunk::leaf("SDB1")})})})),
                    PCGReadError::Case::unexpectedChild, std::nullopt, "SDB1"});
    // 512 leaves and the root make 513 chunks, one above the limit.
    rows.push_back(
        {"FiveHundredThirteenChunks", serializePCG(leaves(512)), PCGReadError::Case::tooManyChunks});
    // Too much depth shares the error case of too many chunks; nine levels are still accepted.
    rows.push_back({"TenLevels", serializePCG(nested(10)), PCGReadError::Case::tooManyChunks});
    return rows;
}

TEST(PCGChunkReader, RefusesEveryMalformedContainerWithItsOwnCase) {
    for (const ChunkRefusal& row : chunkRefusals()) {
        SCOPED_TRACE(row.name);
        try {
            PCGChunkReader::read(ByteView(row.file));
            // Reached only when nothing was thrown, since a file that parses would otherwise pass
            // unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const PCGReadError& error) {
            EXPECT_EQ(error.errorCase(), row.expected);
            EXPECT_EQ(error.offset(), row.offset);
            EXPECT_EQ(error.tag(), row.tag);
        }
    }
}

TEST(PCGChunkReader, RefusesAFileAboveOneHundredTwentyEightMebibytes) {
    Bytes file = serializePCG(FixtureChunk::node("PCG1"));
    // The bytes added are zeros and would not parse either; the error case shows that the size is
    // what was refused.
    file.resize(PCGChunkReader::kMaximumFileBytes + 1);
    EXPECT_THROW(
        {
            try {
                PCGChunkReader::read(ByteView(file));
            } catch (const PCGReadError& error) {
                EXPECT_EQ(error.errorCase(), PCGReadError::Case::unsupportedSize);
                // The inner handler checks the case, then throws again so that the outer macro
                // sees the exception; without this the test would report that nothing was thrown.
                throw;
            }
        },
        PCGReadError);
}

TEST(PCGChunkReader, AcceptsTheLimitsAndKeepsOffsetsSizesAndHeaderBytes) {
    const PCGChunk empty = PCGChunkReader::read(ByteView(serializePCG(FixtureChunk::node("PCG1"))));
    EXPECT_EQ(empty.tag, "PCG1");
    EXPECT_EQ(empty.end(), 28u);
    EXPECT_TRUE(empty.children.empty());

    // With the root this is 512 chunks, the most allowed.
    EXPECT_EQ(PCGChunkReader::read(ByteView(serializePCG(leaves(511)))).children.size(), 511u);
    PCGChunk deepest = PCGChunkReader::read(ByteView(serializePCG(nested(9))));
    int depth = 0;
    // Follows the first child down to the chunk without children, so nine levels take eight steps.
    for (const PCGChunk* chunk = &deepest; !chunk->children.empty(); chunk = &chunk->children.front()) {
        ++depth;
    }
    EXPECT_EQ(depth, 8);

    // Blanks are printable, so such a tag is a leaf; "PCG1" may hold anything, itself included; a leaf's
    // payload is never parsed, even when it looks like chunks.
    FixtureChunk kept = FixtureChunk::leaf("SBK1", Bytes{1, 2, 3});
    // The fourth byte is given as zero, but serializing fills in the payload sum, which is why 6
    // is expected below.
    kept.keptBytes = {0xA1, 0xB2, 0xC3, 0x00};
    const Bytes file =
        serializePCG(rootWith({FixtureChunk::leaf("    "), FixtureChunk::node("PCG1"), kept,
                               FixtureChunk::leaf("XYZW", chunkBytes(FixtureChunk::leaf("PBK1")))}));
    const PCGChunk root = PCGChunkReader::read(ByteView(file));
    ASSERT_EQ(root.children.size(), 4u);
    EXPECT_EQ(root.children[0].tag, "    ");
    const PCGChunk& bank = root.children[2];
    // The blank-tagged leaf and the empty PCG1 before it are nothing but their headers, so the
    // bank starts at 28 + 12 + 12 = 52.
    EXPECT_EQ(bank.offset, kFirstChildOffset + 12 + 12);
    EXPECT_EQ(bank.payloadBytes, 3u);
    EXPECT_EQ(bank.headerBytes, (std::array<std::uint8_t, 4>{0xA1, 0xB2, 0xC3, 6})); // 6 = 1 + 2 + 3
    EXPECT_TRUE(root.children[3].children.empty());
    // The root counts among its own descendants here: itself and the one PCG1 child.
    EXPECT_EQ(root.descendants("PCG1").size(), 2u);
}

TEST(PCGChunkReader, ParsesTheFullPresetAndLeavesChecksumsToTheValidation) {
    test::PCGFixture fixture = test::PCGFixture::full();
    // The sum is wrong before parsing, and the tree must still come out complete.
    fixture.corruptChecksum("CBK1");
    const Bytes file = fixture.bytes();
    const PCGChunk root = PCGChunkReader::read(ByteView(file));
    EXPECT_EQ(root.descendants("PBK1").size() + root.descendants("MBK1").size(), 20u);
    EXPECT_EQ(root.descendants("CBK1").size(), 14u);
    EXPECT_EQ(root.descendants("DBK1").size(), 15u);
    EXPECT_EQ(root.descendants("WBK1").size(), 15u);
    const PCGChunk& combis = *root.descendants("CBK1").front();
    // Confirms that the corruption is really in the bytes, so the successful parse above means
    // that sums are not checked there.
    EXPECT_NE(PCGByteChecksum::payloadSum(combis, file), combis.headerBytes[3]);
}

TEST(PCGChunkReader, ReadsFilesAndReportsUnreadableOnes) {
    test::TemporaryDirectory folder;
    const auto path = test::PCGFixture::minimal().write(folder.path());
    const PCGFile file = PCGChunkReader::read(path);
    // The root reaches the last byte, so nothing of the file is left outside the tree.
    EXPECT_EQ(file.root.end(), file.data.size());
    EXPECT_THROW(PCGChunkReader::read(folder / "Missing.PCG"), FileError);
    // A folder in place of a file must fail as a file error, not as a malformed PCG.
    EXPECT_THROW(PCGChunkReader::read(folder.path()), FileError);

    // A file read afresh comes with the sums of its blocks, made of the very bytes it holds.
    const PCGFreshFile fresh = PCGChunkReader::readSharedWithSums(path);
    EXPECT_EQ(fresh.file->data, file.data);
    ASSERT_NE(fresh.sums, nullptr);
    EXPECT_TRUE(fresh.sums->describes(fresh.file->data));
    EXPECT_THROW(PCGChunkReader::readSharedWithSums(folder / "Missing.PCG"), FileError);
}

// The sums of a file read afresh are made on another thread while the file is read: over a file of some
// megabytes they are the sums of the very bytes read, and a read that fails part of the way fails as any
// read does, with nothing left waiting.
TEST(PCGChunkReader, SumsMadeWhileAFileIsReadAnswerAsItsBytesAndAFailedReadStillFails) {
    test::TemporaryDirectory folder;
    test::PCGFixture fixture = test::PCGFixture::minimal();
    for (int bank = 0; bank < 4; ++bank) {
        fixture.addProgramBank(bank).addCombiBank(bank);
    }
    const auto path = fixture.write(folder.path());
    const PCGFreshFile fresh = PCGChunkReader::readSharedWithSums(path);
    const Bytes& data = fresh.file->data;
    ASSERT_GT(data.size(), std::size_t{6} << 20); // summed on another thread, woken several times
    ASSERT_NE(fresh.sums, nullptr);
    ASSERT_TRUE(fresh.sums->describes(data));
    // Starts at the beginning, just off a round position and one mebibyte in, each with an end on
    // the last byte and one before it.
    for (const std::uint64_t begin : {std::uint64_t{0}, std::uint64_t{4'095}, std::uint64_t{1} << 20}) {
        for (const std::uint64_t end : {data.size() - 1, data.size()}) {
            EXPECT_EQ(fresh.sums->sum(data, begin, end), PCGByteChecksum::sum(data, begin, end))
                << begin << "-" << end;
        }
    }

    // Static, so that the lambda below can count without capturing anything.
    static int calls = 0;
    // Needed besides the initializer, which runs once per process; a repeated run of the test
    // would otherwise start from the old count.
    calls = 0;
    struct Replaced {
        // Creating the object installs the replacement. The first 39 reads go through to the
        // system and the 40th fails, which lands in the middle of the file.
        ReadFunction previous = replaceReadFunction([](int descriptor, void* buffer, std::size_t bytes) {
            if (++calls == 40) {
                errno = EIO;
                return ssize_t{-1};
            }
            return ::read(descriptor, buffer, bytes);
        });
        // Puts the former function back however the test ends, so that later tests do not read
        // through the replacement.
        ~Replaced() { replaceReadFunction(previous); }
    } replaced;
    try {
        PCGChunkReader::readSharedWithSums(path);
        ADD_FAILURE() << "a failed read gave a file";
    } catch (const FileError& error) {
        EXPECT_EQ(error.errorNumber(), EIO);
    }
}

TEST(PCGByteChecksum, WrapsModuloTwoHundredFiftySix) {
    const Bytes ones(256, 1);
    // 256 ones add up to 256, which wraps to 0; the empty range below gives 0 as well.
    EXPECT_EQ(PCGByteChecksum::sum(ones, 0, 256), 0);
    EXPECT_EQ(PCGByteChecksum::sum(ones, 10, 10), 0);
    EXPECT_EQ(PCGByteChecksum::sum(ones, 0, 255), 255);
    EXPECT_TRUE(PCGByteChecksum::isChecksummed("GLB1"));
    EXPECT_FALSE(PCGByteChecksum::isChecksummed("DPI1"));
}

TEST(PCGByteChecksum, WideSumMatchesTheByteByByteSumAtAnyLengthAndStart) {
    Bytes bytes(40'000);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The top bit is set in each byte, so each adds at least 128. For i = 1, 7919 >> 3 is 989,
        // whose low byte is 0xDD.
        bytes[i] = static_cast<std::uint8_t>(i * 7919 >> 3 | 0x80); // many high bytes: lanes fill fast
    }
    // Starts on and off a multiple of eight, combined with lengths just below, at and above 8 and
    // 1,024, reach the places where a wide sum changes over to single bytes.
    for (std::size_t begin : {0, 1, 7, 8, 13}) {
        for (std::size_t length : {0, 1, 7, 8, 9, 1'023, 1'024, 1'025, 2'048, 39'000}) {
            std::uint8_t expected = 0;
            for (std::size_t i = begin; i < begin + length; ++i) {
                expected = static_cast<std::uint8_t>(expected + bytes[i]);
            }
            EXPECT_EQ(PCGByteChecksum::sum(bytes, begin, begin + length), expected) << begin << "+" << length;
        }
    }
    // 0xFF is −1 modulo 256 and 70,000 leaves 112, so the sum is 256 − 112 = 144.
    EXPECT_EQ(PCGByteChecksum::sum(Bytes(70'000, 0xFF), 0, 70'000), static_cast<std::uint8_t>(70'000 * 0xFF));
}

// The block sums answer every range as the plain sum does: ranges that start and end on block edges, one
// byte off them, inside one block and across many, over buffers summed piece by piece in pieces of any size
// (as short reads leave them) and buffers that end on and off a block edge.
TEST(PCGBlockSums, AnswerEveryRangeAsThePlainSum) {
    constexpr std::size_t kBlock = PCGBlockSums::kBlockBytes;
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, kBlock - 1, kBlock, kBlock + 1, 5 * kBlock, 5 * kBlock + 3}) {
        Bytes bytes = reservedBytes(size);
        for (std::size_t i = 0; i < size; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(i * 7919 >> 3 | 0x80));
        }
        for (const std::size_t piece : {std::size_t{1'000}, kBlock, 3 * kBlock + 1}) {
            PCGBlockSums sums;
            // Each call passes everything read so far, not just the new piece. The loop stops
            // short of the full size, so the last part is left to finish; a buffer no larger than
            // one piece goes there entirely.
            for (std::size_t read = std::min(piece, size); read < size; read = std::min(read + piece, size)) {
                sums.extend(ByteView(bytes).first(read));
            }
            sums.finish(bytes);
            ASSERT_TRUE(sums.describes(bytes));
            std::vector<std::uint64_t> edges;
            // For each block this takes its first byte, the one after and its last, and the check
            // below drops positions past the end.
            for (std::size_t block = 0; block * kBlock <= size + kBlock; ++block) {
                for (const std::size_t at :
                     {block * kBlock, block * kBlock + 1, block * kBlock + kBlock - 1}) {
                    if (at <= size) {
                        edges.push_back(at);
                    }
                }
            }
            // The size may already be in the list; a duplicate merely repeats some ranges.
            edges.push_back(size);
            for (const std::uint64_t begin : edges) {
                for (const std::uint64_t end : edges) {
                    // Equal ends are kept, so empty ranges are compared too.
                    if (begin <= end) {
                        EXPECT_EQ(sums.sum(bytes, begin, end), PCGByteChecksum::sum(bytes, begin, end))
                            << size << " in pieces of " << piece << ": " << begin << "–" << end;
                    }
                }
            }
            // A range one byte past the buffer throws instead of being cut short, even when the
            // buffer is empty.
            EXPECT_THROW(sums.sum(bytes, 0, size + 1), std::out_of_range);
        }
    }
}

// A table speaks only for the buffer it was made of: a copy of the bytes, changed or not, or an unfinished
// table is answered by the plain sum.
TEST(PCGBlockSums, AnswerOnlyForTheBufferTheyWereMadeOf) {
    const Bytes bytes(3 * PCGBlockSums::kBlockBytes, 0x11);
    PCGBlockSums sums;
    sums.extend(bytes);
    // All the bytes have been passed in, but the table speaks for no buffer until it is finished.
    EXPECT_FALSE(sums.describes(bytes));
    sums.finish(bytes);
    EXPECT_TRUE(sums.describes(bytes));
    Bytes changed = bytes;
    changed[PCGBlockSums::kBlockBytes + 5] = 0x12;
    EXPECT_FALSE(sums.describes(changed));
    // The table was made with 0x11 at the changed position, so answering from it would be off by
    // one; the sum must come from the bytes given.
    EXPECT_EQ(sums.sum(changed, 0, changed.size()), PCGByteChecksum::sum(changed, 0, changed.size()));
    // The view starts at the same address but is one byte shorter, so the length has to match as
    // well.
    EXPECT_FALSE(sums.describes(ByteView(bytes).first(bytes.size() - 1)));
}

} // namespace
} // namespace tessaro
