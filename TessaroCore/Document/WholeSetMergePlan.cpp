/*
 * Decides from the project document alone whether a whole-set project holds anything beyond its
 * base, testing the libraries first and the draft slots last.
 */
#include "Document/WholeSetMergePlan.h"

#include <algorithm>

namespace tessaro::WholeSetMergePlan {

bool hasAdditions(const KronosProject& project) {
    if (!project.fullSetBaseSourceID) {
        return false;
    }
    if (!project.libraryEntries.empty() ||
        (project.secondaryLibrary && !project.secondaryLibrary->entries.empty())) {
        return true;
    }
    const UUID& base = *project.fullSetBaseSourceID;
    // One foreign slot is enough: with slots from base, base and another source the result is
    // true, while empty set lists add nothing.
    return std::any_of(project.draftSetlists.begin(), project.draftSetlists.end(),
                       [&](const DraftSetlist& setlist) {
                           return std::any_of(setlist.slots.begin(), setlist.slots.end(),
                                              [&](const DraftSlot& slot) { return slot.sourceID != base; });
                       });
}

} // namespace tessaro::WholeSetMergePlan
