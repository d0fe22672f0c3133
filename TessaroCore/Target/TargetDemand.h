#pragma once

#include "Support/UUID.h"
#include "Target/PCGObjectAddress.h"

#include <optional>
#include <string>

namespace tessaro {

// One program or combi an export must write into the target.
struct TargetDemand {
    UUID resourceID;      // one object, one identity
    UUID sourceVersionID; // the source version whose PCG holds the object
    PCGObjectAddress sourceAddress;
    std::string displayName;
    std::optional<PCGProgramEngine> programEngine; // present exactly for programs
    std::optional<PCGObjectAddress> pinnedTarget;  // a slot fixed in advance; absent when the planner chooses
};

} // namespace tessaro
