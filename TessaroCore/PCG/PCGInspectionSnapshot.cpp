/*
 * Opens one PCG file as a snapshot: the constructors all end in the private one, which validates
 * the file, lists its catalog and then lays a flat position table over that list. Lookups by
 * address go through this table, and record reads choose the program or combi reader by the
 * address's kind and slice the shared bytes. The effect templates and the secondary catalog are
 * built on first request, each behind its own mutex.
 */
#include "PCG/PCGInspectionSnapshot.h"

#include "PCG/PCGErrors.h"
#include "PCG/PCGProgramMetadata.h"
#include "PCG/PCGProgramSecondaryUses.h"
#include "PCG/SoundEditError.h"
#include "PCG/SoundParameterCatalog.h"
#include "PCG/TargetPlanError.h"
#include "Support/Cancellation.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

namespace tessaro {

namespace {

// With `omit` a bad file still throws here; only the list of summaries is left empty.
std::vector<PCGSlotSummary> validatedSlots(const PCGChunk& root, ByteView data, const PCGBlockSums* sums,
                                           PCGInspectionSnapshot::SlotSummaries slots) {
    if (slots == PCGInspectionSnapshot::SlotSummaries::materialize) {
        return PCGSetListReader::read(root, data, sums);
    }
    PCGSetListReader::validate(root, data, sums);
    return {};
}

// Programs come first, then combis, each bank spanning `records` places. With 31 banks and 128
// records, program bank 17 index 5 lies at 17 * 128 + 5 = 2181 and combi bank 7 index 12 at (31 +
// 7) * 128 + 12 = 4876. Bank and index must be in range already.
std::size_t tablePosition(const PCGObjectAddress& address, std::int64_t banks, std::int64_t records) {
    const std::int64_t kind = address.kind == PCGObjectKind::combi ? 1 : 0;
    return static_cast<std::size_t>((kind * banks + address.bankID) * records + address.index);
}

Bytes copyOf(ByteView bytes) {
    return Bytes(bytes.begin(), bytes.end());
}

} // namespace

// The try block surrounds the delegated constructor too, so errors of validating and listing get
// the file's name as well as those of reading.
PCGInspectionSnapshot::PCGInspectionSnapshot(const std::filesystem::path& location, SlotSummaries slots) try
    : PCGInspectionSnapshot(PCGChunkReader::readSharedWithSums(location), slots) {
} catch (FileContentError& error) {
    error.attachFile(location); // and rethrown, as every handler of a constructor's try block does
}

PCGInspectionSnapshot::PCGInspectionSnapshot(PCGFile file, SlotSummaries slots)
    : PCGInspectionSnapshot(std::make_shared<const PCGFile>(std::move(file)), slots) {}

// A file handed over in memory brings no block sums, so validation receives null for them.
PCGInspectionSnapshot::PCGInspectionSnapshot(std::shared_ptr<const PCGFile> file, SlotSummaries slots)
    : PCGInspectionSnapshot(PCGFreshFile{std::move(file), nullptr}, slots) {}

// Members are initialised in the order the class declares them: `file_` first, because `slots_`
// and `catalog_` both read through it. Only `file.file` is moved from, so `file.sums` is still
// there for the validation.
PCGInspectionSnapshot::PCGInspectionSnapshot(PCGFreshFile file, SlotSummaries slots)
    : file_(std::move(file.file)), slots_(validatedSlots(file_->root, file_->data, file.sums.get(), slots)),
      catalog_(PCGCatalogReader::entries(file_->root, file_->data)) {
    // The catalog lists banks by their ids and records by their indices, neither below zero.
    for (const PCGCatalogEntry& listed : catalog_) {
        // Each bound is one past the largest value, so a highest bank of 30 gives 31. An empty
        // catalog leaves both at 0, and `listed` then turns every address away.
        indexedBanks_ = std::max(indexedBanks_, listed.address.bankID + 1);
        indexedRecords_ = std::max(indexedRecords_, listed.address.index + 1);
    }
    byAddress_.assign(static_cast<std::size_t>(2 * indexedBanks_ * indexedRecords_), 0);
    for (std::size_t position = 0; position < catalog_.size(); ++position) {
        // Of two entries at one address the first is found, as the catalog lists them.
        std::uint32_t& slot =
            byAddress_[tablePosition(catalog_[position].address, indexedBanks_, indexedRecords_)];
        if (slot == 0) {
            slot = static_cast<std::uint32_t>(position + 1);
        }
    }
}

// The range check must precede the table access, as a bank too large can still give a position
// inside the table: with 31 banks, program bank 40 would land on combi bank 9.
const PCGCatalogEntry* PCGInspectionSnapshot::listed(const PCGObjectAddress& address) const noexcept {
    if (address.bankID < 0 || address.bankID >= indexedBanks_ || address.index < 0 ||
        address.index >= indexedRecords_) {
        return nullptr;
    }
    const std::uint32_t position = byAddress_[tablePosition(address, indexedBanks_, indexedRecords_)];
    return position == 0 ? nullptr : &catalog_[position - 1];
}

std::optional<PCGCatalogEntry> PCGInspectionSnapshot::entry(const PCGObjectAddress& address) const {
    const PCGCatalogEntry* found = listed(address);
    if (found == nullptr) {
        return std::nullopt;
    }
    return *found;
}

const PCGCatalogEntry* PCGInspectionSnapshot::findEntry(const PCGObjectAddress& address) const {
    return listed(address);
}

Bytes PCGInspectionSnapshot::record(const PCGObjectAddress& address) const {
    return copyOf(recordView(address));
}

ByteView PCGInspectionSnapshot::recordView(const PCGObjectAddress& address) const {
    const PCGCatalogEntry* found = listed(address);
    if (found == nullptr) {
        throw TargetPlanError::invalidSourceAddress();
    }
    return listedRecordView(*found);
}

// Only the entry's address is used, so an entry taken from another snapshot would be read at that
// address in this file.
ByteView PCGInspectionSnapshot::listedRecordView(const PCGCatalogEntry& entry) const {
    const PCGObjectAddress& address = entry.address;
    if (address.kind == PCGObjectKind::program) {
        return PCGProgramMetadata::recordView(address, file_->data, file_->root);
    }
    return PCGCombiReader::record(file_->root, file_->data, address.bankID, address.index);
}

// Unlisted addresses are dropped first, so the merge plan is asked only about objects this file
// holds.
std::unordered_set<PCGSecondaryAddress>
PCGInspectionSnapshot::secondaryAddressesUsed(const std::vector<PCGObjectAddress>& programs) const {
    std::vector<PCGObjectAddress> held;
    held.reserve(programs.size());
    std::copy_if(programs.begin(), programs.end(), std::back_inserter(held),
                 [&](const PCGObjectAddress& address) { return listed(address) != nullptr; });
    return WholeSetMergePlan::secondaryReferences(held, file_->data);
}

std::vector<PCGTimbreReference> PCGInspectionSnapshot::timbres(std::int64_t bank, std::int64_t index) const {
    return PCGCombiReader::timbres(file_->root, file_->data, bank, index);
}

// The offset comes with the caller's reference, which may stem from another file, so it is checked
// against this file's size before slicing.
Bytes PCGInspectionSnapshot::timbreBytes(const PCGTimbreReference& timbre) const {
    if (!fits(file_->data.size(), timbre.offset, PCGTimbreSettings::kBlockBytes)) {
        throw PCGSetListError::unsupportedLayout();
    }
    return copyOf(slice(file_->data, timbre.offset, PCGTimbreSettings::kBlockBytes));
}

std::vector<PCGZoneReference> PCGInspectionSnapshot::zones(std::int64_t bank, std::int64_t index) const {
    return PCGProgramReader::zones(file_->root, file_->data, bank, index);
}

PCGObjectAddress PCGInspectionSnapshot::drumTrackProgram(const PCGObjectAddress& program) const {
    return PCGProgramMetadata::read(program, file_->data, file_->root).drumTrackProgram();
}

// Snapshots sharing one file object are equal without looking at its contents; otherwise the bytes
// are compared before the trees.
bool PCGInspectionSnapshot::hasSameValidatedBytes(const PCGInspectionSnapshot& other) const noexcept {
    return file_ == other.file_ || (file_->data == other.file_->data && file_->root == other.file_->root);
}

std::vector<SoundEffectTemplate> PCGInspectionSnapshot::effectTemplates() const {
    // Held for the whole build: concurrent callers wait for the one list rather than build it again.
    const std::lock_guard guard(effectCache_.lock);
    if (!effectCache_.templates) {
        effectCache_.templates = buildEffectTemplates();
    }
    // The caller gets a copy of its own, made while the lock is still held.
    return *effectCache_.templates;
}

// The reference outlives the lock, which works because the list is set once and never replaced.
// Resetting the memo would leave earlier callers with a dangling reference.
const std::vector<PCGSecondaryCatalogEntry>& PCGInspectionSnapshot::secondaryCatalog() const {
    const std::lock_guard guard(secondaryCache_.lock);
    if (!secondaryCache_.entries) {
        secondaryCache_.entries = PCGSecondaryCatalogReader::entries(file_->root, file_->data);
    }
    return *secondaryCache_.entries;
}

std::vector<SoundEffectTemplate> PCGInspectionSnapshot::buildEffectTemplates() const {
    std::map<std::pair<int, int>, SoundEffectTemplate> byRoleAndType; // keyed so that it iterates sorted
    for (const PCGCatalogEntry& object : catalog_) {
        throwIfCancelled();
        const Bytes bytes = record(object.address);
        for (int slot = 0; slot < SoundParameterCatalog::kEffectSlotCount; ++slot) {
            const std::size_t typeOffset =
                SoundParameterCatalog::effectTypeOffsets[static_cast<std::size_t>(slot)];
            // A record too short to hold the type byte fails the whole build rather than losing
            // one slot.
            if (!fits(bytes.size(), typeOffset, 1)) {
                throw SoundEditError::invalidSettings();
            }
            const int type = bytes[typeOffset];
            if (!PCGEffectCatalog::name(type)) {
                continue;
            }
            // The block stays empty at first because `role()` is needed for the key. It is cut out
            // only once the key proves new, so repeated effects cost no extraction.
            SoundEffectTemplate candidate{object.address, slot, object.name.str(), type, {}};
            const std::pair key(candidate.role(), type);
            if (byRoleAndType.contains(key)) {
                continue;
            }
            candidate.block = SoundParameterCatalog::effectBlock(slot, bytes);
            byRoleAndType.emplace(key, std::move(candidate));
        }
    }
    std::vector<SoundEffectTemplate> templates;
    templates.reserve(byRoleAndType.size());
    // The binding is a non-const reference so that the templates, blocks included, can be moved
    // out; the map is discarded afterwards.
    for (auto& [key, found] : byRoleAndType) {
        templates.push_back(std::move(found));
    }
    return templates;
}

} // namespace tessaro
