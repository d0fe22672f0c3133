/*
 * Checks how a combi's timbres are re-pointed at the new addresses of the programs they play, and
 * which snapshots count as blocked. The helpers build zero-filled records in memory, so no PCG
 * file is read. A plan looks up each timbre that needs a program among the reference placements
 * and the program snapshots; the result is either a remap or a blocker text. Combi bytes are
 * prepared only when no blocker remains. The last test joins both sides: a combi counts as blocked
 * through its plan, other objects through their writer blockers.
 */
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Transfer/ProjectCombiReferencePlan.h"
#include "Transfer/ProjectObjectPreparation.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fixture = test::PCGRecordFixture;

using test::PCGLayout::kCombiRecordBytes;
using test::PCGLayout::kProgramRecordBytes;
// Shared by the combi and, by default, every placement built here. A placement serves a timbre
// only if it comes from the combi's own source version, so drawing a fresh id per call would leave
// the timbres unmapped.
const UUID kSource = *UUID::fromString("6A7B8C9D-0E1F-4A2B-8C3D-4E5F6A7B8C9D");

using test::program;

// The resource id is new on each call, so two placements of one program count as two different
// resources.
TargetPlacement placement(const PCGObjectAddress& source, const PCGObjectAddress& target,
                          const UUID& version = kSource) {
    return {UUID::random(), version, source, target};
}

// Gives source and target the same length; any length other than the default is there to raise the
// size blocker.
ProjectObjectSnapshot programSnapshot(const PCGObjectAddress& source, const PCGObjectAddress& target,
                                      std::size_t bytes = kProgramRecordBytes) {
    return {placement(source, target), Bytes(bytes, 0), Bytes(bytes, 0)};
}

struct Timbre {
    // Counted from 0, while blocker texts count from 1: timbre 4 is reported as "Timbre 5".
    int timbre;
    PCGObjectAddress program;
    // Values 1 and 2 make the timbre need a program; 3 does not, and neither does a muted timbre.
    int status = 1;
    bool muted = false;
};

// Timbres that are not listed stay all zero, which the plan treats as needing no program. An empty
// list therefore gives a valid combi with nothing to map.
ProjectObjectSnapshot combiSnapshot(const std::vector<Timbre>& timbres) {
    Bytes record(kCombiRecordBytes, 0);
    for (const Timbre& t : timbres) {
        fixture::setTimbre(record, t.timbre,
                           {.programIndex = static_cast<int>(t.program.index),
                            .programBankID = static_cast<int>(t.program.bankID),
                            .status = t.status,
                            .muted = t.muted});
    }
    // The target bytes stay zero, so a plan that started from them instead of the source record
    // would fail the byte comparisons.
    return {placement({PCGObjectKind::combi, 7, 0}, {PCGObjectKind::combi, 8, 0}), record,
            Bytes(kCombiRecordBytes, 0)};
}

TEST(ProjectCombiReferencePlan, ReferencePlacementsRenumberTheTimbre) {
    const ProjectObjectSnapshot combi = combiSnapshot({{2, program(17, 5)}});
    const std::vector<TargetPlacement> references{placement(program(17, 5), program(18, 9))};
    const ProjectCombiReferencePlan plan = ProjectCombiReferencePlan::prepare(combi, {}, references);
    EXPECT_EQ(plan.id, combi.placement.resourceID);
    EXPECT_EQ(plan.requiredTimbreCount, 1);
    EXPECT_TRUE(plan.blockers.empty());
    EXPECT_EQ(plan.remaps, (std::vector<PCGCombiProgramRemap>{{2, program(17, 5), program(18, 9)}}));
    ASSERT_TRUE(plan.preparedCombiBytes.has_value());
    // Starting from the full source record proves that nothing but the program number changes.
    // Timbre 2 moves from program(17, 5) to program(18, 9): the index 9 goes into the first byte,
    // the bank 18 into the one after it.
    Bytes expected = combi.sourceBytes;
    expected[5178] = 9;
    expected[5179] = 18;
    EXPECT_EQ(*plan.preparedCombiBytes, expected);
}

// Runs one combi through the different ways a lookup can end. Blockers come in timbre order, one
// per timbre, even where several reasons could apply.
TEST(ProjectCombiReferencePlan, EachUnmappableTimbreGivesOneBlocker) {
    const PCGObjectAddress twice = program(21, 1);
    const PCGObjectAddress blockedCopy = program(22, 2);
    const PCGObjectAddress combiTarget = program(23, 3);
    const PCGObjectAddress internalTarget = program(24, 4);
    const PCGObjectAddress badReference = program(25, 5);
    const PCGObjectAddress viaBoth = program(26, 6);
    const ProjectObjectSnapshot combi = combiSnapshot({
        {0, program(20, 0)},          // placed nowhere
        {1, program(10, 5)},          // a GM program keeps its address
        {2, program(20, 1), 1, true}, // muted: neither counted nor blocked
        {3, program(20, 2), 3},       // EXT: plays no internal program
        {4, twice, 2},                // BTH, placed twice
        {5, blockedCopy},
        {6, combiTarget},
        {7, internalTarget},
        {8, badReference},
        {9, viaBoth},
        {10, program(12, 130)}, // an index beyond a GM bank is looked up like any other
    });
    // The two entries for `twice` differ in target, so neither can be chosen and the timbre counts
    // as ambiguous. The 100-byte copy is found, but its size blocker makes it unusable.
    std::vector<ProjectObjectSnapshot> snapshots{
        programSnapshot(twice, program(17, 1)),
        programSnapshot(twice, program(17, 2)),
        programSnapshot(blockedCopy, program(17, 3), 100),
        programSnapshot(combiTarget, {PCGObjectKind::combi, 9, 3}),
        programSnapshot(internalTarget, program(3, 4)),
        programSnapshot(viaBoth, program(17, 7)),
    };
    // `viaBoth` also has a snapshot, to show which of the two wins. The last placement names the
    // right program under a foreign source version, so timbre 0 must stay unmapped.
    const std::vector<TargetPlacement> references{placement(badReference, program(6, 0)),
                                                  placement(viaBoth, program(2, 8)),
                                                  placement(program(20, 0), program(19, 0), UUID::random())};
    const ProjectCombiReferencePlan plan = ProjectCombiReferencePlan::prepare(combi, snapshots, references);
    // Eleven timbres less the muted one and the EXT one. The nine split into seven blockers and
    // two remaps.
    EXPECT_EQ(plan.requiredTimbreCount, 9);
    EXPECT_EQ(plan.blockers, (std::vector<std::string>{
                                 "Timbre 1: Program-Zuordnung fehlt oder ist nicht eindeutig",
                                 "Timbre 5: Program-Zuordnung fehlt oder ist nicht eindeutig",
                                 "Timbre 6: Program-Kopie nicht vom Schreibprofil unterstützt",
                                 // A snapshot aimed at a combi or an internal bank already has a
                                 // writer blocker, which is reported first.
                                 "Timbre 7: Program-Kopie nicht vom Schreibprofil unterstützt",
                                 "Timbre 8: Program-Kopie nicht vom Schreibprofil unterstützt",
                                 "Timbre 9: ungültiges Program-Ziel",
                                 "Timbre 11: Program-Zuordnung fehlt oder ist nicht eindeutig",
                             }));
    // The GM program is listed although its address stays the same and no placement names it. For
    // timbre 9 the reference target (2, 8) takes precedence over the snapshot's (17, 7).
    EXPECT_EQ(plan.remaps, (std::vector<PCGCombiProgramRemap>{{1, program(10, 5), program(10, 5)},
                                                              {9, viaBoth, program(2, 8)}}));
    // Two timbres did resolve, yet a partly renumbered record is not handed out.
    EXPECT_FALSE(plan.preparedCombiBytes.has_value());
}

TEST(ProjectCombiReferencePlan, SnapshotsThatAreNoCombiRecordGiveAnEmptyPlan) {
    const ProjectObjectSnapshot allOff = combiSnapshot({});
    const ProjectCombiReferencePlan off = ProjectCombiReferencePlan::prepare(allOff, {}, {});
    EXPECT_EQ(off.requiredTimbreCount, 0);
    // Also proves that bytes are present: a combi with nothing to map is prepared unchanged,
    // unlike the rejected snapshots below, which get no bytes at all.
    EXPECT_EQ(off.preparedCombiBytes, allOff.sourceBytes);

    ProjectObjectSnapshot shortCombi = combiSnapshot({{0, program(20, 0)}});
    // Only the target is one byte short; the source record is intact and its timbre 0 has no
    // placement. A plan that read the timbres anyway would report a count of 1 and a blocker.
    shortCombi.targetBytes.pop_back();
    for (const ProjectObjectSnapshot& snapshot :
         {shortCombi, programSnapshot(program(17, 0), program(17, 0))}) {
        const ProjectCombiReferencePlan plan = ProjectCombiReferencePlan::prepare(snapshot, {}, {});
        EXPECT_EQ(plan.id, snapshot.id());
        EXPECT_TRUE(plan.remaps.empty() && plan.blockers.empty() && !plan.preparedCombiBytes);
        EXPECT_EQ(plan.requiredTimbreCount, 0);
    }
}

// The first half compares blocker lists including their order, with size before address. The
// second half checks which objects a preparation counts as blocked.
TEST(ProjectObjectPreparation, WriterBlockersAndBlockedObjects) {
    const char* const size = "Datensatzgröße liegt außerhalb des belegten Schreibprofils";
    const char* const address = "Quell- oder Zieladresse liegt außerhalb des Schreibprofils";
    struct Case {
        const char* name;
        ProjectObjectSnapshot snapshot;
        std::vector<std::string> blockers;
    };
    const std::vector<Case> cases{
        {"a writable program", programSnapshot(program(17, 0), program(18, 0)), {}},
        {"a short program record", programSnapshot(program(17, 0), program(18, 0), 4959), {size}},
        {"an internal target bank", programSnapshot(program(17, 0), program(3, 0)), {address}},
        {"a program placed as a combi",
         programSnapshot(program(17, 0), {PCGObjectKind::combi, 8, 0}),
         {address}},
        {"both", programSnapshot(program(6, 0), program(17, 0), 7810), {size, address}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.snapshot.writerBlockers(), c.blockers) << c.name;
    }

    ProjectObjectPreparation preparation;
    const ProjectObjectSnapshot planned = combiSnapshot({});
    const ProjectObjectSnapshot blockedPlan = combiSnapshot({{0, program(20, 0)}});
    // Has the same bytes as `planned` but its own resource id, so the plan made for `planned` does
    // not cover it.
    const ProjectObjectSnapshot unplanned = combiSnapshot({});
    preparation.snapshots = {cases[0].snapshot, cases[1].snapshot, planned, blockedPlan, unplanned};
    preparation.combiPlans = {ProjectCombiReferencePlan::prepare(planned, {}, {}),
                              ProjectCombiReferencePlan::prepare(blockedPlan, {}, {})};
    // Counted are the short program, the combi whose timbre 0 has no placement, and the combi
    // without a plan. The writable program and `planned` are not.
    EXPECT_EQ(preparation.blockedObjectCount(), 3);
}

} // namespace
} // namespace tessaro
