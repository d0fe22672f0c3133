/*
 * Answers where a library object lies in the target set, and which base object an address there
 * holds. The constructor indexes redirects, relocations and removals; the tables built from the
 * library entries wait until a question needs them and are then kept. Nothing refreshes these
 * tables, so a changed project needs a new index. The free functions libraryPhysical() and
 * baselineOwner() build an index for a single answer, so many questions are better put to one
 * index.
 */
#include "Document/LibraryPhysicalAddress.h"

#include <algorithm>

namespace tessaro {

LibraryPhysicalIndex::LibraryPhysicalIndex(const KronosProject& project)
    : project_(project), redirects_(project.libraryRedirects.size()),
      relocatedTo_(project.libraryRelocations.size()),
      removed_(project.removedCombis.size() + project.removedPrograms.size()) {
    // A redirect without an effective source matches nothing and is left out.
    for (const LibraryRedirect& redirect : project.libraryRedirects) {
        if (const auto source = redirect.effectiveSource(project.fullSetBaseSourceID)) {
            redirects_.add(LibraryObjectID{*source, redirect.original}, redirect.replacement);
        }
    }
    for (const LibraryRelocation& relocation : project.libraryRelocations) {
        relocatedTo_.emplace(relocation.original, relocation.target);
    }
    for (const auto* list : {&project.removedCombis, &project.removedPrograms}) {
        for (const PCGObjectAddress& address : *list) {
            removed_.insert(address);
        }
    }
}

const FlatHashMap<LibraryObjectID, PCGObjectAddress>& LibraryPhysicalIndex::entryTargets() const {
    if (!entryTargets_) {
        entryTargets_.emplace(project_.libraryEntries.size());
        for (const LibraryEntry& entry : project_.libraryEntries) {
            entryTargets_->emplace(entry.identity(), entry.target);
        }
    }
    return *entryTargets_;
}

const LibraryPhysicalIndex::Occupancy& LibraryPhysicalIndex::occupancy() const {
    if (!occupancy_) {
        Occupancy& made = occupancy_.emplace(Occupancy{FlatHashSet<PCGObjectAddress>(project_.libraryEntries.size()),
                                                       FlatHashMap<PCGObjectAddress, PCGObjectAddress>(
                                                           project_.libraryRelocations.size())});
        for (const LibraryEntry& entry : project_.libraryEntries) {
            made.byEntries.insert(entry.target);
        }
        // The reverse of relocatedTo_: a move from A to B is found here under B and gives A.
        for (const LibraryRelocation& relocation : project_.libraryRelocations) {
            made.relocatedFrom.emplace(relocation.target, relocation.original);
        }
    }
    return *occupancy_;
}

std::optional<PCGObjectAddress>
LibraryPhysicalIndex::baseObjectPhysical(const PCGObjectAddress& original) const {
    // Removal is tested first, so a removed object has no place even when a relocation for it
    // exists.
    if (removed_.contains(original)) {
        return std::nullopt;
    }
    const PCGObjectAddress* relocation = relocatedTo_.find(original);
    return relocation == nullptr ? original : *relocation;
}

std::optional<PCGObjectAddress> LibraryPhysicalIndex::physical(const LibraryObjectID& id) const {
    // Redirects are applied before anything else, so the rules below judge the replacement and not
    // the identity asked for.
    const LibraryObjectID current = redirects_.end(id);
    // Base identities are settled by the base rules, so an entry that names the base source never answers.
    if (project_.fullSetBaseSourceID == current.sourceID) {
        return baseObjectPhysical(current.address);
    }
    const PCGObjectAddress* entry = entryTargets().find(current);
    return entry == nullptr ? std::nullopt : std::optional<PCGObjectAddress>(*entry);
}

std::optional<PCGObjectAddress> LibraryPhysicalIndex::baselineOwner(const PCGObjectAddress& at) const {
    const Occupancy& occupied = occupancy();
    // An entry placed at the address hides whatever the base would have there.
    if (occupied.byEntries.contains(at)) {
        return std::nullopt;
    }
    // Arrivals must be looked up before departures. When A and B swap places, A is both left and
    // filled: this finds B as its owner, while the test below would call it vacant.
    if (const PCGObjectAddress* arrived = occupied.relocatedFrom.find(at)) {
        return *arrived;
    }
    if (relocatedTo_.contains(at) || removed_.contains(at)) {
        return std::nullopt;
    }
    // Reached when no entry, move or removal touches the address, so the base object keeps its own
    // place. Whether the base has an object there is not checked.
    return at;
}

std::optional<PCGObjectAddress> libraryPhysical(const KronosProject& project, const LibraryObjectID& id) {
    return LibraryPhysicalIndex(project).physical(id);
}

bool isLibraryAlias(const KronosProject& project, const UUID& source, const PCGObjectAddress& address) {
    const auto& redirects = project.libraryRedirects;
    // Scans the redirects directly, without building an index for one answer. A redirect with no
    // effective source equals no source and so makes no alias, in line with the index leaving it
    // out.
    return std::any_of(redirects.begin(), redirects.end(), [&](const LibraryRedirect& redirect) {
        return redirect.original == address &&
               redirect.effectiveSource(project.fullSetBaseSourceID) == source;
    });
}

std::optional<PCGObjectAddress> baselineOwner(const KronosProject& project, const PCGObjectAddress& at) {
    return LibraryPhysicalIndex(project).baselineOwner(at);
}

} // namespace tessaro
