#pragma once

#include "Document/KronosProject.h"
#include "Document/WholeSetMergePlan.h"
#include "Export/KarmaWaveformPolicy.h"
#include "Samples/SampleBrowserBank.h"

#include <cstdint>
#include <vector>

namespace tessaro {

// What saving a whole set would add to its base, for the export sheet before anything is written: where
// each added program and combi lands and what the added sample banks are and weigh.
struct WholeSetMergePreview {
    std::vector<WholeSetMergePlacement> placements; // the merge manifest's placements
    std::int64_t additionalPCMBytes = 0;            // sample audio of the added banks
    std::vector<SampleBrowserBank> sampleBanks;     // the added banks as the sample browser lists them
    std::int64_t addedPrograms = 0;
    std::int64_t addedCombis = 0;
    std::int64_t addedResources = 0; // wave sequences and drum kits the merge writes

    bool operator==(const WholeSetMergePreview&) const = default;

    // The preview of `project` as it will be exported: the empty preview, without planning, when that
    // view adds nothing to a whole-set base; otherwise the figures of its full merge plan (prepared in the
    // analysis gate) with the KARMA waveform policy given. Writes nothing but the plan's scratch folder.
    //
    // The export view's errors; ExportPreparationBlocked with its issues bound to `project` (not to the
    // export view); every other error of the merge plan, of measuring the added banks and of listing
    // them, unchanged.
    static WholeSetMergePreview prepare(const KronosProject& project, KarmaWaveformPolicy policy);
};

} // namespace tessaro
