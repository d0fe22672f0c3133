#include "Dependencies/TargetDemandCollection.h"
#include "PCG/TargetPlanError.h"
#include "Tests/Support/ErrorExpectations.h"

#include <gtest/gtest.h>
#include <vector>

namespace tessaro {
namespace {

using Case = TargetPlanError::Case;

const UUID kSource = *UUID::fromString("00000000-0000-0000-0000-0000000000A1");

TargetDemand program(int resource, std::int64_t bank, std::int64_t index, std::string name = "P") {
    UUID::Value id{};
    id[15] = static_cast<std::uint8_t>(resource);
    return TargetDemand{
        UUID(id),    kSource, {PCGObjectKind::program, bank, index}, std::move(name), PCGProgramEngine::hd1,
        std::nullopt};
}

TargetDemand pinned(TargetDemand demand, std::int64_t index) {
    demand.pinnedTarget = PCGObjectAddress{PCGObjectKind::program, 20, index};
    return demand;
}

TEST(TargetPlannerMergeDemands, KeepsOneDemandPerSourceObjectInFirstSeenOrder) {
    EXPECT_TRUE(TargetPlanner::mergeDemands({}).empty());
    EXPECT_TRUE(TargetPlanner::mergeDemands({{}, {}}).empty());

    const std::vector<TargetDemand> merged = TargetPlanner::mergeDemands(
        {{program(2, 17, 5, "first")}, {program(1, 18, 0), program(2, 17, 5, "second")}});
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].sourceAddress, (PCGObjectAddress{PCGObjectKind::program, 17, 5}));
    EXPECT_EQ(merged[0].displayName, "first");
    EXPECT_EQ(merged[1].sourceAddress, (PCGObjectAddress{PCGObjectKind::program, 18, 0}));
}

TEST(TargetPlannerMergeDemands, CarriesOneAgreedPin) {
    const TargetDemand d1 = program(1, 17, 0);
    const std::vector<TargetDemand> lent = TargetPlanner::mergeDemands({{d1}, {pinned(d1, 5)}});
    ASSERT_EQ(lent.size(), 1u);
    EXPECT_EQ(lent[0].pinnedTarget, (PCGObjectAddress{PCGObjectKind::program, 20, 5}));
    EXPECT_EQ(TargetPlanner::mergeDemands({{pinned(d1, 5)}, {d1}})[0].pinnedTarget,
              (PCGObjectAddress{PCGObjectKind::program, 20, 5}));
    EXPECT_EQ(TargetPlanner::mergeDemands({{pinned(d1, 5)}, {pinned(d1, 5)}}).size(), 1u);
}

TEST(TargetPlannerMergeDemands, RefusesDemandsThatDisagree) {
    const TargetDemand d1 = program(1, 17, 0);
    TargetDemand otherEngine = d1;
    otherEngine.programEngine = PCGProgramEngine::exi;
    const std::vector<std::pair<const char*, std::vector<std::vector<TargetDemand>>>> rows = {
        {"two pins", {{pinned(d1, 5)}, {pinned(d1, 6)}}},
        {"two identities for one object", {{d1}, {program(2, 17, 0)}}},
        {"one identity for two objects", {{d1}, {program(1, 17, 1)}}},
        {"two engines", {{d1}, {otherEngine}}},
    };
    for (const auto& [fault, lists] : rows) {
        SCOPED_TRACE(fault);
        test::expectErrorCase<TargetPlanError>([&] { TargetPlanner::mergeDemands(lists); },
                                               Case::conflictingRepeatedDemand);
    }
}

} // namespace
} // namespace tessaro
