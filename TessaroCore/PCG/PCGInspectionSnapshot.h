#pragma once

#include "PCG/PCGCatalogReader.h"
#include "PCG/PCGChunk.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGCombiReader.h"
#include "PCG/PCGEffectCatalog.h"
#include "PCG/PCGObjectAddress.h"
#include "PCG/PCGProgramReader.h"
#include "PCG/PCGSecondaryAddress.h"
#include "PCG/PCGSecondaryCatalogReader.h"
#include "PCG/PCGSetListReader.h"
#include "Support/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tessaro {

// The validated in-memory view of one PCG file: its bytes (held once; every record read slices them), its
// chunk tree, its programs and combis and, when asked for, its set-list slots. Shared by reference and
// never changed after construction apart from the memo of its effect templates, so any thread may read
// it at any time.
class PCGInspectionSnapshot {
public:
    enum class SlotSummaries { materialize, omit };

    // Reads the file at `location` whole, parses it, runs the full validation of PCGSetListReader
    // (answered by the memo of a bound PCGReadScope where it can be) and lists its programs and combis.
    // Inside a bound PCGReadScope the file is read once per operation: snapshots of an unchanged file
    // share the bytes and tree the scope remembers (PCGChunkReader::readShared).
    // With SlotSummaries::omit the file is validated alike but slots() stays empty. Fails with FileError,
    // PCGReadError or PCGSetListError, both naming the file; no snapshot exists then.
    PCGInspectionSnapshot(const std::filesystem::path& location, SlotSummaries slots);
    // The same of a file already read whole, taken over without a copy; its errors name no file.
    PCGInspectionSnapshot(PCGFile file, SlotSummaries slots);
    // The same of a file read whole and shared with other readers.
    PCGInspectionSnapshot(std::shared_ptr<const PCGFile> file, SlotSummaries slots);
    PCGInspectionSnapshot(const PCGInspectionSnapshot&) = delete;
    PCGInspectionSnapshot& operator=(const PCGInspectionSnapshot&) = delete;

    ByteView data() const noexcept { return file_->data; }
    // The bytes and tree together, shared with whoever else reads them.
    const std::shared_ptr<const PCGFile>& file() const noexcept { return file_; }
    const PCGChunk& root() const noexcept { return file_->root; }
    // Combis before programs, then bank id, then index.
    const std::vector<PCGCatalogEntry>& catalog() const noexcept { return catalog_; }
    // The 16,384 slot summaries in set-list order, or none for a snapshot built without them.
    const std::vector<PCGSlotSummary>& slots() const noexcept { return slots_; }
    std::size_t byteCount() const noexcept { return file_->data.size(); }

    // The catalog entry of an address, or absent when the file holds no such program or combi.
    std::optional<PCGCatalogEntry> entry(const PCGObjectAddress& address) const;
    // The same in place, or null: valid as long as the snapshot, for callers that look up thousands.
    const PCGCatalogEntry* findEntry(const PCGObjectAddress& address) const;

    // The raw record of a catalogued program (4,960 bytes) or combi (7,810 bytes). An address not in the
    // catalog fails with TargetPlanError invalidSourceAddress; the errors of the program and combi readers
    // pass through.
    Bytes record(const PCGObjectAddress& address) const;
    // The same record in place, a view into data() that lives as long as the snapshot, with the same
    // errors: for callers that only read records, thousands of them.
    ByteView recordView(const PCGObjectAddress& address) const;
    // recordView() of an entry of this snapshot's catalog, without asking the catalog again whether it
    // holds it: for walks over the catalog itself, where that lookup misses the cache for every record.
    ByteView listedRecordView(const PCGCatalogEntry& entry) const;

    // The 16 timbres of a combi, as PCGCombiReader reads them from this file.
    std::vector<PCGTimbreReference> timbres(std::int64_t bank, std::int64_t index) const;

    // The 188 bytes of a timbre's block; a block outside the file fails with PCGSetListError
    // unsupportedLayout.
    Bytes timbreBytes(const PCGTimbreReference& timbre) const;

    // The 16 sample zones of an HD-1 program, as PCGProgramReader reads them from this file.
    std::vector<PCGZoneReference> zones(std::int64_t bank, std::int64_t index) const;

    // The program a program's drum track plays, as its record names it (bank id and index unchecked).
    // The errors of reading the program's record pass through.
    PCGObjectAddress drumTrackProgram(const PCGObjectAddress& program) const;

    // The wave sequences and drum kits that the catalogued ones of `programs` refer to, as the file holds
    // them (WholeSetMergePlan::secondaryReferences); addresses the file does not hold are passed over. A
    // catalogued combi is no program and fails as that reading does (SampleReadError invalidReference), and
    // so do its other errors.
    std::unordered_set<PCGSecondaryAddress>
    secondaryAddressesUsed(const std::vector<PCGObjectAddress>& programs) const;

    // True when both snapshots hold equal chunk trees (every field, children included) and equal bytes.
    bool hasSameValidatedBytes(const PCGInspectionSnapshot& other) const noexcept;

    // One template per effect role and type found in the catalogued programs and combis, sorted by role,
    // then type. The first object in catalog order gives it, within one object the lowest slot; type bytes
    // above 197 give none. Built once per snapshot under a lock, so concurrent callers wait and receive the
    // same list. Fails with tessaro::Cancelled when the operation is cancelled during the build, and with
    // the errors of record() and SoundParameterCatalog::effectBlock; a failed build memoises nothing.
    std::vector<SoundEffectTemplate> effectTemplates() const;

    // The wave sequences and drum kits of the file with their names, as PCGSecondaryCatalogReader::entries
    // lists them. Read once per snapshot under a lock, so concurrent callers wait and receive the same
    // list; the reader's errors fail the call and memoise nothing.
    const std::vector<PCGSecondaryCatalogEntry>& secondaryCatalog() const;

private:
    // A file read afresh, validated with the sums of its blocks made as it was read.
    PCGInspectionSnapshot(PCGFreshFile file, SlotSummaries slots);

    std::vector<SoundEffectTemplate> buildEffectTemplates() const;
    // The catalog's entry at `address`, or null when it lists none there.
    const PCGCatalogEntry* listed(const PCGObjectAddress& address) const noexcept;

    struct SecondaryCatalogCache {
        std::mutex lock;
        std::optional<std::vector<PCGSecondaryCatalogEntry>> entries; // absent until a read succeeds
    };

    struct EffectTemplateCache {
        std::mutex lock;
        std::optional<std::vector<SoundEffectTemplate>> templates; // absent until a build succeeds
    };

    mutable EffectTemplateCache effectCache_;
    mutable SecondaryCatalogCache secondaryCache_;
    std::shared_ptr<const PCGFile> file_; // never null
    std::vector<PCGSlotSummary> slots_; // before the catalog: the file is validated before it is listed
    std::vector<PCGCatalogEntry> catalog_;
    // Where each address lies in catalog_, plus one (zero for none), by kind, bank and index up to the
    // largest the catalog lists: every bank holds the same 128 indices, so a table replaces a hash map,
    // whose thousands of nodes took a fifth of the inspection after the read.
    std::int64_t indexedBanks_ = 0;
    std::int64_t indexedRecords_ = 0;
    std::vector<std::uint32_t> byAddress_;
};

} // namespace tessaro
