#pragma once

#include "Document/KronosProject.h"
#include "Document/SourceVersion.h"
#include "PCG/PCGObjectAddress.h"
#include "Project/LibraryLayout.h"
#include "Support/UUID.h"
#include "Usage/TargetUsageIndex.h"

#include <filesystem>

namespace tessaro {

// Removing one base program from a whole-set target, prepared against one project state.
struct TargetProgramRemovalPlan {
    UUID id = UUID::random();
    // The slot's usage, its blockers the uses that forbid the removal, and whether it was released.
    TargetUsageResult usage{};
    KronosProject expected{};
    SourceVersion source{}; // the whole-set base

    bool canRemove() const noexcept { return !usage.problem && usage.blocking.empty(); }

    bool operator==(const TargetProgramRemovalPlan&) const = default;
};

// Stateless. The removal is a record of the project; no PCG is written. The silent record a removed
// program's slot receives, emptyRecord, is declared with the library's layout.
namespace TargetProgramRemoval {

// The plan for the program at user program slot `address`. Uses from another source do not count on an
// automatic slot, and a program's use of itself never blocks; a used program gives a plan that cannot
// remove, no error. WholeSetMergeError blocked ("Importierte Programs bitte über die Bibliothek
// löschen.") for another slot, a project without base PCG, a slot not held by a base program or a program
// already removed; FingerprintError sourceChanged when the base changed; the usage index's errors pass
// through. Writes nothing.
TargetProgramRemovalPlan prepare(const PCGObjectAddress& address, const KronosProject& project);

// Commits the removal: the base program joins removedPrograms, loses its relocations, and its slot (where
// it lay, else the plan's slot) and every library entry's target are released, export settings made for
// the base when there are none. WholeSetMergeError stalePlan when the stored project is not the plan's,
// a fresh preparation no longer removes cleanly or the document changed during the checks; blocked ("Dieses
// Program wird noch verwendet oder muss über die Bibliothek gelöscht werden.") for a plan that cannot
// remove or a slot no longer held by the base; WholeSetExportError missingBase for a base without archive
// path; FingerprintError sourceChanged. The errors of the checks and the commit pass through and
// tessaro::Cancelled is tested once before it; a failure writes nothing.
void apply(const TargetProgramRemovalPlan& plan, const std::filesystem::path& projectURL);

} // namespace TargetProgramRemoval

} // namespace tessaro
