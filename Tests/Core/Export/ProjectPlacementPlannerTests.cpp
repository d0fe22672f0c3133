#include "Export/ProjectPlacementPlanner.h"
#include "PCG/TargetPlanError.h"
#include "Samples/FingerprintError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/ProjectFixture.h"

#include <gtest/gtest.h>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::PCGFixture;
using test::program;

std::vector<PCGObjectAddress> targets(const ProjectPlacementReport& report) {
    std::vector<PCGObjectAddress> result;
    for (const TargetPlacement& placement : report.placements) {
        result.push_back(placement.targetAddress);
    }
    return result;
}

// Source "A" plays its program 17/5 in slot 0, source "B" its programs 17/3 and 18/9 in slots 0 and 1;
// every program is named after its source, so nothing can be shared. The target has program banks 17 and
// 18.
class TwoSourcePlan : public ::testing::Test {
protected:
    TwoSourcePlan()
        : a(test::placementSource("A", {17}, {program(17, 5)})),
          b(test::placementSource("B", {17, 18}, {program(17, 3), program(18, 9)})) {
        const SourceVersion sourceA = run.addSource("A", a);
        const SourceVersion sourceB = run.addSource("B", b);
        run.addSlot(sourceA, a, 0, 0);
        run.addSlot(sourceB, b, 0, 0);
        run.addSlot(sourceB, b, 0, 1);
        run.writeTarget(test::soundBankFixture({17, 18}, {7}));
    }

    test::PlacementRun run;
    PCGFixture a;
    PCGFixture b;
};

TEST_F(TwoSourcePlan, PlacesEveryDemandInItsOwnBankAndPreparesTheSetListSlots) {
    const ProjectPlacementRequest request =
        run.store({program(17, 10), program(17, 11), program(18, 0), program(18, 1)});
    const ProjectPlacementReport report = ProjectPlacementPlanner::plan(request);

    EXPECT_EQ(report.readiness.demandPlan.unanalysedDraftCount, 0u);
    ASSERT_EQ(report.placements.size(), report.readiness.demandPlan.demands.size());
    EXPECT_EQ(targets(report),
              (std::vector<PCGObjectAddress>{program(17, 10), program(17, 11), program(18, 0)}));
    for (std::size_t n = 0; n < report.placements.size(); ++n) {
        EXPECT_EQ(report.placements[n].resourceID, report.readiness.demandPlan.demands[n].resourceID);
    }
    EXPECT_EQ(report.targetFingerprint, run.target.metadataFingerprint);
    EXPECT_TRUE(report.programReuse.empty());
    EXPECT_TRUE(report.programReuseBanks.empty());
    EXPECT_EQ(report.uniqueObjectCount(), 3u);
    EXPECT_EQ(report.bankChangeCount(), 0u);
    EXPECT_EQ(report.objectPreparation.snapshots.size(), 3u);
    ASSERT_EQ(report.slotPreparations.size(), 3u);
    for (const ProjectSlotPreparation& slot : report.slotPreparations) {
        EXPECT_TRUE(slot.preparedSlot.has_value());
    }
}

TEST_F(TwoSourcePlan, WithoutAStartSetListNoSlotIsPrepared) {
    ProjectPlacementRequest request = run.store(test::programSlots({17, 18}));
    request.startSetlist.reset();
    const ProjectPlacementReport report = ProjectPlacementPlanner::planBody(request);
    EXPECT_EQ(report.placements.size(), 3u);
    EXPECT_TRUE(report.slotPreparations.empty());
}

TEST(ProjectPlacementPlannerTests, AWholeSetProjectIsRefusedBeforeTheTargetIsRead) {
    KronosProject project = test::ProjectFixture::complete();
    project.exportReview.reset();
    test::TemporaryDirectory folder;
    ProjectPlacementRequest request;
    request.projectURL = test::ProjectFixture::writeDocument(project, folder.path());
    request.stagingDirectory = folder / "data";
    request.targetPCGURL = folder / "missing" / "Target.PCG";
    test::expectErrorCase<ProjectPlacementError>([&] { ProjectPlacementPlanner::plan(request); },
                                                 ProjectPlacementError::Case::wholeSetNeedsDedicatedPlan);
}

TEST_F(TwoSourcePlan, ASlotWhoseSourceChangedStopsThePlan) {
    const ProjectPlacementRequest request = run.store(test::programSlots({17, 18}));
    a.setProgramName(17, 100, "Changed");
    run.rewriteSource(run.project.sources[0], a);
    test::expectErrorCase<ProjectPlacementError>([&] { ProjectPlacementPlanner::plan(request); },
                                                 ProjectPlacementError::Case::incompleteAnalysis);
}

TEST_F(TwoSourcePlan, AChangedTargetIsRefused) {
    const ProjectPlacementRequest request = run.store(test::programSlots({17, 18}));
    PCGFixture changed = test::soundBankFixture({17, 18}, {7});
    changed.setProgramName(18, 127, "Changed");
    changed.write(run.targetPCG.parent_path(), "Target.PCG");
    test::expectErrorCase<FingerprintError>([&] { ProjectPlacementPlanner::plan(request); },
                                            FingerprintError::Case::sourceChanged);
}

TEST_F(TwoSourcePlan, ExistingProgramTargetsMustBeUserProgramSlotsOfPrograms) {
    const ProjectPlacementRequest stored = run.store(test::programSlots({17, 18}));
    const ProjectPlacementReport plain = ProjectPlacementPlanner::plan(stored);
    const UUID first = plain.placements[0].resourceID;

    ProjectPlacementRequest kept = stored;
    kept.existingProgramTargets = {{first, program(18, 127)}};
    const ProjectPlacementReport report = ProjectPlacementPlanner::plan(kept);
    EXPECT_EQ(report.placements[0].targetAddress, program(18, 127)); // not released, yet kept
    EXPECT_EQ(report.placements[1].targetAddress, program(17, 0));   // the first slot is not spent

    for (const PCGObjectAddress& existing :
         {program(16, 0), program(31, 0), program(17, 128), program(17, -1), test::combi(7, 0)}) {
        ProjectPlacementRequest request = stored;
        request.existingProgramTargets = {{first, existing}};
        test::expectErrorCase<TargetPlanError>([&] { ProjectPlacementPlanner::plan(request); },
                                               TargetPlanError::Case::invalidPinnedAddress);
    }
}

} // namespace
} // namespace tessaro
