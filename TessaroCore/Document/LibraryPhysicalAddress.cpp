#include "Document/LibraryPhysicalAddress.h"

#include "PCG/TargetPlanError.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tessaro {

namespace {

bool contains(const std::vector<PCGObjectAddress>& addresses, const PCGObjectAddress& address) {
    return std::find(addresses.begin(), addresses.end(), address) != addresses.end();
}

const LibraryRedirect* redirectFor(const KronosProject& project, const LibraryObjectID& id) {
    const auto& redirects = project.libraryRedirects;
    const auto found = std::find_if(redirects.begin(), redirects.end(), [&](const LibraryRedirect& redirect) {
        return redirect.original == id.address &&
               redirect.effectiveSource(project.fullSetBaseSourceID) == id.sourceID;
    });
    return found == redirects.end() ? nullptr : &*found;
}

std::optional<PCGObjectAddress> baseObjectPhysical(const KronosProject& project,
                                                   const PCGObjectAddress& original) {
    if (contains(project.removedCombis, original) || contains(project.removedPrograms, original)) {
        return std::nullopt;
    }
    const auto& relocations = project.libraryRelocations;
    const auto relocation =
        std::find_if(relocations.begin(), relocations.end(),
                     [&](const LibraryRelocation& move) { return move.original == original; });
    return relocation == relocations.end() ? original : relocation->target;
}

} // namespace

std::optional<PCGObjectAddress> libraryPhysical(const KronosProject& project, const LibraryObjectID& id) {
    // One pass over the redirects instead of a scan per hop keeps a long stored chain linear. emplace
    // keeps the first redirect of an object, as a scan in stored order would find it; a redirect without
    // an effective source matches nothing and is left out.
    std::unordered_map<LibraryObjectID, LibraryObjectID> next;
    for (const LibraryRedirect& redirect : project.libraryRedirects) {
        if (const auto source = redirect.effectiveSource(project.fullSetBaseSourceID)) {
            next.emplace(LibraryObjectID{*source, redirect.original}, redirect.replacement);
        }
    }
    std::unordered_set<LibraryObjectID> visited{id};
    LibraryObjectID current = id;
    for (auto found = next.find(current); found != next.end(); found = next.find(current)) {
        current = found->second;
        if (!visited.insert(current).second) {
            throw TargetPlanError::invalidPinnedAddress();
        }
    }
    // Base identities are settled by the base rules, so an entry that names the base source never answers.
    if (project.fullSetBaseSourceID == current.sourceID) {
        return baseObjectPhysical(project, current.address);
    }
    const auto& entries = project.libraryEntries;
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&](const LibraryEntry& added) { return added.identity() == current; });
    return entry == entries.end() ? std::nullopt : std::optional<PCGObjectAddress>(entry->target);
}

bool isLibraryAlias(const KronosProject& project, const UUID& source, const PCGObjectAddress& address) {
    return redirectFor(project, {source, address}) != nullptr;
}

std::optional<PCGObjectAddress> baselineOwner(const KronosProject& project, const PCGObjectAddress& at) {
    const auto& entries = project.libraryEntries;
    if (std::any_of(entries.begin(), entries.end(),
                    [&](const LibraryEntry& added) { return added.target == at; })) {
        return std::nullopt;
    }
    const auto& relocations = project.libraryRelocations;
    const auto arrived = std::find_if(relocations.begin(), relocations.end(),
                                      [&](const LibraryRelocation& move) { return move.target == at; });
    if (arrived != relocations.end()) {
        return arrived->original;
    }
    if (std::any_of(relocations.begin(), relocations.end(),
                    [&](const LibraryRelocation& move) { return move.original == at; })) {
        return std::nullopt;
    }
    if (contains(project.removedCombis, at) || contains(project.removedPrograms, at)) {
        return std::nullopt;
    }
    return at;
}

} // namespace tessaro
