/*
 * Runs the placement stages on targets chosen by the test. Sources, the target, draft set lists
 * and pairs of demand and placement gather in the run's fields; report() turns them into a
 * ProjectPlacementReport, and plan() passes that report with the stored document to
 * PCGProjectWriter. The target has to be written before report() or plan(), because both read its
 * path and its opened version.
 */
#include "Tests/Support/PlacementReportFixture.h"

#include "Export/PCGProjectWriter.h"
#include "Export/ProjectSlotPreparation.h"
#include "Project/ProjectStore.h"
#include "Support/Files.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Transfer/PCGSecondaryTransferPlan.h"
#include "Transfer/ProjectObjectPreparation.h"

#include <unordered_map>

namespace tessaro::test {

std::filesystem::path PlacementReportRun::addSource(const UUID& id, const PCGFixture& fixture) {
    // The fixture is kept by id so that sourceSlot() can cut slots from it later; adding the same
    // id again replaces the kept one.
    sources.insert_or_assign(id, fixture);
    return files.addSource(id, fixture);
}

std::filesystem::path PlacementReportRun::writeTarget(const PCGFixture& fixture) {
    const std::filesystem::path written = files.writeTarget(fixture);
    target = SourceFolderFixture::opened(written);
    return written;
}

DraftSlot PlacementReportRun::sourceSlot(const UUID& source, int setlist, int slot, std::int64_t position) {
    // at() throws for an id that has no fixture in sources.
    DraftSlot draft = sources.at(source).draftSlot(source, setlist, slot);
    draft.targetPosition = position;
    return draft;
}

DraftSetlist& PlacementReportRun::addSetlist(std::string name, std::vector<DraftSlot> slots) {
    files.project.draftSetlists.push_back({UUID::random(), std::move(name), std::move(slots), std::nullopt});
    // Use the reference before adding another set list, as growth of the list may move its
    // elements.
    return files.project.draftSetlists.back();
}

UUID addPlacement(std::vector<TargetDemand>& demands, std::vector<TargetPlacement>& placements,
                  const UUID& source, const PCGObjectAddress& from, const PCGObjectAddress& to) {
    const UUID resource = UUID::random();
    const std::optional<PCGProgramEngine> engine =
        from.kind == PCGObjectKind::program ? std::optional(PCGProgramEngine::hd1) : std::nullopt;
    demands.push_back({resource, source, from, "Klang", engine, std::nullopt});
    placements.push_back({resource, source, from, to});
    return resource;
}

UUID PlacementReportRun::place(const UUID& source, const PCGObjectAddress& from, const PCGObjectAddress& to) {
    return addPlacement(demands, placements, source, from, to);
}

ProjectPlacementReport PlacementReportRun::report(std::optional<std::int64_t> startSetlist) const {
    std::unordered_map<UUID, ProjectObjectPreparation::Source> located;
    for (const SourceVersion& source : files.project.sources) {
        // Sources without a PCG path are left out of the map, which is not treated as an error
        // here.
        if (source.pcgLocationHint) {
            located.emplace(source.id, ProjectObjectPreparation::Source{
                                           source, std::filesystem::path(*source.pcgLocationHint)});
        }
    }
    ProjectPlacementReport report;
    report.placements = placements;
    report.targetFingerprint = target.metadataFingerprint;
    // This stage comes first because the secondary plan and the slot preparations both take its
    // result.
    report.objectPreparation = ProjectObjectPreparation::prepare(demands, placements, located, target,
                                                                 files.target, files.project.combiEdits, {});
    report.secondary = PCGSecondaryTransferPlan::prepare(report.objectPreparation, files.project,
                                                         files.target, secondaryAddresses, drumPatternTargets,
                                                         {}, target.metadataFingerprint);
    if (startSetlist) {
        report.slotPreparations = ProjectSlotPreparation::prepare(files.project, target, files.target,
                                                                  *startSetlist, report.objectPreparation);
    }
    return report;
}

std::filesystem::path PlacementReportRun::storeProject() {
    projectURL = ProjectFixture::writeDocument(files.project, files.folder.path());
    return projectURL;
}

Bytes PlacementReportRun::projectBytes() const {
    return readWholeFile(projectURL, ProjectStore::maximumDocumentBytes);
}

PCGProjectWritePlan PlacementReportRun::plan(std::int64_t startSetlist, KarmaWaveformPolicy policy) {
    // Stores only when no path is set yet. After changing files.project past that point, call
    // storeProject() again: report() reads the project in memory, while the bytes and the loaded
    // project come from the file.
    if (projectURL.empty()) {
        storeProject();
    }
    return PCGProjectWriter::prepareUsingReport(projectURL, projectBytes(), ProjectStore::load(projectURL),
                                                report(startSetlist), target, files.target, startSetlist,
                                                policy);
}

} // namespace tessaro::test
