/*
 * Builds the rows of the sound library: for one source file, for a whole project, or for a single
 * target address. For a project, the slots of its export view are grouped by source, each source
 * in use adds its rows, planned additions are moved to their target addresses, and the result is
 * reduced to one row per id and sorted. File contents come through the PCGInspectionCache. In a
 * project run, a source or plan that fails becomes a line in `issues` and the rest is still shown,
 * while a cancel ends the run.
 */
#include "Browser/SoundBrowserInventory.h"

#include "Browser/SoundBrowserProjectRows.h"
#include "Dependencies/ExportReviewProjection.h"
#include "Document/ProjectSoundName.h"
#include "Document/WholeSetMergePlan.h"
#include "Support/Cancellation.h"
#include "Support/FlatHashSet.h"
#include "Support/Latin1.h"

#include <algorithm>
#include <fmt/format.h>
#include <numeric>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tessaro {

namespace {

constexpr const char* kSourceWithoutPath = "Quelle ohne PCG-Pfad";

// What a failure says to the user: a core error's sentence, else the exception's own text.
std::string descriptionOf(const std::exception& error) {
    if (const auto* known = dynamic_cast<const Error*>(&error)) {
        return known->description();
    }
    return error.what();
}

// The place a row is shown at: its physical address if it has one, else its address in the source.
// The result refers into the row, so it must not outlive the row or be used after the row is moved
// from.
const PCGObjectAddress& keyAddress(const SoundBrowserRow& row) {
    return row.physicalAddress ? *row.physicalAddress : row.entry.address;
}

// The export view's analysis slots, numbered by id (equal ids, equal numbers) and grouped by their
// source, each group in analysis order; and which numbers stand for slots of the project's own set lists.
class NumberedSlots {
public:
    // The groups keep pointers to the slots, so the export view must stay alive and unchanged
    // while this object is used.
    NumberedSlots(const KronosProject& exportView, const KronosProject& project) {
        const std::vector<const DraftSlot*> slots = exportView.analysisSlots();
        FlatHashMap<UUID, std::uint32_t> numbers(slots.size());
        std::vector<SoundBrowserProjectRows::NumberedSlot>* group = nullptr;
        std::vector<std::uint32_t> numbered(slots.size());
        for (std::size_t index = 0; index < slots.size(); ++index) {
            const DraftSlot* slot = slots[index];
            // The next number is the count of ids so far, and an id met again keeps its first
            // number: ids A, B, A are numbered 0, 1, 0.
            numbers.emplace(slot->id, static_cast<std::uint32_t>(numbers.size()));
            numbered[index] = *numbers.find(slot->id);
            // Slots of one source mostly come in runs, so the group of the previous slot usually fits.
            if (group == nullptr || group->back().slot->sourceID != slot->sourceID) {
                // The pointer stays valid while other groups are added, because an unordered_map
                // does not move its elements on a rehash. A slot is pushed right after, so back()
                // above finds a group that is not empty.
                group = &groups_[slot->sourceID];
            }
            group->push_back({slot, numbered[index]});
        }
        isProjectSlot_.assign(numbers.size(), false);
        // Comparing addresses tells whether the project serves as its own export view. If so, the
        // flags can be set by index without looking up any id.
        if (&exportView == &project) {
            // The analysis slots begin with the set lists' own slots.
            std::size_t own = 0;
            for (const DraftSetlist& setlist : project.draftSetlists) {
                own += setlist.slots.size();
            }
            for (std::size_t index = 0; index < own; ++index) {
                isProjectSlot_[numbered[index]] = true;
            }
            return;
        }
        for (const DraftSetlist& setlist : project.draftSetlists) {
            for (const DraftSlot& slot : setlist.slots) {
                // A derived view need not contain each slot of the project, so ids without a
                // number are passed over.
                if (const std::uint32_t* number = numbers.find(slot.id)) {
                    isProjectSlot_[*number] = true;
                }
            }
        }
    }

    const std::vector<SoundBrowserProjectRows::NumberedSlot>& of(const UUID& source) const {
        // A shared empty group lets a reference be returned for sources without slots too.
        static const std::vector<SoundBrowserProjectRows::NumberedSlot> none;
        const auto found = groups_.find(source);
        return found == groups_.end() ? none : found->second;
    }
    const std::vector<bool>& isProjectSlot() const { return isProjectSlot_; }

private:
    std::unordered_map<UUID, std::vector<SoundBrowserProjectRows::NumberedSlot>> groups_;
    std::vector<bool> isProjectSlot_;
};

// Adds the rows of the base source and of each source with slots in the export view; other sources
// are not opened. Sources are taken in project order, and a missing path or a failure costs that
// one source its place in the list.
void visitSources(const KronosProject& project, const KronosProject& exportView, PCGInspectionCache& cache,
                  std::vector<SoundBrowserRow>& rows, std::vector<std::string>& issues) {
    const NumberedSlots slots(exportView, project);
    std::optional<ProgramUsage::PerformanceIndex>
        performances; // made once, for the first source not the base
    for (const SourceVersion& source : project.sources) {
        const std::vector<SoundBrowserProjectRows::NumberedSlot>& used = slots.of(source.id);
        // Without a base in the project no source equals it, so sources then need slots to be
        // visited.
        const bool isBase = project.fullSetBaseSourceID == source.id;
        if (!isBase && used.empty()) {
            continue;
        }
        throwIfCancelled();
        if (!source.pcgLocationHint) {
            issues.emplace_back(kSourceWithoutPath);
            continue;
        }
        const SharedPath url(*source.pcgLocationHint);
        try {
            const std::shared_ptr<const PCGInspectionSnapshot> snapshot = cache.snapshot(url);
            // Made inside the try block, so a failure here is listed under the current source and
            // the next one tries again. The base gets the index too if an earlier source already
            // caused it to be made, else null.
            if (!isBase && !performances) {
                performances.emplace(exportView);
            }
            SoundBrowserProjectRows::append({source, isBase, used, slots.isProjectSlot(), *snapshot, url,
                                             project, exportView, performances ? &*performances : nullptr},
                                            rows, issues);
        } catch (const Cancelled&) {
            throw;
        } catch (const std::exception& error) {
            issues.push_back(url.path().filename().string() + ": " + descriptionOf(error));
        }
    }
}

// Moves every planned addition to its planned target and drops the base rows whose place it takes.
void applyAllocation(const WholeSetAllocationSnapshot& allocation, const UUID& base,
                     std::vector<SoundBrowserRow>& rows) {
    std::unordered_map<LibraryObjectID, PCGObjectAddress> planned; // by the sound's source and address
    std::unordered_set<PCGObjectAddress> taken;
    for (const WholeSetMergePlacement& placement : allocation.primary) {
        // If the plan lists one sound twice, its first target is used for the row, while both
        // targets count as taken.
        planned.try_emplace(LibraryObjectID{placement.sourceID, placement.source}, placement.target);
        taken.insert(placement.target);
    }
    std::erase_if(rows, [&](const SoundBrowserRow& row) {
        return row.sourceID == base && taken.contains(keyAddress(row));
    });
    for (SoundBrowserRow& row : rows) {
        if (!row.sourceID || *row.sourceID == base) {
            continue;
        }
        // Looks up the address within the source and not the shown place, since that is how the
        // plan names its sounds.
        const auto found = planned.find(LibraryObjectID{*row.sourceID, row.entry.address});
        if (found != planned.end()) {
            row.physicalAddress = found->second;
        }
    }
}

// What a row's id() tells apart, without building its text: the place for a row with one, else the
// source and the entry's address. A row without a source is told apart by its whole id text.
struct RowIdentity {
    enum class Form : std::uint8_t { place, sourceObject, text };
    Form form = Form::place;
    PCGObjectAddress address{};
    UUID source{};
    std::string text{};
    bool operator==(const RowIdentity&) const = default;

    static RowIdentity of(const SoundBrowserRow& row) {
        // The place wins over the source, so rows from two sources at the same physical address
        // are one identity and compete for one row.
        if (row.physicalAddress) {
            return {Form::place, *row.physicalAddress, {}, {}};
        }
        if (row.sourceID) {
            return {Form::sourceObject, row.entry.address, *row.sourceID, {}};
        }
        return {Form::text, {}, {}, row.id()};
    }
};

struct RowIdentityHash {
    std::size_t operator()(const RowIdentity& identity) const noexcept {
        std::size_t hash =
            std::hash<PCGObjectAddress>{}(identity.address) ^ static_cast<std::size_t>(identity.form);
        // Multiplying between the parts makes their order count, so the same bits in different
        // parts do not simply cancel out.
        hash = hash * 1'000'003 ^ std::hash<UUID>{}(identity.source);
        return hash * 1'000'003 ^ std::hash<std::string>{}(identity.text);
    }
};

// The rows in display order, one per id: sorted by source, the first row of an id kept unless a later
// library-entry row replaces it, then sorted by place and id. Ids are compared as text only between rows
// of one place, and rows are moved only into the result.
std::vector<SoundBrowserRow> displayOrder(std::vector<SoundBrowserRow> rows, const KronosProject& project) {
    std::unordered_set<LibraryObjectID> libraryIdentities;
    for (const LibraryEntry& entry : project.libraryEntries) {
        libraryIdentities.insert(entry.identity());
    }
    // Indexes are sorted instead of rows, which avoids moving whole rows during the two sorts.
    std::vector<std::size_t> bySource(rows.size());
    std::iota(bySource.begin(), bySource.end(), std::size_t{0});
    // A missing source id sorts first, as its empty text would; upper-case UUID texts sort as their values.
    std::stable_sort(bySource.begin(), bySource.end(), [&](std::size_t left, std::size_t right) {
        return rows[left].sourceID < rows[right].sourceID;
    });

    std::vector<std::size_t> kept; // a row per id, by the place its id was first met
    kept.reserve(rows.size());
    FlatHashMap<RowIdentity, std::size_t, RowIdentityHash> byID(rows.size());
    for (const std::size_t index : bySource) {
        const SoundBrowserRow& row = rows[index];
        RowIdentity id = RowIdentity::of(row);
        // The stored value is the row's index in `kept`, taken before the row is pushed. It stays
        // right, because entries of `kept` are replaced in place and not removed.
        if (byID.emplace(id, kept.size())) {
            kept.push_back(index);
        } else if (row.sourceID &&
                   libraryIdentities.contains(LibraryObjectID{*row.sourceID, row.entry.address})) {
            // Example: sources A and B both have a row at place p and A sorts first. A is kept at
            // first, but if B's sound is a library entry, B's row takes over A's index. With
            // several library entries for one id, the last one met stays.
            kept[*byID.find(id)] = index;
        }
    }
    std::sort(kept.begin(), kept.end(), [&](std::size_t left, std::size_t right) {
        const PCGObjectAddress& leftPlace = keyAddress(rows[left]);
        const PCGObjectAddress& rightPlace = keyAddress(rows[right]);
        if (leftPlace != rightPlace) {
            return leftPlace < rightPlace;
        }
        // The id text is built for ties alone, which spares it for rows at different places.
        return rows[left].id() < rows[right].id();
    });

    std::vector<SoundBrowserRow> ordered;
    ordered.reserve(kept.size());
    for (const std::size_t index : kept) {
        // Moving is possible now because no comparison reads `rows` any more, and an index occurs
        // at most once in `kept`.
        ordered.push_back(std::move(rows[index]));
    }
    return ordered;
}

// The first edit of this row's sound, matched by source and by the address within the source, so a
// row moved to a planned place still finds it. The pointer leads into `project` and is null if
// there is no edit.
const SoundControlEdit* editOf(const KronosProject& project, const SoundBrowserRow& row) {
    if (!row.sourceID) {
        return nullptr;
    }
    for (const SoundControlEdit& edit : project.soundEdits) {
        if (edit.sourceID == *row.sourceID && edit.address == row.entry.address) {
            return &edit;
        }
    }
    return nullptr;
}

// The name the record carries before any edit: its first 24 bytes up to a zero byte, blanks trimmed.
std::string storedName(const Bytes& record) {
    const ByteView view(record);
    // The minimum keeps a record shorter than the name field from being read past its end.
    return Latin1::decodeName(view.first(std::min(view.size(), ProjectSoundName::kNameBytes)));
}

} // namespace

// Lists the whole catalogue of one file, unused sounds included, in catalogue order. Nothing is
// caught here, so a file that cannot be read throws to the caller.
SoundBrowserInventory SoundBrowserInventory::source(const std::filesystem::path& location,
                                                    const std::optional<UUID>& sourceID,
                                                    PCGInspectionCache& cache) {
    const std::shared_ptr<const PCGInspectionSnapshot> snapshot = cache.snapshot(location);
    std::unordered_map<PCGObjectAddress, std::int64_t> uses;
    for (const PCGSlotSummary& slot : snapshot->slots()) {
        if (slot.reference) {
            // Counts slots per referenced address: three slots playing one program give it a usage
            // of 3. Slots without a reference add nothing.
            ++uses[slot.reference->address()];
        }
    }
    SoundBrowserInventory inventory;
    inventory.rows.reserve(snapshot->catalog().size());
    const SharedPath url(location);
    for (const PCGCatalogEntry& entry : snapshot->catalog()) {
        const auto counted = uses.find(entry.address);
        SoundBrowserRow& row = inventory.rows.emplace_back();
        row.entry = entry;
        row.sourceID = sourceID;
        row.url = url;
        row.usageCount = counted == uses.end() ? 0 : counted->second;
    }
    return inventory;
}

SoundBrowserInventory SoundBrowserInventory::project(std::shared_ptr<const KronosProject> shared,
                                                     PCGInspectionCache& cache,
                                                     const WholeSetAllocationPlanner& allocation) {
    // `shared` must not be null. The reference stays valid after the pointer is moved into the
    // inventory at the end, because the inventory then keeps the project alive.
    const KronosProject& project = *shared;
    // Passed to exportView() as storage for a derived project, so it has to be declared in this
    // scope and outlive `exportView`.
    std::optional<KronosProject> derived;
    const KronosProject& exportView = ExportReview::exportView(project, derived);
    SoundBrowserInventory inventory;
    visitSources(project, exportView, cache, inventory.rows, inventory.issues);

    // Planning needs a base to add to, a planner that was given, and something to add; otherwise
    // the rows keep the places from visitSources().
    if (project.fullSetBaseSourceID && allocation && WholeSetMergePlan::hasAdditions(project)) {
        try {
            // The plan is complete before a row is touched, so a planner that throws leaves the
            // rows as they were and adds one issue.
            const WholeSetAllocationSnapshot planned = allocation(exportView);
            applyAllocation(planned, *project.fullSetBaseSourceID, inventory.rows);
            inventory.displayedSecondary = planned.secondary;
        } catch (const Cancelled&) {
            throw;
        } catch (const std::exception& error) {
            inventory.issues.push_back(
                fmt::format("Zieladressen noch nicht vollständig planbar: {}", descriptionOf(error)));
        }
    }
    // Comes after the allocation, because moved rows change their place and with it their identity
    // and sort order.
    inventory.rows = displayOrder(std::move(inventory.rows), project);
    inventory.displayedProject = std::move(shared);
    return inventory;
}

SoundBrowserInventory SoundBrowserInventory::project(const KronosProject& project, PCGInspectionCache& cache,
                                                     const WholeSetAllocationPlanner& allocation) {
    // Makes a copy of the whole project so that the inventory can share ownership of it. Callers
    // that already hold a shared pointer avoid this with the other overload.
    return SoundBrowserInventory::project(std::make_shared<const KronosProject>(project), cache, allocation);
}

// Follows the library entry with this target to its source and then to the catalogue. Absent if
// there is no such entry, its source is gone or has no path, or the catalogue lacks the sound;
// errors from opening the file pass through.
std::optional<SoundBrowserRow> SoundBrowserInventory::pinnedRow(const PCGObjectAddress& at,
                                                                const KronosProject& project,
                                                                PCGInspectionCache& cache) {
    const auto entry = std::find_if(project.libraryEntries.begin(), project.libraryEntries.end(),
                                    [&](const LibraryEntry& candidate) { return candidate.target == at; });
    if (entry == project.libraryEntries.end()) {
        return std::nullopt;
    }
    const LibraryObjectID identity = entry->identity();
    const auto source =
        std::find_if(project.sources.begin(), project.sources.end(),
                     [&](const SourceVersion& candidate) { return candidate.id == identity.sourceID; });
    if (source == project.sources.end() || !source->pcgLocationHint) {
        return std::nullopt;
    }
    const SharedPath url(*source->pcgLocationHint);
    const std::optional<PCGCatalogEntry> found = cache.snapshot(url)->entry(identity.address);
    if (!found) {
        return std::nullopt;
    }
    SoundBrowserRow row;
    // The row is shown at the target, while its entry keeps the address within the source, which
    // edits and plans are matched by.
    row.physicalAddress = at;
    row.entry = PCGCatalogEntry{found->address,
                                ProjectSoundName::name(source->id, found->address, &project, found->name),
                                found->engine};
    row.sourceID = source->id;
    row.url = url;
    return row;
}

// Renews the names of rows that were built for `priorProject` so that they fit `project`, without
// opening a file. Order and other fields stay as they are.
std::vector<SoundBrowserRow> SoundBrowserInventory::displayingNames(std::vector<SoundBrowserRow> rows,
                                                                    const KronosProject& project,
                                                                    const KronosProject* priorProject) {
    for (SoundBrowserRow& row : rows) {
        if (row.isEmpty) {
            continue;
        }
        const SoundControlEdit* earlier = priorProject ? editOf(*priorProject, row) : nullptr;
        // The row's name may come from the earlier edit, so it is first taken back to the name in
        // the record that edit started from. If "Bell" was renamed "Glass" and the rename is
        // undone, `project` has no edit and the row reads "Bell" again.
        std::string name = earlier ? storedName(earlier->expectedRecord) : row.entry.name.str();
        // A name set in the current project wins over both; an edit without a name of its own
        // leaves the name found above.
        if (const SoundControlEdit* current = editOf(project, row);
            current && current->settings.nameOverride) {
            name = *current->settings.nameOverride;
        }
        row.entry.name = std::move(name);
    }
    return rows;
}

} // namespace tessaro
