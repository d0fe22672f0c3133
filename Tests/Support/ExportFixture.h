#pragma once

#include "Export/ProjectExportCoordinator.h"
#include "Export/ProjectPlacementPlanner.h"

namespace tessaro::test {

// The export of what `placement` plans: the same project, target, released slots and start set list
// (set list 0 when the placement prepares no set-list slots), keeping the base's set-list settings where
// the project stores none.
ProjectExportRequest exportRequest(const ProjectPlacementRequest& placement);

} // namespace tessaro::test
