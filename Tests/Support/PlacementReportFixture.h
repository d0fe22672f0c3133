#pragma once

#include "Export/KarmaWaveformPolicy.h"
#include "Export/PCGProjectWritePlan.h"
#include "Export/ProjectPlacementPlanner.h"
#include "PCG/PCGSecondaryAddress.h"
#include "PCG/TargetDemand.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TransferFixture.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessaro::test {

// Appends a demand for `from` of `source` (a program of the HD-1 engine, or a combi) and its placement at
// `to`, sharing a new resource id, which is returned.
UUID addPlacement(std::vector<TargetDemand>& demands, std::vector<TargetPlacement>& placements,
                  const UUID& source, const PCGObjectAddress& from, const PCGObjectAddress& to);

// A working project, its source PCGs and a target PCG on disk, and placement reports made for them by
// the stages of placement planning: the placed objects read, the secondary transfer planned, the draft
// set lists prepared as slots of the target. Tests choose where each object goes.
class PlacementReportRun {
public:
    // Writes `fixture` as the source `id` in a folder of its own and adds it to the project.
    std::filesystem::path addSource(const UUID& id, const PCGFixture& fixture);
    // Writes the target "Target.PCG" in a folder of its own and records it with its fingerprint.
    std::filesystem::path writeTarget(const PCGFixture& fixture);
    // The draft slot of `source` taken from its set list `setlist`, slot `slot`, at position `position`.
    DraftSlot sourceSlot(const UUID& source, int setlist, int slot, std::int64_t position);
    // Appends a draft set list; returns it.
    DraftSetlist& addSetlist(std::string name, std::vector<DraftSlot> slots = {});
    // Places `from` of `source` at `to`; programs are HD-1. Returns the placement's resource id.
    UUID place(const UUID& source, const PCGObjectAddress& from, const PCGObjectAddress& to);

    // The report of the placements, with set-list slots from `startSetlist` on (none without).
    ProjectPlacementReport report(std::optional<std::int64_t> startSetlist) const;

    // Stores the project as "project.json" beside the sources (again on every call); returns its path.
    std::filesystem::path storeProject();
    Bytes projectBytes() const;
    // The write plan of report(startSetlist) over the project as stored now (stored first if it is not).
    PCGProjectWritePlan plan(std::int64_t startSetlist,
                             KarmaWaveformPolicy policy = KarmaWaveformPolicy::preserve());

    TransferRun files; // the folder, the project and the target's path
    SourceVersion target;
    std::map<UUID, PCGFixture> sources;
    std::vector<TargetDemand> demands;
    std::vector<TargetPlacement> placements;
    std::vector<PCGSecondaryAddress> secondaryAddresses; // released wave-sequence and drum-kit slots
    std::vector<std::int64_t> drumPatternTargets;        // released user drum patterns
    std::filesystem::path projectURL;                    // empty until stored
};

} // namespace tessaro::test
