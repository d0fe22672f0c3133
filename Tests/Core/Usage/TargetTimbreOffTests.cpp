/*
 * Checks switching off the combi timbres that play chosen programs, recorded as timbre edits in
 * the project. From the base records and the project's edits, relocations and removals, prepare
 * works out which timbres play a chosen program; its plan holds an entry for each and the project
 * as it would be stored. That project is committed by apply if the stored project and the base
 * source still match the plan. The fixture starts with three edits on combi 7:1, so that existing
 * edits have to be changed, dropped or left alone. The last case builds its own set to check the
 * order of released wave sequences and drum kits.
 */
#include "Document/ProjectExportSettingsBuilders.h"
#include "Document/WholeSetMergeError.h"
#include "Project/SourceFingerprint.h"
#include "Tests/Support/WholeSetFixture.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/Printers.h"
#include "Tests/Support/WholeSetProjectFixture.h"
#include "Usage/TargetTimbreOff.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace tessaro {
namespace {

using test::cmb;
using test::kitAt;
using test::prg;
using test::sequenceAt;

// Expected for an empty choice, for addresses that cannot be chosen, for a project without a base
// and for a report that yields no user program.
const std::string kTimbreOffInvalidRelease = "Die Zielfreigabe enthält ungültige oder doppelte Bankplätze.";
const std::string kTimbreOffStalePlan =
    "Das Zielset hat sich seit der Prüfung geändert. Bitte die Aktion mit dem aktuellen Stand erneut starten.";

// Combi, timbre and program of each entry, in plan order.
std::vector<std::tuple<PCGObjectAddress, int, PCGObjectAddress>> switchedRows(const TargetTimbreOffPlan& plan) {
    std::vector<std::tuple<PCGObjectAddress, int, PCGObjectAddress>> rows;
    for (const TargetTimbreOffEntry& entry : plan.entries) {
        rows.emplace_back(entry.combi, entry.timbre, entry.program);
    }
    return rows;
}

// A key reads source id, bank, index and timbre, such as base + "/7/1/0" for timbre 0 of combi
// 7:1. The order of the stored edits is kept, so comparing the list checks both which edits exist
// and how they are sorted.
std::vector<std::string> timbreOffEditKeys(const KronosProject& project) {
    std::vector<std::string> keys;
    for (const CombiTimbreEdit& edit : project.combiEdits) {
        keys.push_back(TargetTimbreOff::editKey(edit));
    }
    return keys;
}

// The clean-up base with three stored edits of "Pad": timbre 3 plays 17:9 instead of 17:8, timbre 4 is
// switched on over its Off block and nothing else, timbre 5 plays at volume 50.
class TargetTimbreOffTest : public testing::Test {
protected:
    // The edits are stored as timbres 5, 4, 3, against the order of their keys, so a plan that
    // kept them as they came would fail the key lists below. The base id must be present, as its
    // text becomes the prefix of the expected keys.
    TargetTimbreOffTest() {
        CombiTimbreEdit assigned = set.timbreEdit(cmb(7, 1), 3);
        assigned.program = prg(17, 9);
        CombiTimbreEdit switchedOn = set.timbreEdit(cmb(7, 1), 4);
        switchedOn.statusCode = 1;
        CombiTimbreEdit louder = set.timbreEdit(cmb(7, 1), 5);
        louder.volume = 50;
        project = set.change([&](KronosProject& stored) { stored.combiEdits = {louder, switchedOn, assigned}; });
        base = project.fullSetBaseSourceID->toString();
    }

    test::OpenedCleanupSet set{test::cleanupBase()};
    KronosProject project;
    std::string base;
};

TEST_F(TargetTimbreOffTest, RefusesWhatIsNoUserProgramOfTheBase) {
    KronosProject withoutBase = project;
    withoutBase.fullSetBaseSourceID.reset();
    KronosProject removed = project;
    removed.removedPrograms = {prg(17, 9)};
    // An empty choice, a combi, programs of banks 16 and 31, slot 128 where the numbers end at
    // 127, and a usable program in a project without a base.
    const std::vector<std::pair<std::set<PCGObjectAddress>, const KronosProject*>> invalid{
        {{}, &project},           {{cmb(7, 0)}, &project},  {{prg(16, 0)}, &project},
        {{prg(31, 0)}, &project}, {{prg(17, 128)}, &project}, {{prg(17, 6)}, &withoutBase}};
    for (const auto& entry : invalid) {
        EXPECT_EQ(test::caughtSentence([&] { TargetTimbreOff::prepare(entry.first, *entry.second); }),
                  kTimbreOffInvalidRelease)
            << entry.first.size();
    }
    // A slot of another source's library sound, and a slot whose base program is gone.
    EXPECT_EQ(test::caughtSentence([&] { TargetTimbreOff::prepare({prg(17, 6), prg(17, 7)}, project); }),
              "Importierte Programs bitte über die Bibliothek bearbeiten.");
    // In the fixture's own project 17:9 is a valid choice, as the next case shows; its removal is
    // what makes it refused here.
    EXPECT_EQ(test::caughtSentence([&] { TargetTimbreOff::prepare({prg(17, 9)}, removed); }),
              "Importierte Programs bitte über die Bibliothek bearbeiten.");
}

TEST_F(TargetTimbreOffTest, SwitchesOffEveryTimbreThatPlaysTheProgramAsTheProjectMakesTheCombi) {
    // The base alone has three such timbres: 0 and 5 of 7:1 and 0 of 10:0. The stored edit adds
    // timbre 4, which makes four entries in two combis.
    const TargetTimbreOffPlan plan = TargetTimbreOff::prepare({prg(17, 6)}, project);
    // BTH and INT play; EXT, EX2 and Off do not, but the stored edit that switched timbre 4 on counts.
    using Rows = std::vector<std::tuple<PCGObjectAddress, int, PCGObjectAddress>>;
    EXPECT_EQ(switchedRows(plan), (Rows{{cmb(7, 1), 0, prg(17, 6)},
                                    {cmb(7, 1), 4, prg(17, 6)},
                                    {cmb(7, 1), 5, prg(17, 6)},
                                    {cmb(10, 0), 0, prg(17, 6)}}));
    EXPECT_EQ(plan.combiCount(), 2u);
    EXPECT_EQ(plan.entries[0].combiName, "Pad");
    EXPECT_EQ(plan.entries[3].combiName, "Far");
    EXPECT_EQ(plan.entries[0].programName, "Sound");
    // Both entries have the same combi and program, so the id has to depend on the timbre too.
    EXPECT_NE(plan.entries[0].id(), plan.entries[1].id());
    EXPECT_EQ(plan.expected, project);
    EXPECT_EQ(plan.source.id, *project.fullSetBaseSourceID);

    // Timbre 4's edit only turned it on: it goes and nothing replaces it. Timbre 5 keeps its volume, is
    // Off and is held against the raw block. The edits are ordered by their keys as text.
    EXPECT_EQ(timbreOffEditKeys(plan.prepared),
              (std::vector<std::string>{base + "/10/0/0", base + "/7/1/0", base + "/7/1/3", base + "/7/1/5"}));
    // As text "/10" sorts before "/7", because 1 comes before 7. "Far" therefore takes index 0 and
    // timbre 5 of "Pad" ends up at index 3.
    const CombiTimbreEdit& louder = plan.prepared.combiEdits[3];
    EXPECT_EQ(louder.volume, 50);
    EXPECT_EQ(louder.statusCode, 0);
    EXPECT_EQ(louder.expectedTimbre, set.timbreEdit(cmb(7, 1), 5).expectedTimbre);
    // Timbre 3 sits at index 2 in both lists, though for different reasons: the stored order is 5,
    // 4, 3, while the plan has "Far" 0 and then "Pad" 0, 3, 5.
    EXPECT_EQ(plan.prepared.combiEdits[2], project.combiEdits[2]) << "timbre 3 plays another program";

    // A stored edit that assigns another program decides which program the timbre plays.
    EXPECT_TRUE(TargetTimbreOff::prepare({prg(17, 8)}, project).entries.empty());
    // The record of timbre 3 plays 17:8 but its edit assigns 17:9, so asking for 17:8 finds
    // nothing and asking for 17:9 finds this timbre.
    const TargetTimbreOffPlan assigned = TargetTimbreOff::prepare({prg(17, 9)}, project);
    EXPECT_EQ(switchedRows(assigned), (Rows{{cmb(7, 1), 3, prg(17, 9)}}));
    EXPECT_EQ(timbreOffEditKeys(assigned.prepared),
              (std::vector<std::string>{base + "/7/1/3", base + "/7/1/4", base + "/7/1/5"}));
    // Unlike the edit of timbre 4 above, this one cannot be dropped once the timbre is off,
    // because it still assigns a program other than the record's 17:8.
    const CombiTimbreEdit& off = assigned.prepared.combiEdits[0];
    EXPECT_EQ(off.program, prg(17, 9));
    EXPECT_EQ(off.statusCode, 0);
}

TEST_F(TargetTimbreOffTest, ListsCombisWhereTheyLieAndWithdrawsReleasesTheEditsNowProtect) {
    // "Far" released with programs 17:20 and the library slot 17:7; "Pad" moved to 7:50, whose own combi
    // is removed.
    project = set.change([](KronosProject& stored) {
        // The combi is the release to be withdrawn; the two programs are there to show that other
        // releases stay.
        stored.exportSettings->availableAddresses = {cmb(10, 0), prg(17, 7), prg(17, 20)};
        stored.removedCombis = {cmb(7, 50)};
        stored.libraryRelocations = {{cmb(7, 1), cmb(7, 50)}};
    });
    const TargetTimbreOffPlan plan = TargetTimbreOff::prepare({prg(17, 6)}, project);
    // Moving "Pad" and releasing "Far" do not change which timbres play 17:6, so there are four
    // entries as before.
    ASSERT_EQ(plan.entries.size(), 4u);
    // Entries give the place where the combi now lies, while edits keep naming the record they
    // apply to. Edit 1 below has the key of 7:1, timbre 0, and so keeps index 1 and not 50.
    EXPECT_EQ(plan.entries[0].combi, cmb(7, 50));
    EXPECT_EQ(plan.prepared.combiEdits[1].index, 1) << "the edit keeps the base address";
    // "Far" now carries an edit and can no longer be released. Its label follows from bank 7 being
    // U-A: bank 10 is U-D, and slot 0 is written 000.
    ASSERT_EQ(plan.revokedReleases.size(), 1u);
    EXPECT_EQ(plan.revokedReleases[0].label(), "Combi U-D 000");
    EXPECT_EQ(plan.prepared.exportSettings->availableAddresses, (std::vector{prg(17, 7), prg(17, 20)}));

    // A removed combi is passed over.
    project = set.change([](KronosProject& stored) { stored.removedCombis.push_back(cmb(10, 0)); });
    // With 10:0 gone as well, "Pad" is the one combi left that plays 17:6.
    EXPECT_EQ(TargetTimbreOff::prepare({prg(17, 6)}, project).combiCount(), 1u);
}

TEST_F(TargetTimbreOffTest, ApplyCommitsOnceAndOnlyWhatStillHolds) {
    // No timbre plays 17:20, which is not an error: the plan is empty and applying it leaves the
    // document as it is.
    const TargetTimbreOffPlan nothing = TargetTimbreOff::prepare({prg(17, 20)}, project);
    EXPECT_TRUE(nothing.entries.empty());
    EXPECT_EQ(nothing.combiCount(), 0u);
    const Bytes before = set.document();
    TargetTimbreOff::apply(nothing, set.projectURL);
    EXPECT_EQ(set.document(), before);

    const TargetTimbreOffPlan plan = TargetTimbreOff::prepare({prg(17, 6)}, project);
    TargetTimbreOff::apply(plan, set.projectURL);
    EXPECT_EQ(set.load(), plan.prepared);
    const Bytes committed = set.document();
    // The first apply changed the stored project, so the plan no longer matches what it was
    // prepared from.
    EXPECT_EQ(test::caughtSentence([&] { TargetTimbreOff::apply(plan, set.projectURL); }), kTimbreOffStalePlan);
    EXPECT_EQ(set.document(), committed);

    // Prepared from a fresh load because the project member still holds the state before the
    // commit, and a plan from it would be refused as stale. This way the project matches and the
    // refusal must come from the changed base source.
    const TargetTimbreOffPlan layer = TargetTimbreOff::prepare({prg(17, 0)}, set.load());
    set.touchBaseScript();
    EXPECT_EQ(test::caughtSentence([&] { TargetTimbreOff::apply(layer, set.projectURL); }),
              "Die Quelle hat sich seit dem Öffnen geändert. Bitte PCG erneut öffnen.");
    EXPECT_EQ(set.document(), committed);
}

TEST_F(TargetTimbreOffTest, AReportGivesItsUserProgramsWhenItBelongsToTheProject) {
    TargetUsageReport report;
    report.projectID = project.id;
    report.sourceID = *project.fullSetBaseSourceID;
    // Of these three, 17:6 alone counts. The combi is passed over here, whereas a combi given
    // directly in a choice makes the whole choice invalid.
    report.results = {{.address = TargetUsageAddress::primary(cmb(7, 1))},
                      {.address = TargetUsageAddress::primary(prg(17, 6))},
                      {.address = TargetUsageAddress::primary(prg(0, 6))}};
    EXPECT_EQ(switchedRows(TargetTimbreOff::prepare(report, project)),
              switchedRows(TargetTimbreOff::prepare({prg(17, 6)}, project)));

    TargetUsageReport foreign = report;
    foreign.projectID = UUID::random();
    EXPECT_EQ(test::caughtSentence([&] { TargetTimbreOff::prepare(foreign, project); }), kTimbreOffStalePlan);
    // Brings back the right project id, so that the source id is the single mismatch in the next
    // check.
    foreign = report;
    foreign.sourceID = UUID::random();
    EXPECT_EQ(test::caughtSentence([&] { TargetTimbreOff::prepare(foreign, project); }), kTimbreOffStalePlan);
    // Drops 17:6, the second result. The combi and the program of bank 0 that remain yield no user
    // program, which ends like an empty choice.
    report.results.erase(report.results.begin() + 1);
    EXPECT_EQ(test::caughtSentence([&] { TargetTimbreOff::prepare(report, project); }), kTimbreOffInvalidRelease);
}

TEST(TargetTimbreOffReleases, KeepEveryLibraryTargetReleasedAndStoreWaveSequencesAndDrumKitsInOneOrder) {
    // The release base, fingerprinted, with drum kit 1:3 of the base added as a library kit at 2:5 and wave
    // sequence 1:6 and both kits released, listed out of order.
    const UUID baseID = UUID::random();
    // The changes below go into the stored document and not into the project passed here, so the
    // plan has to be made from a reload.
    test::StoredWholeSet set(test::wholeSetProject(baseID, {}), test::wholeSetReleaseBase());
    test::changeProject(set.stored.document, [&](KronosProject& project) {
        // Taken by reference so that the fingerprint lands in the project itself. It is calculated
        // from the files found through the base's location, which must therefore be set.
        SourceVersion& base = project.sources.front();
        base.metadataFingerprint = SourceFingerprint::calculate(SourceFingerprint::metadataFiles(*base.pcgLocationHint));
        project.secondaryLibrary = SecondaryLibraryState{baseID};
        project.secondaryLibrary->entries.push_back({UUID::random(), {baseID, kitAt(1, 3)}, kitAt(2, 5)});
        project.exportSettings = ProjectExportSettingsBuilders::forWholeSetRelease(
            base, *base.archiveRelativePath, {}, {sequenceAt(1, 6), kitAt(2, 5), kitAt(1, 3)});
    });
    // The plan must have entries, so that the order below is checked on one that really switches
    // something off. No combi is among the releases, so the new edits withdraw none of them.
    const TargetTimbreOffPlan plan = TargetTimbreOff::prepare({prg(17, 5)}, set.stored.reload());
    EXPECT_FALSE(plan.entries.empty());
    EXPECT_TRUE(plan.revokedReleases.empty());
    // The kind ranks before the bank: both drum kits come first, sorted by bank and number, and
    // wave sequence 1:6 follows although its bank is lower than that of kit 2:5. The library kit's
    // place stays released like the others.
    EXPECT_EQ(plan.prepared.exportSettings->secondaryAddresses,
              (std::vector{kitAt(1, 3), kitAt(2, 5), sequenceAt(1, 6)}));
}

} // namespace
} // namespace tessaro
