/*
 * Turns a placement request into the matching export request by copying it field for field, so
 * that a test describes one scenario and can both plan and export it.
 */
#include "Tests/Support/ExportFixture.h"

namespace tessaro::test {

ProjectExportRequest exportRequest(const ProjectPlacementRequest& placement) {
    ProjectExportRequest request;
    request.projectURL = placement.projectURL;
    request.stagingDirectory = placement.stagingDirectory;
    request.target = placement.target;
    request.targetURL = placement.targetPCGURL;
    request.availableAddresses = placement.availableAddresses;
    request.startSetlist = placement.startSetlist.value_or(0);
    request.setlistSettingsPolicy = SetlistSettingsPolicy::preserveBase;
    return request;
}

} // namespace tessaro::test
