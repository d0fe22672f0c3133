/*
 * Runs ProjectPlacementPlanner on small projects written to disk and checks where each needed
 * program or combi lands in the target. A test adds sources, then slots that play their sounds,
 * writes the target file, and finally stores the project with the list of target places that may
 * be used; the stored request is what the planner gets. The report lists one placement per demand
 * in the order of the slots, so tests read placements by position. Other tests use the step
 * callback to change files or cancel in the middle of a plan, which shows what is checked again
 * and when.
 */
#include "Export/ProjectPlacementPlanner.h"
#include "PCG/TargetPlanError.h"
#include "Samples/FingerprintError.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/SHA256.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/ProjectFixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {
namespace {

using test::PCGFixture;
using test::program;
using Step = ProjectPlacementStep;

// Keeps placement order and duplicates, so a shared target shows up once for each demand that uses
// it.
std::vector<PCGObjectAddress> targets(const ProjectPlacementReport& report) {
    std::vector<PCGObjectAddress> result;
    for (const TargetPlacement& placement : report.placements) {
        result.push_back(placement.targetAddress);
    }
    return result;
}

// The dependency fingerprint of a blank HD-1 program played directly whose drum track plays the fixed
// bank 6, program 0: written down here from the entry format, independently of the proof.
std::string directlyPlayedFingerprint(ByteView record) {
    // Writes length, label, length and data with colons between them, so entry("gm", "6/0") gives
    // "2:gm:3:6/0". The lengths keep neighbouring entries apart whatever characters their data
    // holds.
    const auto entry = [](std::string_view label, std::string_view data) {
        return std::to_string(label.size()) + ":" + std::string(label) + ":" + std::to_string(data.size()) +
               ":" + std::string(data);
    };
    // The zero byte is appended as a character because it would end a plain string literal early.
    // The text stops after "7:program:4960:", the opening of an entry whose data is the record
    // itself; the record must therefore be 4960 bytes long for the announced length to be true.
    const std::string head = std::string("kronos-resource-dependency-proof-v2") + '\0' +
                             entry("engine", "hd1") + "7:program:4960:";
    const std::string tail = entry("gm", "6/0");
    // Feeding three pieces gives the same digest as hashing them joined, which spares copying the
    // binary record into a string.
    SHA256 digest;
    digest.update(ByteView(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()));
    digest.update(record);
    digest.update(ByteView(reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size()));
    const auto bytes = digest.finish();
    return hexLower(ByteView(bytes.data(), bytes.size()));
}

// Source "A" plays its program 17/5 in slot 0, source "B" its programs 17/3 and 18/9 in slots 0 and 1;
// every program is named after its source, so nothing can be shared. The target has program banks 17 and
// 18.
class TwoSourcePlan : public ::testing::Test {
protected:
    // The order of the addSlot calls fixes the order of the demands used throughout: A's 17/5
    // first, then B's 17/3 and 18/9. addSource must come before addSlot, which takes the source
    // version it returns.
    TwoSourcePlan()
        : a(test::placementSource("A", {17}, {program(17, 5)})),
          b(test::placementSource("B", {17, 18}, {program(17, 3), program(18, 9)})) {
        sourceA = run.addSource("A", a);
        sourceB = run.addSource("B", b);
        run.addSlot(sourceA, a, 0, 0);
        run.addSlot(sourceB, b, 0, 0);
        run.addSlot(sourceB, b, 0, 1);
        run.writeTarget(test::soundBankFixture({17, 18}, {7}));
    }

    test::PlacementRun run;
    PCGFixture a;
    PCGFixture b;
    SourceVersion sourceA;
    SourceVersion sourceB;
};

TEST_F(TwoSourcePlan, PlacesEveryDemandInItsOwnBankAndPreparesTheSetListSlots) {
    // Two places are offered in each bank while bank 17 has two demands and bank 18 has one. The
    // expected result fills 17/10, 17/11 and 18/0 in the offered order and leaves 18/1 free.
    const ProjectPlacementRequest request =
        run.store({program(17, 10), program(17, 11), program(18, 0), program(18, 1)});
    std::vector<Step> steps;
    const ProjectPlacementReport report =
        ProjectPlacementPlanner::plan(request, [&](Step step) { steps.push_back(step); });

    // The last step's value plus one is the number of steps, counting from zero. Together with the
    // sorted check this catches a step that is left out or reported too late.
    EXPECT_EQ(steps.size(), static_cast<std::size_t>(Step::targetRechecked) + 1);
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    EXPECT_EQ(report.readiness.demandPlan.unanalysedDraftCount, 0u);
    // The sizes must agree before the loop below compares placements and demands by index.
    ASSERT_EQ(report.placements.size(), report.readiness.demandPlan.demands.size());
    EXPECT_EQ(targets(report),
              (std::vector<PCGObjectAddress>{program(17, 10), program(17, 11), program(18, 0)}));
    for (std::size_t n = 0; n < report.placements.size(); ++n) {
        EXPECT_EQ(report.placements[n].resourceID, report.readiness.demandPlan.demands[n].resourceID);
    }
    EXPECT_EQ(report.targetFingerprint, run.target.metadataFingerprint);
    EXPECT_TRUE(report.programReuse.empty());
    // All three programs differ and each stays in its bank number, so nothing is reused and no
    // bank changes: three demands give three objects.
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
    // The start set list is optional. Without it the sounds are still placed, but there is no
    // target slot to prepare.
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
    // This file does not exist, so reading the target first would end in a different error.
    // Getting the whole-set error proves that the project is judged earlier.
    request.targetPCGURL = folder / "missing" / "Target.PCG";
    test::expectErrorCase<ProjectPlacementError>([&] { ProjectPlacementPlanner::plan(request); },
                                                 ProjectPlacementError::Case::wholeSetNeedsDedicatedPlan);
}

TEST_F(TwoSourcePlan, ASlotWhoseSourceChangedStopsThePlan) {
    const ProjectPlacementRequest request = run.store(test::programSlots({17, 18}));
    // No slot plays program 17/100, and still the plan must stop: the check covers the source as a
    // whole, not just the programs in use. The change has to come after the project is stored, so
    // that the stored slots still refer to the old state.
    a.setProgramName(17, 100, "Changed");
    run.rewriteSource(sourceA, a);
    test::expectErrorCase<ProjectPlacementError>([&] { ProjectPlacementPlanner::plan(request); },
                                                 ProjectPlacementError::Case::incompleteAnalysis);
}

// Whatever step the project document or the target changes after, the plan fails; the document even when
// the change means nothing to planning (one letter of a set-list name).
TEST_F(TwoSourcePlan, ChangesDuringPlanningAreFound) {
    const ProjectPlacementRequest request = run.store(test::programSlots({17, 18}));
    // The bytes are kept so that each round can start from the untouched document. The limit is 2
    // to the power of 24, or 16 MiB.
    const Bytes document = readWholeFile(run.document, std::size_t{1} << 24);
    const std::string_view text(reinterpret_cast<const char*>(document.data()), document.size());
    const std::size_t name = text.find("\"Set 0\"");
    ASSERT_NE(name, std::string_view::npos);
    // The match starts at the quotation mark, so the offsets run S 1, e 2, t 3, space 4 and the
    // digit 5. Changing that one byte keeps the file length as it was.
    const std::size_t nameDigit = name + 5;

    // The last entry matters most: a change after the target has been rechecked is still found, so
    // the document is compared once more after that step.
    for (const Step step : {Step::projectLoaded, Step::readinessAudited, Step::programsReused,
                            Step::setlistSlotsPrepared, Step::targetRechecked}) {
        SCOPED_TRACE(static_cast<int>(step));
        // Undoes the change of the round before; otherwise the plan would start from a changed
        // document and the round would prove nothing about its own step.
        test::writeFixtureFile(run.document, document);
        test::expectErrorCase<ProjectPlacementError>(
            [&] {
                ProjectPlacementPlanner::plan(request, [&](Step passed) {
                    if (passed == step)
                        test::changeOneByte(run.document, nameDigit);
                });
            },
            ProjectPlacementError::Case::projectChanged);
    }
    // The target rounds need the original document too, or they would end with projectChanged
    // instead of the error they expect.
    test::writeFixtureFile(run.document, document);

    PCGFixture changed = test::soundBankFixture({17, 18}, {7});
    // The new name belongs to a program that no demand is placed on, so the change is found by
    // comparing the file and not through a clash with a placement.
    changed.setProgramName(18, 127, "Changed");
    const PCGFixture original = test::soundBankFixture({17, 18}, {7});
    // The list ends before targetRechecked, since that step is the last look at the target. The
    // error comes from the fingerprint comparison and is thus of another type than the one for the
    // document.
    for (const Step step : {Step::combiEditsChecked, Step::targetChecked, Step::slotsChosen,
                            Step::objectsPrepared, Step::setlistSlotsPrepared}) {
        SCOPED_TRACE(static_cast<int>(step));
        // Puts back a target built with the same arguments as in the fixture's constructor, which
        // gives every round the same starting point.
        original.write(run.targetPCG.parent_path(), "Target.PCG");
        test::expectErrorCase<FingerprintError>(
            [&] {
                ProjectPlacementPlanner::plan(request, [&](Step passed) {
                    if (passed == step)
                        changed.write(run.targetPCG.parent_path(), "Target.PCG");
                });
            },
            FingerprintError::Case::sourceChanged);
    }
}

TEST_F(TwoSourcePlan, ACancelledPlanStopsAfterTheReadinessAudit) {
    const ProjectPlacementRequest request = run.store(test::programSlots({17, 18}));
    std::stop_source stop;
    // The planner takes no stop token as an argument; the scope supplies it for as long as it
    // lives, so it must be declared before the call and stay alive during it.
    const CancellationScope scope(stop.get_token());
    std::vector<Step> steps;
    EXPECT_THROW(ProjectPlacementPlanner::planBody(request,
                                                   [&](Step step) {
                                                       steps.push_back(step);
                                                       if (step == Step::readinessAudited)
                                                           stop.request_stop();
                                                   }),
                 Cancelled);
    // The stop is requested inside the callback, and no later step may be reported. The
    // cancellation is thus noticed before the next step completes.
    EXPECT_EQ(steps.back(), Step::readinessAudited);
}

TEST_F(TwoSourcePlan, ExistingProgramTargetsMustBeUserProgramSlotsOfPrograms) {
    const ProjectPlacementRequest stored = run.store(test::programSlots({17, 18}));
    const ProjectPlacementReport plain = ProjectPlacementPlanner::plan(stored);
    // The resource id is taken from a first plan and used in later ones, which works because
    // planning the same stored request gives the same ids.
    const UUID first = plain.placements[0].resourceID;

    ProjectPlacementRequest kept = stored;
    kept.existingProgramTargets = {{first, program(18, 127)}};
    const ProjectPlacementReport report = ProjectPlacementPlanner::plan(kept);
    EXPECT_EQ(report.placements[0].targetAddress, program(18, 127)); // not released, yet kept
    EXPECT_EQ(report.placements[1].targetAddress, program(17, 0));   // the first slot is not spent

    // Each address breaks one condition: 16 and 31 are not accepted as banks, 128 and -1 lie
    // outside the places 0 to 127, and the last one is a combi. The accepted 18/127 above is the
    // highest valid place.
    for (const PCGObjectAddress& existing :
         {program(16, 0), program(31, 0), program(17, 128), program(17, -1), test::combi(7, 0)}) {
        // A fresh copy of the stored request, so the rejected address is the single difference
        // from a plan that succeeds.
        ProjectPlacementRequest request = stored;
        request.existingProgramTargets = {{first, existing}};
        test::expectErrorCase<TargetPlanError>([&] { ProjectPlacementPlanner::plan(request); },
                                               TargetPlanError::Case::invalidPinnedAddress);
    }
}

TEST(ProjectPlacementPlannerTests, AnExistingProgramTargetNeverStandsForACombi) {
    test::PlacementRun run;
    PCGFixture a = test::placementSource("A", {17}, {});
    // The source has no programs of its own to play; this makes slot 0 of set list 0 play combi
    // 7/0, so the one demand of the plan is a combi.
    a.setSlotControl(0, 0, test::combiSlotControl(7, 0, 100).bytes());
    run.addSlot(run.addSource("A", a), a, 0, 0);
    run.writeTarget(test::soundBankFixture({17}, {7}));
    const std::vector<PCGObjectAddress> combis{test::combi(7, 0), test::combi(7, 1)};
    const ProjectPlacementRequest stored = run.store(combis);
    // Planning without the fixed target first gives the resource id and shows that the project
    // itself is valid, so the later error can only come from the added program address.
    const ProjectPlacementReport plain = ProjectPlacementPlanner::plan(stored);
    ASSERT_EQ(plain.placements.size(), 1u);
    EXPECT_EQ(plain.placements[0].targetAddress, test::combi(7, 0));

    ProjectPlacementRequest request = stored;
    request.existingProgramTargets = {{plain.placements[0].resourceID, program(17, 0)}};
    test::expectErrorCase<TargetPlanError>([&] { ProjectPlacementPlanner::plan(request); },
                                           TargetPlanError::Case::invalidPinnedAddress);
}

// Sources whose programs named "Shared" are byte for byte the same: A plays `aPrograms`, B `bPrograms`,
// each in slots 0, 1, … of set list 0, A's slots first.
struct SharedPrograms {
    // The fixture names programs after their source, which makes them differ. Giving them one name
    // makes the records equal, and this has to happen before addSource takes the fixtures over.
    SharedPrograms(const std::vector<PCGObjectAddress>& aPrograms,
                   const std::vector<PCGObjectAddress>& bPrograms)
        : a(test::placementSource("A", {17}, aPrograms)), b(test::placementSource("B", {17}, bPrograms)) {
        for (const PCGObjectAddress& address : aPrograms)
            a.setProgramName(17, static_cast<int>(address.index), "Shared");
        for (const PCGObjectAddress& address : bPrograms)
            b.setProgramName(17, static_cast<int>(address.index), "Shared");
        sourceA = run.addSource("A", a);
        sourceB = run.addSource("B", b);
        for (int slot = 0; slot < static_cast<int>(aPrograms.size()); ++slot)
            run.addSlot(sourceA, a, 0, slot);
        for (int slot = 0; slot < static_cast<int>(bPrograms.size()); ++slot)
            run.addSlot(sourceB, b, 0, slot);
        run.writeTarget(test::soundBankFixture({17, 18}, {7}));
    }

    // Returns B's record at 17/3, so B must list that program; all users of this struct do. The
    // bytes are copied out of the fixture so that the result stands on its own.
    Bytes shared() {
        const auto record = b.programRecord(17, 3);
        return Bytes(record.begin(), record.end());
    }

    test::PlacementRun run;
    PCGFixture a;
    PCGFixture b;
    SourceVersion sourceA;
    SourceVersion sourceB;
};

TEST(ProjectPlacementPlannerTests, IdenticalProgramsOfTwoSourcesShareOneTargetProgram) {
    SharedPrograms sources({program(17, 5)}, {program(17, 3)});
    const ProjectPlacementReport report =
        ProjectPlacementPlanner::plan(sources.run.store(test::programSlots({17})));
    ASSERT_EQ(report.placements.size(), 2u);
    const UUID a = report.placements[0].resourceID;
    const UUID b = report.placements[1].resourceID;
    // The entry names the reusing resource first, then the one it reuses, then the fingerprint
    // that proves them equal. The earlier demand, from A, is the one that is kept.
    EXPECT_EQ(report.programReuse,
              (std::vector<ProgramReuse>{{b, a, directlyPlayedFingerprint(sources.shared())}}));
    // Both demands keep their own placement but point to the same place, which is why two
    // placements count as one object.
    EXPECT_EQ(targets(report), (std::vector<PCGObjectAddress>{program(17, 0), program(17, 0)}));
    EXPECT_EQ(report.uniqueObjectCount(), 1u);
}

TEST(ProjectPlacementPlannerTests, AReusedProgramHandsItsPinToTheOneItReuses) {
    SharedPrograms sources({program(17, 5)}, {program(17, 3)});
    // B's sound becomes a target-library sound placed at 17/20 instead of a set-list slot.
    std::vector<DraftSlot>& slots = sources.run.project.draftSetlists[0].slots;
    // B's slot is the last one because A's slots were added first. It must be copied into the
    // library before pop_back removes it, or its content would be lost.
    sources.run.project.libraryEntries = {{slots.back(), program(17, 20)}};
    slots.pop_back();
    const ProjectPlacementReport report =
        ProjectPlacementPlanner::plan(sources.run.store(test::programSlots({17})));
    ASSERT_EQ(report.placements.size(), 2u);
    ASSERT_EQ(report.programReuse.size(), 1u);
    // A's program is the one kept, yet it moves to 17/20 instead of the first offered place 17/0.
    // The fixed place of the reusing program wins, since the library entry must be found where the
    // user put it.
    EXPECT_EQ(targets(report), (std::vector<PCGObjectAddress>{program(17, 20), program(17, 20)}));
}

TEST(ProjectPlacementPlannerTests, AThirdCopyReusesTheFirstOfTwoFromOneSource) {
    // All three programs have equal bytes, but two of them come from the same source.
    SharedPrograms sources({program(17, 5), program(17, 6)}, {program(17, 3)});
    const ProjectPlacementReport report =
        ProjectPlacementPlanner::plan(sources.run.store(test::programSlots({17})));
    ASSERT_EQ(report.placements.size(), 3u);
    ASSERT_EQ(report.programReuse.size(), 1u);
    EXPECT_EQ(report.programReuse[0].resourceID, report.placements[2].resourceID);
    // A's two copies are not merged with each other and take 17/0 and 17/1. B's copy then joins
    // the first of them, so three placements give two objects.
    EXPECT_EQ(report.programReuse[0].canonicalResourceID, report.placements[0].resourceID);
    EXPECT_EQ(targets(report),
              (std::vector<PCGObjectAddress>{program(17, 0), program(17, 1), program(17, 0)}));
    EXPECT_EQ(report.uniqueObjectCount(), 2u);
}

TEST(ProjectPlacementPlannerTests, AReferenceTargetKeepsItsPlaceOutsideReuseAndSlotChoice) {
    SharedPrograms sources({program(17, 5)}, {program(17, 3)});
    ProjectPlacementRequest request = sources.run.store({program(17, 9)}); // one slot, for B alone
    // The address 18/50 is not among the offered places, and A's program must go there all the
    // same. If it also used up an offered place, none would be left for B.
    request.referenceTargets = {{LibraryObjectID{sources.sourceA.id, program(17, 5)}, program(18, 50)}};
    const ProjectPlacementReport report = ProjectPlacementPlanner::plan(request);
    // The two programs are equal, as in the sharing test, but a reference target is left out of
    // reuse, so B's program gets its own place at 17/9.
    EXPECT_TRUE(report.programReuse.empty());
    EXPECT_EQ(targets(report), (std::vector<PCGObjectAddress>{program(18, 50), program(17, 9)}));
    // The reference is also handed to object preparation separately and must be the same placement
    // that the report lists first.
    ASSERT_EQ(report.objectPreparation.referencePlacements.size(), 1u);
    EXPECT_EQ(report.objectPreparation.referencePlacements[0], report.placements[0]);
}

TEST(ProjectPlacementPlannerTests, OnlyAMoveToAnotherBankCountsAsABankChange) {
    test::PlacementRun run;
    // Bank 3 does not exist in the target, so 3/7 has to move to bank 17, while 20/5 finds its own
    // bank and merely changes its place to 20/9. Hence one bank change from two moves.
    PCGFixture a = test::placementSource("A", {3, 20}, {program(3, 7), program(20, 5)});
    const SourceVersion source = run.addSource("A", a);
    run.addSlot(source, a, 0, 0);
    run.addSlot(source, a, 0, 1);
    run.writeTarget(test::soundBankFixture({17, 20}, {7}));
    const ProjectPlacementReport report =
        ProjectPlacementPlanner::plan(run.store({program(17, 0), program(20, 9)}));
    EXPECT_EQ(targets(report), (std::vector<PCGObjectAddress>{program(17, 0), program(20, 9)}));
    EXPECT_EQ(report.bankChangeCount(), 1u);
}

} // namespace
} // namespace tessaro
