#pragma once

#include "Document/KronosProject.h"
#include "Support/UUID.h"
#include "Target/TargetUsageAddress.h"
#include "Usage/TargetUsageIndex.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <vector>

namespace tessaro {

// A dated usage report over chosen slots of a whole-set target.
struct TargetUsageReport {
    UUID id = UUID::random(); // new for every report
    UUID projectID{};
    UUID sourceID{}; // the whole-set base
    std::chrono::system_clock::time_point date{};
    bool applied = false; // made by update, not by inspect
    std::vector<TargetUsageResult> results{}; // one per distinct slot, sorted by label

    std::size_t blockedCount() const noexcept;

    bool operator==(const TargetUsageReport&) const = default;
};

// Usage reports of the slots of a whole-set target, and releasing or withdrawing slots. Stateless; only
// update writes, and only the project document.
namespace TargetUsageInspector {

// The released slots the project stores: the released programs and combis of the whole-set base and the
// stored released wave sequences and drum kits.
TargetUsageSet released(const KronosProject& project);

// The distinct addresses, sorted by label code point by code point ("Program U-A 001" before
// "Program U-AA 001"), equal labels in their given order.
std::vector<TargetUsageAddress> unique(const std::vector<TargetUsageAddress>& addresses);

// The usage of every requested slot against the released slots of `project`. The errors of building the
// index (TargetUsageIndex) end it, also for an empty list.
TargetUsageReport inspect(const std::vector<TargetUsageAddress>& addresses, const KronosProject& project);

// Releases the slots (`release` true) or withdraws them (false) in the project document `projectURL` and
// keeps of the released slots only those that may be released together; slots of library entries always
// stay released. Returns the report of the requested slots and of every slot that lost its release, judged
// against what was stored. WholeSetMergeError stalePlan before anything is read further when the stored
// project is not `expected`; the errors of the index and of WholeSetMergeSettings::save end it with the
// document as it was.
TargetUsageReport update(const std::vector<TargetUsageAddress>& addresses, bool release,
                         const std::filesystem::path& projectURL, const KronosProject& expected);

} // namespace TargetUsageInspector

} // namespace tessaro
