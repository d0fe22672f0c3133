/*
 * Finds a wave sequence by walking the banks in order, subtracting each bank's record count from
 * the flat number until the rest fits inside one. The container is picked first and its bank count
 * checked; each bank's header is then checked before its count or offsets are used. The path
 * overload parses a file and hands its tree and buffer to the same walk.
 */
#include "PCG/PCGWaveSequenceBankReader.h"

#include "PCG/PCGChunkReader.h"
#include "PCG/PCGErrors.h"
#include "Support/Latin1.h"

#include <fmt/format.h>

namespace tessaro {

namespace {

constexpr std::size_t kWaveSequenceNameBytes = 24;

std::uint32_t recordsInBank(std::size_t bank) {
    return bank == 0 ? PCGWaveSequenceBankReader::kPresetBankRecords
                     : PCGWaveSequenceBankReader::kUserBankRecords;
}

// The bank header of child `bank` of the wave-sequence container, refused unless tag, size, count, record
// size and code are exactly those of that bank.
PCGBankHeader checkedBank(const PCGChunk& chunk, ByteView data, std::size_t bank) {
    if (chunk.tag != "WBK1") {
        throw PCGSetListError::unsupportedLayout();
    }
    const std::optional<PCGBankHeader> header = PCGBankHeader::read(chunk, data);
    // The test for a missing header must stay first, since the other comparisons dereference it.
    if (!header || header->count != recordsInBank(bank) ||
        header->recordBytes != PCGWaveSequenceBankReader::kRecordBytes ||
        header->code != PCGBankCode::secondaryCode(static_cast<int>(bank))) {
        throw PCGSetListError::unsupportedLayout();
    }
    return *header;
}

// Searches only the direct children of `root`; the first match decides. The result refers into
// `root`, which must outlive it.
const PCGChunk& waveSequenceContainer(const PCGChunk& root) {
    for (const PCGChunk& child : root.children) {
        if (child.tag == "WSQ1") {
            if (child.children.size() != PCGWaveSequenceBankReader::kBanks) {
                throw PCGSetListError::unsupportedLayout();
            }
            return child;
        }
    }
    throw PCGSetListError::unsupportedLayout();
}

} // namespace

std::string PCGWaveSequenceAddress::address() const {
    return fmt::format("{}/{}", rawBankID, localIndex);
}

namespace PCGWaveSequenceBankReader {

std::optional<PCGWaveSequenceAddress> resolve(const PCGChunk& root, ByteView data,
                                              std::int64_t numericCandidate) {
    // A negative number would pass the first `remainder < header.count` test and become a huge
    // index in the cast.
    if (numericCandidate < 0) {
        throw PCGSetListError::unsupportedLayout();
    }
    const PCGChunk& container = waveSequenceContainer(root);
    std::int64_t remainder = numericCandidate;
    for (std::size_t bank = 0; bank < kBanks; ++bank) {
        const PCGBankHeader header = checkedBank(container.children[bank], data, bank);
        // For 187, 37 remain after the preset bank and 5 after user bank 1, so it is index 5 of
        // user bank 2, address "131073/5".
        if (remainder < header.count) {
            const auto index = static_cast<std::uint32_t>(remainder);
            const ByteView name = slice(data, header.recordOffset(index), kWaveSequenceNameBytes);
            return PCGWaveSequenceAddress{numericCandidate, header.code, remainder, Latin1::decodeName(name)};
        }
        remainder -= header.count;
    }
    return std::nullopt;
}

std::optional<PCGWaveSequenceAddress> resolve(const std::filesystem::path& path,
                                              std::int64_t numericCandidate) {
    // The result owns its name, so it stays valid when `file` is destroyed at the lambda's end.
    return namingFile(path, [&] {
        const PCGFile file = PCGChunkReader::read(path);
        return resolve(file.root, file.data, numericCandidate);
    });
}

} // namespace PCGWaveSequenceBankReader

} // namespace tessaro
