#include "Browser/SoundBrowserProjectRows.h"

#include "Document/ProjectCombiEditor.h"
#include "Document/ProjectSoundEditor.h"
#include "Document/SlotSelection.h"
#include "PCG/PCGBankLookup.h"
#include "PCG/PCGProgramMetadata.h"
#include "Support/Cancellation.h"

#include <algorithm>
#include <bit>
#include <fmt/format.h>
#include <numeric>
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

// The addresses one visit meets, each numbered by the place it was first met. The addresses slots and
// combi timbres name fit a small dense table (two kinds, banks and indexes of a byte at most); any other
// goes through a hash map. Sixteen thousand slots then cost a table lookup each, not a hash-map node.
class AddressPositions {
public:
    static constexpr std::uint32_t npos = static_cast<std::uint32_t>(-1);

    std::uint32_t find(const PCGObjectAddress& address) const {
        if (const std::optional<std::size_t> dense = denseSlot(address)) {
            return dense_.empty() ? npos : dense_[*dense];
        }
        const auto found = others_.find(address);
        return found == others_.end() ? npos : found->second;
    }

    // The position of `address`, numbering it when it is new.
    std::uint32_t insert(const PCGObjectAddress& address) {
        const auto next = static_cast<std::uint32_t>(addresses_.size());
        std::uint32_t* held = nullptr;
        if (const std::optional<std::size_t> dense = denseSlot(address)) {
            if (dense_.empty()) {
                dense_.assign(kDenseSlots, npos);
            }
            held = &dense_[*dense];
        } else {
            held = &others_.try_emplace(address, npos).first->second;
        }
        if (*held == npos) {
            *held = next;
            addresses_.push_back(address);
        }
        return *held;
    }

    std::size_t size() const noexcept { return addresses_.size(); }
    const PCGObjectAddress& at(std::uint32_t position) const { return addresses_[position]; }

private:
    static constexpr std::int64_t kBanks = 32;    // a slot's bank field has five bits
    static constexpr std::int64_t kIndexes = 256; // indexes are stored in a byte
    static constexpr std::size_t kDenseSlots = 2 * kBanks * kIndexes;

    static std::optional<std::size_t> denseSlot(const PCGObjectAddress& address) noexcept {
        if (address.bankID < 0 || address.bankID >= kBanks || address.index < 0 ||
            address.index >= kIndexes) {
            return std::nullopt;
        }
        const std::int64_t kind = address.kind == PCGObjectKind::combi ? 1 : 0;
        return static_cast<std::size_t>((kind * kBanks + address.bankID) * kIndexes + address.index);
    }

    std::vector<std::uint32_t> dense_; // by dense slot; filled on first use
    std::unordered_map<PCGObjectAddress, std::uint32_t> others_;
    std::vector<PCGObjectAddress> addresses_; // by position
};

// The snapshot's catalog by address in a dense table built once per visit, instead of the snapshot's hash
// map asked several times for every sound; the first entry of an address answers, as there.
class Catalog {
public:
    explicit Catalog(const PCGInspectionSnapshot& snapshot) {
        entries_.reserve(snapshot.catalog().size());
        for (const PCGCatalogEntry& entry : snapshot.catalog()) {
            if (places_.insert(entry.address) == entries_.size()) {
                entries_.push_back(&entry);
            }
        }
    }

    const PCGCatalogEntry* find(const PCGObjectAddress& address) const {
        const std::uint32_t place = places_.find(address);
        return place == AddressPositions::npos ? nullptr : entries_[place];
    }

private:
    AddressPositions places_;
    std::vector<const PCGCatalogEntry*> entries_; // by place
};

// The slots that use each sound of one visit, by the sound's position.
class Usage {
public:
    std::uint32_t add(const PCGObjectAddress& address) {
        const std::uint32_t position = positions_.insert(address);
        if (position == sets_.size()) {
            sets_.emplace_back();
        }
        return position;
    }
    std::uint32_t find(const PCGObjectAddress& address) const { return positions_.find(address); }
    std::size_t size() const noexcept { return sets_.size(); }
    const PCGObjectAddress& address(std::uint32_t position) const { return positions_.at(position); }
    SlotSet& slots(std::uint32_t position) { return sets_[position]; }
    const SlotSet& slots(std::uint32_t position) const { return sets_[position]; }

private:
    AddressPositions positions_;
    std::vector<SlotSet> sets_; // by position
};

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

// The programs a combi's timbres add to the slots that select it, as usage positions, read once per combi
// however many slots select it. A combi the file does not hold has no timbres to follow: it is reported as
// not resolved with the rows, instead of costing the source all its rows.
class CombiPrograms {
public:
    CombiPrograms(const SourceVisit& visit, const Catalog& catalog) : visit_(visit), catalog_(catalog) {}

    const std::vector<std::uint32_t>& of(std::uint32_t combi, Usage& usage) {
        if (combi >= known_.size()) {
            known_.resize(usage.size());
            programs_.resize(usage.size());
        }
        if (!known_[combi]) {
            known_[combi] = true;
            programs_[combi] = read(usage.address(combi), usage);
        }
        return programs_[combi];
    }

private:
    std::vector<std::uint32_t> read(const PCGObjectAddress& combi, Usage& usage) const {
        std::vector<std::uint32_t> programs;
        if (catalog_.find(combi) == nullptr) {
            return programs;
        }
        const std::vector<PCGTimbreReference> timbres = ProjectCombiEditor::effectiveTimbres(
            visit_.snapshot.root(), visit_.snapshot.data(), visit_.source.id, combi.bankID, combi.index,
            visit_.project.combiEdits);
        for (const PCGTimbreReference& timbre : timbres) {
            if (timbre.requiresInternalProgram() && (visit_.isBase || timbre.requiresImportedProgram())) {
                const std::uint32_t program = usage.add(programAt(timbre.programBankID, timbre.programIndex));
                if (std::find(programs.begin(), programs.end(), program) == programs.end()) {
                    programs.push_back(program);
                }
            }
        }
        return programs;
    }

    const SourceVisit& visit_;
    const Catalog& catalog_;
    std::vector<bool> known_;                          // by usage position
    std::vector<std::vector<std::uint32_t>> programs_; // by usage position
};

void addDirectUses(const SourceVisit& visit, const Catalog& catalog, Usage& usage) {
    CombiPrograms combis(visit, catalog);
    for (const NumberedSlot& slot : visit.slots) {
        const std::optional<PCGObjectAddress> selected = SlotSelection::selectedObject(slot.slot->rawSlot);
        if (!selected) {
            continue;
        }
        const std::uint32_t position = usage.add(*selected);
        usage.slots(position).add(slot.number);
        if (selected->kind != PCGObjectKind::combi) {
            continue;
        }
        for (const std::uint32_t program : combis.of(position, usage)) {
            usage.slots(program).add(slot.number);
        }
    }
}

// The project's edits of this visit's source, the first of each address as a scan in stored order finds
// it.
class SourceEdits {
public:
    SourceEdits(const KronosProject& project, const UUID& source) {
        for (const SoundControlEdit& edit : project.soundEdits) {
            if (edit.sourceID == source) {
                edits_.try_emplace(edit.address, &edit);
            }
        }
    }

    bool contains(const PCGObjectAddress& address) const { return edits_.contains(address); }

    // The name the project gives the sound: its edit's name override, else `fallback`.
    std::string name(const PCGObjectAddress& address, const std::string& fallback) const {
        const auto found = edits_.find(address);
        if (found != edits_.end() && found->second->settings.nameOverride) {
            return *found->second->settings.nameOverride;
        }
        return fallback;
    }

private:
    std::unordered_map<PCGObjectAddress, const SoundControlEdit*> edits_;
};

// The program that `program`'s drum track plays once the project's sound edit of it is applied; absent
// when the program cannot be read, is not catalogued, or its drum track names no source program.
std::optional<PCGObjectAddress> drumTrackProgram(const SourceVisit& visit, const Catalog& catalog,
                                                 const PCGObjectAddress& program, const SourceEdits& edits) {
    const PCGCatalogEntry* entry = catalog.find(program);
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
        edits.contains(program) ? PCGProgramMetadata::drumTrackProgram(ProjectSoundEditor::apply(
                                      visit.project.soundEdits, visit.source.id, program, record, record))
                                : PCGProgramMetadata::drumTrackProgram(record);
    if (!drumTrack.isSupportedSource()) {
        return std::nullopt;
    }
    return drumTrack;
}

// Hands the slots of every program that is played directly on to the program its drum track plays, and
// on from there. Sets only grow, so the work list empties.
void addDrumTrackUses(const SourceVisit& visit, const Catalog& catalog, const SourceEdits& edits,
                      Usage& usage) {
    std::vector<std::uint32_t> work;
    for (std::uint32_t position = 0; position < usage.size(); ++position) {
        if (usage.address(position).kind == PCGObjectKind::program) {
            work.push_back(position);
        }
    }
    enum class Played : std::uint8_t { unknown, yes, no };
    std::vector<Played> playedDirectly;
    const auto isPlayedDirectly = [&](std::uint32_t program) {
        if (program >= playedDirectly.size()) {
            playedDirectly.resize(usage.size(), Played::unknown);
        }
        if (playedDirectly[program] == Played::unknown) {
            playedDirectly[program] = visit.performances->contains(usage.address(program), visit.source.id)
                                          ? Played::yes
                                          : Played::no;
        }
        return playedDirectly[program] == Played::yes;
    };
    while (!work.empty()) {
        const std::uint32_t program = work.back();
        work.pop_back();
        throwIfCancelled();
        const PCGObjectAddress address = usage.address(program);
        // With no slot to hand on, only the check of a stored edit could still change the outcome.
        if (usage.slots(program).empty() && !edits.contains(address)) {
            continue;
        }
        if (!visit.isBase && !isPlayedDirectly(program)) {
            continue;
        }
        const std::optional<PCGObjectAddress> drumTrack = drumTrackProgram(visit, catalog, address, edits);
        if (!drumTrack || *drumTrack == address || usage.slots(program).empty()) {
            continue;
        }
        const std::uint32_t target = usage.add(*drumTrack);
        if (usage.slots(target).unite(usage.slots(program), visit.isProjectSlot.size())) {
            work.push_back(target);
        }
    }
}

// Lookups of the project's library records, first match in stored order as the document defines them.
class LibraryPlaces {
public:
    LibraryPlaces(const KronosProject& project, const UUID& source) {
        for (const LibraryEntry& entry : project.libraryEntries) {
            entryTargets_.try_emplace(entry.identity(), entry.target);
            occupied_.insert(entry.target);
        }
        for (const LibraryRelocation& relocation : project.libraryRelocations) {
            relocations_.try_emplace(relocation.original, relocation.target);
        }
        removed_.insert(project.removedPrograms.begin(), project.removedPrograms.end());
        removed_.insert(project.removedCombis.begin(), project.removedCombis.end());
        for (const LibraryRedirect& redirect : project.libraryRedirects) {
            if (redirect.effectiveSource(project.fullSetBaseSourceID) == source) {
                aliases_.insert(redirect.original);
            }
        }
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
    // True when a redirect aliases this object of the visited source.
    bool isAlias(const PCGObjectAddress& address) const { return aliases_.contains(address); }
    // The targets of every library entry.
    const std::unordered_set<PCGObjectAddress>& entryPlaces() const { return occupied_; }

private:
    std::unordered_map<LibraryObjectID, PCGObjectAddress> entryTargets_;
    std::unordered_map<PCGObjectAddress, PCGObjectAddress> relocations_;
    std::unordered_set<PCGObjectAddress> removed_;
    std::unordered_set<PCGObjectAddress> occupied_;
    std::unordered_set<PCGObjectAddress> aliases_;
};

void addRows(const SourceVisit& visit, const Catalog& catalog, const LibraryPlaces& library,
             const SourceEdits& edits, const Usage& usage, std::vector<SoundBrowserRow>& rows,
             std::vector<std::string>& issues) {
    std::vector<std::uint32_t> used(usage.size());
    std::iota(used.begin(), used.end(), std::uint32_t{0});
    // Walked in address order, so that issues and the rows that de-duplication keeps do not depend on
    // the order the addresses were met.
    std::sort(used.begin(), used.end(), [&](std::uint32_t left, std::uint32_t right) {
        return usage.address(left) < usage.address(right);
    });

    const std::string fileName = visit.url.path().filename().string();
    rows.reserve(rows.size() + used.size());
    for (const std::uint32_t position : used) {
        const PCGObjectAddress& address = usage.address(position);
        if (library.isAlias(address)) {
            continue; // shown under the object that stands in for it
        }
        const PCGCatalogEntry* entry = catalog.find(address);
        if (entry == nullptr) {
            if (!isFixedProgram(address)) {
                issues.push_back(fmt::format("{}: {} nicht aufgelöst", fileName, structuredText(address)));
            }
            continue;
        }
        SoundBrowserRow& row = rows.emplace_back();
        if (visit.isBase) {
            if (library.isRemoved(address)) {
                rows.pop_back();
                continue;
            }
            row.physicalAddress = library.relocated(address);
        } else {
            row.physicalAddress = library.entryTarget({visit.source.id, address});
            row.isVariant = address.kind == PCGObjectKind::combi && visit.source.combiVariant.has_value();
        }
        row.entry = PCGCatalogEntry{address, edits.name(address, entry->name.str()), entry->engine};
        row.sourceID = visit.source.id;
        row.url = visit.url;
        row.usageCount = usage.slots(position).countIn(visit.isProjectSlot);
    }
}

// A row for every place of the base that no row of the base and no library entry takes.
void addPlaceholders(const SourceVisit& visit, const LibraryPlaces& library,
                     std::vector<SoundBrowserRow>& rows) {
    AddressPositions occupied;
    for (const PCGObjectAddress& place : library.entryPlaces()) {
        occupied.insert(place);
    }
    for (const SoundBrowserRow& row : rows) {
        if (row.sourceID == visit.source.id && row.physicalAddress) {
            occupied.insert(*row.physicalAddress);
        }
    }
    for (const PCGCatalogEntry& entry : visit.snapshot.catalog()) {
        if (occupied.find(entry.address) != AddressPositions::npos) {
            continue;
        }
        SoundBrowserRow& row = rows.emplace_back();
        row.physicalAddress = entry.address;
        row.isEmpty = true;
        row.entry = PCGCatalogEntry{
            entry.address, entry.address.kind == PCGObjectKind::program ? kInitProgramName : kInitCombiName,
            entry.engine};
        row.sourceID = visit.source.id;
        row.url = visit.url;
    }
}

} // namespace

void append(const SourceVisit& visit, std::vector<SoundBrowserRow>& rows, std::vector<std::string>& issues) {
    const Catalog catalog(visit.snapshot);
    Usage usage;
    if (visit.isBase) {
        for (const PCGCatalogEntry& entry : visit.snapshot.catalog()) {
            usage.add(entry.address);
        }
    }
    addDirectUses(visit, catalog, usage);
    const SourceEdits edits(visit.project, visit.source.id);
    addDrumTrackUses(visit, catalog, edits, usage);

    const LibraryPlaces library(visit.project, visit.source.id);
    std::vector<SoundBrowserRow> added;
    std::vector<std::string> found;
    addRows(visit, catalog, library, edits, usage, added, found);
    if (visit.isBase) {
        addPlaceholders(visit, library, added);
    }
    rows.insert(rows.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    issues.insert(issues.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
}

} // namespace tessaro::SoundBrowserProjectRows
