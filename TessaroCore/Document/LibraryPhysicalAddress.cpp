#include "Document/LibraryPhysicalAddress.h"

#include <algorithm>

namespace tessaro {

LibraryPhysicalIndex::LibraryPhysicalIndex(const KronosProject& project)
    : project_(project), redirects_(project.libraryRedirects.size()),
      entryTargets_(project.libraryEntries.size()), occupiedByEntries_(project.libraryEntries.size()),
      relocatedTo_(project.libraryRelocations.size()), relocatedFrom_(project.libraryRelocations.size()),
      removed_(project.removedCombis.size() + project.removedPrograms.size()) {
    // A redirect without an effective source matches nothing and is left out.
    for (const LibraryRedirect& redirect : project.libraryRedirects) {
        if (const auto source = redirect.effectiveSource(project.fullSetBaseSourceID)) {
            redirects_.add(LibraryObjectID{*source, redirect.original}, redirect.replacement);
        }
    }
    for (const LibraryEntry& entry : project.libraryEntries) {
        entryTargets_.emplace(entry.identity(), entry.target);
        occupiedByEntries_.insert(entry.target);
    }
    for (const LibraryRelocation& relocation : project.libraryRelocations) {
        relocatedTo_.emplace(relocation.original, relocation.target);
        relocatedFrom_.emplace(relocation.target, relocation.original);
    }
    for (const auto* list : {&project.removedCombis, &project.removedPrograms}) {
        for (const PCGObjectAddress& address : *list) {
            removed_.insert(address);
        }
    }
}

std::optional<PCGObjectAddress>
LibraryPhysicalIndex::baseObjectPhysical(const PCGObjectAddress& original) const {
    if (removed_.contains(original)) {
        return std::nullopt;
    }
    const PCGObjectAddress* relocation = relocatedTo_.find(original);
    return relocation == nullptr ? original : *relocation;
}

std::optional<PCGObjectAddress> LibraryPhysicalIndex::physical(const LibraryObjectID& id) const {
    const LibraryObjectID current = redirects_.end(id);
    // Base identities are settled by the base rules, so an entry that names the base source never answers.
    if (project_.fullSetBaseSourceID == current.sourceID) {
        return baseObjectPhysical(current.address);
    }
    const PCGObjectAddress* entry = entryTargets_.find(current);
    return entry == nullptr ? std::nullopt : std::optional<PCGObjectAddress>(*entry);
}

std::optional<PCGObjectAddress> LibraryPhysicalIndex::baselineOwner(const PCGObjectAddress& at) const {
    if (occupiedByEntries_.contains(at)) {
        return std::nullopt;
    }
    if (const PCGObjectAddress* arrived = relocatedFrom_.find(at)) {
        return *arrived;
    }
    if (relocatedTo_.contains(at) || removed_.contains(at)) {
        return std::nullopt;
    }
    return at;
}

std::optional<PCGObjectAddress> libraryPhysical(const KronosProject& project, const LibraryObjectID& id) {
    return LibraryPhysicalIndex(project).physical(id);
}

bool isLibraryAlias(const KronosProject& project, const UUID& source, const PCGObjectAddress& address) {
    const auto& redirects = project.libraryRedirects;
    return std::any_of(redirects.begin(), redirects.end(), [&](const LibraryRedirect& redirect) {
        return redirect.original == address &&
               redirect.effectiveSource(project.fullSetBaseSourceID) == source;
    });
}

std::optional<PCGObjectAddress> baselineOwner(const KronosProject& project, const PCGObjectAddress& at) {
    return LibraryPhysicalIndex(project).baselineOwner(at);
}

} // namespace tessaro
