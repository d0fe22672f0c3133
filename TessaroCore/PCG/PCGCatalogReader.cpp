#include "PCG/PCGCatalogReader.h"

#include "PCG/PCGBankLookup.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGErrors.h"
#include "PCG/PCGSetListLayout.h"
#include "PCG/PCGSetListReader.h"
#include "Support/Latin1.h"

#include <algorithm>

namespace tessaro {

namespace {

constexpr std::uint32_t kRecordsPerBank = 128; // every program and combi bank of the instrument

struct BankKind {
    PCGObjectKind kind;
    std::optional<PCGProgramEngine> engine;
};

std::optional<BankKind> bankKind(std::string_view tag) {
    if (const std::optional<PCGProgramEngine> engine = PCGBankLookup::programEngine(tag)) {
        return BankKind{PCGObjectKind::program, engine};
    }
    if (tag == "CBK1") {
        return BankKind{PCGObjectKind::combi, std::nullopt};
    }
    return std::nullopt;
}

void appendBank(const PCGChunk& chunk, const BankKind& kind, ByteView data,
                std::vector<PCGCatalogEntry>& list) {
    const std::optional<PCGBankHeader> bank = PCGBankHeader::read(chunk, data);
    if (!bank || bank->count != kRecordsPerBank) {
        throw PCGSetListError::unsupportedLayout();
    }
    const std::optional<int> bankID = kind.kind == PCGObjectKind::combi
                                          ? PCGBankCode::combiBankID(bank->code)
                                          : PCGBankCode::programBankID(bank->code);
    if (!bankID) {
        throw PCGSetListError::unsupportedLayout();
    }
    for (std::uint32_t index = 0; index < bank->count; ++index) {
        const ByteView name = slice(data, bank->recordOffset(index), PCGSetListLayout::kNameBytes);
        list.push_back({{kind.kind, *bankID, index}, Latin1::decodeName(name), kind.engine});
    }
}

} // namespace

namespace PCGCatalogReader {

std::vector<PCGCatalogEntry> entries(const PCGChunk& root, ByteView data) {
    const auto isCatalogued = [](const PCGChunk& container) {
        return container.tag == "PRG1" || container.tag == "CMB1";
    };
    // Sized once: a full bank file lists thousands of entries, which growing the list would move again
    // and again.
    std::size_t banks = 0;
    for (const PCGChunk& container : root.children) {
        if (isCatalogued(container)) {
            banks += static_cast<std::size_t>(std::ranges::count_if(
                container.children, [](const PCGChunk& chunk) { return bankKind(chunk.tag).has_value(); }));
        }
    }
    std::vector<PCGCatalogEntry> list;
    list.reserve(banks * kRecordsPerBank);
    for (const PCGChunk& container : root.children) {
        if (!isCatalogued(container)) {
            continue;
        }
        for (const PCGChunk& chunk : container.children) {
            if (const std::optional<BankKind> kind = bankKind(chunk.tag)) {
                appendBank(chunk, *kind, data, list);
            }
        }
    }
    std::stable_sort(list.begin(), list.end(), [](const PCGCatalogEntry& a, const PCGCatalogEntry& b) {
        return a.address < b.address;
    });
    // Kept as long as the file's snapshot: the room the appends left over would stay with it.
    list.shrink_to_fit();
    return list;
}

std::vector<PCGCatalogEntry> read(const std::filesystem::path& path) {
    return namingFile(path, [&] {
        const PCGFile file = PCGChunkReader::read(path);
        PCGSetListReader::validate(file.root, file.data);
        return entries(file.root, file.data);
    });
}

} // namespace PCGCatalogReader

} // namespace tessaro
