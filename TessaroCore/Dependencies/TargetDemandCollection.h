#pragma once

#include "PCG/TargetDemand.h"

#include <vector>

namespace tessaro {

namespace TargetPlanner {

// Folds the demand lists of many slots (in slot order) into one list with one demand per source object
// (source version and address), in the order of first appearance. A repeated demand must carry the same
// resource identity and engine; it lends its pinned target to a first demand without one, and two pinned
// targets must agree. Throws TargetPlanError::conflictingRepeatedDemand when they disagree or one
// identity names two source objects; no partial list is returned. Stateless.
std::vector<TargetDemand> mergeDemands(const std::vector<std::vector<TargetDemand>>& demandLists);

} // namespace TargetPlanner

} // namespace tessaro
