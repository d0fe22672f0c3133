/*
 * Checks how demands from several drafts are merged into one plan and counted by engine, kind and
 * sharing. A plan is built from pairs of draft ID and demand list, plus the number of drafts that
 * were not analysed, and the tests then read its counters and its map from resource to drafts. Two
 * demands for one resource with different pinned targets cannot be merged, so construction itself
 * throws.
 */
#include "Export/ProjectDemandPlan.h"
#include "PCG/TargetPlanError.h"
#include "Tests/Support/ErrorExpectations.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace tessaro {
namespace {

const UUID kSource = *UUID::fromString("00000000-0000-0000-0000-0000000000A1");
const UUID kDraft1 = *UUID::fromString("00000000-0000-0000-0000-0000000000D1");
const UUID kDraft2 = *UUID::fromString("00000000-0000-0000-0000-0000000000D2");

// The number fills the last of the sixteen bytes, so equal numbers give equal resource IDs.
UUID resource(std::uint8_t number) {
    UUID::Value id{};
    id[15] = number;
    return UUID(id);
}

// The id goes into both the resource ID and the source address, so demands with different ids
// differ in both.
TargetDemand demand(std::uint8_t id, PCGObjectKind kind, std::int64_t bank,
                    std::optional<PCGProgramEngine> engine) {
    return TargetDemand{resource(id), kSource, {kind, bank, id}, "D", engine, std::nullopt};
}

const TargetDemand kHD1 = demand(1, PCGObjectKind::program, 17, PCGProgramEngine::hd1);
const TargetDemand kCombi = demand(2, PCGObjectKind::combi, 7, std::nullopt);
const TargetDemand kEXi = demand(3, PCGObjectKind::program, 24, PCGProgramEngine::exi);

TEST(ProjectDemandPlan, CountsMergedDemandsAndSharedResources) {
    // Four entries go in and three demands come out: kHD1 is named by both drafts, which also
    // makes it the only shared resource.
    const ProjectDemandPlan plan({{kDraft1, {kHD1, kCombi}}, {kDraft2, {kHD1, kEXi}}}, 0);
    EXPECT_EQ(plan.demands.size(), 3u);
    EXPECT_EQ(plan.hd1Count(), 1u);
    EXPECT_EQ(plan.exiCount(), 1u);
    EXPECT_EQ(plan.combiCount(), 1u);
    EXPECT_EQ(plan.sharedResourceCount(), 1u);
    EXPECT_EQ(plan.draftIDsByResource.at(kHD1.resourceID), (std::set<UUID>{kDraft1, kDraft2}));
    EXPECT_EQ(plan.draftIDsByResource.at(kEXi.resourceID), std::set<UUID>{kDraft2});
    EXPECT_TRUE(plan.isComplete());
}

TEST(ProjectDemandPlan, CountsNothingTwiceAndNoEngineItDoesNotKnow) {
    // A program without an engine stays in demands but raises neither engine counter: two demands,
    // one HD-1, no EXi.
    const TargetDemand unknownEngine = demand(4, PCGObjectKind::program, 18, std::nullopt);
    const ProjectDemandPlan plan({{kDraft1, {kHD1, kHD1, unknownEngine}}}, 2);
    EXPECT_EQ(plan.demands.size(), 2u);
    EXPECT_EQ(plan.hd1Count(), 1u);
    EXPECT_EQ(plan.exiCount(), 0u);
    EXPECT_EQ(plan.sharedResourceCount(), 0u) << "one slot naming a resource twice does not share it";
    EXPECT_FALSE(plan.isComplete());
    EXPECT_EQ(plan.unanalysedDraftCount, 2u);

    const ProjectDemandPlan nothing({}, 3);
    EXPECT_TRUE(nothing.demands.empty());
    EXPECT_TRUE(nothing.draftIDsByResource.empty());
    EXPECT_EQ(nothing.hd1Count() + nothing.exiCount() + nothing.combiCount() + nothing.sharedResourceCount(),
              0u);
    EXPECT_FALSE(nothing.isComplete());
    // Completeness depends on the count of unanalysed drafts, not on there being demands: an empty
    // plan with 0 is complete, one with 3 is not.
    EXPECT_TRUE(ProjectDemandPlan({}, 0).isComplete());
}

TEST(ProjectDemandPlan, FailsOnConflictingPins) {
    // Both copies keep the resource ID of kHD1 and differ only in the last part of the pin, 1
    // against 2.
    TargetDemand pinnedOnce = kHD1;
    pinnedOnce.pinnedTarget = PCGObjectAddress{PCGObjectKind::program, 20, 1};
    TargetDemand pinnedElsewhere = kHD1;
    pinnedElsewhere.pinnedTarget = PCGObjectAddress{PCGObjectKind::program, 20, 2};
    test::expectErrorCase<TargetPlanError>(
        [&] {
            ProjectDemandPlan({{kDraft1, {pinnedOnce}}, {kDraft2, {pinnedElsewhere}}}, 0);
        },
        TargetPlanError::Case::conflictingRepeatedDemand);
}

} // namespace
} // namespace tessaro
