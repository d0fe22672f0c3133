/*
 * Resolves a combi step by step: bank number to bank code, code to bank chunk, bank header to
 * record offset, and from there to the timbre blocks inside the record. The lookups share
 * recordOffset(), which checks both numbers before combiBank() searches the tree. Apart from the
 * overload that takes a path, the functions work on a buffer owned by the caller, which must be
 * the one the tree was parsed from.
 */
#include "PCG/PCGCombiReader.h"

#include "PCG/PCGBankLookup.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGErrors.h"

namespace tessaro {

namespace {

using PCGCombiReader::kTimbreProgramBankOffset;
using PCGCombiReader::kTimbreProgramIndexOffset;
using PCGCombiReader::kTimbreStatusOffset;
using PCGCombiReader::kTimbreStatusShift;

constexpr int kInternalStatus = 1;
constexpr int kBothStatus = 2;

constexpr std::int64_t kCombiBanks = 14; // internal banks 0–6 and user banks 7–13

// Expects a `bankID` already checked by recordOffset(), as the cast to int would otherwise drop
// high bits.
PCGBankHeader combiBank(const PCGChunk& root, ByteView data, std::int64_t bankID) {
    const PCGChunk* container = PCGBankLookup::firstChild(root, "CMB1");
    const std::optional<std::uint32_t> code = PCGBankCode::combiCode(static_cast<int>(bankID));
    if (container == nullptr || !code) {
        throw PCGSetListError::unsupportedLayout();
    }
    const PCGChunk* bank = PCGBankLookup::bankWithCode(*container, *code, data);
    if (bank == nullptr) {
        throw PCGSetListError::unsupportedLayout();
    }
    // PCGBankHeader::read also refuses a payload that is not exactly the records or lies outside `data`.
    const std::optional<PCGBankHeader> header = PCGBankHeader::read(*bank, data);
    // With exactly 128 records of the fixed size confirmed, an index from 0 to 127 lands on a
    // record inside the bank.
    if (!header || header->count != PCGCombiReader::kRecordsPerBank ||
        header->recordBytes != PCGCombiReader::kRecordBytes) {
        throw PCGSetListError::unsupportedLayout();
    }
    return *header;
}

std::uint64_t recordOffset(const PCGChunk& root, ByteView data, std::int64_t bankID, std::int64_t index) {
    // Tested at 64 bits, before the casts narrow the values: an index of 4,294,967,296 would
    // otherwise turn into 0 and quietly select the first combi.
    if (bankID < 0 || bankID >= kCombiBanks || index < 0 || index >= PCGCombiReader::kRecordsPerBank) {
        throw PCGSetListError::unsupportedLayout();
    }
    return combiBank(root, data, bankID).recordOffset(static_cast<std::uint32_t>(index));
}

} // namespace

bool PCGTimbreReference::requiresInternalProgram() const noexcept {
    return statusCode == kInternalStatus || statusCode == kBothStatus;
}

bool PCGTimbreReference::requiresImportedProgram() const noexcept {
    return requiresInternalProgram() && !(settings && settings->muted);
}

namespace PCGCombiReader {

PCGTimbreReference timbre(ByteView block, int number, std::uint64_t offset) {
    if (block.size() != PCGTimbreSettings::kBlockBytes) {
        throw PCGSetListError::unsupportedLayout();
    }
    PCGTimbreReference reference;
    reference.timbre = number;
    reference.offset = offset;
    // The shift drops the channel bits: 0x25 gives status 1, and its low five bits hold 5.
    reference.statusCode = block[kTimbreStatusOffset] >> kTimbreStatusShift;
    reference.programBankID = block[kTimbreProgramBankOffset];
    reference.programIndex = block[kTimbreProgramIndexOffset];
    // A block out of range still names its program; only its settings are unknown.
    reference.settings = PCGTimbreSettings::decode(block);
    return reference;
}

std::vector<PCGTimbreReference> timbres(const PCGChunk& root, ByteView data, std::int64_t bankID,
                                        std::int64_t index) {
    const std::uint64_t firstBlock = recordOffset(root, data, bankID, index) + kTimbreBlocksOffset;
    std::vector<PCGTimbreReference> references;
    references.reserve(kTimbres);
    for (std::size_t t = 0; t < kTimbres; ++t) {
        // Blocks lie back to back, so timbre 3 starts 4,802 + 3 × 188 = 5,366 bytes into the
        // record. The same offset serves to cut the block and to report its place.
        const std::uint64_t offset = firstBlock + PCGTimbreSettings::kBlockBytes * t;
        references.push_back(
            timbre(slice(data, offset, PCGTimbreSettings::kBlockBytes), static_cast<int>(t), offset));
    }
    return references;
}

// The result is a view, valid only as long as the buffer behind `data` lives and is not
// reallocated.
ByteView record(const PCGChunk& root, ByteView data, std::int64_t bankID, std::int64_t index) {
    return slice(data, recordOffset(root, data, bankID, index), kRecordBytes);
}

std::vector<PCGTimbreReference> timbres(const std::filesystem::path& path, std::int64_t bankID,
                                        std::int64_t index) {
    return namingFile(path, [&] {
        // The file's bytes die with this lambda, so its result must not be a view into them.
        const PCGFile file = PCGChunkReader::read(path);
        return timbres(file.root, file.data, bankID, index);
    });
}

} // namespace PCGCombiReader

} // namespace tessaro
