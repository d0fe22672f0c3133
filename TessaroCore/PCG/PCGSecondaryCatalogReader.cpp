/*
 * Builds a sorted list of the wave sequences and drum kits in a PCG file, with their names. read
 * opens the file as a snapshot and passes its chunk tree and bytes to entries. That walks the two
 * kinds of container, turns bank codes into bank numbers, and fetches a view of each place through
 * PCGSecondaryReader, from which name decodes the text. An exception on the way leaves no partial
 * list.
 */
#include "PCG/PCGSecondaryCatalogReader.h"

#include "PCG/PCGBankLabels.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "PCG/PCGSecondaryReader.h"
#include "Samples/SampleReadError.h"
#include "Support/Latin1.h"

#include <algorithm>
#include <fmt/format.h>

namespace tessaro {

namespace {

constexpr std::size_t kSecondaryNameBytes = 24;
constexpr std::uint32_t kFirstSecondaryUserCode = 0x20000;
constexpr std::uint32_t kLastSecondaryUserCode = 0x2000D;
constexpr std::size_t kSecondaryBankCodeOffset = 8; // in the bank header, after count and record size

} // namespace

std::string PCGSecondaryCatalogEntry::bankLabel() const {
    return std::string(PCGBankLabels::secondaryBankLabel(address.bank).value_or(""));
}

std::string PCGSecondaryCatalogEntry::addressLabel() const {
    return fmt::format("{} {:03d}", bankLabel(), address.index);
}

namespace PCGSecondaryCatalogReader {

// The length is capped by the record, so a short or empty one is decoded as far as it goes.
std::string name(ByteView record) {
    // Tabs count as blanks here, unlike in program and combi names.
    const std::string decoded = Latin1::decodeField(record.first(std::min(record.size(), kSecondaryNameBytes)));
    const std::size_t first = decoded.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    // A character other than a blank or tab is known to exist here, so the second search succeeds.
    // In "  Pad " the first is at 2 and the last at 4, giving length 3.
    return decoded.substr(first, decoded.find_last_not_of(" \t") - first + 1);
}

std::vector<PCGSecondaryCatalogEntry> entries(const PCGChunk& root, ByteView data) {
    std::vector<PCGSecondaryCatalogEntry> catalog;
    for (const PCGChunk& container : root.children) {
        if (container.tag != "DKT1" && container.tag != "WSQ1") {
            continue;
        }
        const PCGSecondaryKind kind =
            container.tag == "DKT1" ? PCGSecondaryKind::drumKit : PCGSecondaryKind::waveSequence;
        for (const PCGChunk& bankChunk : container.children) {
            // Both the declared payload and the real data must hold the header before the bank
            // code is read from it.
            if (bankChunk.payloadBytes < PCGBankHeader::kBytes ||
                !fits(data.size(), bankChunk.payloadOffset(), PCGBankHeader::kBytes)) {
                throw SampleReadError::unsupportedLayout();
            }
            const std::uint32_t code =
                BigEndian::u32(data, bankChunk.payloadOffset() + kSecondaryBankCodeOffset);
            std::int64_t bank = 0;
            if (code >= kFirstSecondaryUserCode && code <= kLastSecondaryUserCode) {
                // Code 0x20000 becomes bank 1 and 0x2000D bank 14; code 0 leaves the preset bank
                // 0.
                bank = code - kFirstSecondaryUserCode + 1;
            } else if (code != 0) {
                throw SampleReadError::unsupportedLayout();
            }
            // The count comes from the layout, which keeps the addresses valid. recordView looks
            // the bank up again from the root and throws if its header gives another count.
            const std::int64_t places = PCGSecondaryLayout::bankRecords(kind, bank);
            for (std::int64_t index = 0; index < places; ++index) {
                const PCGSecondaryAddress address{kind, bank, index};
                // Read in place: a drum kit's record is tens of kilobytes, and only its name is needed.
                catalog.push_back({address, name(PCGSecondaryReader::recordView(address, data, root))});
            }
        }
    }
    std::stable_sort(catalog.begin(), catalog.end(),
                     [](const PCGSecondaryCatalogEntry& left, const PCGSecondaryCatalogEntry& right) {
                         // Compares the texts, not the enum values: "drumKit" sorts before
                         // "waveSequence", although the enum declares them the other way round.
                         if (left.address.kind != right.address.kind) {
                             return toString(left.address.kind) < toString(right.address.kind);
                         }
                         return left.address.numericIndex() < right.address.numericIndex();
                     });
    return catalog;
}

std::vector<PCGSecondaryCatalogEntry> read(const std::filesystem::path& path) {
    const PCGInspectionSnapshot snapshot(path, PCGInspectionSnapshot::SlotSummaries::materialize);
    // The entries own their names, so the list may outlive the snapshot.
    return entries(snapshot.root(), snapshot.data());
}

} // namespace PCGSecondaryCatalogReader

} // namespace tessaro
