#pragma once

#include "Browser/SoundBrowserInventory.h"
#include "Document/KronosProject.h"
#include "PCG/PCGInspectionCache.h"
#include "PCG/PCGSecondaryAddress.h"
#include "PCG/PCGSecondaryCatalogReader.h"
#include "Support/SharedPath.h"
#include "Support/UUID.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {

// One line of the wave-sequence and drum-kit lists: an object of a PCG file as it is, or of the working
// project seen as its target set.
struct SecondaryBrowserRow {
    PCGSecondaryCatalogEntry entry; // the object in the file it was read from
    std::optional<UUID> sourceID;   // the project source it was read from; absent for a plain file
    SharedPath url;                 // the PCG file it was read from, shared by the rows of that file
    bool retained = false;          // the file or base set already holds it (placeholders included)
    std::optional<PCGSecondaryAddress> physicalAddress; // its slot in the target set, when it has one
    bool isEmpty = false; // the slot counts as free: an Init object in a released slot, or none at all

    // With a physical address "target/<kind>/<bank>/<index>" (e.g. "target/drumKit/0/12"); otherwise the
    // upper-case source id, or the file path without one, then "/<kind>/<bank>/<index>" of the entry.
    std::string id() const;
    // The entry's name, or "Ohne Namen" when it is empty.
    std::string name() const;

    bool operator==(const SecondaryBrowserRow&) const = default;
};

// The rows of the two wave-sequence and drum-kit lists with the issue texts met while building them. The
// builders read every PCG through the cache they are given and write nothing.
struct SecondaryBrowserInventory {
    std::vector<SecondaryBrowserRow> rows;
    std::vector<std::string> issues;

    // Every wave sequence and drum kit of the PCG at `location`, in catalog order (drum kits first), each
    // retained and stamped with `sourceID`. The errors of the cache and the catalog pass through.
    static SecondaryBrowserInventory source(const std::filesystem::path& location,
                                            const std::optional<UUID>& sourceID, PCGInspectionCache& cache);

    // The target side of the project. On a whole-set base with a PCG path, the complete target by physical
    // slot: the base objects that stay (at their relocation), the library entries and the planned copies of
    // other sources at their slots, and an "Init Drumkit" or "Init WaveSequence" placeholder for every base
    // slot without a row; a base object is empty when its slot is released and its name is an Init name.
    // Sorted by physical slot, drum kits first. Fails with the errors of the export view and allocation,
    // of reading, DraftDependencyError missingSource for a placed object whose source is missing or has no
    // PCG path and SampleReadError invalidReference for one its file lacks.
    //
    // Otherwise, source by source, the objects that the programs of the sound inventory use, without slot;
    // a source that cannot be listed adds an issue ("Quelle ohne PCG-Pfad", "<file>: <description>" or
    // "<file>: <kind> <number> nicht enthalten") after the sound inventory's own issues. Fails only with
    // tessaro::Cancelled and the errors of building the sound inventory.
    static SecondaryBrowserInventory project(const KronosProject& project, PCGInspectionCache& cache);
    // The same, reusing the sound inventory the window shows when it was built for an equal project: its
    // rows and its planned wave-sequence and drum-kit copies.
    static SecondaryBrowserInventory project(const KronosProject& project,
                                             const SoundBrowserInventory& displayedSounds,
                                             PCGInspectionCache& cache);
};

} // namespace tessaro
