#pragma once

#include "Browser/SoundBrowserRow.h"
#include "Document/KronosProject.h"
#include "PCG/PCGInspectionCache.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/UUID.h"
#include "Transfer/PCGSecondaryTransferPlan.h"
#include "Transfer/WholeSetAllocationSnapshot.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {

// The rows of the sound library for a PCG file or for the working project seen as its target set, the
// German issue texts met while building them, and for the project the value it was built for. Set once by
// a builder and not changed afterwards. The builders read PCG files only through the inspection cache
// they are given and write nothing; they run on background work and check for cancellation.
struct SoundBrowserInventory {
    std::vector<SoundBrowserRow> rows; // display order; ids unique in an inventory of the project
    std::vector<std::string> issues;   // in the order they arose
    // The project exactly as given to project(), shared with whoever gave it: a project of thousands of
    // slots is not copied for every listing.
    std::shared_ptr<const KronosProject> displayedProject{};
    // The wave sequences and drum kits the whole-set placement plans; present only when it ran and worked.
    std::optional<std::vector<PCGSecondaryCopy>> displayedSecondary{};

    // Every catalogued program and combi of the PCG at `location`, in catalog order, each stamped with
    // `sourceID` and counting the file's own set-list slots that select it; no physical addresses, no
    // issues. The cache's errors (tessaro::Cancelled included) pass through unchanged.
    static SoundBrowserInventory source(const std::filesystem::path& location,
                                        const std::optional<UUID>& sourceID, PCGInspectionCache& cache);

    // The sounds the project's set lists and library use, and for a whole-set project every sound of the
    // base with placeholders ("Init Program", "Init Combi") for its free places, each with the target
    // address it has or will have. Ordered by that address (the entry's own address for rows without
    // one; combis before programs), then by id; one row per id, a library entry's row winning over
    // others of its id. Sources are visited in stored order and read only when they are the base or
    // used by a slot of the export view's analysis set lists; a source that cannot be listed adds an
    // issue ("Quelle ohne PCG-Pfad", or the file name, ": " and the error's description) and no rows.
    //
    // `allocation` plans where a whole-set project's additions land; it is asked only for a project with
    // a base that adds something. Given, its planned targets replace the additions' physical addresses
    // and drop the base rows they take, and its secondary copies become displayedSecondary; its failure
    // (or that of the export view it is given) adds the issue "Zieladressen noch nicht vollständig
    // planbar: " with the description. Without it the rows keep the addresses the document gives.
    //
    // Fails, building nothing, with the export view's error (ExportReview::projectForExport) and with
    // tessaro::Cancelled whenever the operation is cancelled; a cancellation never becomes an issue.
    static SoundBrowserInventory project(std::shared_ptr<const KronosProject> project,
                                         PCGInspectionCache& cache,
                                         const WholeSetAllocationPlanner& allocation = {});
    // As above for a project the caller does not share: displayedProject holds a copy.
    static SoundBrowserInventory project(const KronosProject& project, PCGInspectionCache& cache,
                                         const WholeSetAllocationPlanner& allocation = {});

    // The row of the library entry placed at target address `at`, named as the project names it, with a
    // usage count of 0. Absent, reading nothing, when no entry targets `at` or its source is missing or
    // has no PCG path; absent too when the source's file does not hold the entry's sound. The cache's
    // errors pass through.
    static std::optional<SoundBrowserRow> pinnedRow(const PCGObjectAddress& at, const KronosProject& project,
                                                    PCGInspectionCache& cache);

    // The rows, same length and order, with the names they show after a rename, an undo or a redo: the
    // name override of the project's edit of the sound, else the name stored in the record that
    // `priorProject`'s edit of the sound was made against, else the row's name. Placeholders are
    // returned as they are. Reads nothing, never fails.
    static std::vector<SoundBrowserRow> displayingNames(std::vector<SoundBrowserRow> rows,
                                                        const KronosProject& project,
                                                        const KronosProject* priorProject);
};

} // namespace tessaro
