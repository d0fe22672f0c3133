#include "PCG/PCGBankLookup.h"

#include <algorithm>

namespace tessaro {

namespace {

constexpr std::size_t kBankCodeOffset = 8; // inside the payload: after the count and the record size

} // namespace

namespace PCGBankLookup {

std::optional<PCGProgramEngine> programEngine(std::string_view tag) noexcept {
    if (tag == "PBK1") {
        return PCGProgramEngine::hd1;
    }
    if (tag == "MBK1") {
        return PCGProgramEngine::exi;
    }
    return std::nullopt;
}

const PCGChunk* firstChild(const PCGChunk& parent, std::string_view tag) noexcept {
    const auto found = std::find_if(parent.children.begin(), parent.children.end(),
                                    [&](const PCGChunk& child) { return child.tag == tag; });
    return found == parent.children.end() ? nullptr : &*found;
}

const PCGChunk* bankWithCode(const PCGChunk& container, std::uint32_t code, ByteView data) {
    for (const PCGChunk& child : container.children) {
        if (child.payloadBytes < PCGBankHeader::kBytes) {
            continue;
        }
        if (!fits(data.size(), child.payloadOffset(), PCGBankHeader::kBytes)) {
            return nullptr;
        }
        if (BigEndian::u32(data, child.payloadOffset() + kBankCodeOffset) == code) {
            return &child;
        }
    }
    return nullptr;
}

} // namespace PCGBankLookup

} // namespace tessaro
