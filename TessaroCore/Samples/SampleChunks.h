#pragma once

#include "Samples/SampleFile.h"
#include "Support/Bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// KMP and KSF files seen as what every writer of them relies on: chunks from offset 0 to the end, each an
// 8-byte header (four tag bytes, a big-endian 32-bit payload length) and its payload, with nothing before,
// between or after them. No tag is interpreted here.
namespace tessaro::SampleChunks {

inline constexpr std::size_t kHeaderBytes = 8;
// Streams never hold more than this much of a file: flat memory whatever the size of the sample.
inline constexpr std::size_t kPieceBytes = 1'048'576;
// The width of the number payload of "MNO1" and "SNO1".
inline constexpr std::size_t kNumberBytes = 4;

// One chunk header as found in the file.
struct Header {
    std::uint64_t offset = 0;                     // of the header's first byte
    std::array<std::uint8_t, kHeaderBytes> raw{}; // the header's bytes: tag, then length
    std::uint32_t length = 0;                     // of the payload

    std::uint64_t payloadOffset() const noexcept { return offset + kHeaderBytes; }
    std::uint64_t end() const noexcept { return payloadOffset() + length; }
    // A tag byte outside ASCII matches no tag.
    bool hasTag(std::string_view expected) const noexcept;
};

// Receives the bytes of a stream in file order, one piece at a time; the view is valid only during the
// call.
using Sink = std::function<void(ByteView)>;

// The number as the 4 payload bytes of "MNO1" or "SNO1": its low 32 bits, most significant byte first.
std::array<std::uint8_t, kNumberBytes> numberBytes(std::int64_t number) noexcept;

// A sample file open for one pass over its chunks, with its size taken once at the start and one reused
// copy buffer. Every piece read is reported to FileStager's chunk observer.
class Stream {
public:
    explicit Stream(const SampleFile& file);

    const SampleFile& file() const noexcept { return file_; }
    std::uint64_t size() const noexcept { return size_; }

    // The header at `offset`. Throws SampleReadError::unsupportedLayout when fewer than 8 bytes are left or
    // the payload runs past the end of the file.
    Header header(std::uint64_t offset) const;

    // Exactly `buffer.size()` bytes at `offset`; a file that ends earlier is
    // SampleReadError::unsupportedLayout.
    void read(std::uint64_t offset, std::span<std::uint8_t> buffer) const;

    // `count` bytes from `offset` handed to `sink` in pieces of at most kPieceBytes, checking for
    // cancellation before each piece. A file that ends earlier is SampleReadError::unsupportedLayout.
    void copy(std::uint64_t offset, std::uint64_t count, const Sink& sink);

private:
    const SampleFile& file_;
    std::uint64_t size_ = 0;
    std::unique_ptr<std::uint8_t[]> buffer_;
};

// Hands the whole file to `sink` chunk by chunk, the 4-byte payload of the one chunk tagged `tag` replaced
// by `replacement`. Checks for cancellation before each chunk and each piece. Throws
// SampleReadError::unsupportedLayout for a short header, a chunk running past the end or stray bytes after
// the last chunk, a `tag` chunk whose payload is not 4 bytes, and a `tag` chunk missing or repeated; the
// sink may have received a part by then. FileError and tessaro::Cancelled pass through.
void streamReplacingNumber(Stream& stream, std::string_view tag,
                           const std::array<std::uint8_t, kNumberBytes>& replacement, const Sink& sink);
// The same, also handing the file's own bytes to `original` in the same pieces: the number payload as the
// file holds it, everything else as `sink` gets it.
void streamReplacingNumber(Stream& stream, std::string_view tag,
                           const std::array<std::uint8_t, kNumberBytes>& replacement, const Sink& sink,
                           const Sink& original);

// The SHA-256 of the file at `file` as 64 lower-case hexadecimal digits, computed with the 4-byte payload
// of the one chunk tagged `tag` replaced by four zero bytes, so that two copies of one sample under
// different numbers hash alike. Inside a FileHashScope a file whose stamp (FileHashScope::operationStamp)
// stays the same is read once per tag. Errors as streamReplacingNumber(), and FileError for a file that
// cannot be opened or is no regular file.
std::string normalizedHash(const std::filesystem::path& file, std::string_view tag);

} // namespace tessaro::SampleChunks
