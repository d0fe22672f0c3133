/*
 * Hands out stored released places only while they belong to the project's current base.
 */
#include "Document/WholeSetMergeSettings.h"

namespace tessaro::WholeSetMergeSettings {

std::vector<PCGObjectAddress> released(const KronosProject& project) {
    // Both optionals are tested before the comparison dereferences them.
    if (!project.fullSetBaseSourceID || !project.exportSettings ||
        project.exportSettings->baseSource.id != *project.fullSetBaseSourceID) {
        return {};
    }
    return project.exportSettings->availableAddresses;
}

} // namespace tessaro::WholeSetMergeSettings
