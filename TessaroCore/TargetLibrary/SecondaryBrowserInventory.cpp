/*
 * Builds the browser rows for drum kits and wave sequences, for a whole project or a single PCG.
 * projectInventory chooses between two views: with a usable base, wholeSetInventory shows the
 * target library slot by slot; otherwise sourceInventory lists what the shown programs of each
 * source use. The first view throws when a placed object cannot be found, while the second notes a
 * failing source as an issue and goes on. PCGs are read through the caller's cache in both.
 */
#include "TargetLibrary/SecondaryBrowserInventory.h"

#include "Dependencies/ExportReviewProjection.h"
#include "Document/DraftDependencyError.h"
#include "Document/SecondaryLibraryState.h"
#include "Samples/SampleReadError.h"
#include "Support/Cancellation.h"
#include "Target/TargetInitSlots.h"
#include "WholeSet/WholeSetMergePlan.h"

#include <algorithm>
#include <fmt/format.h>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace tessaro {

namespace {

constexpr std::string_view kSecondarySourceWithoutPath = "Quelle ohne PCG-Pfad";

// Rows by physical slot, drum kits first (by kind text), each kind by flat number.
struct PhysicalOrder {
    // As the key order of a map this also decides identity: two addresses with the same kind text
    // and flat number share one row.
    bool operator()(const PCGSecondaryAddress& left, const PCGSecondaryAddress& right) const {
        return std::make_pair(toString(left.kind), left.numericIndex()) <
               std::make_pair(toString(right.kind), right.numericIndex());
    }
};

// The entries are returned by value, so callers may pass a snapshot that lives only in a
// temporary.
std::vector<PCGSecondaryCatalogEntry> catalogOf(const PCGInspectionSnapshot& snapshot) {
    return PCGSecondaryCatalogReader::entries(snapshot.root(), snapshot.data());
}

std::string placeholderName(PCGSecondaryKind kind) {
    return kind == PCGSecondaryKind::drumKit ? "Init Drumkit" : "Init WaveSequence";
}

// Fills the slots in three layers: base objects that stayed, then placed objects over them, then
// placeholders for base addresses still empty. The order matters, because each layer relies on
// what the earlier ones left.
SecondaryBrowserInventory wholeSetInventory(const KronosProject& project, const SourceVersion& base,
                                            const SoundBrowserInventory* sounds, PCGInspectionCache& cache) {
    // A project without stored secondary state is treated as one with no entries, relocations or
    // removals.
    const SecondaryLibraryState state =
        project.secondaryLibrary ? *project.secondaryLibrary : SecondaryLibraryState{base.id};
    std::optional<KronosProject> derived;
    // Placements that came with the displayed sounds are reused, which saves planning them again
    // and keeps both lists in agreement.
    const std::vector<PCGSecondaryCopy> planned =
        sounds && sounds->displayedSecondary
            ? *sounds->displayedSecondary
            : WholeSetMergePlan::allocationSnapshot(ExportReview::exportView(project, derived)).secondary;
    const SharedPath baseURL(*base.pcgLocationHint);
    const std::vector<PCGSecondaryCatalogEntry> baseCatalog = catalogOf(*cache.snapshot(baseURL));

    // Holds pointers into `planned`, which stays unchanged until the function returns.
    std::vector<const PCGSecondaryCopy*> foreign;
    std::unordered_set<PCGSecondaryAddress> occupied;
    for (const PCGSecondaryCopy& copy : planned) {
        // Copies from the base itself are left out, since those objects come from the base catalog
        // below with their relocations applied.
        if (copy.sourceID != base.id) {
            foreign.push_back(&copy);
            occupied.insert(copy.target);
        }
    }
    for (const SecondaryLibraryEntry& entry : state.entries) {
        occupied.insert(entry.target);
    }
    std::unordered_set<PCGSecondaryAddress> released;
    if (project.exportSettings) {
        released.insert(project.exportSettings->secondaryAddresses.begin(),
                        project.exportSettings->secondaryAddresses.end());
    }
    const std::unordered_set<PCGSecondaryAddress> removed(state.removed.begin(), state.removed.end());

    std::map<PCGSecondaryAddress, SecondaryBrowserRow, PhysicalOrder> rows;
    for (const PCGSecondaryCatalogEntry& entry : baseCatalog) {
        if (removed.contains(entry.address)) {
            continue;
        }
        const auto relocation =
            std::ranges::find(state.relocations, entry.address, &SecondaryLibraryRelocation::original);
        // A base object moved from slot 3 to slot 7 is shown at 7; slot 3 is then free for a
        // placed object or a placeholder.
        const PCGSecondaryAddress physical =
            relocation != state.relocations.end() ? relocation->target : entry.address;
        // A placed object takes precedence, so the base object at the same slot gets no row.
        if (occupied.contains(physical)) {
            continue;
        }
        // The last field becomes true only when the place is released and its base name also
        // counts as an init name; being released is not enough.
        rows[physical] = {entry,    base.id,
                          baseURL,  true,
                          physical, released.contains(physical) && TargetInitSlots::matches(entry.name)};
    }

    std::unordered_map<SecondaryLibraryID, PCGSecondaryAddress> placements;
    for (const PCGSecondaryCopy* copy : foreign) {
        placements[{copy->sourceID, copy->source}] = copy->target;
    }
    // Entries come after the planned copies so that a stored target replaces the planned one for
    // the same object.
    for (const SecondaryLibraryEntry& entry : state.entries) {
        placements[entry.identity] = entry.target;
    }
    std::map<UUID, SharedPath> placedURLs; // one path per source, shared by its placed rows
    // The map has no fixed order, but that does not show, because `rows` sorts by slot.
    for (const auto& [identity, target] : placements) {
        const auto source = std::ranges::find(project.sources, identity.sourceID, &SourceVersion::id);
        if (source == project.sources.end() || !source->pcgLocationHint) {
            // One placed object without a readable source ends the whole inventory, as its slot
            // could not be shown truthfully.
            throw DraftDependencyError::missingSource();
        }
        auto known = placedURLs.find(source->id);
        if (known == placedURLs.end()) {
            known = placedURLs.emplace(source->id, SharedPath(*source->pcgLocationHint)).first;
        }
        const SharedPath& url = known->second;
        const std::vector<PCGSecondaryCatalogEntry> catalog = catalogOf(*cache.snapshot(url));
        const auto entry = std::ranges::find(catalog, identity.address, &PCGSecondaryCatalogEntry::address);
        if (entry == catalog.end()) {
            throw SampleReadError::invalidReference();
        }
        rows[target] = {*entry, identity.sourceID, url, false, target, false};
    }

    // Every address of the base catalog ends up with a row, so removing or moving an object leaves
    // a visible init slot instead of a gap.
    for (const PCGSecondaryCatalogEntry& entry : baseCatalog) {
        if (!rows.contains(entry.address)) {
            rows[entry.address] = {{entry.address, placeholderName(entry.address.kind)},
                                   base.id,
                                   baseURL,
                                   true,
                                   entry.address,
                                   true};
        }
    }
    SecondaryBrowserInventory inventory;
    // The map is walked in physical order, so the list needs no sorting, and its rows can be moved
    // out since it is not used again.
    for (auto& [physical, row] : rows) {
        inventory.rows.push_back(std::move(row));
    }
    return inventory;
}

// Lists, per source, the drum kits and wave sequences its shown programs use. These rows carry no
// physical address, because nothing has a target place in this view.
SecondaryBrowserInventory sourceInventory(const KronosProject& project, const SoundBrowserInventory* shown,
                                          PCGInspectionCache& cache) {
    const SoundBrowserInventory sounds =
        shown ? SoundBrowserInventory{} : SoundBrowserInventory::project(project, cache);
    // Refers either to the caller's inventory or to the local one, so `sounds` must live as long
    // as `used`.
    const SoundBrowserInventory& used = shown ? *shown : sounds;
    SecondaryBrowserInventory inventory;
    inventory.issues = used.issues;
    for (const SourceVersion& source : project.sources) {
        throwIfCancelled();
        std::vector<PCGObjectAddress> programs;
        for (const SoundBrowserRow& row : used.rows) {
            if (row.sourceID == source.id && row.entry.address.kind == PCGObjectKind::program) {
                programs.push_back(row.entry.address);
            }
        }
        // The base source is examined even when it shows no programs, so a missing path or an
        // unreadable file is still reported.
        if (source.id != project.fullSetBaseSourceID && programs.empty()) {
            continue;
        }
        if (!source.pcgLocationHint) {
            inventory.issues.emplace_back(kSecondarySourceWithoutPath);
            continue;
        }
        const SharedPath url(*source.pcgLocationHint);
        const std::string file = url.path().filename().string();
        // Declared outside the try block because the rows are built after it, once reading has
        // succeeded.
        std::vector<PCGSecondaryCatalogEntry> catalog;
        std::unordered_set<PCGSecondaryAddress> usedAddresses;
        try {
            const std::shared_ptr<const PCGInspectionSnapshot> snapshot = cache.snapshot(url);
            catalog = catalogOf(*snapshot);
            usedAddresses = snapshot->secondaryAddressesUsed(programs);
        } catch (const Cancelled&) {
            // Cancelling has to leave the function; handled as an ordinary failure it would become
            // an issue text and the loop would carry on.
            throw Cancelled();
        } catch (const std::exception& failure) {
            // A PCG that cannot be read costs only its own rows; the other sources are still
            // listed.
            inventory.issues.push_back(fmt::format("{}: {}", file, failure.what()));
            continue;
        }
        std::unordered_set<PCGSecondaryAddress> listed;
        for (const PCGSecondaryCatalogEntry& entry : catalog) {
            if (usedAddresses.contains(entry.address)) {
                listed.insert(entry.address);
                inventory.rows.push_back({entry, source.id, url, false, std::nullopt, false});
            }
        }
        // What is left was used by a program but is absent from the catalog, and becomes an issue
        // instead of a row.
        for (const PCGSecondaryAddress& address : usedAddresses) {
            if (!listed.contains(address)) {
                inventory.issues.push_back(fmt::format("{}: {} {} nicht enthalten", file,
                                                       toString(address.kind), address.numericIndex()));
            }
        }
    }
    // Sources were appended one after another, so sorting mixes them by kind and number. The row
    // id breaks ties between sources that hold the same address.
    std::ranges::stable_sort(inventory.rows, [](const SecondaryBrowserRow& left,
                                                const SecondaryBrowserRow& right) {
        return std::make_tuple(toString(left.entry.address.kind), left.entry.address.numericIndex(),
                               left.id()) < std::make_tuple(toString(right.entry.address.kind),
                                                            right.entry.address.numericIndex(), right.id());
    });
    return inventory;
}

SecondaryBrowserInventory projectInventory(const KronosProject& project,
                                           const SoundBrowserInventory* displayed,
                                           PCGInspectionCache& cache) {
    // A sound inventory of another version of the project shows other sounds and another allocation.
    const SoundBrowserInventory* sounds =
        displayed && displayed->displayedProject && *displayed->displayedProject == project ? displayed
                                                                                            : nullptr;
    // A base id whose source is gone or has no PCG path does not fail here; the project falls back
    // to the per-source view.
    if (project.fullSetBaseSourceID) {
        const auto base =
            std::ranges::find(project.sources, *project.fullSetBaseSourceID, &SourceVersion::id);
        if (base != project.sources.end() && base->pcgLocationHint) {
            return wholeSetInventory(project, *base, sounds, cache);
        }
    }
    return sourceInventory(project, sounds, cache);
}

} // namespace

// Rows with a target place are named by that place alone, for example target/kind/1/5, so the id
// stays the same when another object moves in. Other rows start with their source id or, lacking
// one, the file path.
std::string SecondaryBrowserRow::id() const {
    const PCGSecondaryAddress& shown = physicalAddress ? *physicalAddress : entry.address;
    const std::string prefix =
        physicalAddress ? std::string("target") : (sourceID ? sourceID->toString() : url.path().string());
    return fmt::format("{}/{}/{}/{}", prefix, toString(shown.kind), shown.bank, shown.index);
}

std::string SecondaryBrowserRow::name() const {
    return entry.name.empty() ? std::string("Ohne Namen") : entry.name;
}

SecondaryBrowserInventory SecondaryBrowserInventory::source(const std::filesystem::path& location,
                                                            const std::optional<UUID>& sourceID,
                                                            PCGInspectionCache& cache) {
    SecondaryBrowserInventory inventory;
    const SharedPath url(location);
    // The loop owns the returned list, so its entries can be moved into the rows, which keep the
    // catalog's order.
    for (PCGSecondaryCatalogEntry& entry : catalogOf(*cache.snapshot(location))) {
        inventory.rows.push_back({std::move(entry), sourceID, url, true, std::nullopt, false});
    }
    return inventory;
}

SecondaryBrowserInventory SecondaryBrowserInventory::project(const KronosProject& project,
                                                             PCGInspectionCache& cache) {
    // Without displayed sounds, both views work out the sounds or placements they need themselves.
    return projectInventory(project, nullptr, cache);
}

SecondaryBrowserInventory SecondaryBrowserInventory::project(const KronosProject& project,
                                                             const SoundBrowserInventory& displayedSounds,
                                                             PCGInspectionCache& cache) {
    return projectInventory(project, &displayedSounds, cache);
}

} // namespace tessaro
