/*
 * Translates between the bytes of a "DPI1" container and a map of drum patterns. The container
 * holds a number list, a header list and a "DPS1" container with one event chunk per pattern, in
 * that order, and entry k of each belongs to the same pattern. Reading walks forward, the end of
 * one chunk being the start of the next, and refuses gaps, leftovers and counts that disagree.
 * Encoding writes the same layout from the map, filling in each chunk header once its payload is
 * complete. Layout faults found here raise unsupportedLayout, and patterns that cannot be encoded
 * raise invalidReference.
 */
#include "PCG/PCGDrumPatternReader.h"

#include "PCG/PCGChunkReader.h"
#include "Samples/SampleReadError.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>
#include <vector>

namespace tessaro {

namespace {

constexpr std::size_t kChunkHeaderBytes = PCGChunk::kHeaderBytes;
constexpr std::size_t kTagBytes = 4;
constexpr std::size_t kSizeOffset = 4;
constexpr std::size_t kMarkerOffset = 8;
constexpr std::size_t kSumOffset = 11;

// Header bytes 8–11: a container says 00 00 04 00; a leaf says 00 00 01 and then its payload's sum.
constexpr std::array<std::uint8_t, 4> kContainerMarker = {0x00, 0x00, 0x04, 0x00};
// Only three bytes are fixed for a leaf; the fourth is compared with the computed sum instead.
constexpr std::array<std::uint8_t, 3> kLeafMarker = {0x00, 0x00, 0x01};

// Every leaf payload opens with three big-endian words: a count, an entry size and a third word (0 in
// "DPN1" and "DPD1", the pattern number in "DPV1").
constexpr std::size_t kPrefixBytes = 12;
constexpr std::size_t kNumberBytes = 2;
constexpr std::uint32_t kNumberEntryBytes = 2;
constexpr std::uint32_t kHeaderEntryBytes = PCGDrumPattern::kHeaderBytes;
constexpr std::uint32_t kEventEntryBytes = PCGDrumPattern::kEventBytes;

enum class ChunkKind { container, leaf };

// Both offsets count from the start of the buffer given to chunkAt(), not from the chunk, so `end`
// can be passed on as the offset of the next sibling.
struct ChunkSpan {
    std::size_t payload = 0; // offset of the first payload byte
    std::size_t end = 0;     // offset just after the payload
};

struct Prefix {
    std::uint32_t count = 0;
    std::uint32_t entryBytes = 0;
    std::uint32_t third = 0;
};

// Does not return, so code after a failed check may rely on the condition it tested.
[[noreturn]] void refuse() {
    throw SampleReadError::unsupportedLayout();
}

// The chunk at `offset` with the wanted tag and kind, lying wholly before `limit`.
ChunkSpan chunkAt(ByteView data, std::size_t offset, std::size_t limit, std::string_view tag,
                  ChunkKind kind) {
    // `limit` is the end of the enclosing chunk. It is held against the buffer first, because the
    // reads below are bounded by `limit` alone.
    if (limit > data.size() || !fits(limit, offset, kChunkHeaderBytes)) {
        refuse();
    }
    const ByteView header = data.subspan(offset, kChunkHeaderBytes);
    if (!std::equal(tag.begin(), tag.end(), header.begin())) {
        refuse();
    }
    const std::uint32_t size = BigEndian::u32(header, kSizeOffset);
    // Subtracting from the room left cannot overflow as adding to the offset might, and the check
    // above keeps the difference from going below zero. With limit 100 and offset 40, a size of 48
    // passes and 49 is refused.
    if (size > limit - offset - kChunkHeaderBytes) {
        refuse();
    }
    const ChunkSpan span{offset + kChunkHeaderBytes, offset + kChunkHeaderBytes + size};
    const ByteView marker = header.subspan(kMarkerOffset);
    // A container has no sum to verify: its byte 11 belongs to the marker and must be zero.
    if (kind == ChunkKind::container) {
        if (!std::equal(kContainerMarker.begin(), kContainerMarker.end(), marker.begin())) {
            refuse();
        }
    } else if (!std::equal(kLeafMarker.begin(), kLeafMarker.end(), marker.begin()) ||
               header[kSumOffset] != PCGByteChecksum::sum(data, span.payload, span.end)) {
        refuse();
    }
    return span;
}

// Refusing a payload under 12 bytes here also lets callers subtract the prefix length without
// wrapping.
Prefix prefixOf(ByteView data, const ChunkSpan& leaf) {
    if (leaf.end - leaf.payload < kPrefixBytes) {
        refuse();
    }
    return {BigEndian::u32(data, leaf.payload), BigEndian::u32(data, leaf.payload + 4),
            BigEndian::u32(data, leaf.payload + 8)};
}

std::uint64_t payloadBytes(const ChunkSpan& span) {
    return span.end - span.payload;
}

std::vector<int> numbersOf(ByteView data, const ChunkSpan& list) {
    const Prefix prefix = prefixOf(data, list);
    // The count is limited before it sizes the reservation below. The length must match exactly,
    // not just suffice: three numbers need 12 + 3 × 2 = 18 payload bytes.
    if (prefix.count > PCGDrumPatternReader::kMaximumPatterns || prefix.entryBytes != kNumberEntryBytes ||
        prefix.third != 0 ||
        payloadBytes(list) != kPrefixBytes + std::uint64_t{prefix.count} * kNumberBytes) {
        refuse();
    }
    std::vector<int> numbers;
    numbers.reserve(prefix.count);
    for (std::uint32_t k = 0; k < prefix.count; ++k) {
        const int number = BigEndian::u16(data, list.payload + kPrefixBytes + k * kNumberBytes);
        // Strictly ascending also rules out a number given twice.
        if (number > PCGDrumPatternReader::kHighestNumber || (!numbers.empty() && number <= numbers.back())) {
            refuse();
        }
        numbers.push_back(number);
    }
    return numbers;
}

// `count` is the length of the number list. Once this passes, read() can cut out header k without
// a further bounds check; two patterns make a payload of 12 + 2 × 32 = 76 bytes.
void checkHeaders(ByteView data, const ChunkSpan& headers, std::size_t count) {
    const Prefix prefix = prefixOf(data, headers);
    if (prefix.count != count || prefix.entryBytes != kHeaderEntryBytes || prefix.third != 0 ||
        payloadBytes(headers) != kPrefixBytes + std::uint64_t{count} * kHeaderEntryBytes) {
        refuse();
    }
}

// The third word must repeat the number listed at the same position, which ties an event chunk to
// its entry in the number list. A count of zero is accepted and gives a pattern without events.
PCGDrumPattern patternAt(ByteView data, const ChunkSpan& events, int number, ByteView header) {
    const Prefix prefix = prefixOf(data, events);
    if (prefix.entryBytes != kEventEntryBytes || prefix.third != static_cast<std::uint32_t>(number) ||
        payloadBytes(events) - kPrefixBytes != std::uint64_t{prefix.count} * kEventEntryBytes) {
        refuse();
    }
    const ByteView stored =
        data.subspan(events.payload + kPrefixBytes, events.end - events.payload - kPrefixBytes);
    // Both parts are copied, so the pattern does not depend on the buffer it was read from.
    return {Bytes(header.begin(), header.end()), Bytes(stored.begin(), stored.end())};
}

// Encoding.

void appendU32(Bytes& out, std::uint32_t value) {
    // Highest byte first: 300 is written as 00 00 01 2C.
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void appendPrefix(Bytes& out, std::uint32_t count, std::uint32_t entryBytes, std::uint32_t third) {
    appendU32(out, count);
    appendU32(out, entryBytes);
    appendU32(out, third);
}

// The header of a chunk whose payload follows in `out` from `start` + 12 to the end; written last so that
// its size and sum cover what was appended.
void closeChunk(Bytes& out, std::size_t start, ChunkKind kind) {
    const std::size_t size = out.size() - start - kChunkHeaderBytes;
    if (size > std::numeric_limits<std::uint32_t>::max()) {
        throw SampleReadError::invalidReference();
    }
    BigEndian::putU32(out, start + kSizeOffset, static_cast<std::uint32_t>(size));
    if (kind == ChunkKind::container) {
        // Unlike the leaf marker, this one covers byte 11 too, so no sum is added.
        std::copy(kContainerMarker.begin(), kContainerMarker.end(), out.begin() + start + kMarkerOffset);
    } else {
        std::copy(kLeafMarker.begin(), kLeafMarker.end(), out.begin() + start + kMarkerOffset);
        out[start + kSumOffset] = PCGByteChecksum::sum(out, start + kChunkHeaderBytes, out.size());
    }
}

// Leaves size and marker zero for closeChunk(). The start is returned as an index because later
// appends may move the buffer.
std::size_t openChunk(Bytes& out, std::string_view tag) {
    const std::size_t start = out.size();
    out.insert(out.end(), tag.begin(), tag.end());
    out.resize(start + kChunkHeaderBytes, 0);
    return start;
}

// Runs before any output and holds patterns to the limits read() applies, so that what encode()
// writes can be read back.
void checkEncodable(const PCGDrumPatternSet& patterns) {
    if (patterns.size() > PCGDrumPatternReader::kMaximumPatterns) {
        throw SampleReadError::invalidReference();
    }
    for (const auto& [number, pattern] : patterns) {
        // The count of events is found by division, so a partial event has to be refused: 20 bytes
        // would be counted as 2 events while the payload held 4 bytes more, which patternAt()
        // rejects.
        if (number < 0 || number > PCGDrumPatternReader::kHighestNumber ||
            pattern.header.size() != PCGDrumPattern::kHeaderBytes ||
            pattern.events.size() % PCGDrumPattern::kEventBytes != 0 ||
            pattern.events.size() / PCGDrumPattern::kEventBytes > std::numeric_limits<std::uint32_t>::max()) {
            throw SampleReadError::invalidReference();
        }
    }
}

} // namespace

namespace PCGDrumPatternReader {

const PCGChunk& container(const PCGChunk& root) {
    // The search covers the tree below the root and not just its children, so a second "DPI1"
    // nested deeper is also refused instead of being ignored.
    const std::vector<const PCGChunk*> all = root.descendants("DPI1");
    if (all.size() != 1) {
        refuse();
    }
    // The single match must also be a direct child of the root. The reference returned points into
    // `root` and lives only as long as that tree.
    const auto child = std::find_if(root.children.begin(), root.children.end(),
                                    [&](const PCGChunk& candidate) { return &candidate == all.front(); });
    if (child == root.children.end()) {
        refuse();
    }
    return *child;
}

PCGDrumPatternSet read(ByteView chunk) {
    if (chunk.size() < kEmptyContainerBytes) {
        refuse();
    }
    const ChunkSpan whole = chunkAt(chunk, 0, chunk.size(), "DPI1", ChunkKind::container);
    // `chunk` has to be exactly one container; bytes after it are refused.
    if (whole.end != chunk.size()) {
        refuse();
    }
    const ChunkSpan numberList = chunkAt(chunk, whole.payload, whole.end, "DPN1", ChunkKind::leaf);
    const std::vector<int> numbers = numbersOf(chunk, numberList);
    const ChunkSpan headers = chunkAt(chunk, numberList.end, whole.end, "DPD1", ChunkKind::leaf);
    checkHeaders(chunk, headers, numbers.size());
    const ChunkSpan sequences = chunkAt(chunk, headers.end, whole.end, "DPS1", ChunkKind::container);
    // Nothing may follow the third child inside the container.
    if (sequences.end != whole.end) {
        refuse();
    }
    PCGDrumPatternSet patterns;
    std::size_t position = sequences.payload;
    // The number list drives the walk: chunkAt() refuses if an event chunk is missing, and the
    // check after the loop catches one too many. With no numbers, "DPS1" must be empty.
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        const ChunkSpan events = chunkAt(chunk, position, sequences.end, "DPV1", ChunkKind::leaf);
        const ByteView header =
            chunk.subspan(headers.payload + kPrefixBytes + k * kHeaderEntryBytes, kHeaderEntryBytes);
        // The numbers are strictly ascending, so the end is the right place for each new entry and
        // no insertion is dropped as a duplicate.
        patterns.emplace_hint(patterns.end(), numbers[k], patternAt(chunk, events, numbers[k], header));
        position = events.end;
    }
    if (position != sequences.end) {
        refuse();
    }
    return patterns;
}

PCGDrumPatternSet read(ByteView data, const PCGChunk& root) {
    const PCGChunk& found = container(root);
    // Checked before subspan(), whose behaviour is undefined for a range outside the buffer. The
    // sum is formed in 64 bits so that a large payload size cannot wrap it.
    if (!fits(data.size(), found.offset, kChunkHeaderBytes + std::uint64_t{found.payloadBytes})) {
        refuse();
    }
    return read(data.subspan(found.offset, kChunkHeaderBytes + found.payloadBytes));
}

PCGDrumPatternSet read(const std::filesystem::path& path) {
    return namingFile(path, [&] {
        const PCGFile file = PCGChunkReader::read(path);
        return read(file.data, file.root);
    });
}

// The three loops go over the same map, which keeps entry k of each list on the same pattern. The
// map's ascending order is also what numbersOf() demands.
Bytes encode(const PCGDrumPatternSet& patterns) {
    checkEncodable(patterns);
    Bytes out;
    const std::size_t whole = openChunk(out, "DPI1");

    const std::size_t numberList = openChunk(out, "DPN1");
    appendPrefix(out, static_cast<std::uint32_t>(patterns.size()), kNumberEntryBytes, 0);
    for (const auto& entry : patterns) {
        // High byte first, as read by BigEndian::u16: 999 is written as 03 E7.
        out.push_back(static_cast<std::uint8_t>(entry.first >> 8));
        out.push_back(static_cast<std::uint8_t>(entry.first));
    }
    closeChunk(out, numberList, ChunkKind::leaf);

    const std::size_t headers = openChunk(out, "DPD1");
    appendPrefix(out, static_cast<std::uint32_t>(patterns.size()), kHeaderEntryBytes, 0);
    for (const auto& entry : patterns) {
        out.insert(out.end(), entry.second.header.begin(), entry.second.header.end());
    }
    closeChunk(out, headers, ChunkKind::leaf);

    const std::size_t sequences = openChunk(out, "DPS1");
    for (const auto& [number, pattern] : patterns) {
        const std::size_t events = openChunk(out, "DPV1");
        appendPrefix(out, static_cast<std::uint32_t>(pattern.events.size() / PCGDrumPattern::kEventBytes),
                     kEventEntryBytes, static_cast<std::uint32_t>(number));
        out.insert(out.end(), pattern.events.begin(), pattern.events.end());
        closeChunk(out, events, ChunkKind::leaf);
    }
    // The outer containers are closed last, inner before outer, since their sizes include the
    // finished event chunks.
    closeChunk(out, sequences, ChunkKind::container);
    closeChunk(out, whole, ChunkKind::container);
    return out;
}

} // namespace PCGDrumPatternReader

} // namespace tessaro
