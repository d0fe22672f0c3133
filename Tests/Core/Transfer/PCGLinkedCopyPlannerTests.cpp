/*
 * Tests the planning step that turns a set list slot, the combi it plays and a program mapping
 * into a set of copy operations. PCGLinkedCopyPlanner::prepare reads the source file and stores
 * the present bytes of each source and target in the plan, so that a later write can notice
 * changes. The fixture writes a bank once before each test, and a short helper fixes the set lists
 * and target slot. The remaining tests cover targets that equal their sources, refused requests
 * and errors passed on from the readers.
 */
#include "PCG/PCGErrors.h"
#include "PCG/TargetPlanError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGWriterTesting.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Transfer/PCGLinkedCopyPlanner.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::combi;
using test::PCGFixture;
using test::program;
using PCGLinkedCopyPlanCase = PCGLinkedCopyPlanError::Case;
using Mapping = std::map<PCGObjectAddress, PCGObjectAddress>;
using test::bytesOf;

class PCGLinkedCopyPlannerTest : public ::testing::Test {
protected:
    // The file is a snapshot of the fixture. A test that changes the fixture afterwards has to
    // write it again and reassign source.
    void SetUp() override { source = fixture.write(folder.path(), "Bank.PCG"); }

    PCGLinkedCopyPlan prepare(int sourceSlot, const PCGObjectAddress& combiTarget, const Mapping& programs) {
        // The numbers are source set list, source slot, target set list and target slot, so
        // requests through this helper go from 0/sourceSlot to 1/0.
        return PCGLinkedCopyPlanner::prepare(source, sourceID, 0, sourceSlot, 1, 0, combiTarget, programs);
    }

    test::TemporaryDirectory folder;
    PCGFixture fixture = test::linkedCopyFixture();
    UUID sourceID = UUID::random();
    fs::path source;
};

TEST_F(PCGLinkedCopyPlannerTest, PlansTheCombiAndProgramCopiesWithTheSlotsAsRead) {
    // Mapped in descending order; P17:6 goes onto the place of P17:5, which is copied itself.
    const PCGLinkedCopyPlan plan =
        prepare(0, combi(7, 10), {{program(17, 6), program(17, 5)}, {program(17, 5), program(17, 20)}});

    // Mapping is a std::map ordered by source address, so 17:5 comes first however the pairs were
    // written.
    ASSERT_EQ(plan.programs.size(), 2u);
    EXPECT_EQ(plan.programs[0].source, program(17, 5));
    EXPECT_EQ(plan.programs[0].target, program(17, 20));
    EXPECT_EQ(plan.programs[0].expectedSource, bytesOf(fixture.programRecord(17, 5)));
    EXPECT_EQ(plan.programs[0].expectedTarget, bytesOf(fixture.programRecord(17, 20)));
    EXPECT_EQ(plan.programs[1].source, program(17, 6));
    EXPECT_EQ(plan.programs[1].target, program(17, 5));
    // The expected target is 17:5 as it stands in the file, although the same plan reads 17:5 as a
    // source too. Snapshots describe the state before any copy, so the order of the copies does
    // not affect them.
    EXPECT_EQ(plan.programs[1].expectedTarget, bytesOf(fixture.programRecord(17, 5)));
    for (const PCGObjectCopyOperation& operation : plan.programs) {
        // Remaps belong to the combi copy alone; program records are copied without any.
        EXPECT_TRUE(operation.combiProgramRemaps.empty());
    }

    EXPECT_EQ(plan.combi.source, combi(7, 0));
    EXPECT_EQ(plan.combi.target, combi(7, 10));
    EXPECT_EQ(plan.combi.expectedSource, bytesOf(fixture.combiRecord(7, 0)));
    EXPECT_EQ(plan.combi.expectedTarget, bytesOf(fixture.combiRecord(7, 10)));
    // Timbres 2 (Off) and 3 (EXT) play mapped programs too but take no part.
    EXPECT_EQ(plan.combi.combiProgramRemaps, (std::vector<PCGCombiProgramRemap>{
                                                 {0, program(17, 5), program(17, 20)},
                                                 {1, program(17, 6), program(17, 5)},
                                                 {4, program(17, 5), program(17, 20)},
                                             }));
    // Timbres count from 0. Timbres 0 and 4 both play 17:5, so one mapping entry leads to two
    // remaps.
    EXPECT_EQ(plan.mappedTimbres, (std::vector<int>{0, 1, 4}));
    // These are programs the combi plays that the mapping leaves out, in address order.
    EXPECT_EQ(plan.untouchedInternalPrograms, (std::vector<PCGObjectAddress>{program(0, 3), program(18, 2)}));

    const DraftSlot expectedSource = fixture.draftSlot(sourceID, 0, 0);
    const DraftSlot expectedTarget = fixture.draftSlot(sourceID, 1, 0);
    // Fields are compared one by one because the slots carry different IDs, which would make a
    // comparison of whole slots fail.
    for (const auto& [planned, expected] :
         {std::pair{plan.sourceSlot, expectedSource}, std::pair{plan.expectedTarget, expectedTarget}}) {
        EXPECT_EQ(planned.sourceID, sourceID);
        EXPECT_EQ(planned.sourceSetlist, expected.sourceSetlist);
        EXPECT_EQ(planned.sourceSlot, expected.sourceSlot);
        EXPECT_EQ(planned.name, expected.name);
        EXPECT_EQ(planned.rawSlot, expected.rawSlot);
        EXPECT_FALSE(planned.directObject);
        EXPECT_FALSE(planned.targetPosition);
    }
    EXPECT_EQ(plan.sourceSlot.name, "Pad");
    EXPECT_NE(plan.sourceSlot.id, plan.expectedTarget.id);
}

TEST_F(PCGLinkedCopyPlannerTest, TheCombiItselfAndTheSourceSlotItselfAreTargets) {
    const PCGLinkedCopyPlan plan = PCGLinkedCopyPlanner::prepare(source, sourceID, 0, 0, 0, 0, combi(7, 0),
                                                                 {{program(18, 2), program(18, 3)}});
    // With equal addresses both snapshots come from the same record, so source and target bytes
    // must agree for the combi and for the slot.
    EXPECT_EQ(plan.combi.target, plan.combi.source);
    EXPECT_EQ(plan.combi.expectedTarget, plan.combi.expectedSource);
    EXPECT_EQ(plan.expectedTarget.rawSlot, plan.sourceSlot.rawSlot);
    EXPECT_EQ(plan.mappedTimbres, std::vector<int>{6});
    // 17:5 is listed once although two timbres play it. Mapping 18:2 instead of the U-A programs
    // moves those into this list.
    EXPECT_EQ(plan.untouchedInternalPrograms,
              (std::vector<PCGObjectAddress>{program(0, 3), program(17, 5), program(17, 6)}));
}

TEST_F(PCGLinkedCopyPlannerTest, RefusesSlotNumbersOutsideTheSetListsBeforeReading) {
    // This file does not exist, so an attempt to read it before checking the numbers would end in
    // a different error than invalidSlot.
    const fs::path missing = folder / "Missing.PCG";
    const Mapping mapping{{program(17, 5), program(17, 20)}};
    for (int field = 0; field < 4; ++field) {
        // The values just outside the valid range 0 to 127.
        for (const std::int64_t bad : {std::int64_t{-1}, std::int64_t{128}}) {
            // Starts from a valid request each time, so exactly one of the four numbers is wrong
            // and the error can only come from that one.
            std::array<std::int64_t, 4> numbers{0, 0, 1, 0};
            numbers[static_cast<std::size_t>(field)] = bad;
            SCOPED_TRACE(testing::Message() << "field " << field << " = " << bad);
            test::expectErrorCase<PCGLinkedCopyPlanError>(
                [&] {
                    PCGLinkedCopyPlanner::prepare(missing, sourceID, numbers[0], numbers[1], numbers[2],
                                                  numbers[3], combi(7, 10), mapping);
                },
                PCGLinkedCopyPlanCase::invalidSlot);
        }
    }
}

TEST_F(PCGLinkedCopyPlannerTest, RefusesRequestsThatDoNotFitTheCombi) {
    struct Row {
        const char* name;
        int sourceSlot;
        PCGObjectAddress combiTarget;
        Mapping programs;
        PCGLinkedCopyPlanCase expected;
    };
    const Mapping good{{program(17, 5), program(17, 20)}};
    // The rows depart from a request that would otherwise plan: slot 0 plays combi 7:0, which goes
    // to 7:10. A combi or program has to stay in its bank, target indexes end at 127, and a mapped
    // program must be played by a timbre that takes part. With 17:5 and 17:6 both sent to 17:20,
    // either pair alone would fit; only together are they refused.
    const std::vector<Row> rows = {
        {"slot plays a program", 1, combi(7, 10), good, PCGLinkedCopyPlanCase::unsupportedCombi},
        {"slot plays a song", 2, combi(7, 10), good, PCGLinkedCopyPlanCase::unsupportedCombi},
        {"slot plays an internal combi", 3, combi(0, 10), good, PCGLinkedCopyPlanCase::unsupportedCombi},
        {"combi target in another bank", 0, combi(8, 10), good, PCGLinkedCopyPlanCase::unsupportedCombi},
        {"combi target a program", 0, program(7, 10), good, PCGLinkedCopyPlanCase::unsupportedCombi},
        {"combi target index 128", 0, combi(7, 128), good, PCGLinkedCopyPlanCase::unsupportedCombi},
        {"empty mapping", 0, combi(7, 10), {}, PCGLinkedCopyPlanCase::invalidProgramMapping},
        {"U-A mapped into U-B",
         0,
         combi(7, 10),
         {{program(17, 5), program(18, 20)}},
         PCGLinkedCopyPlanCase::invalidProgramMapping},
        {"internal program",
         0,
         combi(7, 10),
         {{program(0, 3), program(0, 20)}},
         PCGLinkedCopyPlanCase::invalidProgramMapping},
        {"combi mapped",
         0,
         combi(7, 10),
         {{combi(7, 0), combi(7, 20)}},
         PCGLinkedCopyPlanCase::invalidProgramMapping},
        {"target index 128",
         0,
         combi(7, 10),
         {{program(17, 5), program(17, 128)}},
         PCGLinkedCopyPlanCase::invalidProgramMapping},
        {"two programs onto one place",
         0,
         combi(7, 10),
         {{program(17, 5), program(17, 20)}, {program(17, 6), program(17, 20)}},
         PCGLinkedCopyPlanCase::duplicateProgramTarget},
        {"only an Off timbre plays it",
         0,
         combi(7, 10),
         {{program(17, 7), program(17, 20)}},
         PCGLinkedCopyPlanCase::programNotReferenced},
        {"only an EXT timbre plays it",
         0,
         combi(7, 10),
         {{program(17, 8), program(17, 20)}},
         PCGLinkedCopyPlanCase::programNotReferenced},
        {"no timbre plays it",
         0,
         combi(7, 10),
         {{program(17, 100), program(17, 20)}},
         PCGLinkedCopyPlanCase::programNotReferenced},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::expectErrorCase<PCGLinkedCopyPlanError>(
            [&] { prepare(row.sourceSlot, row.combiTarget, row.programs); }, row.expected);
    }
}

TEST_F(PCGLinkedCopyPlannerTest, PassesOnTheErrorsOfTheBankInventoryAndTheCombiReader) {
    // A combi that plays a program of bank 19, which the file lacks, and a slot that plays a combi of bank
    // 8, which it lacks too.
    test::setCombiTimbres(fixture, 7, 2, {{0, 1, 19, 1}});
    // Slot 0/5 leads to combi 7:2 and on to the absent program bank 19; slot 0/6 leads straight to
    // the absent combi bank 8.
    fixture.setSlotControl(0, 5, test::combiSlotControl(7, 2, 100).bytes());
    fixture.setSlotControl(0, 6, test::combiSlotControl(8, 0, 100).bytes());
    // SetUp wrote Bank.PCG before these changes, so the planner has to be pointed at a newly
    // written file.
    source = fixture.write(folder.path(), "Gaps.PCG");

    // The mapping stays within bank 19 and names a program the combi plays, so it passes the
    // planner's own rules and the failure comes from looking up the bank.
    test::expectErrorCase<TargetPlanError>(
        [&] {
            prepare(5, combi(7, 10), {{program(19, 1), program(19, 2)}});
        },
        TargetPlanError::Case::invalidAvailableAddress);
    // The target 8:10 shares the bank of the combi the slot plays. That keeps unsupportedCombi out
    // of the way and lets the reader's error through.
    test::expectErrorCase<PCGSetListError>(
        [&] {
            prepare(6, combi(8, 10), {{program(17, 5), program(17, 20)}});
        },
        PCGSetListError::Case::unsupportedLayout);
}

} // namespace
} // namespace tessaro
