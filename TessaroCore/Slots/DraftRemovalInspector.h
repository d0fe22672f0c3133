#pragma once

#include "Document/KronosProject.h"
#include "Support/UUID.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tessaro {

// One resource that a draft slot's staged samples need, and what removing the slot's link would do to it.
struct DraftRemovalEntry {
    UUID resourceID;
    std::string kind;
    std::string address;                       // the resource's originalAddress
    std::string name;                          // the resource's displayName
    std::vector<std::string> usedByOtherRoots; // labels of the other roots that need it, ascending
    bool becomesUnreferenced = false;          // no root would need it any more

    const UUID& id() const noexcept { return resourceID; }

    bool operator==(const DraftRemovalEntry&) const = default;
};

// What removing one draft slot's staged graph would free. A snapshot of the project it was made from.
struct DraftRemovalPreview {
    std::string draftName;
    bool hasStagedGraph = false; // the slot has a "draft-slot" resource with a "draft-slot-samples" root
    // The resources that root needs, without the slot's own resource, by kind, then name, then address
    // (texts compared by code point; ties keep the project's order).
    std::vector<DraftRemovalEntry> entries;

    std::size_t unreferencedCount() const noexcept;
    std::size_t sharedCount() const noexcept { return entries.size() - unreferencedCount(); }

    bool operator==(const DraftRemovalPreview&) const = default;
};

namespace DraftRemovalInspector {

// The preview for slot `slotID` of the project's draft set lists (library entries' slots are not
// searched). Validates the project once (its error passes through); ProjectError missingDraftSlot for an
// id no draft set list holds. A slot without a staged graph gives its name, hasStagedGraph false and no
// entries. Labels of other roots: "<set list> #<place in the set list, from 1>: <slot name> [<first 8
// digits of the slot id>]" for the link of a draft slot, "<role>: <resource name>" for any other root.
// Reads only; safe from any thread.
DraftRemovalPreview inspect(const UUID& slotID, const KronosProject& project);

} // namespace DraftRemovalInspector

} // namespace tessaro
