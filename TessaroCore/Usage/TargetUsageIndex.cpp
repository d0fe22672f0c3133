#include "Usage/TargetUsageIndex.h"

#include "Dependencies/ExportReviewProjection.h"
#include "Document/DraftDependencyError.h"
#include "Document/LibraryPhysicalAddress.h"
#include "Document/ProjectCombiEditor.h"
#include "Document/ProjectSoundEditor.h"
#include "Document/ProjectSoundName.h"
#include "Document/SecondaryLibraryState.h"
#include "Document/WholeSetExportError.h"
#include "Document/WholeSetMergePlan.h"
#include "PCG/PCGCombiReader.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "PCG/PCGProgramMetadata.h"
#include "PCG/PCGProgramReader.h"
#include "PCG/PCGProgramSecondaryUses.h"
#include "PCG/PCGSecondaryReader.h"
#include "PCG/PCGSetListLayout.h"
#include "PCG/PCGTimbreSettings.h"
#include "Support/Cancellation.h"
#include "Support/Bytes.h"
#include "Support/Error.h"
#include "Support/Latin1.h"
#include "Support/ParallelWork.h"
#include "Support/SharedText.h"
#include "Target/TargetInitSlots.h"
#include "TargetLibrary/LibraryReferences.h"
#include "WholeSet/WholeSetMergePlan.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <exception>
#include <fmt/format.h>
#include <iterator>
#include <memory>
#include <string_view>
#include <utility>

namespace tessaro {

namespace {

namespace SlotControl = PCGSetListLayout::SlotControl;

constexpr std::string_view kUsageFreePlace = "Freier Platz";
constexpr std::string_view kUsageUnnamed = "Ohne Namen";
constexpr std::string_view kUsageOwnEdit = "Eigene gespeicherte Bearbeitung";
constexpr std::string_view kUsageToneAdjust =
    "Tone Adjust · dynamische Ressourcen-Ziele noch nicht vollständig bestimmt";

constexpr std::size_t kUsageDrumTrackSwitchByte = 1295;
constexpr std::uint8_t kUsageDrumTrackSwitchBit = 0x10;
constexpr std::size_t kUsageTimbreStatusByte = 2; // bits 5–7
constexpr std::size_t kUsageTimbreBankByte = 1;
constexpr std::size_t kUsageTimbreIndexByte = 0;
constexpr std::size_t kUsageSecondaryNameBytes = 24;

TargetUsageAddress usagePrimary(const PCGObjectAddress& address) {
    return TargetUsageAddress::primary(address);
}

TargetUsageAddress usageSecondary(const PCGSecondaryAddress& address) {
    return TargetUsageAddress::secondary(address);
}

std::string slotReason(const ReviewSlotLink& link) {
    return fmt::format("Setlist {} · Slot {}", link.listName, link.position);
}

std::string slotUserReason(const ReviewSlotLink& link) {
    return fmt::format("Verwendender Klang in Setlist {} · Slot {}", link.listName, link.position);
}

} // namespace

// The one pass that fills an index. Lives only while the index is built.
class TargetUsageIndex::Builder {
public:
    Builder(TargetUsageIndex& index, bool inspectSecondary, const SourceVersion& base)
        : index_(index), project_(index.project), inspectSecondary_(inspectSecondary), base_(base.id),
          basePath_(*base.pcgLocationHint), library_(index.project) {}

    void run() {
        snapshot_ = std::make_shared<const PCGInspectionSnapshot>(basePath_,
                                                                  PCGInspectionSnapshot::SlotSummaries::omit);
        snapshots_[base_] = snapshot_;
        index_.base_ = snapshot_;
        // The Init slots and the uses of the catalogued records are both read from the whole file, which
        // is larger than the cache: they are read at once on two threads. What the second part does
        // touches nothing that the steps between the two read, and its failures are passed on where their
        // step stands, so that the first failing step is the one reported.
        std::optional<TargetInitSlots> init;
        std::exception_ptr placing;
        std::exception_ptr reading;
        forEachInParallel(
            2,
            [&](std::size_t part) {
                // The calling thread starts with the first part, as a rule: the uses it notes are then made
                // where the notes are still in the cache.
                if (part == 1) {
                    init.emplace(
                        TargetInitSlots::read(snapshot_->data(), snapshot_->root(), snapshot_->catalog()));
                    return;
                }
                try {
                    removed_.insert(project_.removedPrograms.begin(), project_.removedPrograms.end());
                    removed_.insert(project_.removedCombis.begin(), project_.removedCombis.end());
                    groupEdits();
                    placeCatalog();
                } catch (...) {
                    placing = std::current_exception();
                    return;
                }
                try {
                    collectCatalogUses();
                } catch (...) {
                    reading = std::current_exception();
                }
            },
            2);
        if (placing) {
            std::rethrow_exception(placing);
        }
        collectAutomatic(*init);
        collectSetlistUses();
        collectNames();
        if (inspectSecondary_) {
            collectSecondaryNames();
        }
        collectOwnEdits();
        if (reading) {
            std::rethrow_exception(reading);
        }
        makePendingUses();
        if (WholeSetMergePlan::hasAdditions(project_)) {
            collectAdditions();
        }
        collectSlotUsers();
    }

private:
    std::optional<PCGObjectAddress> physical(const PCGObjectAddress& address) const {
        return library_.physical({base_, address});
    }

    // physical() of a program that a timbre or a drum track names, kept after the first time for the
    // places of banks 0–31: a full set asks tens of thousands of times about the same few hundred programs,
    // and each answer follows the library's redirects.
    std::optional<PCGObjectAddress> physicalProgram(const PCGObjectAddress& address) {
        const std::optional<std::size_t> at = programPlace(address);
        if (!at) {
            return physical(address);
        }
        std::optional<std::optional<PCGObjectAddress>>& known = programPhysical_[*at];
        if (!known) {
            known = physical(address);
        }
        return *known;
    }

    void append(const TargetUsageAddress& key, TargetUsageReference reference) {
        usesOf(key).push_back(std::move(reference));
    }

    std::vector<TargetUsageReference>& usesOf(const TargetUsageAddress& key) {
        return index_.references[key];
    }

    // Notes that the placed sound `owner` plays the program place `played` through a drum track or a
    // timbre (`reason`); makePendingUses() makes the use.
    void notePlayed(const PCGObjectAddress& played, std::size_t owner, std::uint8_t reason) {
        std::uint32_t list = 0;
        if (const std::optional<std::size_t> at = programPlace(played)) {
            std::uint32_t& known = pendingListAt_[*at];
            if (known == 0) {
                pendingLists_.push_back({played});
                known = static_cast<std::uint32_t>(pendingLists_.size());
            }
            list = known - 1;
        } else {
            const auto [found, isNew] =
                pendingOthers_.try_emplace(played, static_cast<std::uint32_t>(pendingLists_.size()));
            if (isNew) {
                pendingLists_.push_back({played});
            }
            list = found->second;
        }
        ++pendingLists_[list].uses;
        pending_.push_back({list, static_cast<std::uint32_t>(owner), reason});
    }

    // Makes the noted uses, list after list and each list's in the order they were noted, so that each
    // list is allocated once and filled in one go. Made in the order they were noted, the tens of
    // thousands of timbre uses of a full set went to a different list each time, and every one of them
    // waited for memory that was no longer in the cache.
    void makePendingUses() {
        std::vector<std::uint32_t> next(pendingLists_.size() + 1, 0); // where each list's uses begin
        for (std::size_t list = 0; list < pendingLists_.size(); ++list) {
            next[list + 1] = next[list] + pendingLists_[list].uses;
        }
        std::vector<std::uint32_t> order(pending_.size()); // positions in pending_, list after list
        for (std::size_t use = 0; use < pending_.size(); ++use) {
            order[next[pending_[use].list]++] = static_cast<std::uint32_t>(use);
        }
        // Every list is allocated before any is filled, so that the memory of a use a few ahead, in this
        // list or the next, can be asked for while the ones before it are made. Made where they missed the
        // cache, each use waited for its memory at the counts of its shared texts.
        std::vector<TargetUsageReference*> starts; // where each list's new uses go
        starts.reserve(pendingLists_.size());
        for (const PendingList& pendingList : pendingLists_) {
            std::vector<TargetUsageReference>& list = usesOf(usagePrimary(pendingList.place));
            list.reserve(list.size() + pendingList.uses);
            starts.push_back(list.data() + list.size());
        }
        std::size_t aheadList = 0; // the use kUsesAhead after the one made: its list, and its place there
        std::size_t aheadUse = 0;
        const auto stepAhead = [&] {
            if (aheadList < pendingLists_.size() && ++aheadUse == pendingLists_[aheadList].uses) {
                aheadUse = 0;
                ++aheadList; // every list holds at least the use that made it
            }
        };
        for (std::size_t step = 0; step < kUsesAhead; ++step) {
            stepAhead();
        }
        std::size_t at = 0;
        for (const PendingList& pendingList : pendingLists_) {
            std::vector<TargetUsageReference>& list = usesOf(usagePrimary(pendingList.place));
            for (const std::size_t end = at + pendingList.uses; at < end; ++at) {
                if (aheadList < pendingLists_.size()) {
                    prefetchForWriting(starts[aheadList] + aheadUse);
                }
                stepAhead();
                const PendingUse& use = pending_[order[at]];
                const Placed& owner = placed_[use.owner];
                TargetUsageReference& reference = list.emplace_back();
                reference.id = UUID::random();
                reference.owner = owner.place;
                reference.sourceID = base_;
                reference.originalOwner = owner.entry->address;
                reference.name = ownerNames_[use.owner];
                if (use.reason < PCGCombiReader::kTimbres) {
                    reference.reason = timbreReasons_[use.reason];
                    reference.timbre = static_cast<int>(use.reason);
                } else {
                    reference.reason = use.reason == kDrumTrackOn ? drumTrackOn_ : drumTrackOff_;
                }
            }
        }
        pending_ = {};
    }

    // Programs take the first half of the table.
    [[gnu::always_inline]] static std::optional<std::size_t> programPlace(const PCGObjectAddress& address) {
        return address.kind == PCGObjectKind::program ? TargetUsagePlaces::primary(address) : std::nullopt;
    }

    // The program a timbre block plays on the instrument itself (INT and BTH), at its place in the target.
    std::optional<PCGObjectAddress> playedByTimbre(ByteView block) {
        const int status = block[kUsageTimbreStatusByte] >> 5;
        if (status != 1 && status != 2) {
            return std::nullopt;
        }
        return physicalProgram(
            {PCGObjectKind::program, block[kUsageTimbreBankByte], block[kUsageTimbreIndexByte]});
    }

    static ByteView timbreBlock(ByteView combi, std::size_t timbre) {
        return combi.subspan(PCGCombiReader::kTimbreBlocksOffset + PCGTimbreSettings::kBlockBytes * timbre,
                             PCGTimbreSettings::kBlockBytes);
    }

    void groupEdits() {
        for (const SoundControlEdit& edit : project_.soundEdits) {
            if (edit.sourceID == base_) {
                soundEdits_[edit.address].push_back(edit);
            }
        }
        for (const CombiTimbreEdit& edit : project_.combiEdits) {
            if (edit.sourceID == base_) {
                combiEdits_[{PCGObjectKind::combi, edit.bank, edit.index}].push_back(edit);
            }
        }
    }

    // Every catalogued base object that stays in the target, with the slot it occupies there.
    void placeCatalog() {
        for (const PCGCatalogEntry& entry : snapshot_->catalog()) {
            if (removed_.contains(entry.address)) {
                continue;
            }
            if (const std::optional<PCGObjectAddress> place = physical(entry.address)) {
                placed_.push_back({&entry, *place});
            }
        }
    }

    void collectAutomatic(const TargetInitSlots& init) {
        TargetUsageSet& automatic = index_.automatic;
        for (const PCGObjectAddress& address : init.primary) {
            if (removed_.contains(address)) {
                continue;
            }
            if (const std::optional<PCGObjectAddress> place = physical(address)) {
                automatic.insert(usagePrimary(*place));
            }
        }
        for (const PCGSecondaryAddress& address : init.freeSecondary(project_, base_)) {
            automatic.insert(usageSecondary(address));
        }
        const std::optional<SecondaryLibraryState>& library = project_.secondaryLibrary;
        if (library) {
            for (const SecondaryLibraryRelocation& relocation : library->relocations) {
                automatic.insert(usageSecondary(relocation.original));
            }
            for (const PCGSecondaryAddress& address : library->removed) {
                automatic.insert(usageSecondary(address));
            }
            for (const SecondaryLibraryEntry& entry : library->entries) {
                automatic.erase(usageSecondary(entry.target));
            }
        }
        // A full set occupies thousands of places: those of banks 0–31 are marked in a table, not hashed.
        std::bitset<TargetUsagePlaces::kPrimary> occupiedPlaces;
        std::unordered_set<PCGObjectAddress> occupiedOthers;
        const auto occupy = [&](const PCGObjectAddress& place) {
            if (const std::optional<std::size_t> at = TargetUsagePlaces::primary(place)) {
                occupiedPlaces.set(*at);
            } else {
                occupiedOthers.insert(place);
            }
        };
        for (const auto& [entry, place] : placed_) {
            occupy(place);
        }
        for (const LibraryEntry& entry : project_.libraryEntries) {
            occupy(entry.target);
        }
        for (const PCGCatalogEntry& entry : snapshot_->catalog()) {
            const std::optional<std::size_t> at = TargetUsagePlaces::primary(entry.address);
            if (at ? !occupiedPlaces.test(*at) : !occupiedOthers.contains(entry.address)) {
                automatic.insert(usagePrimary(entry.address));
            }
        }
    }

    void collectSetlistUses() {
        for (const DraftSetlist& setlist : project_.draftSetlists) {
            for (const PositionedSlot& positioned : setlist.positionedSlots()) {
                const DraftSlot& slot = positioned.slot;
                if (slot.sourceID != base_ || slot.rawSlot.size() != PCGSetListLayout::kSlotRecordBytes) {
                    continue;
                }
                const std::uint8_t kind =
                    slot.rawSlot[PCGSetListLayout::kSlotControlOffset] & SlotControl::kKindMask;
                if ((kind & SlotControl::kSongKind) != 0) {
                    continue;
                }
                const PCGObjectAddress played{
                    kind == SlotControl::kCombiKind ? PCGObjectKind::combi : PCGObjectKind::program,
                    slot.rawSlot[PCGSetListLayout::kSlotControlOffset + 1] & SlotControl::kBankIDMask,
                    slot.rawSlot[PCGSetListLayout::kSlotControlOffset + 2]};
                const std::optional<PCGObjectAddress> place = physical(played);
                if (!place) {
                    continue;
                }
                ReviewSlotLink link{slot.id, setlist.id, setlist.name, positioned.position, slot.name};
                slotLinks_[*place].push_back(link);
                append(usagePrimary(*place), {.id = UUID::random(),
                                              .owner = *place,
                                              .name = slot.name,
                                              .reason = slotReason(link),
                                              .slot = std::move(link),
                                              .alwaysProtects = true});
            }
        }
    }

    // The catalog's own text, shared, when no stored edit renames the sound.
    SharedText soundName(const PCGCatalogEntry& entry) const {
        if (!soundEdits_.contains(entry.address)) {
            return entry.name; // only a stored edit can rename a sound
        }
        return ProjectSoundName::name(base_, entry.address, &project_, entry.name);
    }

    SharedText nameAt(const PCGObjectAddress& place) const {
        const SharedText* found = index_.names.find(usagePrimary(place));
        return found == nullptr ? SharedText() : *found;
    }

    void collectNames() {
        for (const PCGCatalogEntry& entry : snapshot_->catalog()) {
            index_.names[usagePrimary(entry.address)] = freePlace_;
        }
        for (const auto& [entry, place] : placed_) {
            index_.names[usagePrimary(place)] = soundName(*entry);
        }
    }

    std::shared_ptr<const PCGInspectionSnapshot> snapshotFor(const UUID& sourceID) {
        if (const auto found = snapshots_.find(sourceID); found != snapshots_.end()) {
            return found->second;
        }
        const auto source = std::ranges::find(project_.sources, sourceID, &SourceVersion::id);
        if (source == project_.sources.end() || !source->pcgLocationHint) {
            throw DraftDependencyError::missingSource();
        }
        auto snapshot = std::make_shared<const PCGInspectionSnapshot>(
            *source->pcgLocationHint, PCGInspectionSnapshot::SlotSummaries::omit);
        snapshots_[sourceID] = snapshot;
        return snapshot;
    }

    // The names of a source's wave sequences and drum kits by address, listed once per source.
    const std::unordered_map<PCGSecondaryAddress, std::string>& secondaryNames(const UUID& sourceID) {
        if (const auto found = secondaryNames_.find(sourceID); found != secondaryNames_.end()) {
            return found->second;
        }
        std::unordered_map<PCGSecondaryAddress, std::string> names;
        for (const PCGSecondaryCatalogEntry& entry : snapshotFor(sourceID)->secondaryCatalog()) {
            names.emplace(entry.address, entry.name);
        }
        return secondaryNames_.emplace(sourceID, std::move(names)).first->second;
    }

    void collectSecondaryNames() {
        const std::vector<PCGSecondaryCatalogEntry>& catalog = snapshot_->secondaryCatalog();
        for (const PCGSecondaryCatalogEntry& entry : catalog) {
            index_.names[usageSecondary(entry.address)] = freePlace_;
        }
        const std::optional<SecondaryLibraryState>& library = project_.secondaryLibrary;
        std::unordered_map<PCGSecondaryAddress, PCGSecondaryAddress> relocatedTo;
        std::unordered_set<PCGSecondaryAddress> removed;
        if (library) {
            for (const SecondaryLibraryRelocation& relocation : library->relocations) {
                relocatedTo.emplace(relocation.original, relocation.target); // the first one counts
            }
            removed.insert(library->removed.begin(), library->removed.end());
        }
        for (const PCGSecondaryCatalogEntry& entry : catalog) {
            if (removed.contains(entry.address)) {
                continue;
            }
            const auto relocated = relocatedTo.find(entry.address);
            const PCGSecondaryAddress& place =
                relocated == relocatedTo.end() ? entry.address : relocated->second;
            index_.names[usageSecondary(place)] = entry.name;
        }
        if (!library) {
            return;
        }
        for (const SecondaryLibraryEntry& entry : library->entries) {
            throwIfCancelled();
            const std::shared_ptr<const PCGInspectionSnapshot> source = snapshotFor(entry.identity.sourceID);
            const PCGSecondaryRecord record =
                PCGSecondaryReader::record(entry.identity.address, source->data(), source->root());
            const ByteView bytes(record.bytes);
            index_.names[usageSecondary(entry.target)] =
                Latin1::decodeField(bytes.first(std::min(bytes.size(), kUsageSecondaryNameBytes)));
        }
    }

    void collectOwnEdits() {
        std::unordered_set<PCGObjectAddress> edited;
        for (const auto& [address, edits] : soundEdits_) {
            edited.insert(address);
        }
        for (const auto& [address, edits] : combiEdits_) {
            edited.insert(address);
        }
        for (const PCGObjectAddress& address : edited) {
            const std::optional<PCGObjectAddress> place = physical(address);
            if (!place) {
                continue;
            }
            append(usagePrimary(*place), {.id = UUID::random(),
                                          .owner = *place,
                                          .sourceID = base_,
                                          .originalOwner = address,
                                          .name = nameAt(*place),
                                          .reason = ownEdit_,
                                          .alwaysProtects = true});
        }
    }

    // Records are read in place; only an edited sound is copied, to apply its edit. The uses of program
    // places are noted here and made once every record is read.
    void collectCatalogUses() {
        ownerNames_.resize(placed_.size());
        std::optional<ByteView> ahead; // the record of the owner after the one read, asked for early
        for (std::size_t owner = 0; owner < placed_.size(); ++owner) {
            throwIfCancelled();
            const PCGObjectAddress& address = placed_[owner].entry->address;
            const ByteView record = ahead ? *ahead : snapshot_->listedRecordView(*placed_[owner].entry);
            ahead = owner + 1 < placed_.size() ? recordAhead(*placed_[owner + 1].entry) : std::nullopt;
            Bytes edited;
            if (const auto edits = soundEdits_.find(address); edits != soundEdits_.end()) {
                edited = ProjectSoundEditor::apply(edits->second, base_, address, record, record);
            }
            const ByteView effective = edited.empty() ? record : ByteView(edited);
            if (address.kind == PCGObjectKind::program) {
                collectProgramUses(owner, effective);
            } else {
                collectTimbreUses(owner, record, effective);
            }
        }
    }

    // The record of `entry`, with the bytes its uses are judged by on their way into the cache: a combi's
    // timbres; a program's drum track and, when its oscillators are looked at, its oscillator mode, Tone
    // Adjust and zones. The file is larger than the cache and was read before, so every record missed it
    // in turn; asked for whole, an HD-1 program's 78 lines kept the processor waiting to ask for them.
    // None when reading fails: it is read again in turn, to fail there.
    std::optional<ByteView> recordAhead(const PCGCatalogEntry& entry) const {
        ByteView record;
        try {
            record = snapshot_->listedRecordView(entry);
        } catch (const std::exception&) {
            return std::nullopt;
        }
        if (entry.address.kind == PCGObjectKind::combi && record.size() == PCGCombiReader::kRecordBytes) {
            for (std::size_t timbre = 0; timbre < PCGCombiReader::kTimbres; ++timbre) {
                __builtin_prefetch(&timbreBlock(record, timbre)[kUsageTimbreStatusByte]);
            }
        } else if (entry.address.kind == PCGObjectKind::program &&
                   record.size() == PCGProgramReader::kRecordBytes) {
            using namespace PCGProgramLayout;
            __builtin_prefetch(&record[kUsageDrumTrackSwitchByte]);
            if (!inspectSecondary_ || entry.engine != PCGProgramEngine::hd1) {
                prefetchLines(record, kDrumTrackIndexOffset, kDrumTrackBankOffset + 1);
                return record;
            }
            // The oscillator mode, Tone Adjust and the drum track lie together.
            prefetchLines(record, kOscillatorModeOffset, kDrumTrackBankOffset + 1);
            for (std::size_t oscillator = 0; oscillator < kOscillators; ++oscillator) {
                prefetchLines(record, zoneOffset(oscillator, 0),
                              zoneOffset(oscillator, kZonesPerOscillator - 1) + kZoneBytes);
            }
        }
        return record;
    }

    // Asks for the lines that hold bytes `begin` to `end` of `record`, which holds them.
    static void prefetchLines(ByteView record, std::size_t begin, std::size_t end) {
        const std::uint8_t* const first = record.data() + begin;
        const std::uint8_t* const last = record.data() + end - 1;
        for (const std::uint8_t* line = first; line < last; line += kCacheLineBytes) {
            __builtin_prefetch(line);
        }
        __builtin_prefetch(last);
    }
    static constexpr std::size_t kCacheLineBytes = 64;
    static constexpr std::size_t kUsesAhead = 4;

    // Asks for the memory a use will be made in, to be written.
    static void prefetchForWriting(const TargetUsageReference* use) {
        const auto* bytes = reinterpret_cast<const char*>(use);
        for (std::size_t offset = 0; offset < sizeof(TargetUsageReference); offset += kCacheLineBytes) {
            __builtin_prefetch(bytes + offset, 1);
        }
        __builtin_prefetch(bytes + sizeof(TargetUsageReference) - 1, 1);
    }

    void collectProgramUses(std::size_t owner, ByteView edited) {
        const PCGCatalogEntry& entry = *placed_[owner].entry;
        const PCGObjectAddress& place = placed_[owner].place;
        SharedText& sharedName = ownerNames_[owner];
        bool named = false; // made once, at the first use of this program
        const auto name = [&]() -> const SharedText& {
            if (!named) {
                sharedName = soundName(entry);
                named = true;
            }
            return sharedName;
        };
        const PCGObjectAddress drumTrack = PCGProgramMetadata::drumTrackProgram(edited);
        if (const std::optional<PCGObjectAddress> played = physicalProgram(drumTrack)) {
            const bool on = (slice(edited, kUsageDrumTrackSwitchByte, 1)[0] & kUsageDrumTrackSwitchBit) != 0;
            name();
            notePlayed(*played, owner, on ? kDrumTrackOn : kDrumTrackOff);
        }
        if (!inspectSecondary_ || entry.engine != PCGProgramEngine::hd1) {
            return;
        }
        const std::optional<SecondaryLibraryState>& library = project_.secondaryLibrary;
        // Without a secondary library the edited record is judged where it lies.
        Bytes redirected;
        if (library) {
            redirected = library->preparingProgram(edited, base_, entry.address, PCGProgramEngine::hd1,
                                                   SecondaryLibraryState::Numbering::asInSource);
        }
        const ByteView prepared = library ? ByteView(redirected) : edited;
        if (PCGProgramMetadata::programToneAdjustChangesSampleSelection(prepared, PCGProgramEngine::hd1)) {
            index_.dynamic.push_back({.id = UUID::random(),
                                      .owner = place,
                                      .sourceID = base_,
                                      .originalOwner = entry.address,
                                      .name = name(),
                                      .reason = toneAdjust_});
        }
        for (const PCGSecondaryUse& use : SecondaryLibraryEditor::programUses(prepared)) {
            std::optional<PCGSecondaryAddress> target;
            if (library) {
                target = library->physical({base_, use.address});
            }
            append(usageSecondary(target.value_or(use.address)), {.id = UUID::random(),
                                                                  .owner = place,
                                                                  .sourceID = base_,
                                                                  .originalOwner = entry.address,
                                                                  .name = name(),
                                                                  .reason = zoneLabel(use.offset)});
        }
    }

    void collectTimbreUses(std::size_t owner, ByteView record, ByteView edited) {
        const PCGCatalogEntry& entry = *placed_[owner].entry;
        Bytes combined;
        if (const auto edits = combiEdits_.find(entry.address); edits != combiEdits_.end()) {
            combined = ProjectCombiEditor::apply(edits->second, base_, entry.address, record, edited);
        }
        const ByteView combi = combined.empty() ? edited : ByteView(combined);
        bool named = false; // made once, at the first timbre that plays a program here
        for (std::size_t timbre = 0; timbre < PCGCombiReader::kTimbres; ++timbre) {
            const std::optional<PCGObjectAddress> played = playedByTimbre(timbreBlock(combi, timbre));
            if (!played) {
                continue;
            }
            if (!named) {
                ownerNames_[owner] = soundName(entry);
                named = true;
            }
            notePlayed(*played, owner, static_cast<std::uint8_t>(timbre));
        }
    }

    // The allocation of the additions, as the reference index plans it for itself. A planning failure is
    // reported as the reference index reports it, with the hint that the open assignments come first.
    WholeSetAllocationSnapshot allocation() {
        try {
            std::optional<KronosProject> derived;
            return WholeSetMergePlan::allocationSnapshot(ExportReview::exportView(project_, derived));
        } catch (const Cancelled&) {
            throw;
        } catch (const std::exception&) {
            LibraryEditor::referenceIndex(project_, std::nullopt, snapshots_);
            throw;
        }
    }

    void collectAdditions() {
        const WholeSetAllocationSnapshot planned = allocation();
        // Read each added source once, shared by the reference index and the oscillator pass below.
        for (const WholeSetMergePlacement& placement : planned.primary) {
            if (placement.sourceID != base_ &&
                !isLibraryAlias(project_, placement.sourceID, placement.source)) {
                snapshotFor(placement.sourceID);
            }
        }
        const LibraryReferenceIndex uses = LibraryEditor::referenceIndex(project_, planned.primary, snapshots_);
        if (inspectSecondary_) {
            collectAddedSecondaryUses(planned);
        }
        std::unordered_map<LibraryObjectID, PCGObjectAddress> placedAt;
        for (const WholeSetMergePlacement& placement : planned.primary) {
            placedAt.emplace(LibraryObjectID{placement.sourceID, placement.source}, placement.target);
        }
        for (const auto& [key, list] : uses) {
            for (const LibraryReference& use : list) {
                if (use.owner.sourceID == base_) {
                    continue;
                }
                const auto placed = placedAt.find(use.owner);
                std::string reason;
                if (use.slot) {
                    reason = slotReason(*use.slot);
                } else if (!use.timbre) {
                    reason = "Importierte Drum-Track-Verwendung";
                } else {
                    reason = fmt::format("Importierter Timbre {} · Bibliotheksverwendung", *use.timbre + 1);
                }
                append(usagePrimary(key), {.id = UUID::random(),
                                           .owner = placed == placedAt.end() ? key : placed->second,
                                           .sourceID = use.owner.sourceID,
                                           .originalOwner = use.owner.address,
                                           .name = use.name,
                                           .reason = std::move(reason),
                                           .timbre = use.timbre,
                                           .slot = use.slot,
                                           .alwaysProtects = true});
            }
        }
    }

    void collectAddedSecondaryUses(const WholeSetAllocationSnapshot& planned) {
        std::unordered_map<SecondaryLibraryID, PCGSecondaryAddress> copiedTo;
        for (const PCGSecondaryCopy& copy : planned.secondary) {
            copiedTo.emplace(SecondaryLibraryID{copy.sourceID, copy.source}, copy.target);
            const auto& names = secondaryNames(copy.sourceID);
            if (const auto name = names.find(copy.source); name != names.end()) {
                index_.names[usageSecondary(copy.target)] = name->second;
            }
        }
        const std::optional<SecondaryLibraryState>& library = project_.secondaryLibrary;
        for (const WholeSetMergePlacement& placement : planned.primary) {
            throwIfCancelled();
            if (placement.sourceID == base_ || placement.source.kind != PCGObjectKind::program ||
                isLibraryAlias(project_, placement.sourceID, placement.source)) {
                continue;
            }
            const std::shared_ptr<const PCGInspectionSnapshot> source = snapshotFor(placement.sourceID);
            const PCGCatalogEntry* entry = source->findEntry(placement.source);
            if (entry == nullptr || entry->engine != PCGProgramEngine::hd1) {
                continue;
            }
            const Bytes record = source->record(placement.source);
            Bytes prepared =
                ProjectSoundEditor::apply(project_.soundEdits, placement.sourceID, placement.source, record, record);
            if (library) {
                prepared = library->preparingProgram(prepared, placement.sourceID, placement.source,
                                                     PCGProgramEngine::hd1,
                                                     SecondaryLibraryState::Numbering::asInSource);
            }
            const TargetUsageReference added{.id = UUID::random(),
                                             .owner = placement.target,
                                             .sourceID = placement.sourceID,
                                             .originalOwner = placement.source,
                                             .name = entry->name,
                                             .reason = toneAdjust_,
                                             .alwaysProtects = true};
            if (PCGProgramMetadata::programToneAdjustChangesSampleSelection(prepared, PCGProgramEngine::hd1)) {
                index_.dynamic.push_back(added);
            }
            for (const PCGSecondaryUse& use : SecondaryLibraryEditor::programUses(prepared)) {
                const SecondaryLibraryID id{placement.sourceID, use.address};
                std::optional<PCGSecondaryAddress> slot;
                if (library) {
                    slot = library->physical(id);
                }
                if (!slot) {
                    const SecondaryLibraryID resolved = library ? library->resolved(id) : id;
                    if (const auto copied = copiedTo.find(resolved); copied != copiedTo.end()) {
                        slot = copied->second;
                    }
                }
                if (!slot) {
                    continue;
                }
                TargetUsageReference reference = added;
                reference.id = UUID::random();
                reference.reason = "Importiertes Program · OSC-Verweis";
                append(usageSecondary(*slot), std::move(reference));
            }
        }
    }

    // A sound whose use may follow it when released is still played by its set-list slots: those slots
    // count as users of what it uses.
    void collectSlotUsers() {
        // Only owners that set-list slots play gain users, so only those are collected: a full set has tens
        // of thousands of uses, most of them by owners no slot plays.
        if (slotLinks_.empty()) {
            return;
        }
        index_.references.forEach([&](const TargetUsageAddress&, std::vector<TargetUsageReference>& list) {
            std::vector<std::pair<PCGObjectAddress, const std::vector<ReviewSlotLink>*>> owners;
            std::unordered_set<PCGObjectAddress> seen; // holds no memory until an owner is played
            for (const TargetUsageReference& reference : list) {
                if (reference.alwaysProtects) {
                    continue;
                }
                const auto links = slotLinks_.find(reference.owner);
                if (links != slotLinks_.end() && seen.insert(reference.owner).second) {
                    owners.emplace_back(reference.owner, &links->second);
                }
            }
            for (const auto& [owner, links] : owners) {
                for (const ReviewSlotLink& link : *links) {
                    list.push_back({.id = UUID::random(),
                                    .owner = owner,
                                    .name = nameAt(owner),
                                    .reason = slotUserReason(link),
                                    .slot = link});
                }
            }
        });
    }

    struct Placed {
        const PCGCatalogEntry* entry;
        PCGObjectAddress place;
    };

    const SharedText& zoneLabel(std::size_t numberOffset) {
        if (const auto found = zoneLabels_.find(numberOffset); found != zoneLabels_.end()) {
            return found->second;
        }
        return zoneLabels_.emplace(numberOffset, SecondaryLibraryEditor::zoneLabel(numberOffset)).first->second;
    }

    static std::array<SharedText, PCGCombiReader::kTimbres> timbreReasons() {
        std::array<SharedText, PCGCombiReader::kTimbres> reasons;
        for (std::size_t timbre = 0; timbre < reasons.size(); ++timbre) {
            reasons[timbre] = fmt::format("Timbre {} · interner Program-Verweis", timbre + 1);
        }
        return reasons;
    }

    // Program places of banks 0–31 by bank and index, the banks a timbre names.
    static constexpr std::int64_t kProgramBankIDs = TargetUsagePlaces::kBanks;
    static constexpr std::int64_t kProgramsPerBank = TargetUsagePlaces::kIndexes;

    TargetUsageIndex& index_;
    const KronosProject& project_;
    const bool inspectSecondary_;
    const UUID base_;
    const std::string basePath_;
    const LibraryPhysicalIndex library_;
    // Made once per build and shared by every use that gives them: a full set has tens of thousands of
    // timbre uses.
    const std::array<SharedText, PCGCombiReader::kTimbres> timbreReasons_ = timbreReasons();
    const SharedText drumTrackOn_{"Drum-Track-Zuordnung"};
    const SharedText drumTrackOff_{"Drum-Track-Zuordnung · Schalter aus"};
    const SharedText ownEdit_{std::string(kUsageOwnEdit)};
    const SharedText freePlace_{std::string(kUsageFreePlace)}; // the name of every slot until its sound's
    const SharedText toneAdjust_{std::string(kUsageToneAdjust)};
    std::unordered_map<std::size_t, SharedText> zoneLabels_; // by the offset of the zone's number

    std::shared_ptr<const PCGInspectionSnapshot> snapshot_;
    LibrarySnapshots snapshots_;
    std::unordered_map<UUID, std::unordered_map<PCGSecondaryAddress, std::string>> secondaryNames_;
    std::unordered_set<PCGObjectAddress> removed_;
    std::vector<Placed> placed_; // catalog order
    std::unordered_map<PCGObjectAddress, std::vector<ReviewSlotLink>> slotLinks_;
    std::unordered_map<PCGObjectAddress, std::vector<SoundControlEdit>> soundEdits_;
    std::unordered_map<PCGObjectAddress, std::vector<CombiTimbreEdit>> combiEdits_;
    std::array<std::optional<std::optional<PCGObjectAddress>>, kProgramBankIDs * kProgramsPerBank>
        programPhysical_{};

    // A use of a program place by a drum track or a timbre of a placed sound, noted while the records are
    // read.
    static constexpr std::uint8_t kDrumTrackOn = PCGCombiReader::kTimbres;
    static constexpr std::uint8_t kDrumTrackOff = PCGCombiReader::kTimbres + 1;
    struct PendingUse {
        std::uint32_t list;  // position in pendingLists_
        std::uint32_t owner; // position in placed_
        std::uint8_t reason; // the timbre, else kDrumTrackOn or kDrumTrackOff
    };
    struct PendingList {
        PCGObjectAddress place;
        std::uint32_t uses = 0;
    };
    std::vector<PendingUse> pending_;      // in the order noted
    std::vector<PendingList> pendingLists_; // in the order first noted
    // The position + 1 in pendingLists_ of each program place of banks 0–31, 0 before its first use.
    std::array<std::uint32_t, kProgramBankIDs * kProgramsPerBank> pendingListAt_{};
    std::unordered_map<PCGObjectAddress, std::uint32_t> pendingOthers_; // other places
    std::vector<SharedText> ownerNames_; // by position in placed_, for the sounds that play a program
};


// Whether the owner of a use is proposed for release, asked for every use of every slot judged: with the
// table, the program and combi places of banks 0–31 answer from it without hashing, others from the set.
class TargetUsageIndex::ProposedOwners {
public:
    // The table is made only for work that judges many slots against the same set.
    ProposedOwners(const TargetUsageSet& proposed, bool table) : proposed_(proposed) {
        if (!table) {
            return;
        }
        table_.emplace();
        for (const TargetUsageAddress& address : proposed) {
            if (const auto* owner = std::get_if<PCGObjectAddress>(&address.value)) {
                if (const std::optional<std::size_t> at = TargetUsagePlaces::primary(*owner)) {
                    table_->set(*at);
                }
            }
        }
    }

    bool contains(const PCGObjectAddress& owner) const {
        if (table_) {
            if (const std::optional<std::size_t> at = TargetUsagePlaces::primary(owner)) {
                return table_->test(*at);
            }
        }
        return proposed_.contains(usagePrimary(owner));
    }

private:
    const TargetUsageSet& proposed_;
    std::optional<std::bitset<TargetUsagePlaces::kPrimary>> table_;
};

namespace {

// Asks for the parts of `uses` that judging them reads, while the slot before them is judged: the uses of a
// full set's slots lie in a list each, and every use waited for its owner and again for its flags.
void prefetchJudged(const std::vector<TargetUsageReference>& uses) {
    for (const TargetUsageReference& use : uses) {
        __builtin_prefetch(&use.owner);
        __builtin_prefetch(&use.alwaysProtects);
    }
}

// The slots whose uses follow each owner, as resolve() gathers them: a full set's slots name tens of
// thousands of owners, found by their table position where they have one.
class UsageFollowers {
public:
    UsageFollowers() : placed_(TargetUsagePlaces::kPrimary) {}

    void add(const PCGObjectAddress& owner, const TargetUsageAddress& follower) {
        if (const std::optional<std::size_t> at = TargetUsagePlaces::primary(owner)) {
            placed_[*at].push_back(follower);
        } else {
            others_[usagePrimary(owner)].push_back(follower);
        }
    }

    // Null when nothing follows `owner`.
    const std::vector<TargetUsageAddress>* of(const TargetUsageAddress& owner) const {
        const auto* primary = std::get_if<PCGObjectAddress>(&owner.value);
        if (primary == nullptr) {
            return nullptr;
        }
        if (const std::optional<std::size_t> at = TargetUsagePlaces::primary(*primary)) {
            return &placed_[*at];
        }
        const auto found = others_.find(owner);
        return found == others_.end() ? nullptr : &found->second;
    }

private:
    std::vector<std::vector<TargetUsageAddress>> placed_;
    std::unordered_map<TargetUsageAddress, std::vector<TargetUsageAddress>> others_;
};

} // namespace

TargetUsageIndex::TargetUsageIndex(const KronosProject& project, bool inspectSecondary) : project(project) {
    const SourceVersion* base = nullptr;
    if (project.fullSetBaseSourceID) {
        const auto found = std::ranges::find(this->project.sources, *project.fullSetBaseSourceID, &SourceVersion::id);
        if (found != this->project.sources.end() && found->pcgLocationHint) {
            base = &*found;
        }
    }
    if (base == nullptr) {
        throw WholeSetExportError::missingBase();
    }
    sourceID = base->id;
    for (const LibraryEntry& entry : this->project.libraryEntries) {
        reserved_.insert(TargetUsageAddress::primary(entry.target));
    }
    if (this->project.secondaryLibrary) {
        for (const SecondaryLibraryEntry& entry : this->project.secondaryLibrary->entries) {
            reserved_.insert(TargetUsageAddress::secondary(entry.target));
        }
    }
    Builder(*this, inspectSecondary, *base).run();
}

std::vector<TargetUsageReference> TargetUsageIndex::allReferences(const TargetUsageAddress& address) const {
    std::vector<TargetUsageReference> all;
    if (const std::vector<TargetUsageReference>* found = references.find(address)) {
        all = *found;
    }
    appendDynamic(address, all);
    return all;
}

void TargetUsageIndex::appendDynamic(const TargetUsageAddress& address,
                                     std::vector<TargetUsageReference>& all) const {
    if (std::holds_alternative<PCGSecondaryAddress>(address.value) && !automatic.contains(address)) {
        all.insert(all.end(), dynamic.begin(), dynamic.end());
    }
}

bool TargetUsageIndex::reservedLibrary(const TargetUsageAddress& address) const {
    return reserved_.contains(address);
}

bool TargetUsageIndex::considered(const TargetUsageReference& reference, bool automaticSlot) const {
    // A free slot can still hold a sound the project edited: that edit must not be lost.
    return !automaticSlot || reference.reason == kUsageOwnEdit;
}

std::optional<std::string> TargetUsageIndex::problem(const TargetUsageAddress& address) const {
    return problem(address, reservedLibrary(address), names.contains(address));
}

std::optional<std::string> TargetUsageIndex::problem(const TargetUsageAddress& address, bool reserved,
                                                     bool named) {
    if (!address.allocatable()) {
        return "Nur USER-Plätze können freigegeben werden.";
    }
    if (reserved) {
        return "Dieser Platz ist durch einen Bibliothekseintrag reserviert.";
    }
    if (!named) {
        return "Platz nicht im Zielbestand vorhanden.";
    }
    return std::nullopt;
}

TargetUsageResult TargetUsageIndex::result(const TargetUsageAddress& address,
                                           const TargetUsageSet& proposed) const {
    return judged(address, allReferences(address), names.find(address), proposed,
                  ProposedOwners(proposed, false));
}

std::vector<TargetUsageResult> TargetUsageIndex::takeResults(const std::vector<TargetUsageAddress>& addresses,
                                                             const TargetUsageSet& proposed) && {
    std::vector<TargetUsageResult> results;
    results.reserve(addresses.size());
    const ProposedOwners owners(proposed, true);
    TargetUsageTable<std::size_t> first; // position + 1 of an address's result, 0 before it
    std::vector<TargetUsageReference>* ahead =
        addresses.empty() ? nullptr : references.find(addresses.front());
    for (std::size_t position = 0; position < addresses.size(); ++position) {
        const TargetUsageAddress& address = addresses[position];
        std::vector<TargetUsageReference>* const found = ahead;
        ahead = position + 1 < addresses.size() ? references.find(addresses[position + 1]) : nullptr;
        if (ahead != nullptr) {
            prefetchJudged(*ahead);
        }
        std::size_t& taken = first[address];
        if (taken != 0) {
            results.push_back(results[taken - 1]);
            continue;
        }
        taken = results.size() + 1;
        std::vector<TargetUsageReference> uses;
        if (found != nullptr) {
            uses = std::move(*found);
        }
        appendDynamic(address, uses);
        results.push_back(judged(address, std::move(uses), names.find(address), proposed, owners));
    }
    return results;
}

TargetUsageResult TargetUsageIndex::judged(const TargetUsageAddress& address,
                                           std::vector<TargetUsageReference> uses, const SharedText* name,
                                           const TargetUsageSet& proposed,
                                           const ProposedOwners& owners) const {
    TargetUsageResult result{.address = address, .references = std::move(uses)};
    result.automaticException = automatic.contains(address);
    result.blockWhere([&](const TargetUsageReference& reference) {
        if (!considered(reference, result.automaticException)) {
            return false;
        }
        return reference.alwaysProtects || !owners.contains(reference.owner);
    });
    const bool named = name != nullptr;
    const bool reserved = reservedLibrary(address);
    result.name = named ? name->str() : std::string(kUsageUnnamed);
    result.problem = problem(address, reserved, named);
    result.released = !reserved && proposed.contains(address);
    return result;
}

TargetUsageSet TargetUsageIndex::resolve(const TargetUsageSet& proposed) const {
    // Removing blocked slots pass by pass reaches the largest set in which no slot is blocked; a slot
    // only ever becomes blocked when an owner its uses follow leaves. So each slot is judged once, then
    // only the slots that follow a leaving owner are judged again.
    TargetUsageSet kept = proposed;
    const ProposedOwners proposedOwners(proposed, true);
    std::vector<TargetUsageAddress> leaving;
    UsageFollowers followers;
    std::vector<TargetUsageAddress> dynamicFollowers; // non-automatic secondary slots
    std::unordered_set<TargetUsageAddress> dynamicOwners;
    bool dynamicAlways = false;
    for (const TargetUsageReference& reference : dynamic) {
        dynamicAlways = dynamicAlways || reference.alwaysProtects;
        dynamicOwners.insert(usagePrimary(reference.owner));
    }
    std::vector<PCGObjectAddress> owners; // of the slot judged, kept for its capacity
    const std::vector<TargetUsageReference>* ahead =
        proposed.empty() ? nullptr : references.find(*proposed.begin());
    for (auto at = proposed.begin(); at != proposed.end(); ++at) {
        const TargetUsageAddress& address = *at;
        const std::vector<TargetUsageReference>* const found = ahead;
        const auto next = std::next(at);
        ahead = next == proposed.end() ? nullptr : references.find(*next);
        if (ahead != nullptr) {
            prefetchJudged(*ahead);
        }
        const bool automaticSlot = automatic.contains(address);
        bool blocked = problem(address).has_value();
        owners.clear();
        if (!blocked && found != nullptr) {
            for (const TargetUsageReference& reference : *found) {
                if (!considered(reference, automaticSlot)) {
                    continue;
                }
                if (reference.alwaysProtects || !proposedOwners.contains(reference.owner)) {
                    blocked = true;
                    break;
                }
                owners.push_back(reference.owner);
            }
        }
        const bool followsDynamic = !dynamic.empty() &&
                                    std::holds_alternative<PCGSecondaryAddress>(address.value) && !automaticSlot;
        if (!blocked && followsDynamic) {
            blocked = dynamicAlways || std::ranges::any_of(dynamicOwners, [&](const TargetUsageAddress& owner) {
                          return !proposed.contains(owner);
                      });
        }
        if (blocked) {
            leaving.push_back(address);
            continue;
        }
        for (const PCGObjectAddress& owner : owners) {
            followers.add(owner, address);
        }
        if (followsDynamic) {
            dynamicFollowers.push_back(address);
        }
    }
    for (const TargetUsageAddress& address : leaving) {
        kept.erase(address);
    }
    bool dynamicLeft = false;
    while (!leaving.empty()) {
        const TargetUsageAddress gone = leaving.back();
        leaving.pop_back();
        const auto follow = [&](const TargetUsageAddress& follower) {
            if (kept.erase(follower) != 0) {
                leaving.push_back(follower);
            }
        };
        if (const std::vector<TargetUsageAddress>* following = followers.of(gone)) {
            std::ranges::for_each(*following, follow);
        }
        if (!dynamicLeft && dynamicOwners.contains(gone)) {
            dynamicLeft = true;
            std::ranges::for_each(dynamicFollowers, follow);
        }
    }
    return kept;
}

} // namespace tessaro
