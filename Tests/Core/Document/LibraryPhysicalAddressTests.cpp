/*
 * Checks how a library object, named by source and address, is traced to the address it finally
 * occupies, and how a position is traced back to the base object that sits there. libraryPhysical
 * follows redirects first and then applies removals, relocations and added entries; baselineOwner
 * answers the reverse question for the base alone. isLibraryAlias tells whether a redirect starts
 * at an object. Each test fills the lists of a project by hand and asks these functions, which
 * share no other state.
 */
#include "Document/LibraryPhysicalAddress.h"
#include "PCG/PCGSetListLayout.h"
#include "PCG/TargetPlanError.h"
#include "Tests/Support/PCGFixture.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace tessaro {
namespace {

// Fixed ids that differ in the last byte only, so results are the same on every run.
UUID uuid(std::uint8_t last) {
    UUID::Value value{};
    value[0] = 0xC0;
    value[15] = last;
    return UUID(value);
}

const UUID base = uuid(1);
const UUID other = uuid(2);

using test::combi;
using test::program;

// Builds an entry whose identity comes from its slot record, while target says where the object is
// placed. For added(other, combi(0, 9), combi(8, 0)), bytes 24 to 26 become 0, 0 and 9, and the
// entry sits at combi 8:0. The record needs its full length, because an entry with a record of
// another size has no usable identity.
LibraryEntry added(const UUID& source, const PCGObjectAddress& address, const PCGObjectAddress& target) {
    LibraryEntry entry;
    entry.slot.id = UUID::random();
    entry.slot.sourceID = source;
    entry.slot.rawSlot.assign(PCGSetListLayout::kSlotRecordBytes, 0);
    entry.slot.rawSlot[24] = address.kind == PCGObjectKind::combi ? 0 : 1;
    entry.slot.rawSlot[25] = static_cast<std::uint8_t>(address.bankID);
    entry.slot.rawSlot[26] = static_cast<std::uint8_t>(address.index);
    entry.target = target;
    return entry;
}

KronosProject wholeSetProject() {
    KronosProject project;
    project.fullSetBaseSourceID = base;
    return project;
}

// A cycle must end in a TargetPlanError, neither in an endless loop nor in an empty result, which
// already means that the object has no place.
void expectCycle(const KronosProject& project, const LibraryObjectID& id, const char* what) {
    try {
        libraryPhysical(project, id);
        ADD_FAILURE() << what << ": resolved";
    } catch (const TargetPlanError& error) {
        EXPECT_EQ(error.errorCase(), TargetPlanError::Case::invalidPinnedAddress) << what;
    }
}

TEST(LibraryPhysicalAddress, RedirectsLeadToRelocatedEntriesOrOwnAddresses) {
    KronosProject project = wholeSetProject();
    project.libraryRelocations = {{program(17, 3), program(18, 10)}};
    // Starting from program 0:5 of the other source, the chain runs to base 17:0, then to base
    // 17:3, and only there does the relocation give 18:10.
    project.libraryRedirects = {
        {std::nullopt, program(17, 0), {base, program(17, 3)}}, // base A → base B, which moved to U-B 010
        {other, program(0, 5), {base, program(17, 0)}},         // into that chain from another source
        {std::nullopt, combi(7, 1), {other, combi(0, 9)}},      // base combi → an added sound
    };
    project.libraryEntries = {
        added(other, combi(0, 9), combi(8, 0)),
        added(other, combi(0, 9), combi(9, 0)), // the same identity twice: the first decides
        added(other, program(2, 2), program(20, 0)),
    };
    struct Row {
        LibraryObjectID id;
        std::optional<PCGObjectAddress> physical;
        const char* what;
    };
    // An object with no rule of its own keeps its address if it belongs to the base, and has no
    // place at all if it belongs to another source.
    const std::vector<Row> rows = {
        {{base, program(17, 0)}, program(18, 10), "redirect to a relocated base program"},
        {{other, program(0, 5)}, program(18, 10), "two redirects, then the relocation"},
        {{base, combi(7, 1)}, combi(8, 0), "redirect to an added sound, first entry"},
        {{other, program(2, 2)}, program(20, 0), "added sound"},
        {{base, program(17, 3)}, program(18, 10), "relocated base program"},
        {{base, program(0, 7)}, program(0, 7), "untouched base program"},
        {{other, program(2, 3)}, std::nullopt, "sound of another source never added"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(libraryPhysical(project, row.id), row.physical) << row.what;
    }
}

TEST(LibraryPhysicalAddress, RedirectCyclesAreRefused) {
    KronosProject project = wholeSetProject();
    project.libraryRedirects = {
        {std::nullopt, program(17, 0), {base, program(17, 1)}},
        {std::nullopt, program(17, 1), {base, program(17, 0)}},
        {std::nullopt, program(17, 2), {base, program(17, 2)}},
        {other, program(0, 0), {base, program(17, 0)}},
    };
    expectCycle(project, {base, program(17, 0)}, "A to B to A");
    expectCycle(project, {base, program(17, 2)}, "a redirect to itself");
    // This chain enters the loop at 17:0 and never returns to its start. Comparing each step with
    // the starting object alone would miss the cycle.
    expectCycle(project, {other, program(0, 0)}, "a chain running into a cycle");
}

TEST(LibraryPhysicalAddress, BaseRulesComeBeforeEntries) {
    KronosProject project = wholeSetProject();
    project.libraryRelocations = {{program(19, 4), program(19, 5)}};
    project.removedPrograms = {program(19, 4)};
    project.removedCombis = {program(21, 0)}; // the removal lists are consulted whatever their kind
    project.libraryEntries = {
        added(other, program(0, 1), program(17, 0)), // targets the untouched base address 17:000
        added(base, program(0, 9), program(17, 1)),  // names the base source itself
    };

    // Removal wins over relocation for the object, while its old place still names it as owner.
    EXPECT_EQ(libraryPhysical(project, {base, program(19, 4)}), std::nullopt);
    // The two functions answer differently on purpose of the rules tested here: the removed object
    // has no address, yet position 19:5 still counts as its own.
    EXPECT_EQ(baselineOwner(project, program(19, 5)), program(19, 4));

    EXPECT_EQ(libraryPhysical(project, {base, program(21, 0)}), std::nullopt);
    // The entry placed at 17:0 does not change the address of the base object, but the next line
    // shows that the position no longer belongs to the base.
    EXPECT_EQ(libraryPhysical(project, {base, program(17, 0)}), program(17, 0));
    EXPECT_EQ(baselineOwner(project, program(17, 0)), std::nullopt);
    // For an object of the base source the entry is not consulted, so the answer is its own
    // address 0:9 and not the entry's target 17:1.
    EXPECT_EQ(libraryPhysical(project, {base, program(0, 9)}), program(0, 9));
}

TEST(LibraryPhysicalAddress, RedirectWithoutSourceNeedsAWholeSetBase) {
    KronosProject project;
    project.libraryRedirects = {{std::nullopt, program(17, 0), {other, program(0, 1)}}};
    project.libraryEntries = {added(other, program(0, 1), program(20, 0))};
    // With no base set, a redirect without a source belongs to nobody, so no id matches it, not
    // even that of the project.
    for (const UUID& source : {base, other, project.id}) {
        EXPECT_FALSE(isLibraryAlias(project, source, program(17, 0)));
        EXPECT_EQ(libraryPhysical(project, {source, program(17, 0)}), std::nullopt);
    }

    project.fullSetBaseSourceID = base;
    EXPECT_TRUE(isLibraryAlias(project, base, program(17, 0)));
    EXPECT_FALSE(isLibraryAlias(project, other, program(17, 0)));
    EXPECT_EQ(libraryPhysical(project, {base, program(17, 0)}), program(20, 0));

    // A source named in the redirect takes precedence over the base, so the base loses the alias
    // at once.
    project.libraryRedirects[0].sourceID = other;
    EXPECT_FALSE(isLibraryAlias(project, base, program(17, 0)));
    EXPECT_TRUE(isLibraryAlias(project, other, program(17, 0)));
}

TEST(LibraryPhysicalAddress, BaselineOwnerOfAPosition) {
    KronosProject project = wholeSetProject();
    project.libraryEntries = {added(other, combi(0, 1), combi(7, 0))};
    project.libraryRelocations = {{combi(7, 0), combi(7, 9)}, {combi(7, 1), combi(7, 2)}};
    project.removedCombis = {combi(7, 2), combi(7, 3)};
    struct Row {
        PCGObjectAddress at;
        std::optional<PCGObjectAddress> owner;
        const char* what;
    };
    // Entries and relocations into a position decide before removals do: combi 7:2 is on the
    // removal list, yet it is owned by 7:1, which moved there. The last row shows that the kind is
    // part of the comparison.
    const std::vector<Row> rows = {
        {combi(7, 0), std::nullopt, "an added sound sits there"},
        {combi(7, 9), combi(7, 0), "relocated into"},
        {combi(7, 2), combi(7, 1), "relocated into, removal lists not consulted"},
        {combi(7, 1), std::nullopt, "its base object moved away"},
        {combi(7, 3), std::nullopt, "removed"},
        {combi(7, 4), combi(7, 4), "untouched"},
        {program(7, 3), program(7, 3), "a program at the numbers of a removed combi"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(baselineOwner(project, row.at), row.owner) << row.what;
    }
}

} // namespace
} // namespace tessaro
