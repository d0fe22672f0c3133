/*
 * Finds where a program or combi record lies in a PCG's bytes, going from the address to the
 * container, to the bank chunk with the matching code, and through its header to the record's
 * offset. Both locators share bankOf(). locateInWholeBank() gives no value on failure and insists
 * on a full bank with the right tag, while locate() throws and accepts any count that covers the
 * index. The chunk pointers handed out point into the caller's tree, which must outlive them.
 */
#include "PCG/PCGBankLookup.h"

#include "PCG/PCGCombiReader.h"
#include "PCG/PCGErrors.h"
#include "PCG/PCGProgramReader.h"

#include <algorithm>

namespace tessaro {

namespace {

constexpr std::size_t kBankCodeOffset = 8; // inside the payload: after the count and the record size

} // namespace

namespace PCGBankLookup {

// Doubles as the test for a program bank: locateInWholeBank() takes the empty answer as a wrong
// tag.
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
        // A child too short for a bank header cannot carry a code, so it is passed over and the
        // search goes on.
        if (child.payloadBytes < PCGBankHeader::kBytes) {
            continue;
        }
        // Unlike a short child, one whose header would lie outside `data` ends the whole search,
        // even if a later child has the code.
        if (!fits(data.size(), child.payloadOffset(), PCGBankHeader::kBytes)) {
            return nullptr;
        }
        // With a payload at offset 100 the code is read from bytes 108–111. The first match wins,
        // and the chunk's tag is not looked at here.
        if (BigEndian::u32(data, child.payloadOffset() + kBankCodeOffset) == code) {
            return &child;
        }
    }
    return nullptr;
}

const PCGChunk* bankOf(const PCGObjectAddress& address, ByteView data, const PCGChunk& root) {
    // Has to come first: the bank id is narrowed to int below, and `kind` picks both the code
    // table and the container.
    if (!address.isSupportedSource()) {
        return nullptr;
    }
    const bool program = address.kind == PCGObjectKind::program;
    const int bankID = static_cast<int>(address.bankID);
    const std::optional<std::uint32_t> code =
        program ? PCGBankCode::programCode(bankID) : PCGBankCode::combiCode(bankID);
    const PCGChunk* container = firstChild(root, program ? "PRG1" : "CMB1");
    return container == nullptr || !code ? nullptr : bankWithCode(*container, *code, data);
}

std::optional<PCGRecordLocation> locateInWholeBank(const PCGObjectAddress& address, ByteView data,
                                                   const PCGChunk& root,
                                                   std::optional<std::uint32_t> recordBytes) {
    const PCGChunk* bank = bankOf(address, data, root);
    if (bank == nullptr) {
        return std::nullopt;
    }
    const bool program = address.kind == PCGObjectKind::program;
    // bankWithCode() matches by code alone, so a chunk of another type could have been found; the
    // tag decides here.
    if (program ? !programEngine(bank->tag) : bank->tag != "CBK1") {
        return std::nullopt;
    }
    // PCGBankHeader::read also refuses a payload that is not exactly the records or lies outside `data`.
    const std::optional<PCGBankHeader> header = PCGBankHeader::read(*bank, data);
    const std::uint32_t count = program ? PCGProgramReader::kRecordsPerBank : PCGCombiReader::kRecordsPerBank;
    // Without `recordBytes`, any record size up to kMaximumCopiedRecordBytes passes; with it, only
    // that exact size does. The count has to equal the full bank in both cases.
    if (!header || header->count != count || header->recordBytes > kMaximumCopiedRecordBytes ||
        (recordBytes && header->recordBytes != *recordBytes)) {
        return std::nullopt;
    }
    return PCGRecordLocation{bank, header->recordOffset(static_cast<std::uint32_t>(address.index)),
                             header->recordBytes};
}

PCGRecordLocation locate(const PCGObjectAddress& address, ByteView data, const PCGChunk& root) {
    const PCGChunk* bank = bankOf(address, data, root);
    if (bank == nullptr) {
        throw PCGSetListError::unsupportedLayout();
    }
    const bool program = address.kind == PCGObjectKind::program;
    const std::uint32_t recordBytes = program ? PCGProgramReader::kRecordBytes : PCGCombiReader::kRecordBytes;
    // PCGBankHeader::read also refuses a payload that is not exactly the records or lies outside `data`.
    const std::optional<PCGBankHeader> header = PCGBankHeader::read(*bank, data);
    const auto index = static_cast<std::uint32_t>(address.index);
    // The bank may be shorter than a full one: with 64 records, index 63 is found and index 64
    // throws. The header is tested first because the other two conditions read it.
    if (!header || header->recordBytes != recordBytes || index >= header->count) {
        throw PCGSetListError::unsupportedLayout();
    }
    return {bank, header->recordOffset(index), recordBytes};
}

} // namespace PCGBankLookup

} // namespace tessaro
