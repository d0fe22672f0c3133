/*
 * Checks when a project counts as having additions to its whole-set base. Each row of the table
 * alters a fresh project whose slots come from the base and names the expected answer. A slot,
 * library entry or secondary library entry from elsewhere counts, but not when no base is set.
 */
#include "Document/WholeSetMergePlan.h"
#include "Tests/Support/ProjectFixture.h"

#include <functional>
#include <gtest/gtest.h>

namespace tessaro {
namespace {

using namespace test::ProjectFixture;

TEST(WholeSetMergePlan, HasAdditionsOnlyWithABaseAndSomethingFromElsewhere) {
    const UUID base = UUID::random();
    const UUID other = UUID::random();
    const auto project = [&](std::function<void(KronosProject&)> change) {
        KronosProject result;
        result.fullSetBaseSourceID = base;
        // The base slot in this first setlist must not count. The second setlist starts empty and
        // is reached by the rows as index 1, so both must stay, in this order.
        result.draftSetlists.push_back({UUID::random(), "Live", {sourceSlot(base, "Base", 0, 0)}, {}});
        result.draftSetlists.push_back({UUID::random(), "Leer", {}, {}});
        change(result);
        return result;
    };
    const std::vector<std::tuple<const char*, KronosProject, bool>> cases{
        {"only base slots", project([](KronosProject&) {}), false},
        {"no base", project([&](KronosProject& p) {
             // The slot added next is the one that counts in the following row; without a base it
             // does not.
             p.fullSetBaseSourceID.reset();
             p.draftSetlists[1].slots.push_back(sourceSlot(other, "Other", 0, 1));
         }),
         false},
        {"a slot of another source", project([&](KronosProject& p) {
             p.draftSetlists[1].slots.push_back(sourceSlot(other, "Other", 0, 1));
         }),
         true},
        {"a library entry", project([&](KronosProject& p) {
             p.libraryEntries.push_back({sourceSlot(other, "Other", 0, 1), {PCGObjectKind::program, 17, 0}});
         }),
         true},
        {"an empty secondary library",
         project([&](KronosProject& p) { p.secondaryLibrary = SecondaryLibraryState{base}; }), false},
        {"a secondary library entry", project([&](KronosProject& p) {
             SecondaryLibraryState state{base};
             // The row before shows that a secondary library without entries is no addition, so
             // this entry makes the difference.
             state.entries.push_back({UUID::random(), {other, {}}, {}});
             p.secondaryLibrary = state;
         }),
         true},
        {"no slots at all", project([](KronosProject& p) { p.draftSetlists.clear(); }), false},
    };
    for (const auto& [name, value, expected] : cases) {
        EXPECT_EQ(WholeSetMergePlan::hasAdditions(value), expected) << name;
    }
}

} // namespace
} // namespace tessaro
