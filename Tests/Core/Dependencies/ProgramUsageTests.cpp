/*
 * Table-driven checks of two lookups: whether a project plays a given program of a given source,
 * and which programs a list of set-list positions plays. Each hasPerformance row builds its own
 * project through small lambdas and varies one property from a matching slot, so a failing row
 * points at the rule that broke. The performanceTargets rows share one flat slot table and differ
 * in the positions asked for or in how much of the table is passed.
 */
#include "Dependencies/ProgramUsage.h"
#include "Tests/Support/ProjectFixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <tuple>
#include <unordered_set>
#include <vector>

namespace tessaro {
namespace {

using namespace test::ProjectFixture;

// The rows that expect a match use this address. setlistTable spells out the same 17/5, so a
// change here has to be made there too.
const PCGObjectAddress kProgram{PCGObjectKind::program, 17, 5};

TEST(ProgramUsage, HasPerformanceOnlyWhereASlotOfTheSourceSelectsTheProgram) {
    const UUID source = UUID::random();
    const UUID other = UUID::random();
    // Every project starts with one empty draft set list, because the change callbacks index
    // draftSetlists[0] without adding one.
    const auto projectWith = [](std::function<void(KronosProject&)> change) {
        KronosProject project;
        project.draftSetlists.push_back({UUID::random(), "Live", {}, {}});
        change(project);
        return project;
    };
    const auto slotOf = [](const UUID& from, const PCGObjectAddress& plays) {
        return sourceSlot(from, "Slot", 0, 0, playing(plays));
    };
    const std::vector<std::tuple<const char*, KronosProject, bool>> cases{
        {"a program slot",
         projectWith([&](KronosProject& p) { p.draftSetlists[0].slots.push_back(slotOf(source, kProgram)); }),
         true},
        {"the whole-set base without slots",
         projectWith([&](KronosProject& p) { p.fullSetBaseSourceID = source; }), true},
        {"another source's slot",
         projectWith([&](KronosProject& p) { p.draftSetlists[0].slots.push_back(slotOf(other, kProgram)); }),
         false},
        {"a combi slot of the same bank and index", projectWith([&](KronosProject& p) {
             p.draftSetlists[0].slots.push_back(slotOf(source, {PCGObjectKind::combi, 17, 5}));
         }),
         false},
        {"another index", projectWith([&](KronosProject& p) {
             p.draftSetlists[0].slots.push_back(slotOf(source, {PCGObjectKind::program, 17, 6}));
         }),
         false},
        {"a 541-byte record", projectWith([&](KronosProject& p) {
             // The slot starts out as a full match, and removing one byte from its record turns
             // the result to false. The 543-byte row does the same from the other side, so the
             // length must be exact and not merely sufficient.
             DraftSlot slot = slotOf(source, kProgram);
             slot.rawSlot.pop_back();
             p.draftSetlists[0].slots.push_back(slot);
         }),
         false},
        {"a 543-byte record", projectWith([&](KronosProject& p) {
             DraftSlot slot = slotOf(source, kProgram);
             slot.rawSlot.push_back(0);
             p.draftSetlists[0].slots.push_back(slot);
         }),
         false},
        {"a song slot", projectWith([&](KronosProject& p) {
             // Bank and index stay those of kProgram and the kind alone changes to 2, so the false
             // result comes from the kind and not from the address.
             test::FixtureSlotControl song = playing(kProgram);
             song.kind = 2;
             p.draftSetlists[0].slots.push_back(sourceSlot(source, "Song", 0, 0, song));
         }),
         false},
        {"a library entry's slot", projectWith([&](KronosProject& p) {
             // The entry's second address, program 20/0, is not the one searched for. The true
             // result therefore comes from the slot stored in the entry.
             p.libraryEntries.push_back({slotOf(source, kProgram), {PCGObjectKind::program, 20, 0}});
         }),
         true},
        {"another source as base", projectWith([&](KronosProject& p) { p.fullSetBaseSourceID = other; }),
         false},
    };
    for (const auto& [name, project, expected] : cases) {
        EXPECT_EQ(ProgramUsage::hasPerformance(kProgram, source, project), expected) << name;
    }
}

// A whole set-list table with set list 3 holding program 17/5 in slots 0–2, combi 7/1 in slot 3 and a song
// in slot 4.
std::vector<PCGSlotSummary> setlistTable() {
    // The table is flat: a position lies at set list * 128 + slot, so set list 3 slot 2 is element
    // 386. Elements not assigned below keep no reference, and that includes the song at 3/4.
    std::vector<PCGSlotSummary> slots(128 * 128);
    for (int slot = 0; slot < 3; ++slot) {
        slots[3 * 128 + slot].reference = PCGObjectReference{PCGObjectKind::program, 17, 5, "P"};
    }
    slots[3 * 128 + 3].reference = PCGObjectReference{PCGObjectKind::combi, 7, 1, "C"};
    // 127 * 128 + 127 = 16383 is the last element, which gives the boundary row something to find.
    slots[127 * 128 + 127].reference = PCGObjectReference{PCGObjectKind::program, 20, 9, std::nullopt};
    return slots;
}

TEST(ProgramUsage, PerformanceTargetsAreTheProgramsAtTheGivenPositions) {
    const std::vector<PCGSlotSummary> table = setlistTable();
    using Positions = std::vector<CompactSlotMapping>;
    using Programs = std::unordered_set<PCGObjectAddress>;
    // Positions without a program or outside the table add nothing and raise no error: {128, 0}
    // would be element 16384, one past the end. The shortened table has 3 * 128 + 1 = 385
    // elements, so {3, 0} at 384 is still read while {3, 1} at 385 is skipped. Results are sets,
    // so three slots of one program yield one address.
    const std::vector<std::tuple<const char*, std::vector<PCGSlotSummary>, Positions, Programs>> cases{
        {"three slots of one program", table, {{3, 0}, {3, 1}, {3, 2}}, {kProgram}},
        {"a combi, a song and an empty slot", table, {{3, 3}, {3, 4}, {0, 0}}, {}},
        {"the last position", table, {{127, 127}}, {{PCGObjectKind::program, 20, 9}}},
        {"positions outside the table", table, {{128, 0}, {-1, 5}, {3, 128}, {3, -1}}, {}},
        {"a table too short for the position",
         std::vector(table.begin(), table.begin() + 3 * 128 + 1),
         {{3, 0}, {3, 1}},
         {kProgram}},
    };
    for (const auto& [name, slots, positions, expected] : cases) {
        EXPECT_EQ(ProgramUsage::performanceTargets(slots, positions), expected) << name;
    }
}

} // namespace
} // namespace tessaro
