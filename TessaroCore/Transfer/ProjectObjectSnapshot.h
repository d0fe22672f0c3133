#pragma once

#include "PCG/TargetDemand.h"
#include "Support/Bytes.h"
#include "Support/UUID.h"

#include <string>
#include <vector>

namespace tessaro {

// One placed program or combi as read for writing: its placement, its raw record in the source (no stored
// edit applied) and the raw record now at its target address.
struct ProjectObjectSnapshot {
    TargetPlacement placement;
    Bytes sourceBytes;
    Bytes targetBytes;

    const UUID& id() const noexcept { return placement.resourceID; }

    // Why the target writer cannot write the snapshot, empty when it can: "Datensatzgröße liegt außerhalb
    // des belegten Schreibprofils" when a record is not 4,960 (program) or 7,810 (combi) bytes by the
    // source's kind, then "Quell- oder Zieladresse liegt außerhalb des Schreibprofils" when the source is
    // no supported source, the target no supported target or their kinds differ.
    std::vector<std::string> writerBlockers() const;

    bool operator==(const ProjectObjectSnapshot&) const = default;
};

} // namespace tessaro
