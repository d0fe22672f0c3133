#pragma once

// The least any view of a project's addition slots does: every remaining slot's dependencies analysed in
// one file-hash and read scope, the project validated once for all of them.

#include "Dependencies/DraftDependencyAnalyzer.h"
#include "Document/KronosProject.h"
#include "PCG/ValidatedPCGReads.h"
#include "Services/FileHashEvidence.h"

#include <algorithm>
#include <cstddef>

namespace tessaro::bench {

// What the export view leaves of `project`: its omitted slots taken out, the other slots pinned to their
// positions.
inline KronosProject withoutOmittedSlots(const KronosProject& project) {
    KronosProject analysed = project;
    if (!analysed.exportReview) {
        return analysed;
    }
    const std::vector<UUID> omitted = analysed.exportReview->omittedSlots;
    analysed.exportReview->omittedSlots.clear();
    for (DraftSetlist& list : analysed.draftSetlists) {
        list.pinPositions();
        std::erase_if(list.slots,
                      [&](const DraftSlot& slot) { return std::ranges::count(omitted, slot.id) > 0; });
    }
    return analysed;
}

// The number of demands of all analysis slots of `project`.
inline std::size_t analyseSlotsInOneScope(const KronosProject& project) {
    const FileHashScope hashes;
    const PCGReadScope reads;
    const DraftDependencyAnalyzer::ProjectAnalysis analysis(project);
    std::size_t demands = 0;
    for (const DraftSlot* slot : project.analysisSlots()) {
        demands += DraftDependencyAnalyzer::inspect(*slot, analysis).demands.size();
    }
    return demands;
}

} // namespace tessaro::bench
