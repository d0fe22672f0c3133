#include "PCG/PCGCatalogReader.h"

#include "PCG/PCGBankLookup.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGErrors.h"
#include "PCG/PCGSetListLayout.h"
#include "PCG/PCGSetListReader.h"
#include "Support/Latin1.h"
#include "Support/ParallelWork.h"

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

void fill(const ListedBank& bank, std::uint32_t index, ByteView data, SharedTextStore& names,
          PCGCatalogEntry& entry) {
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
    struct Group {
        std::vector<ListedBank>::const_iterator begin;
        std::vector<ListedBank>::const_iterator end;
        std::size_t first; // the position of the group's first entry in the listing
    };
    std::vector<Group> groups;
    std::size_t listed = 0;
    for (auto group = banks.cbegin(); group != banks.cend();) {
        const auto groupEnd = std::find_if(
            group, banks.cend(), [&](const ListedBank& bank) { return bank.first != group->first; });
        groups.push_back({group, groupEnd, listed});
        listed += static_cast<std::size_t>(groupEnd - group) * kCatalogRecordsPerBank;
        group = groupEnd;
    }
    // Each name is a cache miss of its own, thousands of bytes from the next: the groups are listed on
    // several threads at once, each into its own place of the listing and with its own store of names.
    std::vector<PCGCatalogEntry> list(listed);
    forEachInParallel(groups.size(), [&](std::size_t position) {
        const Group& group = groups[position];
        SharedTextStore names; // the group's names in a few blocks, not one allocation each
        auto entry = list.begin() + static_cast<std::ptrdiff_t>(group.first);
        for (std::uint32_t index = 0; index < kCatalogRecordsPerBank; ++index) {
            for (auto bank = group.begin; bank != group.end; ++bank) {
                // Records lie thousands of bytes apart, too far for the processor to guess: the name a few
                // records on is asked for now.
                if (index + kRecordsAhead < kCatalogRecordsPerBank) {
                    __builtin_prefetch(data.data() + bank->header.recordOffset(index + kRecordsAhead));
                }
                fill(*bank, index, data, names, *entry++);
            }
        }
    });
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
