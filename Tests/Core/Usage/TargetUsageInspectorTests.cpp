/*
 * Runs requests to release or withdraw target slots against a whole-set project stored on disk and
 * checks both the report that comes back and what ends up in the file. A request goes through
 * update, which gets the document path and the project state the caller last saw, and the stored
 * lists are then read by loading the project again. Inspect answers the same kind of question from
 * a project in memory. The tests step through one document, so within a test each step starts from
 * the releases left by the step before.
 */
#include "Document/WholeSetExportError.h"
#include "Document/WholeSetMergeError.h"
#include "Project/ProjectStore.h"
#include "Target/TargetInitSlots.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/Printers.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/WholeSetFixture.h"
#include "Tests/Support/WholeSetProjectFixture.h"
#include "Target/WholeSetReleases.h"
#include "Usage/TargetUsageInspector.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace Projects = test::ProjectFixture;
using test::cmb;
using test::kitAt;
using test::prg;
using test::sequenceAt;

using at = test::UsageAt;

// Label and blocked state of each result, in report order.
std::vector<std::pair<std::string, bool>> outcome(const TargetUsageReport& report) {
    std::vector<std::pair<std::string, bool>> rows;
    // Results are taken in the order the report holds them, so comparing these rows also checks
    // the sorting.
    for (const TargetUsageResult& result : report.results) {
        rows.emplace_back(result.address.label(), result.blocked());
    }
    return rows;
}

// Six addresses go in and five labels come out, because program 17:1 is given twice. The order is
// that of the label text, not of bank numbers or kinds: "U-A 001" precedes "U-AA 001" since a
// space sorts before a letter.
TEST(TargetUsageInspector, UniqueSortsDistinctSlotsByTheirLabels) {
    const std::vector<TargetUsageAddress> sorted = TargetUsageInspector::unique(
        {at(prg(24, 1)), at(kitAt(1, 2)), at(prg(17, 1)), at(sequenceAt(1, 0)), at(prg(17, 1)), at(cmb(7, 0))});
    std::vector<std::string> labels;
    for (const TargetUsageAddress& address : sorted) {
        labels.push_back(address.label());
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Combi U-A 000", "Drumkit U-A 002", "Program U-A 001",
                                                "Program U-AA 001", "WaveSequence U-A 000"}));
}

class TargetUsageInspectorTest : public testing::Test {
protected:
    TargetUsageInspectorTest() : set(test::wholeSetProject(baseID, {}), test::wholeSetReleaseBase()) {}

    // Reloads the project right before the call, so the state handed over matches the document and
    // the check for an outdated state lets the request through. A test that wants that refusal has
    // to call the inspector directly with an older project.
    TargetUsageReport update(std::vector<TargetUsageAddress> addresses, bool release) {
        const TargetUsageReport report =
            TargetUsageInspector::update(addresses, release, set.stored.document, set.stored.reload());
        return report;
    }

    // Reads the primary releases from the file rather than from a report. A project without export
    // settings gives an empty list, so here it looks the same as one whose releases were all
    // withdrawn.
    std::vector<PCGObjectAddress> stored() const {
        const KronosProject project = set.stored.reload();
        return project.exportSettings ? project.exportSettings->availableAddresses
                                      : std::vector<PCGObjectAddress>{};
    }

    // Has to stay declared above the set: members are initialised in declaration order, and the
    // set is built from this id.
    UUID baseID = UUID::random();
    test::StoredWholeSet set;
};

TEST_F(TargetUsageInspectorTest, InspectReportsTheRequestedSlotsAgainstTheStoredReleases) {
    const TargetUsageReport empty = TargetUsageInspector::inspect({}, set.stored.project);
    EXPECT_TRUE(empty.results.empty());
    EXPECT_EQ(empty.blockedCount(), 0u);
    EXPECT_FALSE(empty.applied);
    EXPECT_EQ(empty.projectID, set.stored.project.id);
    EXPECT_EQ(empty.sourceID, baseID);

    // Works on a copy, so the stored project keeps its base. Even a request for no slots at all is
    // refused once the base id is gone.
    KronosProject withoutBase = set.stored.project;
    withoutBase.fullSetBaseSourceID.reset();
    EXPECT_EQ(test::caughtSentence([&] { TargetUsageInspector::inspect({}, withoutBase); }),
              "Der vollständige ursprüngliche Zielbestand fehlt.");

    update({at(prg(17, 8))}, true);
    const KronosProject released = set.stored.reload();
    EXPECT_EQ(TargetUsageInspector::released(released), (TargetUsageSet{at(prg(17, 8))}));
    // Program 17:8 is asked for twice but gets one row. Sorted by label, the rows are kit 1:3,
    // program 17:5 and program 17:8, which is what the indexes 0, 1 and 2 below rely on.
    const TargetUsageReport report =
        TargetUsageInspector::inspect({at(prg(17, 8)), at(prg(17, 5)), at(prg(17, 8)), at(kitAt(1, 3))}, released);
    EXPECT_EQ(outcome(report), (std::vector<std::pair<std::string, bool>>{
                                   {"Drumkit U-A 003", false}, {"Program U-A 005", true}, {"Program U-A 008", false}}));
    EXPECT_EQ(report.blockedCount(), 1u);
    EXPECT_TRUE(report.results[2].released);
    EXPECT_FALSE(report.results[1].released);
    EXPECT_EQ(report.results[0].name, "Kit") << "a drum kit asked about names the secondary slots";
}

TEST_F(TargetUsageInspectorTest, UpdateKeepsOnlyWhatMayBeReleasedTogetherAndReportsWhatItDropped) {
    // Program 17:5, blocked when inspected in the test above, can go here because combi 7:1 is
    // released in the same request. The stored list puts the combi first and then the programs by
    // bank and index, whatever order was asked for.
    const TargetUsageReport together = update({at(prg(17, 5)), at(cmb(7, 1)), at(prg(18, 3))}, true);
    EXPECT_TRUE(together.applied);
    EXPECT_EQ(together.blockedCount(), 0u);
    EXPECT_EQ(stored(), (std::vector<PCGObjectAddress>{cmb(7, 1), prg(17, 5), prg(18, 3)}));

    // The combi enters a set list: it, and the programs only its timbres play, lose their release.
    test::changeProject(set.stored.document, [&](KronosProject& project) {
        project.draftSetlists[0].slots.push_back(
            Projects::sourceSlot(baseID, "Layer", 0, 0, Projects::playing(cmb(7, 1))));
    });
    // The request names only program 18:90, which was not released before. The update still checks
    // the stored releases again, so the report has four rows: the three that the new set list slot
    // now blocks and the one asked about.
    const TargetUsageReport withdrawn = update({at(prg(18, 90))}, false);
    EXPECT_EQ(outcome(withdrawn),
              (std::vector<std::pair<std::string, bool>>{
                  {"Combi U-A 001", true}, {"Program U-A 005", true}, {"Program U-B 003", true}, {"Program U-B 090", false}}));
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(withdrawn.results[0].blocker(0).reason, "Setlist Live · Slot 0");

    // A report made from an older state refuses, and the document stays as it was.
    const KronosProject seen = set.stored.reload();
    // Changes the document after the older state was loaded, which makes that state outdated for
    // the next call.
    update({at(prg(17, 9))}, true);
    const Bytes before = set.stored.bytes();
    EXPECT_EQ(test::caughtSentence(
                  [&] { TargetUsageInspector::update({at(prg(17, 10))}, true, set.stored.document, seen); }),
              "Das Zielset hat sich seit der Prüfung geändert. Bitte die Aktion mit dem aktuellen Stand erneut "
              "starten.");
    EXPECT_EQ(set.stored.bytes(), before);

    // A slot that can never be released is left out and reported.
    const TargetUsageReport refused = update({at(prg(1, 0)), at(prg(19, 0))}, true);
    EXPECT_EQ(refused.blockedCount(), 2u);
    // Program 17:9 from the earlier step is still there, so a request whose slots are all blocked
    // leaves existing releases alone.
    EXPECT_EQ(stored(), (std::vector<PCGObjectAddress>{prg(17, 9)}));
}

TEST_F(TargetUsageInspectorTest, StoredSecondaryReleasesKeepOneOrderThatRegisteringInitSlotsKeepsToo) {
    TargetInitSlots::registerSlots(set.stored.document);
    update({at(sequenceAt(1, 6)), at(kitAt(2, 5)), at(kitAt(1, 3)), at(sequenceAt(1, 2))}, true);
    const KronosProject released = set.stored.reload();
    ASSERT_TRUE(released.exportSettings);
    // Six slots are expected although the request names four; kit 1:0 and sequence 1:0 are in the
    // list besides them. Kits come before wave sequences, each sorted by bank and then index.
    EXPECT_EQ(released.exportSettings->secondaryAddresses,
              (std::vector<PCGSecondaryAddress>{kitAt(1, 0), kitAt(1, 3), kitAt(2, 5), sequenceAt(1, 0),
                                                sequenceAt(1, 2), sequenceAt(1, 6)}));
    // Releasing two slots that are already in the list must give the same bytes, which would
    // differ if they were appended again or reordered.
    const Bytes first = set.stored.bytes();
    update({at(kitAt(2, 5)), at(sequenceAt(1, 2))}, true);
    EXPECT_EQ(set.stored.bytes(), first);
    // Equal bytes could also come from writing the same content again. The inode shows whether the
    // file was replaced by a new one.
    const std::uint64_t inode = set.stored.inode();
    TargetInitSlots::registerSlots(set.stored.document);
    EXPECT_EQ(set.stored.inode(), inode) << "registering finds nothing to store";

    // A withdrawal reports what was asked about, a drum kit a program plays as blocked; releasing that one
    // keeps it out.
    const TargetUsageReport used = update({at(kitAt(2, 0)), at(kitAt(1, 3))}, false);
    EXPECT_EQ(outcome(used), (std::vector<std::pair<std::string, bool>>{{"Drumkit U-A 003", false},
                                                                        {"Drumkit U-B 000", true}}));
    const TargetUsageReport blocked = update({at(kitAt(2, 0))}, true);
    EXPECT_EQ(outcome(blocked), (std::vector<std::pair<std::string, bool>>{{"Drumkit U-B 000", true}}));
    EXPECT_EQ(blocked.results[0].blocker(0).reason, "OSC 1 · Zone 1");
}

// A whole-set workspace over the fixture base with a combi bank, whose source "A" adds program 17:3 as a
// library sound at 17:7 and plays it from position 10 of the first draft set list.
class TargetUsageAdditionsTest : public testing::Test {
protected:
    TargetUsageAdditionsTest() {
        test::PCGFixture base = test::wholeSetBase().addCombiBank(7);
        // Gives all 128 programs of bank 17 the same drum track program before the base is opened
        // as a project, so these records do not differ in what their drum tracks refer to.
        for (int index = 0; index < 128; ++index) {
            test::PCGRecordFixture::setDrumTrackProgram(base.programRecord(17, index), 6, 0);
        }
        projectURL = test::openWholeSet(folder.path(), base);
        std::filesystem::create_directories(folder.path() / "A");
        const SourceVersion added = test::SourceFolderFixture::opened(file.write(folder.path() / "A", "A.PCG"));
        test::changeProject(projectURL, [&](KronosProject& project) {
            project.sources.push_back(added);
            project.libraryEntries.push_back({file.draftSlot(added.id, 0, 0), prg(17, 7)});
            // The same source slot is used a second time, now in the set list. Its target position
            // and its index in the slot list are both 10 and have to agree.
            DraftSlot slot = file.draftSlot(added.id, 0, 0);
            slot.targetPosition = 10;
            project.draftSetlists[0].slots[10] = slot;
        });
        // Runs last, on the project that already holds the library entry. Program 17:7 is thus
        // reserved and released at once, the state the test below starts from, while 17:8 is an
        // ordinary release beside it.
        WholeSetMergeSettings::save({prg(17, 7), prg(17, 8)}, {}, projectURL);
    }

    // Declared first so that it is in place before the folder is created and is still there when
    // the folder is destroyed.
    test::TemporaryFolderOverride temporary;
    test::TemporaryDirectory folder;
    test::PCGFixture file = test::placementSource("A", {17}, {prg(17, 3)});
    std::filesystem::path projectURL;
};

TEST_F(TargetUsageAdditionsTest, ALibrarySlotStaysReleasedAndIsReportedAsReservedByItsEntry) {
    const KronosProject project = ProjectStore::load(projectURL);
    const TargetUsageIndex index(project, false);
    EXPECT_TRUE(index.reservedLibrary(at(prg(17, 7))));
    // The one use is the set list slot. Its owner is 17:7, where the library entry puts the
    // program in the target, and its original owner is 17:3, its place in the source.
    const std::vector<TargetUsageReference> uses = index.allReferences(at(prg(17, 7)));
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(uses[0].reason, "Setlist " + project.draftSetlists[0].name + " · Slot 10");
    EXPECT_TRUE(uses[0].alwaysProtects);
    EXPECT_EQ(uses[0].owner, prg(17, 7));
    EXPECT_EQ(uses[0].originalOwner, prg(17, 3));

    // Withdrawing and releasing must both leave the stored list alone. The project is loaded anew
    // in each pass, so neither call is refused for an outdated state.
    for (const bool release : {false, true}) {
        const TargetUsageReport report =
            TargetUsageInspector::update({at(prg(17, 7))}, release, projectURL, ProjectStore::load(projectURL));
        ASSERT_EQ(report.results.size(), 1u);
        const TargetUsageResult& result = report.results.front();
        EXPECT_EQ(result.problem, "Dieser Platz ist durch einen Bibliothekseintrag reserviert.");
        // The report calls the slot not released even though its address remains in the stored
        // list checked next.
        EXPECT_FALSE(result.released);
        EXPECT_EQ(ProjectStore::load(projectURL).exportSettings->availableAddresses,
                  (std::vector<PCGObjectAddress>{prg(17, 7), prg(17, 8)}));
    }
}

} // namespace
} // namespace tessaro
