#pragma once

#include "CompactExport/CompactSamplePlan.h"
#include "Export/ProjectPlacementPlanner.h"
#include "Target/TargetSampleMemory.h"

#include <cstdint>
#include <filesystem>

namespace tessaro {

// The figures of TargetSampleMemory, worked out from the renumbered banks a compact sample plan carries.
// They live beside the plan, which the record's own layer cannot see. Stateless; any thread.
namespace TargetSampleMemoryFigures {

// The sample memory the banks of `plan` load, marked partial as `partial` says: per bank its multisamples,
// the distinct target numbers of its "sample" files, and the audio of each number once (16-bit frames ×
// channels × bytes per sample, from the KSF header; a sample sharing another file's audio adds none). The
// same number in two banks counts in both. Throws CompactExportError invalidOutput for a "sample" file
// without a source, the KSF reader's errors and tessaro::Cancelled (before each sample read).
TargetSampleMemory measure(const CompactSamplePlan& plan, bool partial);

// The figure of the samples a placement report's placements need: the needs of its secondary transfer into
// the banks its sample-bank resolution packages, planned as a compact plan and measured. Partial when the
// transfer has an open requirement of a family other than "externalBank", "setlistSettings" and
// "instrument", a need lies in the sampling RAM or in a user bank that no package provides, the resolution
// reports a problem, the readiness audit has a global blocker besides the always open instrument test
// (ProjectReadinessAuditor::kAlwaysOpenBlocker) or a slot with problems, or an object cannot be written.
// CompactSamplePlan::prepare's and measure()'s errors pass through.
TargetSampleMemory calculate(const ProjectPlacementReport& report);

// The figure of a target set on the base PCG `pcgURL` plus `additionalPCMBytes` of additions (saturating):
// an empty-set base (EmptySetTarget::verifyBase passes) loads nothing of its own; any other base is
// measured with its set folder (SourceSampleMemory::calculate, shared audio found by findSharedAudio),
// whose errors pass through. No counts; partial when `additionsPending` or the base's figure is.
TargetSampleMemory completeBaseline(const std::filesystem::path& pcgURL, bool additionsPending,
                                    std::int64_t additionalPCMBytes);

} // namespace TargetSampleMemoryFigures

} // namespace tessaro
