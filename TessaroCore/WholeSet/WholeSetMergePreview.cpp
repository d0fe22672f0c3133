/*
 * Sums up a merge for display before saving. The project is reduced to its export view, and only
 * if that has additions is the full plan prepared inside the analysis gate and its manifest,
 * sample plan and secondary list turned into figures.
 */
#include "WholeSet/WholeSetMergePreview.h"

#include "CompactExport/CompactInstrumentExporter.h"
#include "CompactExport/TargetSampleMemoryFigures.h"
#include "Dependencies/ExportReviewProjection.h"
#include "Review/ExportPreparationIssue.h"
#include "Services/AnalysisWorkGate.h"
#include "WholeSet/WholeSetMergePlan.h"

namespace tessaro {

WholeSetMergePreview WholeSetMergePreview::prepare(const KronosProject& project, KarmaWaveformPolicy policy) {
    const KronosProject exported = ExportReview::projectForExport(project);
    if (!WholeSetMergePlan::hasAdditions(exported)) {
        // Left before the gate is entered, so a project without additions costs no planning.
        return {};
    }
    const WholeSetMergePlan::Plan plan = [&] {
        try {
            return AnalysisWorkGate::perform([&] { return WholeSetMergePlan::prepare(exported, policy); });
        } catch (const ExportPreparationBlocked& blocked) {
            throw blocked.bound(project);
        }
    }();
    WholeSetMergePreview preview;
    preview.placements = plan.manifest.placements;
    preview.additionalPCMBytes = TargetSampleMemoryFigures::measure(plan.compact, false).pcmBytes;
    preview.sampleBanks = CompactInstrumentExporter::browserBanks(plan.compact);
    preview.addedPrograms = static_cast<std::int64_t>(plan.manifest.programs.size());
    preview.addedCombis = static_cast<std::int64_t>(plan.manifest.combis.size());
    // Counts the secondary list alone; copied drum patterns and a merged KARMA GE file do not show
    // in this figure.
    preview.addedResources = static_cast<std::int64_t>(plan.secondary.size());
    return preview;
}

} // namespace tessaro
