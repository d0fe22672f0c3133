/*
 * Turns each planning error case into its German sentence and derives two figures from the
 * finished placements. The sentence goes to the Error base, while the case is kept beside it for
 * callers that branch on it. Both counts read the placements without changing them.
 */
#include "Export/ProjectPlacementPlanner.h"

#include <algorithm>

namespace tessaro {

namespace {

std::string sentence(ProjectPlacementError::Case errorCase) {
    using Case = ProjectPlacementError::Case;
    switch (errorCase) {
    case Case::incompleteAnalysis:
        return "Nicht alle Entwürfe sind analysierbar. Eine gemeinsame Zielbelegung ist noch nicht möglich.";
    case Case::projectChanged:
        return "Das Arbeitsprojekt wurde während der Planung verändert. Bitte erneut prüfen.";
    case Case::wholeSetNeedsDedicatedPlan:
        return "Dieses Projekt enthält ein vollständiges bestehendes Zielset. Der bisherige Kompaktplan darf "
               "dessen übrigen Bestand nicht entfernen.";
    }
    return genericErrorDescription("ProjectPlacementError", static_cast<int>(errorCase));
}

} // namespace

ProjectPlacementError::ProjectPlacementError(Case errorCase) : Error(sentence(errorCase)), case_(errorCase) {}

std::size_t ProjectPlacementReport::uniqueObjectCount() const {
    std::vector<PCGObjectAddress> addresses;
    addresses.reserve(placements.size());
    for (const TargetPlacement& placement : placements) {
        addresses.push_back(placement.targetAddress);
    }
    // std::unique drops only neighbouring duplicates, so the copy is sorted first: targets 17/3,
    // 18/0, 17/3 count as 2. The placements themselves keep their demand order.
    std::sort(addresses.begin(), addresses.end());
    return static_cast<std::size_t>(std::unique(addresses.begin(), addresses.end()) - addresses.begin());
}

std::size_t ProjectPlacementReport::bankChangeCount() const noexcept {
    return static_cast<std::size_t>(
        std::count_if(placements.begin(), placements.end(), [](const TargetPlacement& p) {
            // Only the bank counts: 17/3 to 17/9 is no change, 17/3 to 18/3 is one.
            return p.targetAddress.bankID != p.sourceAddress.bankID;
        }));
}

} // namespace tessaro
