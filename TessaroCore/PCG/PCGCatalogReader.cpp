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

constexpr std::uint32_t kCatalogRecordsPerBank = 128; // every program and combi bank of the instrument
constexpr std::uint32_t kRecordsAhead = 4;            // how far ahead the listing asks for a record's name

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

// A catalogued bank whose header passed its checks.
struct ListedBank {
    BankKind kind;
    PCGObjectAddress first; // the bank's record 0
    PCGBankHeader header;
};

ListedBank checkedBank(const PCGChunk& chunk, const BankKind& kind, ByteView data) {
    const std::optional<PCGBankHeader> bank = PCGBankHeader::read(chunk, data);
    if (!bank || bank->count != kCatalogRecordsPerBank) {
        throw PCGSetListError::unsupportedLayout();
    }
    const std::optional<int> bankID = kind.kind == PCGObjectKind::combi
                                          ? PCGBankCode::combiBankID(bank->code)
                                          : PCGBankCode::programBankID(bank->code);
    if (!bankID) {
        throw PCGSetListError::unsupportedLayout();
    }
    return {kind, {kind.kind, *bankID, 0}, *bank};
}

void append(const ListedBank& bank, std::uint32_t index, ByteView data, SharedTextStore& names,
            std::vector<PCGCatalogEntry>& list) {
    PCGCatalogEntry& entry = list.emplace_back();
    entry.address = {bank.kind.kind, bank.first.bankID, index};
    const ByteView field = slice(data, bank.header.recordOffset(index), PCGSetListLayout::kNameBytes);
    entry.name = names.add(2 * field.size(), [&](char* out) { return Latin1::decodeNameTo(field, out); });
    entry.engine = bank.kind.engine;
}

} // namespace

namespace PCGCatalogReader {

std::vector<PCGCatalogEntry> entries(const PCGChunk& root, ByteView data) {
    const auto isCatalogued = [](const PCGChunk& container) {
        return container.tag == "PRG1" || container.tag == "CMB1";
    };
    // Every bank is checked in file order before anything is listed.
    std::vector<ListedBank> banks;
    for (const PCGChunk& container : root.children) {
        if (!isCatalogued(container)) {
            continue;
        }
        for (const PCGChunk& chunk : container.children) {
            if (const std::optional<BankKind> kind = bankKind(chunk.tag)) {
                banks.push_back(checkedBank(chunk, *kind, data));
            }
        }
    }
    // The banks, not their thousands of entries, are put in address order, and the entries are then
    // listed in that order: records of banks that share an id alternate, record by record, in file order,
    // as a stable sort of the entries would leave them.
    std::stable_sort(banks.begin(), banks.end(),
                     [](const ListedBank& a, const ListedBank& b) { return a.first < b.first; });
    std::vector<PCGCatalogEntry> list;
    list.reserve(banks.size() * kCatalogRecordsPerBank);
    SharedTextStore names; // the thousands of names in a few blocks, not one allocation each
    for (auto group = banks.begin(); group != banks.end();) {
        const auto groupEnd = std::find_if(
            group, banks.end(), [&](const ListedBank& bank) { return bank.first != group->first; });
        for (std::uint32_t index = 0; index < kCatalogRecordsPerBank; ++index) {
            for (auto bank = group; bank != groupEnd; ++bank) {
                // Records lie thousands of bytes apart, too far for the processor to guess: the name a few
                // records on is asked for now.
                if (index + kRecordsAhead < kCatalogRecordsPerBank) {
                    __builtin_prefetch(data.data() + bank->header.recordOffset(index + kRecordsAhead));
                }
                append(*bank, index, data, names, list);
            }
        }
        group = groupEnd;
    }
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
