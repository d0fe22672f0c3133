#include "Transfer/ProjectObjectPreparation.h"

#include <algorithm>

namespace tessaro {

int ProjectObjectPreparation::blockedObjectCount() const {
    const auto blocked = [&](const ProjectObjectSnapshot& snapshot) {
        if (!snapshot.writerBlockers().empty()) {
            return true;
        }
        if (snapshot.placement.sourceAddress.kind != PCGObjectKind::combi) {
            return false;
        }
        const auto plan =
            std::find_if(combiPlans.begin(), combiPlans.end(),
                         [&](const ProjectCombiReferencePlan& p) { return p.id == snapshot.id(); });
        return plan == combiPlans.end() || !plan->preparedCombiBytes.has_value();
    };
    return static_cast<int>(std::count_if(snapshots.begin(), snapshots.end(), blocked));
}

} // namespace tessaro
