#pragma once

#include "Document/KronosProject.h"
#include "Document/SourceVersion.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/UUID.h"
#include "Target/TargetUsageAddress.h"
#include "Usage/TargetTimbreOff.h"
#include "Usage/TargetUsageIndex.h"
#include "Usage/TargetUsageInspector.h"

#include <cstddef>
#include <filesystem>
#include <set>
#include <vector>

namespace tessaro {

// One chosen program of a clean-up and what cleaning it up means.
struct TargetProgramCleanupResult {
    // Its usage, with the blockers that remain after the clean-up and whether it was released before.
    TargetUsageResult usage{};
    bool removable = false;      // its base program is removed and its slot released
    std::size_t timbreCount = 0; // timbres of the plan's switch-off that play it

    const TargetUsageAddress& id() const noexcept { return usage.address; }

    bool operator==(const TargetProgramCleanupResult&) const = default;
};

// Base programs to be marked removed from the target, their slots released and, on request, the combi
// timbres that still play them switched off; prepared against one project state and applied once.
struct TargetProgramCleanupPlan {
    UUID id = UUID::random();
    std::vector<TargetProgramCleanupResult> results{}; // one per chosen program, ascending
    std::vector<TargetTimbreOffEntry> timbres{};       // switched off by the plan
    std::vector<TargetUsageAddress> revokedReleases{}; // releases withdrawn, by label
    KronosProject expected{};
    KronosProject prepared{};
    SourceVersion source{}; // the whole-set base

    std::size_t removableCount() const;
    std::size_t combiCount() const { return distinctCombis(timbres); }

    bool operator==(const TargetProgramCleanupPlan&) const = default;
};

// Stateless. Removal and release are records of the project; no PCG is written.
namespace TargetProgramCleanup {

// The programs of `report` that may be chosen: the user programs that use another slot of the report as
// their drum track, and the user programs the report lists that are not released. Ascending, unique.
std::vector<PCGObjectAddress> candidates(const TargetUsageReport& report);

// The plan that removes the base programs behind `programs` (target slots chosen from candidates of
// `report`) that nothing outside the choice needs: a use by another chosen program no longer blocks, nor
// with `turnTimbresOff` a combi timbre, which the plan then switches off; programs still needed stay, with
// their blockers. The removed programs lose their relocations; the releases are recomputed with their
// slots and every library entry's target. Reads the base; writes nothing.
//
// WholeSetMergeError stalePlan, before anything is read, for an empty choice, a report of another project
// or base, or a base without PCG or archive path; blocked ("Importierte oder nicht mehr vorhandene Programs
// bitte über die Bibliothek löschen.") for a slot not held by a base program, two slots of one program, a
// program that is no candidate or already removed; FingerprintError sourceChanged when the base changed,
// before and after. The errors of the usage index, the switch-off and the validations pass through.
TargetProgramCleanupPlan prepare(const std::set<PCGObjectAddress>& programs, const TargetUsageReport& report,
                                 bool turnTimbresOff, const KronosProject& project);

// Commits the plan's prepared project as TargetTimbreOff::apply does, with the same checks and errors; a
// plan that removes nothing writes nothing.
void apply(const TargetProgramCleanupPlan& plan, const std::filesystem::path& projectURL);

} // namespace TargetProgramCleanup

} // namespace tessaro
