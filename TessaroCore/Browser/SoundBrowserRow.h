#pragma once

#include "PCG/PCGCatalogReader.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/SharedPath.h"
#include "Support/UUID.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tessaro {

// One line of the sound library: a program or combi of a PCG file as it is, or of the working project seen
// as the target set. Only `physicalAddress` and `isEmpty` change after a row is made; the builders of the
// sound browser inventory set the rest once. Rows have no equality: lists compare and de-duplicate them by
// `id()`.
struct SoundBrowserRow {
    // Where the sound sits, or will sit, in the target set; never present for rows of a plain PCG file.
    std::optional<PCGObjectAddress> physicalAddress{};
    bool isEmpty = false;           // a placeholder for a free program or combi slot of the whole-set base
    PCGCatalogEntry entry{};        // the sound in its own file, with the name to show
    std::optional<UUID> sourceID{}; // the project source it comes from; absent for a file without one
    // The PCG file the sound was read from; the rows of one file share the one value.
    SharedPath url{};
    std::int64_t usageCount = 0;    // slots that play it (the file's, or the project's own set lists')
    bool isVariant = false;         // a combi of an own combi variant that is not the whole-set base

    // The row's identity in every list of the window. With a physical address
    // "target/<kind>/<bank>/<index>", shared by rows of any source at that place; otherwise the source id
    // (or, without one, the file's path), "/" and structuredText(entry.address).
    std::string id() const;
    // The entry's name, or "Ohne Namen" when it is empty. Blanks count as a name.
    std::string name() const;
};

} // namespace tessaro
