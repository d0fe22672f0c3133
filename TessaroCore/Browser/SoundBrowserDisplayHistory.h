#pragma once

#include "Browser/SoundBrowserInventory.h"
#include "Browser/SoundBrowserRow.h"
#include "Document/KronosProject.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace tessaro {

// The sound-library inventories shown recently, keyed by the working project's location and the whole
// project value they were built for, so that a project state shown before (after undo or redo, or while
// a refresh runs) is shown again at once. A plain value owned and used by the window's thread; never
// stored. Locations are compared after lexicallyStandardized: "." and ".." do not matter, symbolic links
// do.
class SoundBrowserDisplayHistory {
public:
    // An empty history keeping at most `limit` entries; a limit below 1 keeps one.
    explicit SoundBrowserDisplayHistory(std::ptrdiff_t limit);

    // Remembers `inventory` (without its displayedProject and displayedSecondary) as the newest entry
    // for the pair, replacing an entry of the same pair, and forgets the oldest entries beyond the limit.
    // The project is kept as the shared value given: a whole set's project is too large to copy on the
    // window's thread at every refresh.
    void record(const SoundBrowserInventory& inventory, std::shared_ptr<const KronosProject> project,
                const std::filesystem::path& workspace);

    // The newest inventory remembered for exactly this project at this location, or absent.
    std::optional<SoundBrowserInventory> inventory(const KronosProject& project,
                                                   const std::filesystem::path& workspace) const;

    std::size_t limit() const noexcept { return limit_; }

    // The rows whose source is one of the project's sources, in their order; rows without a source are
    // dropped.
    static std::vector<SoundBrowserRow> survivingRows(const std::vector<SoundBrowserRow>& rows,
                                                      const KronosProject& project);

private:
    struct Entry {
        std::filesystem::path workspace; // standardized
        std::shared_ptr<const KronosProject> project; // never null
        SoundBrowserInventory inventory;

        // The same value is the same project without a comparison of its slots.
        bool holds(const KronosProject& other) const { return project.get() == &other || *project == other; }
    };

    std::vector<Entry> entries_; // oldest first
    std::size_t limit_;
};

} // namespace tessaro
