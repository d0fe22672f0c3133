/*
 * Searches a chunk tree by tag, checks a bank chunk's header against its payload size, and
 * converts between bank codes and bank ids. A header or a code that fails its checks comes back as
 * no value, which leaves the choice of error to the caller. The conversions in both directions
 * share one set of constants, so that an id turned into a code turns back into the same id.
 */
#include "PCG/PCGChunk.h"

namespace tessaro {

namespace {

// The search goes on below a match, so a match nested in another is found too. The pointers lead
// into the tree itself and last only while its nodes stay in place.
void collect(const PCGChunk& chunk, std::string_view tag, std::vector<const PCGChunk*>& found) {
    if (chunk.tag == tag) {
        found.push_back(&chunk);
    }
    for (const PCGChunk& child : chunk.children) {
        collect(child, tag, found);
    }
}

constexpr std::uint32_t kUserBankCodeBase = 0x20000;
constexpr std::uint32_t kProgramBank5Code = 0x8000;
constexpr int kFirstUserProgramBank = 17;
constexpr int kUserProgramBanks = 14;
constexpr int kInternalProgramBanks = 6;
constexpr int kFirstUserCombiBank = 7;
constexpr int kUserCombiBanks = 7;

} // namespace

std::vector<const PCGChunk*> PCGChunk::descendants(std::string_view wanted) const {
    std::vector<const PCGChunk*> found;
    collect(*this, wanted, found);
    return found;
}

std::optional<PCGBankHeader> PCGBankHeader::read(const PCGChunk& chunk, ByteView data) {
    // This check comes first: it keeps the three reads inside the buffer and the subtraction of
    // kBytes below from wrapping.
    if (chunk.payloadBytes < kBytes || !fits(data.size(), chunk.payloadOffset(), chunk.payloadBytes)) {
        return std::nullopt;
    }
    PCGBankHeader header;
    header.count = BigEndian::u32(data, chunk.payloadOffset());
    header.recordBytes = BigEndian::u32(data, chunk.payloadOffset() + 4);
    header.code = BigEndian::u32(data, chunk.payloadOffset() + 8);
    header.firstRecordOffset = chunk.payloadOffset() + kBytes;
    // The product is taken in 64 bits: a count of 0x10000000 with 32-byte records would wrap to 0
    // in 32 bits and pass for an empty bank. A count of 0 is accepted when the payload is the
    // header alone.
    if (header.recordBytes < kMinimumRecordBytes ||
        std::uint64_t{header.count} * header.recordBytes != chunk.payloadBytes - kBytes) {
        return std::nullopt;
    }
    return header;
}

namespace PCGBankCode {

// Only the codes the instrument writes are accepted: plain subtraction from 0x20000 would also map a
// few codes just below it onto internal banks.
std::optional<int> programBankID(std::uint32_t code) {
    if (code < 5) {
        return static_cast<int>(code);
    }
    if (code == kProgramBank5Code) {
        return 5;
    }
    // The lower bound is tested first because the subtraction is unsigned. 0x2000D gives 17 + 13 =
    // 30, the last user bank; 0x2000E is refused.
    if (code >= kUserBankCodeBase && code - kUserBankCodeBase < kUserProgramBanks) {
        return kFirstUserProgramBank + static_cast<int>(code - kUserBankCodeBase);
    }
    return std::nullopt;
}

std::optional<int> combiBankID(std::uint32_t code) {
    if (code < 7) {
        return static_cast<int>(code);
    }
    if (code >= kUserBankCodeBase && code - kUserBankCodeBase < kUserCombiBanks) {
        return kFirstUserCombiBank + static_cast<int>(code - kUserBankCodeBase);
    }
    return std::nullopt;
}

std::optional<std::uint32_t> programCode(int bankID) {
    if (bankID >= 0 && bankID < 5) {
        return static_cast<std::uint32_t>(bankID);
    }
    if (bankID == kInternalProgramBanks - 1) {
        return kProgramBank5Code;
    }
    // Ids 6 to 16 lie between the two ranges and get no code.
    if (bankID >= kFirstUserProgramBank && bankID < kFirstUserProgramBank + kUserProgramBanks) {
        return kUserBankCodeBase + static_cast<std::uint32_t>(bankID - kFirstUserProgramBank);
    }
    return std::nullopt;
}

std::optional<std::uint32_t> combiCode(int bankID) {
    if (bankID >= 0 && bankID < kFirstUserCombiBank) {
        return static_cast<std::uint32_t>(bankID);
    }
    if (bankID >= kFirstUserCombiBank && bankID < kFirstUserCombiBank + kUserCombiBanks) {
        return kUserBankCodeBase + static_cast<std::uint32_t>(bankID - kFirstUserCombiBank);
    }
    return std::nullopt;
}

// The range is not checked here, unlike in the conversions above; bank 14 gives 0x2000D.
std::uint32_t secondaryCode(int bank) {
    return bank == 0 ? 0 : kUserBankCodeBase + static_cast<std::uint32_t>(bank - 1);
}

} // namespace PCGBankCode

} // namespace tessaro
