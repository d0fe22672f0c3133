#pragma once

#include "Document/KronosProject.h"

#include <utility>
#include <vector>

namespace tessaro {

// What a reading of the document found of each draft set list while its slots were at hand, so that the
// validation after it need not go through all slots once more: on a large project that pass missed the
// processor's caches on nearly every slot, which the reading threads had just filled elsewhere. Only for
// the set lists as they stand now.
struct DraftSlotFindings {
    struct Setlist {
        std::vector<std::pair<UUID, UUID>> slots; // each slot's id and source, in the list's order
        std::vector<UUID> sources;                // the slots' sources, each once
        bool positionsHold = false;               // the slots' positions lie in 0–127, none twice
    };
    // The rule every draft slot must pass on its own, as KronosProject::validate(known) takes it.
    KronosProject::SlotRule rule = KronosProject::SlotRule::unchecked;
    // One per draft set list, in order; empty when nothing was gathered.
    std::vector<Setlist> setlists{};

    // Whether these are the findings of every set list of `draftSetlists` as it stands.
    bool describe(const std::vector<DraftSetlist>& draftSetlists) const;
};

namespace ProjectValidation {

// KronosProject::validate(found.rule): every rule in the same order, with the same first error, taking what
// `found` tells of the slots instead of reading them where it can.
void validate(const KronosProject& project, const DraftSlotFindings& found);

} // namespace ProjectValidation

} // namespace tessaro
