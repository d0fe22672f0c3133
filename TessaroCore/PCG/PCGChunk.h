#pragma once

#include "Support/Bytes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {

// One node of a PCG file's chunk tree. It holds no payload bytes: a tree is meaningful only together
// with the buffer it was parsed from.
struct PCGChunk {
    static constexpr std::size_t kHeaderBytes = 12;

    std::string tag;
    std::uint64_t offset = 0;       // file offset of the chunk header
    std::uint32_t payloadBytes = 0; // payload size from the header
    std::array<std::uint8_t, 4> headerBytes{}; // the four kept bytes; [3] is a bank chunk's checksum
    std::vector<PCGChunk> children; // file order; empty for a leaf

    std::uint64_t payloadOffset() const noexcept { return offset + kHeaderBytes; }
    std::uint64_t end() const noexcept { return payloadOffset() + payloadBytes; }

    // Every chunk of the subtree with this tag, in pre-order (a chunk before its children), this chunk
    // included when it matches.
    std::vector<const PCGChunk*> descendants(std::string_view tag) const;

    bool operator==(const PCGChunk&) const = default;
};

// The 12-byte header that begins the payload of every record bank ("PBK1", "SBK1" …).
struct PCGBankHeader {
    static constexpr std::size_t kBytes = 12;
    static constexpr std::uint32_t kMinimumRecordBytes = 24; // every record begins with its name

    std::uint32_t count = 0;
    std::uint32_t recordBytes = 0;
    std::uint32_t code = 0;
    std::uint64_t firstRecordOffset = 0; // file offset of record 0

    std::uint64_t recordOffset(std::uint32_t index) const noexcept {
        return firstRecordOffset + std::uint64_t{index} * recordBytes;
    }

    // The bank header of `chunk`, absent unless the payload holds at least the header, the record size
    // is at least 24 and the payload is exactly the header plus count × size. The further rules on
    // count, size and code belong to each reader.
    static std::optional<PCGBankHeader> read(const PCGChunk& chunk, ByteView data);
};

// The instrument's bank codes and the system's bank ids.
namespace PCGBankCode {
// Program banks: codes 0–4 are banks 0–4, 0x8000 is bank 5, 0x20000 + k is user bank 17 + k (up to 30).
std::optional<int> programBankID(std::uint32_t code);
// Combi banks: codes 0–6 are banks 0–6, 0x20000 + k is user bank 7 + k (up to 13).
std::optional<int> combiBankID(std::uint32_t code);
// The inverses, for writers; absent for bank ids that no PCG file holds.
std::optional<std::uint32_t> programCode(int bankID);
std::optional<std::uint32_t> combiCode(int bankID);
// Wave-sequence and drum-kit banks: 0 for bank 0, 0x20000 + b − 1 for user bank b (1–14).
std::uint32_t secondaryCode(int bank);
} // namespace PCGBankCode

} // namespace tessaro
