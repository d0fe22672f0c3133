/*
 * Keeps a short list of inventories, oldest first, and finds one again by standardized location
 * and project value. record() drops an equal entry before appending, so a pair occurs once and
 * moves to the newest end when recorded again.
 */
#include "Browser/SoundBrowserDisplayHistory.h"

#include "Support/PathNormalization.h"

#include <algorithm>
#include <unordered_set>

namespace tessaro {

// The clamp comes before the cast, because a negative limit cast to an unsigned type would become
// huge: 0 and -5 both give 1.
SoundBrowserDisplayHistory::SoundBrowserDisplayHistory(std::ptrdiff_t limit)
    : limit_(static_cast<std::size_t>(std::max<std::ptrdiff_t>(limit, 1))) {}

void SoundBrowserDisplayHistory::record(const SoundBrowserInventory& inventory,
                                        std::shared_ptr<const KronosProject> project,
                                        const std::filesystem::path& workspace) {
    // Without a project there is no key, so nothing is recorded; this keeps the entries' pointers
    // non-null for holds().
    if (!project) {
        return;
    }
    const std::filesystem::path location = lexicallyStandardized(workspace);
    std::erase_if(entries_,
                  [&](const Entry& entry) { return entry.workspace == location && entry.holds(*project); });
    SoundBrowserInventory kept{inventory.rows, inventory.issues};
    // The pointer is moved from here, so the comparison with `*project` above has to come first.
    entries_.push_back(Entry{location, std::move(project), std::move(kept)});
    if (entries_.size() > limit_) {
        // With a limit of 3 and four entries, the one at the front goes.
        entries_.erase(entries_.begin(), entries_.end() - static_cast<std::ptrdiff_t>(limit_));
    }
}

std::optional<SoundBrowserInventory>
SoundBrowserDisplayHistory::inventory(const KronosProject& project,
                                      const std::filesystem::path& workspace) const {
    const std::filesystem::path location = lexicallyStandardized(workspace);
    const auto found = std::find_if(entries_.rbegin(), entries_.rend(), [&](const Entry& entry) {
        return entry.workspace == location && entry.holds(project);
    });
    if (found == entries_.rend()) {
        return std::nullopt;
    }
    return found->inventory;
}

std::vector<SoundBrowserRow>
SoundBrowserDisplayHistory::survivingRows(const std::vector<SoundBrowserRow>& rows,
                                          const KronosProject& project) {
    std::unordered_set<UUID> sources;
    for (const SourceVersion& source : project.sources) {
        sources.insert(source.id);
    }
    std::vector<SoundBrowserRow> surviving;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(surviving),
                 [&](const SoundBrowserRow& row) { return row.sourceID && sources.contains(*row.sourceID); });
    return surviving;
}

} // namespace tessaro
