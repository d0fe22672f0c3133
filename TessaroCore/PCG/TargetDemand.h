#pragma once

#include "PCG/PCGObjectAddress.h"
#include "Support/UUID.h"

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
    // A slot fixed in advance; absent when the planner chooses.
    std::optional<PCGObjectAddress> pinnedTarget{};
};

// A released target slot. A program slot carries the engine of its target bank, a combi slot none.
struct TargetAvailableSlot {
    PCGObjectAddress address;
    std::optional<PCGProgramEngine> programEngine;

    bool operator==(const TargetAvailableSlot&) const = default;
};

// Where one demand goes: the demand's identity and source address, and the slot chosen for it.
struct TargetPlacement {
    UUID resourceID;
    UUID sourceVersionID;
    PCGObjectAddress sourceAddress;
    PCGObjectAddress targetAddress;

    bool operator==(const TargetPlacement&) const = default;
};

} // namespace tessaro
