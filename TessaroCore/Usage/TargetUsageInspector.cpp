/*
 * Turns a list of slots into a usage report, and changes the stored releases before reporting on
 * them. inspect and update each build one TargetUsageIndex and end in usageReport, which consumes
 * it, so whatever else needs the index must run earlier. update also compares the stored project
 * with the caller's copy, narrows the wanted releases and saves them, so its report is judged
 * against the set it has just stored.
 */
#include "Usage/TargetUsageInspector.h"

#include "Document/WholeSetMergeError.h"
#include "Document/WholeSetMergeSettings.h"
#include "Project/ProjectStore.h"
#include "Target/TargetInitSlots.h"
#include "Target/WholeSetReleases.h"
#include "Usage/TargetBaseCleanup.h"
#include "Usage/TargetUsageTable.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

namespace tessaro {

std::size_t TargetUsageReport::blockedCount() const noexcept {
    return static_cast<std::size_t>(std::ranges::count_if(results, &TargetUsageResult::blocked));
}

namespace TargetUsageInspector {

namespace {

// Spends the index: the results take its uses over instead of copying them.
TargetUsageReport usageReport(const std::vector<TargetUsageAddress>& addresses, TargetUsageIndex&& index,
                              const TargetUsageSet& proposed, bool applied) {
    // The ids are copied out here, before the next statement spends the index. The report's own id
    // is left to its default, a fresh random UUID.
    TargetUsageReport report{.projectID = index.project.id,
                             .sourceID = index.sourceID,
                             .date = std::chrono::system_clock::now(),
                             .applied = applied};
    report.results = std::move(index).takeResults(unique(addresses), proposed);
    return report;
}

bool anySecondary(const TargetUsageSet& addresses) {
    return std::ranges::any_of(addresses, [](const TargetUsageAddress& address) {
        return std::holds_alternative<PCGSecondaryAddress>(address.value);
    });
}

} // namespace

// Programs and combis come from the merge settings, wave sequences and drum kits from the export
// settings. A project without export settings contributes only the former.
TargetUsageSet released(const KronosProject& project) {
    TargetUsageSet set;
    for (const PCGObjectAddress& address : WholeSetMergeSettings::released(project)) {
        set.insert(TargetUsageAddress::primary(address));
    }
    if (project.exportSettings) {
        for (const PCGSecondaryAddress& address : project.exportSettings->secondaryAddresses) {
            set.insert(TargetUsageAddress::secondary(address));
        }
    }
    return set;
}

// `kept` points into `addresses` and shares its positions with `labels`, so both must grow
// together. Given slots labelled B, A, B, the kept ones are B, A, the order 0, 1 is sorted to 1,
// 0, and the result is A, B.
std::vector<TargetUsageAddress> unique(const std::vector<TargetUsageAddress>& addresses) {
    std::vector<const TargetUsageAddress*> kept;
    std::vector<std::string> labels;
    kept.reserve(addresses.size());
    labels.reserve(addresses.size());
    TargetUsageTable<bool> seen;
    for (const TargetUsageAddress& address : addresses) {
        // A first lookup creates the flag as false, so one access both tests and marks the slot.
        if (bool& taken = seen[address]; !taken) {
            taken = true;
            kept.push_back(&address);
            labels.push_back(address.label());
        }
    }
    // Positions are sorted instead of the labels themselves: a whole set's thousands of slots would move
    // each label many times. UTF-8 bytes compare in the order of their code points.
    std::vector<std::size_t> order(kept.size());
    for (std::size_t position = 0; position < order.size(); ++position) {
        order[position] = position;
    }
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return labels[a] < labels[b]; });
    std::vector<TargetUsageAddress> sorted;
    sorted.reserve(order.size());
    for (const std::size_t position : order) {
        sorted.push_back(*kept[position]);
    }
    return sorted;
}

TargetUsageReport inspect(const std::vector<TargetUsageAddress>& addresses, const KronosProject& project) {
    const bool inspectSecondary = std::ranges::any_of(addresses, [](const TargetUsageAddress& address) {
        return std::holds_alternative<PCGSecondaryAddress>(address.value);
    });
    TargetUsageIndex index(project, inspectSecondary);
    return usageReport(addresses, std::move(index), released(project), false);
}

TargetUsageReport update(const std::vector<TargetUsageAddress>& addresses, bool release,
                         const std::filesystem::path& projectURL, const KronosProject& expected) {
    const KronosProject current = ProjectStore::load(projectURL);
    // The request was made against `expected`. If the document has changed since, applying it
    // would mix the caller's choice with releases it never saw.
    if (current != expected) {
        throw WholeSetMergeError::stalePlan();
    }
    const TargetUsageSet old = released(current);
    const TargetUsageSet requested(addresses.begin(), addresses.end());
    TargetUsageSet next = old;
    // Releasing a slot already released, or withdrawing one that is not, leaves the set as it is.
    for (const TargetUsageAddress& address : requested) {
        if (release) {
            next.insert(address);
        } else {
            next.erase(address);
        }
    }
    const TargetUsageSet reserved = TargetBaseCleanup::libraryTargets(current);
    // All three sets count. Withdrawing the only released drum kit leaves none in `next`, yet the
    // report still has to judge it, and only `requested` names it.
    TargetUsageIndex index(current, anySecondary(next) || anySecondary(reserved) || anySecondary(requested));
    // Narrowing runs before the save, so an error here leaves the document unwritten.
    const TargetUsageSet kept = TargetBaseCleanup::keptReleases(index, next, current);
    const TargetBaseCleanup::StoredReleases stored = TargetBaseCleanup::storedReleases(kept);
    WholeSetMergeSettings::save(stored.primary, stored.secondary, projectURL, current);

    // A withdrawn slot that was released appears twice here, once as requested and once as lost;
    // usageReport drops the repeat.
    std::vector<TargetUsageAddress> reported(addresses);
    for (const TargetUsageAddress& address : old) {
        if (!kept.contains(address)) {
            reported.push_back(address);
        }
    }
    return usageReport(reported, std::move(index), kept, true);
}

} // namespace TargetUsageInspector

} // namespace tessaro
