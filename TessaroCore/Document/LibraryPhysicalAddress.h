#pragma once

#include "Document/KronosProject.h"
#include "Document/LibraryRecords.h"
#include "Document/RedirectChains.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/FlatHashSet.h"
#include "Support/UUID.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>

// Where the programs and combis of a whole-set target library physically lie, derived from the project's
// library records. Where a list holds several matches, the first in stored order wins.
namespace tessaro {

// The library records of one project indexed once, in flat tables, for work that asks about many objects:
// each answer then costs constant time on average instead of a scan of every list. The tables of the
// library entries and of the relocations' arrivals are made at the first question that needs them, so work
// that asks only about base objects never makes them. Holds references into `project`, which must outlive
// it and stay unchanged. Not for use from several threads at once.
class LibraryPhysicalIndex {
public:
    explicit LibraryPhysicalIndex(const KronosProject& project);

    // The identity reached from `id` through the project's library redirects (matched by their effective
    // source), `id` itself when none applies. A chain that returns to an identity it met throws
    // TargetPlanError invalidPinnedAddress.
    LibraryObjectID resolved(const LibraryObjectID& id) const { return redirects_.end(id); }
    // See libraryPhysical below.
    std::optional<PCGObjectAddress> physical(const LibraryObjectID& id) const;
    // See baselineOwner below.
    std::optional<PCGObjectAddress> baselineOwner(const PCGObjectAddress& at) const;

private:
    // What baselineOwner asks about a physical address.
    struct Occupancy {
        FlatHashSet<PCGObjectAddress> byEntries;
        FlatHashMap<PCGObjectAddress, PCGObjectAddress> relocatedFrom; // target → first original
    };

    std::optional<PCGObjectAddress> baseObjectPhysical(const PCGObjectAddress& original) const;
    const FlatHashMap<LibraryObjectID, PCGObjectAddress>& entryTargets() const;
    const Occupancy& occupancy() const;

    const KronosProject& project_;
    RedirectChains<LibraryObjectID> redirects_;
    FlatHashMap<PCGObjectAddress, PCGObjectAddress> relocatedTo_; // original → first target
    FlatHashSet<PCGObjectAddress> removed_;                       // removedCombis and removedPrograms
    mutable std::optional<FlatHashMap<LibraryObjectID, PCGObjectAddress>> entryTargets_; // → first target
    mutable std::optional<Occupancy> occupancy_;
};

// The target address of a library object. Redirects are followed first, matched by their effective
// source (own source, else the project's whole-set base). A base object then answers with nothing when
// its address is in removedCombis or removedPrograms (both lists, whatever the kind), else with its
// relocation target or its own address; an object of any other source answers with the target of the
// first library entry of that identity. Nothing means the object has no place in the target. A redirect
// chain that returns to an object already met throws TargetPlanError invalidPinnedAddress.
std::optional<PCGObjectAddress> libraryPhysical(const KronosProject& project, const LibraryObjectID& id);

// True when some redirect of the project aliases this object of this source. A redirect without its own
// source in a project without a whole-set base matches nothing.
bool isLibraryAlias(const KronosProject& project, const UUID& source, const PCGObjectAddress& address);

// The base object's original address that now occupies the physical target address `at`: nothing when a
// library entry sits there, the original of the first relocation into it, nothing when its own base
// object moved away or was removed, else `at` itself. Does not look at fullSetBaseSourceID: ask only
// for a project that has a base.
std::optional<PCGObjectAddress> baselineOwner(const KronosProject& project, const PCGObjectAddress& at);

} // namespace tessaro
