#include "Browser/SoundBrowserProjectRows.h"

#include "Dependencies/ProgramUsage.h"
#include "Document/LibraryPhysicalAddress.h"
#include "Document/ProjectCombiEditor.h"
#include "Document/ProjectSoundEditor.h"
#include "Document/ProjectSoundName.h"
#include "Document/SlotSelection.h"
#include "PCG/PCGBankLookup.h"
#include "PCG/PCGProgramMetadata.h"
#include "Support/Cancellation.h"

#include <algorithm>
#include <bit>
#include <fmt/format.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tessaro::SoundBrowserProjectRows {

namespace {

// The slots that use one sound, by slot number. A set starts as an ascending list, which direct uses fill
// mostly by appending; a set that receives the slots of programs whose drum track plays its sound turns
// into a bit set over all slot numbers, so that many programs sharing one drum-track program cost a pass
// over their own slots each rather than over the growing set.
class SlotSet {
public:
    bool empty() const { return bits_.empty() ? list_.empty() : count_ == 0; }

    void add(std::uint32_t number) {
        if (!bits_.empty()) {
            setBit(number);
        } else if (list_.empty() || list_.back() < number) {
            list_.push_back(number);
        } else if (const auto place = std::lower_bound(list_.begin(), list_.end(), number);
                   *place != number) {
            list_.insert(place, number);
        }
    }

    // Adds the slots of `other`, numbered below `universe`; true when this set grew.
    bool unite(const SlotSet& other, std::size_t universe) {
        if (bits_.empty()) {
            toBits(universe);
        }
        const std::size_t before = count_;
        if (other.bits_.empty()) {
            for (const std::uint32_t number : other.list_) {
                setBit(number);
            }
        } else {
            for (std::size_t word = 0; word < bits_.size(); ++word) {
                const std::uint64_t added = other.bits_[word] & ~bits_[word];
                bits_[word] |= added;
                count_ += static_cast<std::size_t>(std::popcount(added));
            }
        }
        return count_ != before;
    }

    // How many of the slots are marked in `marked`, which is indexed by slot number.
    std::int64_t countIn(const std::vector<bool>& marked) const {
        std::int64_t count = 0;
        if (bits_.empty()) {
            for (const std::uint32_t number : list_) {
                count += marked[number] ? 1 : 0;
            }
            return count;
        }
        for (std::size_t word = 0; word < bits_.size(); ++word) {
            for (std::uint64_t rest = bits_[word]; rest != 0; rest &= rest - 1) {
                count += marked[word * 64 + static_cast<std::size_t>(std::countr_zero(rest))] ? 1 : 0;
            }
        }
        return count;
    }

private:
    void toBits(std::size_t universe) {
        bits_.assign((universe + 63) / 64, 0);
        count_ = 0;
        for (const std::uint32_t number : list_) {
            setBit(number);
        }
        list_.clear();
        list_.shrink_to_fit();
    }

    void setBit(std::uint32_t number) {
        const std::uint64_t bit = std::uint64_t{1} << (number % 64);
        std::uint64_t& word = bits_[number / 64];
        if ((word & bit) == 0) {
            word |= bit;
            ++count_;
        }
    }

    std::vector<std::uint32_t> list_;
    std::vector<std::uint64_t> bits_;
    std::size_t count_ = 0; // members while the bit set is in use
};

using UsageMap = std::unordered_map<PCGObjectAddress, SlotSet>;

constexpr std::int64_t kFirstFixedProgramBank = 6; // the instrument's general-MIDI banks 6–16
constexpr std::int64_t kLastFixedProgramBank = 16;
constexpr std::int64_t kIndexesPerBank = 128;
constexpr const char* kInitProgramName = "Init Program";
constexpr const char* kInitCombiName = "Init Combi";

bool isFixedProgram(const PCGObjectAddress& address) {
    return address.kind == PCGObjectKind::program && address.bankID >= kFirstFixedProgramBank &&
           address.bankID <= kLastFixedProgramBank && address.index < kIndexesPerBank;
}

PCGObjectAddress programAt(std::int64_t bank, std::int64_t index) {
    return {PCGObjectKind::program, bank, index};
}

// The timbres a combi plays as exported, read once per combi however many slots select it. A combi the
// file does not hold has no timbres to follow: it is reported as not resolved with the rows, instead of
// costing the source all its rows.
class CombiTimbres {
public:
    explicit CombiTimbres(const SourceVisit& visit) : visit_(visit) {}

    const std::vector<PCGTimbreReference>& of(const PCGObjectAddress& combi) {
        auto found = timbres_.find(combi);
        if (found == timbres_.end()) {
            std::vector<PCGTimbreReference> timbres;
            if (visit_.snapshot.findEntry(combi) != nullptr) {
                timbres = ProjectCombiEditor::effectiveTimbres(visit_.snapshot.root(), visit_.snapshot.data(),
                                                               visit_.source.id, combi.bankID, combi.index,
                                                               visit_.project.combiEdits);
            }
            found = timbres_.emplace(combi, std::move(timbres)).first;
        }
        return found->second;
    }

private:
    const SourceVisit& visit_;
    std::unordered_map<PCGObjectAddress, std::vector<PCGTimbreReference>> timbres_;
};

void addDirectUses(const SourceVisit& visit, UsageMap& usage) {
    CombiTimbres combis(visit);
    for (const NumberedSlot& slot : visit.slots) {
        const std::optional<PCGObjectAddress> selected = SlotSelection::selectedObject(slot.slot->rawSlot);
        if (!selected) {
            continue;
        }
        usage[*selected].add(slot.number);
        if (selected->kind != PCGObjectKind::combi) {
            continue;
        }
        for (const PCGTimbreReference& timbre : combis.of(*selected)) {
            if (timbre.requiresInternalProgram() && (visit.isBase || timbre.requiresImportedProgram())) {
                usage[programAt(timbre.programBankID, timbre.programIndex)].add(slot.number);
            }
        }
    }
}

// The program that `program`'s drum track plays once the project's sound edit of it is applied; absent
// when the program cannot be read, is not catalogued, or its drum track names no source program.
std::optional<PCGObjectAddress> drumTrackProgram(const SourceVisit& visit, const PCGObjectAddress& program,
                                                 const std::unordered_set<PCGObjectAddress>& edited) {
    const PCGCatalogEntry* entry = visit.snapshot.findEntry(program);
    if (entry == nullptr || !entry->engine) {
        return std::nullopt;
    }
    ByteView record;
    try {
        record = PCGBankLookup::locate(program, visit.snapshot.data(), visit.snapshot.root())
                     .record(visit.snapshot.data());
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt; // an unreadable record carries no drum track to follow
    }
    // Without an edit of the sound the record is read in place; applying nothing would only copy it.
    const PCGObjectAddress drumTrack =
        edited.contains(program) ? PCGProgramMetadata::drumTrackProgram(ProjectSoundEditor::apply(
                                       visit.project.soundEdits, visit.source.id, program, record, record))
                                 : PCGProgramMetadata::drumTrackProgram(record);
    if (!drumTrack.isSupportedSource()) {
        return std::nullopt;
    }
    return drumTrack;
}

// Hands the slots of every program that is played directly on to the program its drum track plays, and
// on from there. Sets only grow, so the work list empties.
void addDrumTrackUses(const SourceVisit& visit, UsageMap& usage) {
    std::vector<PCGObjectAddress> work;
    for (const auto& [address, slots] : usage) {
        if (address.kind == PCGObjectKind::program) {
            work.push_back(address);
        }
    }
    std::unordered_set<PCGObjectAddress> edited;
    for (const SoundControlEdit& edit : visit.project.soundEdits) {
        if (edit.sourceID == visit.source.id) {
            edited.insert(edit.address);
        }
    }
    std::unordered_map<PCGObjectAddress, bool> playedDirectly;
    const auto isPlayedDirectly = [&](const PCGObjectAddress& program) {
        const auto [found, added] = playedDirectly.try_emplace(program, false);
        if (added) {
            found->second = ProgramUsage::hasPerformance(program, visit.source.id, visit.exportView);
        }
        return found->second;
    };
    while (!work.empty()) {
        const PCGObjectAddress program = work.back();
        work.pop_back();
        throwIfCancelled();
        const SlotSet& passed = usage[program];
        // With no slot to hand on, only the check of a stored edit could still change the outcome.
        if (passed.empty() && !edited.contains(program)) {
            continue;
        }
        if (!visit.isBase && !isPlayedDirectly(program)) {
            continue;
        }
        const std::optional<PCGObjectAddress> drumTrack = drumTrackProgram(visit, program, edited);
        if (!drumTrack || *drumTrack == program || passed.empty()) {
            continue;
        }
        if (usage[*drumTrack].unite(passed, visit.isProjectSlot.size())) {
            work.push_back(*drumTrack);
        }
    }
}

// Lookups of the project's library records, first match in stored order as the document defines them.
class LibraryPlaces {
public:
    explicit LibraryPlaces(const KronosProject& project) {
        for (const LibraryEntry& entry : project.libraryEntries) {
            entryTargets_.try_emplace(entry.identity(), entry.target);
            occupied_.insert(entry.target);
        }
        for (const LibraryRelocation& relocation : project.libraryRelocations) {
            relocations_.try_emplace(relocation.original, relocation.target);
        }
        removed_.insert(project.removedPrograms.begin(), project.removedPrograms.end());
        removed_.insert(project.removedCombis.begin(), project.removedCombis.end());
    }

    std::optional<PCGObjectAddress> entryTarget(const LibraryObjectID& identity) const {
        const auto found = entryTargets_.find(identity);
        return found == entryTargets_.end() ? std::nullopt : std::optional(found->second);
    }
    PCGObjectAddress relocated(const PCGObjectAddress& original) const {
        const auto found = relocations_.find(original);
        return found == relocations_.end() ? original : found->second;
    }
    bool isRemoved(const PCGObjectAddress& address) const { return removed_.contains(address); }
    // The targets of every library entry.
    const std::unordered_set<PCGObjectAddress>& entryPlaces() const { return occupied_; }

private:
    std::unordered_map<LibraryObjectID, PCGObjectAddress> entryTargets_;
    std::unordered_map<PCGObjectAddress, PCGObjectAddress> relocations_;
    std::unordered_set<PCGObjectAddress> removed_;
    std::unordered_set<PCGObjectAddress> occupied_;
};

void addRows(const SourceVisit& visit, const UsageMap& usage, std::vector<SoundBrowserRow>& rows,
             std::vector<std::string>& issues) {
    const LibraryPlaces library(visit.project);
    std::vector<const UsageMap::value_type*> used;
    used.reserve(usage.size());
    for (const UsageMap::value_type& entry : usage) {
        used.push_back(&entry);
    }
    // Walked in address order, so that issues and the rows that de-duplication keeps do not depend on
    // the map's order.
    std::sort(used.begin(), used.end(),
              [](const auto* left, const auto* right) { return left->first < right->first; });

    const std::string fileName = visit.url.filename().string();
    for (const UsageMap::value_type* use : used) {
        const PCGObjectAddress& address = use->first;
        if (isLibraryAlias(visit.project, visit.source.id, address)) {
            continue; // shown under the object that stands in for it
        }
        const PCGCatalogEntry* entry = visit.snapshot.findEntry(address);
        if (entry == nullptr) {
            if (!isFixedProgram(address)) {
                issues.push_back(fmt::format("{}: {} nicht aufgelöst", fileName, structuredText(address)));
            }
            continue;
        }
        SoundBrowserRow row;
        if (visit.isBase) {
            if (library.isRemoved(address)) {
                continue;
            }
            row.physicalAddress = library.relocated(address);
        } else {
            row.physicalAddress = library.entryTarget({visit.source.id, address});
            row.isVariant = address.kind == PCGObjectKind::combi && visit.source.combiVariant.has_value();
        }
        row.entry = PCGCatalogEntry{
            address, ProjectSoundName::name(visit.source.id, address, &visit.project, entry->name),
            entry->engine};
        row.sourceID = visit.source.id;
        row.url = visit.url;
        row.usageCount = use->second.countIn(visit.isProjectSlot);
        rows.push_back(std::move(row));
    }
}

// A row for every place of the base that no row of the base and no library entry takes.
void addPlaceholders(const SourceVisit& visit, std::vector<SoundBrowserRow>& rows) {
    const LibraryPlaces library(visit.project);
    std::unordered_set<PCGObjectAddress> occupied = library.entryPlaces();
    for (const SoundBrowserRow& row : rows) {
        if (row.sourceID == visit.source.id && row.physicalAddress) {
            occupied.insert(*row.physicalAddress);
        }
    }
    for (const PCGCatalogEntry& entry : visit.snapshot.catalog()) {
        if (occupied.contains(entry.address)) {
            continue;
        }
        SoundBrowserRow row;
        row.physicalAddress = entry.address;
        row.isEmpty = true;
        row.entry = PCGCatalogEntry{
            entry.address, entry.address.kind == PCGObjectKind::program ? kInitProgramName : kInitCombiName,
            entry.engine};
        row.sourceID = visit.source.id;
        row.url = visit.url;
        rows.push_back(std::move(row));
    }
}

} // namespace

void append(const SourceVisit& visit, std::vector<SoundBrowserRow>& rows, std::vector<std::string>& issues) {
    UsageMap usage;
    if (visit.isBase) {
        for (const PCGCatalogEntry& entry : visit.snapshot.catalog()) {
            usage.try_emplace(entry.address);
        }
    }
    addDirectUses(visit, usage);
    addDrumTrackUses(visit, usage);

    std::vector<SoundBrowserRow> added;
    std::vector<std::string> found;
    addRows(visit, usage, added, found);
    if (visit.isBase) {
        addPlaceholders(visit, added);
    }
    rows.insert(rows.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    issues.insert(issues.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
}

} // namespace tessaro::SoundBrowserProjectRows
