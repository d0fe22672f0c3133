/*
 * Builds chunks by appending to one growing buffer: open() writes a header whose size is still
 * zero, the payload follows, and close() goes back to fill in the size and, for a leaf, the sum.
 * chunk() and the bank() that takes a list run through that pair. appendBank() also starts with
 * open() but finishes the header itself, because it can work out the sum from a single record; the
 * other bank() wraps it. A chunk is known only by its start index, which stays valid when the
 * buffer grows and moves.
 */
#include "PCG/PCGChunkWriter.h"

#include "PCG/PCGChunk.h"
#include "PCG/PCGChunkReader.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace tessaro::PCGChunkWriter {

namespace {

constexpr std::size_t kTagBytes = 4;
constexpr std::size_t kSizeOffset = 4;
// The kept bytes fill header bytes 8 to 11, so the sum at byte 11 shares the last of them.
constexpr std::size_t kKeptOffset = 8;
constexpr std::size_t kSumOffset = 11;

struct Flag {
    std::string_view tag;
    std::array<std::uint8_t, 4> kept;
};

// The last byte of each entry must stay zero, because the sum is ORed into it when the chunk is
// closed.
constexpr std::array<Flag, 8> kFlags{{{"PBK1", {0x00, 0x05, 0x00, 0x00}},
                                      {"MBK1", {0x00, 0x05, 0x00, 0x00}},
                                      {"CBK1", {0x00, 0x03, 0x00, 0x00}},
                                      {"DBK1", {0x00, 0x03, 0x00, 0x00}},
                                      {"WBK1", {0x00, 0x01, 0x00, 0x00}},
                                      {"CMB1", {0x00, 0x03, 0x04, 0x00}},
                                      {"DKT1", {0x00, 0x03, 0x04, 0x00}},
                                      {"WSQ1", {0x00, 0x01, 0x04, 0x00}}}};
constexpr std::array<std::uint8_t, 4> kContainer{0x00, 0x00, 0x04, 0x00};
constexpr std::array<std::uint8_t, 4> kLeaf{0x00, 0x00, 0x01, 0x00};

// Refuses instead of truncating: 4,294,967,295 still passes, while 4,294,967,296 would be cast to
// 0 and give a header that denies its payload.
std::uint32_t size32(std::size_t size) {
    if (size > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("PCG chunk too large for its size field");
    }
    return static_cast<std::uint32_t>(size);
}

void appendU32(Bytes& out, std::uint32_t value) {
    const std::size_t at = out.size();
    out.resize(at + 4);
    BigEndian::putU32(out, at, value);
}

} // namespace

std::size_t open(Bytes& out, std::string_view tag, bool container) {
    if (tag.size() != kTagBytes) {
        throw std::length_error("PCG chunk tag must be four bytes");
    }
    // The tag has been checked by now, so a refused tag leaves `out` as it was.
    const std::size_t start = out.size();
    out.insert(out.end(), tag.begin(), tag.end());
    out.resize(start + PCGChunk::kHeaderBytes, 0);
    const std::array<std::uint8_t, 4> kept = keptBytes(tag, container);
    std::copy(kept.begin(), kept.end(), out.begin() + static_cast<std::ptrdiff_t>(start + kKeptOffset));
    return start;
}

// The payload is taken to be everything from the header to the end of `out`, so close a chunk
// before appending its next sibling. `container` must be the value given to open().
void close(Bytes& out, std::size_t start, bool container) {
    const std::size_t payloadStart = start + PCGChunk::kHeaderBytes;
    BigEndian::putU32(out, start + kSizeOffset, size32(out.size() - payloadStart));
    if (!container) {
        // The OR acts as an assignment only while the byte is still zero. Closing again after more
        // payload would mix two sums: 0x01 and 0x02 would leave 0x03.
        out[start + kSumOffset] |= PCGByteChecksum::sum(out, payloadStart, out.size());
    }
}

std::array<std::uint8_t, 4> keptBytes(std::string_view tag, bool container) {
    const auto flag =
        std::find_if(kFlags.begin(), kFlags.end(), [&](const Flag& entry) { return entry.tag == tag; });
    // A tag in the table takes its bytes from there whatever `container` says; the flag decides
    // only for other tags.
    if (flag != kFlags.end()) {
        return flag->kept;
    }
    return container ? kContainer : kLeaf;
}

Bytes chunk(std::string_view tag, ByteView payload, bool container) {
    Bytes out;
    out.reserve(PCGChunk::kHeaderBytes + payload.size());
    const std::size_t start = open(out, tag, container);
    out.insert(out.end(), payload.begin(), payload.end());
    close(out, start, container);
    return out;
}

Bytes bank(std::string_view tag, std::uint32_t code, const std::vector<Bytes>& records) {
    const std::size_t recordBytes = records.empty() ? 0 : records.front().size();
    if (std::any_of(records.begin(), records.end(),
                    [&](const Bytes& record) { return record.size() != recordBytes; })) {
        throw std::length_error("PCG bank records differ in size");
    }
    Bytes out;
    const std::size_t start = open(out, tag, false);
    appendU32(out, size32(records.size()));
    appendU32(out, size32(recordBytes));
    appendU32(out, code);
    for (const Bytes& record : records) {
        out.insert(out.end(), record.begin(), record.end());
    }
    close(out, start, false);
    return out;
}

void appendBank(Bytes& out, std::string_view tag, std::uint32_t code, ByteView record, std::uint32_t count) {
    const std::size_t recordBytes = count == 0 ? 0 : record.size();
    // Dividing the limit by `count` avoids a product that could overflow, and the zero test must
    // come first to keep the division valid. The check runs before open(), so a refused bank adds
    // nothing to `out`.
    if (count != 0 &&
        record.size() > (std::numeric_limits<std::uint32_t>::max() - PCGBankHeader::kBytes) / count) {
        throw std::length_error("PCG bank too large for its size field");
    }
    const std::size_t start = open(out, tag, false);
    appendU32(out, count);
    appendU32(out, size32(recordBytes));
    appendU32(out, code);
    const std::size_t payloadStart = start + PCGChunk::kHeaderBytes;
    // The payload is the bank header and `count` equal records: its sum is known without a pass over a
    // bank of megabytes (sums modulo 256 add up).
    const unsigned header = PCGByteChecksum::sum(out, payloadStart, out.size());
    const unsigned each = count == 0 ? 0 : PCGByteChecksum::sum(record, 0, record.size());
    for (std::uint32_t index = 0; index < count; ++index) {
        out.insert(out.end(), record.begin(), record.end());
    }
    BigEndian::putU32(out, start + kSizeOffset, size32(out.size() - payloadStart));
    // Unsigned wrap-around does no harm here, since 256 divides the range of the type. With a
    // header sum of 10, a record sum of 200 and 3 records, 610 is cut to 98.
    out[start + kSumOffset] |= static_cast<std::uint8_t>(header + each * count);
}

Bytes bank(std::string_view tag, std::uint32_t code, ByteView record, std::uint32_t count) {
    Bytes out;
    out.reserve(PCGChunk::kHeaderBytes + PCGBankHeader::kBytes + std::size_t{count} * record.size());
    appendBank(out, tag, code, record, count);
    return out;
}

} // namespace tessaro::PCGChunkWriter
