/*
 * Checks how a choice of programs is cleared out of a whole-set project, from the usage report to
 * the committed document. A report is made for the chosen slots, prepare turns it into a plan with
 * a result for each program and the project as it would be stored, and apply writes that project
 * to the document. The set on disk and the project in memory are separate: a change goes through
 * the set, and the project it returns must replace the fixture's one before the next report is
 * made.
 */
#include "Document/WholeSetMergeError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/Printers.h"
#include "Tests/Support/WholeSetProjectFixture.h"
#include "Usage/TargetProgramCleanup.h"
#include "Usage/TargetUsageInspector.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

using test::cmb;
using test::prg;

// Expected for an empty choice, for a report of another project and for a plan applied a second
// time, so the sentence alone does not tell these cases apart.
const std::string kCleanupStalePlan =
    "Das Zielset hat sich seit der Prüfung geändert. Bitte die Aktion mit dem aktuellen Stand erneut starten.";
const std::string kCleanupNotABaseProgram =
    "Importierte oder nicht mehr vorhandene Programs bitte über die Bibliothek löschen.";

// Wraps programs as primary usage addresses, the form the inspector takes, keeping their order and
// any duplicates.
std::vector<TargetUsageAddress> cleanupSlots(const std::vector<PCGObjectAddress>& programs) {
    std::vector<TargetUsageAddress> addresses;
    for (const PCGObjectAddress& program : programs) {
        addresses.push_back(TargetUsageAddress::primary(program));
    }
    return addresses;
}

// The blocking list holds positions in the references list and not the uses themselves, so each
// reason is looked up there. A program that nothing blocks gives an empty list.
std::vector<std::string> cleanupBlockers(const TargetProgramCleanupResult& result) {
    std::vector<std::string> reasons;
    for (const std::size_t position : result.usage.blocking) {
        reasons.push_back(result.usage.references[position].reason.str());
    }
    return reasons;
}

class TargetProgramCleanupTest : public testing::Test {
protected:
    // Reads the project member at the time of the call, so a case that assigns a changed project
    // gets a report on that one.
    TargetUsageReport report(const std::vector<PCGObjectAddress>& programs) const {
        return TargetUsageInspector::inspect(cleanupSlots(programs), project);
    }

    // The two iterators in braces build a vector from the range, so the report covers exactly the
    // chosen programs in the set's order. Report and plan share one project here; cases that need
    // a mismatch call TargetProgramCleanup::prepare themselves.
    TargetProgramCleanupPlan prepare(const std::set<PCGObjectAddress>& programs, bool turnTimbresOff) const {
        return TargetProgramCleanup::prepare(programs, report({programs.begin(), programs.end()}), turnTimbresOff,
                                             project);
    }

    // Must stay declared before project, whose initializer loads from it.
    test::OpenedCleanupSet set{test::cleanupBase()};
    KronosProject project = set.load();
};

TEST_F(TargetProgramCleanupTest, AProgramAndItsDrumTrackGoTogetherButTheDrumTrackNotAlone) {
    // Asking about 17:11 alone also brings in 17:10, the program whose drum track plays it.
    EXPECT_EQ(TargetProgramCleanup::candidates(report({prg(17, 11)})), (std::vector{prg(17, 10), prg(17, 11)}));

    // The drum track of 17:10 blocks 17:11 only as long as 17:10 stays. With both chosen, the use
    // remains among the references but is no longer a blocker.
    const TargetProgramCleanupPlan both = prepare({prg(17, 10), prg(17, 11)}, false);
    // Ends the case on a wrong count, because the lines below index into results.
    ASSERT_EQ(both.results.size(), 2u);
    EXPECT_TRUE(both.results[0].removable);
    EXPECT_TRUE(both.results[1].removable);
    EXPECT_EQ(both.removableCount(), 2u);
    EXPECT_TRUE(both.results[1].usage.blocking.empty());
    EXPECT_FALSE(both.results[1].usage.references.empty()) << "the use is still reported";
    EXPECT_EQ(both.prepared.removedPrograms, (std::vector{prg(17, 10), prg(17, 11)}));
    // The releases include both removed slots and 17:7, which a library sound holds. Membership
    // and order are checked separately, so further released slots may stand between these.
    const std::vector<PCGObjectAddress>& released = both.prepared.exportSettings->availableAddresses;
    for (const PCGObjectAddress& address : {prg(17, 7), prg(17, 10), prg(17, 11)}) {
        EXPECT_NE(std::ranges::find(released, address), released.end()) << address.index;
    }
    EXPECT_TRUE(std::ranges::is_sorted(released));

    const TargetProgramCleanupPlan alone = prepare({prg(17, 11)}, false);
    ASSERT_EQ(alone.results.size(), 1u);
    EXPECT_FALSE(alone.results[0].removable);
    ASSERT_EQ(alone.results[0].usage.blocking.size(), 1u);
    EXPECT_EQ(alone.results[0].usage.blocker(0).owner, prg(17, 10));
    EXPECT_TRUE(alone.results[0].usage.blocker(0).reason.view().starts_with("Drum-Track-Zuordnung"));
    EXPECT_EQ(alone.prepared.removedPrograms, project.removedPrograms);
    const Bytes before = set.document();
    TargetProgramCleanup::apply(alone, set.projectURL);
    EXPECT_EQ(set.document(), before) << "a plan that removes nothing writes nothing";
}

TEST_F(TargetProgramCleanupTest, CombiTimbresBlockUnlessTheyAreSwitchedOffAndSetListSlotsAlways) {
    // Three timbres play 17:6 and each of them is a blocker of its own. They are not to be
    // switched off here, so none is counted in timbreCount although the uses are known.
    const TargetProgramCleanupPlan kept = prepare({prg(17, 6)}, false);
    EXPECT_FALSE(kept.results[0].removable);
    EXPECT_EQ(cleanupBlockers(kept.results[0]).size(), 3u);
    EXPECT_TRUE(kept.timbres.empty());
    EXPECT_EQ(kept.results[0].timbreCount, 0u);

    // Switching off helps against timbres but not against set-list slots, and the refused 17:5
    // does not hold back 17:6. The three timbres lie in two combis and take one edit each, hence 2
    // combis and 3 edits.
    const TargetProgramCleanupPlan off = prepare({prg(17, 5), prg(17, 6)}, true);
    ASSERT_EQ(off.results.size(), 2u);
    EXPECT_FALSE(off.results[0].removable) << "set list 1 plays 17:5";
    EXPECT_EQ(cleanupBlockers(off.results[0]), (std::vector<std::string>{"Setlist Setlist 001 · Slot 0"}));
    EXPECT_TRUE(off.results[1].removable);
    EXPECT_TRUE(off.results[1].usage.blocking.empty());
    EXPECT_EQ(off.results[1].timbreCount, 3u);
    EXPECT_EQ(off.timbres.size(), 3u);
    EXPECT_EQ(off.combiCount(), 2u);
    EXPECT_EQ(off.prepared.combiEdits.size(), 3u);
    EXPECT_EQ(off.prepared.removedPrograms, (std::vector{prg(17, 6)}));
}

TEST_F(TargetProgramCleanupTest, RefusesChoicesThatAreNoCandidateBaseProgramsOfThisProject) {
    // An empty choice is refused before anything is read, even a base that is gone.
    KronosProject unreadable = project;
    unreadable.sources.front().pcgLocationHint = "/nonexistent/BASE.PCG";
    const TargetUsageReport seen = report({prg(17, 20)});
    EXPECT_EQ(test::caughtSentence([&] { TargetProgramCleanup::prepare({}, seen, false, unreadable); }), kCleanupStalePlan);
    // Differs from a fitting report in the project id alone, so the id must be what causes the
    // refusal.
    TargetUsageReport foreign = seen;
    foreign.projectID = UUID::random();
    EXPECT_EQ(test::caughtSentence([&] { TargetProgramCleanup::prepare({prg(17, 20)}, foreign, false, project); }),
              kCleanupStalePlan);

    // A library sound's slot, a removed program's slot, a released program that uses no drum track.
    EXPECT_EQ(test::caughtSentence([&] { prepare({prg(17, 7)}, false); }), kCleanupNotABaseProgram);
    // The returned project has to be assigned: the calls below report on and prepare from the
    // member, which would otherwise still have 17:9 and not release 17:20.
    project = set.change([](KronosProject& stored) {
        stored.removedPrograms = {prg(17, 9)};
        stored.exportSettings->availableAddresses.push_back(prg(17, 20));
    });
    EXPECT_EQ(test::caughtSentence([&] { prepare({prg(17, 9)}, false); }), kCleanupNotABaseProgram);
    EXPECT_EQ(test::caughtSentence([&] { prepare({prg(17, 20)}, false); }), kCleanupNotABaseProgram);
}

TEST_F(TargetProgramCleanupTest, ApplyCommitsTheRemovalsWithoutTheirRelocationsOnce) {
    // Program 17:20 lies at 17:100, whose own program is removed.
    project = set.change([](KronosProject& stored) {
        stored.removedPrograms = {prg(17, 100)};
        stored.libraryRelocations = {{prg(17, 20), prg(17, 100)}};
    });
    // The choice names places, while the removals name base programs. Choosing 17:100 therefore
    // adds 17:20, the program lying there; 17:100 was in the list already, and with 17:21 that
    // makes three. The relocation goes together with the program it moved.
    const TargetProgramCleanupPlan plan = prepare({prg(17, 100), prg(17, 21)}, false);
    EXPECT_EQ(plan.removableCount(), 2u);
    EXPECT_EQ(plan.prepared.removedPrograms, (std::vector{prg(17, 20), prg(17, 21), prg(17, 100)}));
    EXPECT_TRUE(plan.prepared.libraryRelocations.empty());
    TargetProgramCleanup::apply(plan, set.projectURL);
    EXPECT_EQ(set.load(), plan.prepared);
    const Bytes committed = set.document();
    // The stored project is now the prepared one and not the one the plan started from, so the
    // same plan no longer fits and the document must keep its bytes.
    EXPECT_EQ(test::caughtSentence([&] { TargetProgramCleanup::apply(plan, set.projectURL); }), kCleanupStalePlan);
    EXPECT_EQ(set.document(), committed);
}

} // namespace
} // namespace tessaro
