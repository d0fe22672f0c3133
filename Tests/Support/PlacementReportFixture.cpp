#include "Tests/Support/PlacementReportFixture.h"

#include "Dependencies/ExportReviewProjection.h"
#include "Export/PCGProjectWriter.h"
#include "Project/ProjectStore.h"
#include "Support/Files.h"

namespace tessaro::test {

PCGProjectWritePlan plannedWrite(const ProjectPlacementRequest& request, KarmaWaveformPolicy policy) {
    Bytes projectBytes = readWholeFile(request.projectURL, ProjectStore::maximumDocumentBytes);
    KronosProject project =
        ExportReview::projectForExport(ProjectStore::load(projectBytes, request.projectURL));
    ProjectPlacementReport report = ProjectPlacementPlanner::plan(request);
    return PCGProjectWriter::prepareUsingReport(
        request.projectURL, std::move(projectBytes), std::move(project), std::move(report), request.target,
        request.targetPCGURL, request.startSetlist.value_or(0), policy);
}

} // namespace tessaro::test
