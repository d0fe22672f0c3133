#pragma once

#include "Export/KarmaWaveformPolicy.h"
#include "Export/PCGProjectWritePlan.h"
#include "Export/ProjectPlacementPlanner.h"

namespace tessaro::test {

// The write plan of a real placement: the project stored at the request's document loaded and turned into
// its export view, planned by the placement planner, and the report accepted over the request's target
// from its start set list on (set list 0 without one). The errors of every step pass through.
PCGProjectWritePlan plannedWrite(const ProjectPlacementRequest& request,
                                 KarmaWaveformPolicy policy = KarmaWaveformPolicy::preserve());

} // namespace tessaro::test
