/*
 * Answers who owns a target address by asking in a fixed order: the project's library entries,
 * then planned placements, then the base sound. identity() goes through all three and needs a base
 * source once no entry matches, while immediateOwner() leaves out placements and gets by without
 * one. physicalAddress() runs the other way, from a source's sound to its place.
 */
#include "Library/LibraryEditor.h"

#include "Document/LibraryPhysicalAddress.h"
#include "Document/WholeSetMergeError.h"

#include <algorithm>

namespace tessaro::LibraryEditor {

namespace {

constexpr const char* kBasePreparing =
    "Die Zielbasis wird noch vorbereitet. Bitte kurz warten oder ein bestehendes Zielset öffnen.";

} // namespace

SourceVersion base(const KronosProject& project) {
    if (project.fullSetBaseSourceID) {
        const auto found =
            std::ranges::find(project.sources, *project.fullSetBaseSourceID, &SourceVersion::id);
        if (found != project.sources.end()) {
            return *found;
        }
    }
    throw WholeSetMergeError::blocked(kBasePreparing);
}

std::optional<LibraryObjectID> identity(const PCGObjectAddress& at, const KronosProject& project,
                                        std::span<const WholeSetMergePlacement> placements) {
    const auto entry = std::ranges::find(project.libraryEntries, at, &LibraryEntry::target);
    if (entry != project.libraryEntries.end()) {
        return entry->identity();
    }
    // Resolved before the placements are searched, so a missing base throws even when one of them
    // would have matched.
    const SourceVersion baseSource = base(project);
    for (const WholeSetMergePlacement& placement : placements) {
        // Skipping an alias only continues the search: a later placement on the same address, or
        // the base sound, can still answer.
        if (placement.target == at && !isLibraryAlias(project, placement.sourceID, placement.source)) {
            return LibraryObjectID{placement.sourceID, placement.source};
        }
    }
    // The object is named by the address baselineOwner returns, not by `at`.
    if (const std::optional<PCGObjectAddress> owner = baselineOwner(project, at)) {
        return LibraryObjectID{baseSource.id, *owner};
    }
    return std::nullopt;
}

std::optional<LibraryObjectID> immediateOwner(const PCGObjectAddress& at, const KronosProject& project) {
    const auto entry = std::ranges::find(project.libraryEntries, at, &LibraryEntry::target);
    if (entry != project.libraryEntries.end()) {
        return entry->identity();
    }
    // Without a base id there is nothing to name a base sound with, so the answer is empty where
    // identity() would throw.
    if (!project.fullSetBaseSourceID) {
        return std::nullopt;
    }
    if (const std::optional<PCGObjectAddress> owner = baselineOwner(project, at)) {
        return LibraryObjectID{*project.fullSetBaseSourceID, *owner};
    }
    return std::nullopt;
}

std::optional<PCGObjectAddress> physicalAddress(const PCGObjectAddress& address, const UUID& sourceID,
                                                const KronosProject& project) {
    return libraryPhysical(project, {sourceID, address});
}

} // namespace tessaro::LibraryEditor
