#include "Dependencies/ProgramUsage.h"
#include "Tests/Support/ProjectFixture.h"

#include <functional>
#include <gtest/gtest.h>

namespace tessaro {
namespace {

using namespace test::ProjectFixture;

const PCGObjectAddress kProgram{PCGObjectKind::program, 17, 5};

TEST(ProgramUsage, HasPerformanceOnlyWhereASlotOfTheSourceSelectsTheProgram) {
    const UUID source = UUID::random();
    const UUID other = UUID::random();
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
             test::FixtureSlotControl song = playing(kProgram);
             song.kind = 2;
             p.draftSetlists[0].slots.push_back(sourceSlot(source, "Song", 0, 0, song));
         }),
         false},
        {"a library entry's slot", projectWith([&](KronosProject& p) {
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

} // namespace
} // namespace tessaro
