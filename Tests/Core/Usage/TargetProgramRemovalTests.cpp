/*
 * Checks the removal of a single program from a whole-set project, from the plan that lists its
 * uses to the document that apply writes. For a slot that holds no program of the base prepare
 * throws at once, but for a program in use it returns a plan whose canRemove is false, and apply
 * refuses that plan. A successful apply marks the program as removed, drops its relocation and
 * releases the place where it lay. A plan fits one stored state, so applying it twice is refused.
 */
#include "Document/ProjectExportSettingsBuilders.h"
#include "Document/WholeSetMergeError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/Printers.h"
#include "Tests/Support/WholeSetProjectFixture.h"
#include "Usage/TargetProgramRemoval.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

using test::cmb;
using test::prg;

const std::string kRemovalStillNeededText = "Dieses Program wird noch verwendet oder muss über die Bibliothek gelöscht werden.";

class TargetProgramRemovalTest : public testing::Test {
protected:
    // Declared before project because project is loaded from it.
    test::OpenedCleanupSet set{test::cleanupBase()};
    KronosProject project = set.load();
};

TEST_F(TargetProgramRemovalTest, RefusesSlotsNotHeldByAProgramOfTheBase) {
    // A changed copy in memory is enough, as prepare itself refuses and nothing is applied.
    KronosProject removed = project;
    removed.removedPrograms = {prg(17, 9)};
    // In turn a program of bank 0, a combi, a slot held by a library sound and a slot whose base
    // program is removed. The pointers refer to projects that outlive the list.
    const std::vector<std::pair<PCGObjectAddress, const KronosProject*>> refused{
        {prg(0, 3), &project}, {cmb(7, 1), &project}, {prg(17, 7), &project}, {prg(17, 9), &removed}};
    for (const auto& entry : refused) {
        EXPECT_EQ(test::caughtSentence([&] { TargetProgramRemoval::prepare(entry.first, *entry.second); }),
                  "Importierte Programs bitte über die Bibliothek löschen.")
            << structuredText(entry.first);
    }
}

TEST_F(TargetProgramRemovalTest, AUsedProgramCannotGoButItsUseOfItselfDoesNotCount) {
    for (const PCGObjectAddress& used : {prg(17, 5), prg(17, 6)}) { // a set-list slot, combi timbres
        const TargetProgramRemovalPlan plan = TargetProgramRemoval::prepare(used, project);
        EXPECT_FALSE(plan.canRemove()) << used.index;
        EXPECT_FALSE(plan.usage.blocking.empty());
        // Unlike the clean-up of several programs, where applying a plan without removals quietly
        // writes nothing, apply throws here. The bytes show that it does so before changing the
        // document.
        const Bytes before = set.document();
        EXPECT_EQ(test::caughtSentence([&] { TargetProgramRemoval::apply(plan, set.projectURL); }), kRemovalStillNeededText);
        EXPECT_EQ(set.document(), before);
    }
    // The one use of 17:12 has 17:12 itself as owner. It is listed but does not block, since it
    // disappears with the program.
    const TargetProgramRemovalPlan own = TargetProgramRemoval::prepare(prg(17, 12), project);
    EXPECT_TRUE(own.canRemove());
    ASSERT_EQ(own.usage.references.size(), 1u);
    EXPECT_EQ(own.usage.references[0].owner, prg(17, 12));
}

TEST_F(TargetProgramRemovalTest, ApplyRemovesTheProgramAndReleasesItsSlotWithEveryLibraryTarget) {
    // Program 17:20 lies at 17:100, whose own program is removed; the project has neither export settings
    // nor library sounds.
    const std::vector<LibraryEntry> library = project.libraryEntries;
    project = set.change([](KronosProject& stored) {
        stored.removedPrograms = {prg(17, 100)};
        stored.libraryRelocations = {{prg(17, 20), prg(17, 100)}};
        stored.exportSettings.reset();
        stored.libraryEntries.clear();
    });
    const TargetProgramRemovalPlan plan = TargetProgramRemoval::prepare(prg(17, 100), project);
    ASSERT_TRUE(plan.canRemove());
    // The export settings were reset, so the slot cannot count as released beforehand.
    EXPECT_FALSE(plan.usage.released);
    TargetProgramRemoval::apply(plan, set.projectURL);
    const KronosProject removed = set.load();
    // The plan was asked for the place 17:100, where base program 17:20 lies. So 17:20 joins the
    // removed programs, which held 17:100 before.
    EXPECT_EQ(removed.removedPrograms, (std::vector{prg(17, 20), prg(17, 100)}));
    EXPECT_TRUE(removed.libraryRelocations.empty());
    const SourceVersion base = set.base();
    // What gets released is the place 17:100, not the base address 17:20. With no settings to
    // extend, the result must equal newly built ones that release this slot alone.
    EXPECT_EQ(removed.exportSettings,
              ProjectExportSettingsBuilders::forWholeSetRelease(base, *base.archiveRelativePath, {prg(17, 100)}, {}));
    const Bytes committed = set.document();
    EXPECT_EQ(test::caughtSentence([&] { TargetProgramRemoval::apply(plan, set.projectURL); }),
              "Das Zielset hat sich seit der Prüfung geändert. Bitte die Aktion mit dem aktuellen Stand erneut "
              "starten.");
    EXPECT_EQ(set.document(), committed);

    // Settings present keep their other releases; with the library sound back, its released slot is listed
    // once among them, in order.
    const KronosProject withLibrary = set.change([&](KronosProject& stored) {
        stored.libraryEntries = library;
        stored.exportSettings->availableAddresses.insert(stored.exportSettings->availableAddresses.begin(),
                                                         prg(17, 7));
    });
    // The stored releases are 17:7 and 17:100 at this point. Removing 17:12 puts it between them,
    // and 17:7, already released and also the library sound's slot, must not appear twice.
    const TargetProgramRemovalPlan next = TargetProgramRemoval::prepare(prg(17, 12), withLibrary);
    TargetProgramRemoval::apply(next, set.projectURL);
    EXPECT_EQ(set.load().exportSettings->availableAddresses, (std::vector{prg(17, 7), prg(17, 12), prg(17, 100)}));
}

} // namespace
} // namespace tessaro
