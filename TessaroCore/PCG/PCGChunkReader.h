#pragma once

#include "PCG/PCGChunk.h"
#include "PCG/PCGErrors.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace tessaro {

class PCGBlockSums;

// The bytes of a PCG file together with the chunk tree parsed from them.
struct PCGFile {
    Bytes data;
    PCGChunk root;
};

// A file read afresh and held const, with the sums of its blocks made while it was read; `sums` is null
// for a file given from the memo of a bound PCGReadScope.
struct PCGFreshFile {
    std::shared_ptr<const PCGFile> file;
    std::shared_ptr<const PCGBlockSums> sums;
};

namespace PCGChunkReader {

inline constexpr std::size_t kMinimumFileBytes = 28;          // header plus one empty chunk
inline constexpr std::size_t kMaximumFileBytes = 134'217'728; // 128 MiB, above any bank the instrument writes
inline constexpr std::size_t kMaximumChunks = 512;            // more than a full bank file holds
inline constexpr int kMaximumDepth = 8;                       // the root is depth 0, so nine levels
inline constexpr std::size_t kFileHeaderBytes = 16;

// Parses the container of a whole file into its chunk tree. Checks the header, every chunk size and tag,
// the container table and the limits; checksums are left to the full validation. Fails with
// PCGReadError; the first error ends the parse.
PCGChunk read(ByteView data);

// Reads the file whole (a plain read) and parses it. An unreadable file fails with FileError, a file
// above the size limit with PCGReadError unsupportedSize before it is read. A PCGReadError names the file.
// Errors of what a caller later reads from the bytes do not: a caller that wants its file named reads
// inside namingFile().
PCGFile read(const std::filesystem::path& path);

// The same, shared. Within a bound PCGReadScope a file that has a stamp (FileHashScope::operationStamp: a
// regular file on a trusted volume, writable or not) is read once per operation and then given from the
// memo while its stamp stays the same; a file whose stamp moved while it was read fails with
// FingerprintError sourceChanged. Any other file is read afresh on every call.
std::shared_ptr<const PCGFile> readShared(const std::filesystem::path& path);

// As readShared, with the sums of the blocks of a file read afresh, for a caller that validates the file at
// once: the sums were made from the very bytes the file holds and that nothing may change.
PCGFreshFile readSharedWithSums(const std::filesystem::path& path);

} // namespace PCGChunkReader

namespace PCGByteChecksum {

// The sum modulo 256 of the bytes [begin, end) of `data`; the range must lie inside the buffer.
std::uint8_t sum(ByteView data, std::uint64_t begin, std::uint64_t end);

// True for the eight bank tags whose last kept header byte is the payload's sum.
bool isChecksummed(std::string_view tag) noexcept;

// The sum over a chunk's payload.
std::uint8_t payloadSum(const PCGChunk& chunk, ByteView data);

} // namespace PCGByteChecksum

// The byte sums of a buffer block by block, made while a file is read into it, while each piece is still in
// the processor's cache: the checksums of a validation are then taken from the table for whole blocks and
// summed directly only at their edges, instead of passing over nearly the whole file once more. A table
// answers only for the very buffer it was made of, unchanged since: make it of bytes that nothing changes
// afterwards (a file read afresh and then held const).
class PCGBlockSums {
public:
    static constexpr std::size_t kBlockBytes = 4'096;

    // Sums the blocks of `readSoFar` that are complete and not summed yet; `readSoFar` is the buffer being
    // filled, from its start, and grows from call to call.
    void extend(ByteView readSoFar);
    // Sums the rest, a last partial block included, once the buffer is whole.
    void finish(ByteView data);

    // Whether the table was made of `data`: the same buffer, the same size, finished.
    bool describes(ByteView data) const noexcept;
    // PCGByteChecksum::sum(data, begin, end), for the `data` the table describes.
    std::uint8_t sum(ByteView data, std::uint64_t begin, std::uint64_t end) const;

private:
    void add(ByteView data, std::size_t end);

    std::vector<std::uint8_t> before_{0}; // before_[b]: the sum of every byte ahead of block b
    const std::uint8_t* buffer_ = nullptr;
    std::size_t summed_ = 0; // bytes summed into the table, whole blocks until finished
    bool finished_ = false;
};

} // namespace tessaro
