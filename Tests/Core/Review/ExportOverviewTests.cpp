/*
 * Checks the summary of an export: which banks of a PCG are replaced or retained, how a record's
 * name is read, and which changes and omissions follow from a project. The project tests copy the
 * project of an ExportIssueScene, add edits or decisions to the copy and pass it to
 * ExportOverview::read with a KARMA policy. The bank test works on PCG bytes built in memory,
 * without a project. Expected lists are compared whole, so their order is part of the contract.
 */
#include "Document/EmptySetTargetError.h"
#include "PCG/PCGErrors.h"
#include "Review/ExportOverview.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/ExportIssueFixture.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGWriterTesting.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

using test::ExportIssueScene;

// All three addresses lie in program bank 17, which appears as U-A in the bank labels below.
const PCGObjectAddress kOverviewPiano{PCGObjectKind::program, 17, 5};
const PCGObjectAddress kOverviewPad{PCGObjectKind::program, 17, 6};
const PCGObjectAddress kOverviewRemoved{PCGObjectKind::program, 17, 3};

// Converts to std::string up front, so that the result compares directly with the label vectors of
// the overview.
std::vector<std::string> labelsFrom(std::initializer_list<const char*> labels) {
    return {labels.begin(), labels.end()};
}

// The settings are read from the very record stored beside them, so the edit changes nothing until
// a test alters a field.
SoundControlEdit unchangedEdit(ExportIssueScene& scene, const PCGObjectAddress& program) {
    const Bytes record = test::bytesOf(scene.given.pcg.programRecord(17, static_cast<int>(program.index)));
    return {scene.given.source.id, program, record, SoundCommonSettings::read(record)};
}

TEST(ExportOverview, BankImpactNamesEveryBankOfEachKind) {
    test::PCGFixture pcg = test::PCGFixture::minimal();
    // Program bank 17 is reported as U-A and drum kit bank 2 as U-B, because the drum kit labels
    // start with INT at 0. The GLB1 leaf is what turns replacesGlobal on; the bare fixture further
    // down has none.
    pcg.addProgramBank(17).addDrumKitBank(2).addLeaf("GLB1", Bytes(64, 0x5A));
    const ExportOverviewBankImpact impact = ExportOverview::bankImpact(pcg.bytes());
    EXPECT_TRUE(impact.replacesSetlists);
    EXPECT_TRUE(impact.replacesGlobal);
    // The assertion stops the test before the indexed reads below could run past the end.
    ASSERT_EQ(impact.banks.size(), 4U);
    EXPECT_EQ(impact.banks[0].kind, ExportOverviewBankKind::program);
    EXPECT_EQ(impact.banks[0].replaced, labelsFrom({"U-A"}));
    EXPECT_EQ(impact.banks[0].retained,
              labelsFrom({"I-A", "I-B", "I-C", "I-D", "I-E", "I-F", "U-B", "U-C", "U-D", "U-E", "U-F", "U-G",
                          "U-AA", "U-BB", "U-CC", "U-DD", "U-EE", "U-FF", "U-GG"}));
    // A kind without a bank in the PCG still gets its entry, with an empty replaced list and all
    // its labels retained.
    EXPECT_TRUE(impact.banks[1].replaced.empty());
    EXPECT_EQ(impact.banks[1].retained.size(), 14U);
    EXPECT_EQ(impact.banks[1].retained.back(), "U-G");
    EXPECT_EQ(impact.banks[2].replaced, labelsFrom({"U-B"}));
    EXPECT_EQ(impact.banks[2].retained.front(), "INT");
    EXPECT_EQ(impact.banks[3].kind, ExportOverviewBankKind::waveSequence);
    EXPECT_TRUE(impact.banks[3].replaced.empty());
    EXPECT_EQ(impact.banks[3].retained.size(), 15U);

    const ExportOverviewBankImpact bare = ExportOverview::bankImpact(test::PCGFixture::minimal().bytes());
    EXPECT_FALSE(bare.replacesGlobal);
    EXPECT_TRUE(bare.banks[0].replaced.empty());

    // Neither bank code may be skipped or given an invented label: the whole call has to fail with
    // unsupportedLayout.
    for (const std::uint32_t code : {0x10U, 0x2000EU}) {
        test::PCGFixture odd = test::PCGFixture::minimal();
        odd.addChunk("DKT1", test::makeBank("DBK1", 1, test::PCGLayout::kDrumKitRecordBytes, code));
        test::expectErrorCase<PCGSetListError>([&] { ExportOverview::bankImpact(odd.bytes()); },
                                               PCGSetListError::Case::unsupportedLayout);
    }
    // The lookup is case-sensitive, and an unknown spelling gives nullopt instead of an exception.
    EXPECT_EQ(exportOverviewBankKindFromString("drumKit"), ExportOverviewBankKind::drumKit);
    EXPECT_EQ(exportOverviewBankKindFromString("drumkit"), std::nullopt);
}

TEST(ExportOverview, RecordNameStopsAtZeroAndTrimsBlanksButNotLineBreaks) {
    const auto nameOf = [](std::string_view latin1) {
        // The zero fill ends each short text, since the copy brings no terminator of its own.
        Bytes record(4'960, 0);
        std::ranges::copy(latin1, record.begin());
        return ExportOverview::recordName(record);
    };
    // 0xA0 is the no-break space of Latin-1 and is trimmed like a blank or a tab, at both ends.
    EXPECT_EQ(nameOf(" \xA0\tPiano\xA0 "), "Piano");
    EXPECT_EQ(nameOf("Pi\nano\n"), "Pi\nano\n");
    // Names leave as UTF-8, so the single Latin-1 byte E9 becomes the two bytes C3 A9.
    EXPECT_EQ(nameOf("Grand\xE9"), "Grand\xC3\xA9");
    // With no zero in reach the name ends after 24 bytes: of 26 letters, Y and Z are cut.
    EXPECT_EQ(nameOf("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), "ABCDEFGHIJKLMNOPQRSTUVWX");
}

TEST(ExportOverview, ListsTheChangesOfAWholeSetAndItsRemovedPrograms) {
    ExportIssueScene scene;
    KronosProject project = scene.project;
    project.sources[0].archiveRelativePath = "Sources/Live";
    project.fullSetBaseSourceID = scene.given.source.id;
    project.removedPrograms = {kOverviewRemoved};
    SoundControlEdit renamed = unchangedEdit(scene, kOverviewPiano);
    renamed.settings.nameOverride = "Flügel";
    // The pad's edit changes nothing and must leave no line in the overview, even though it stands
    // first here.
    project.soundEdits = {unchangedEdit(scene, kOverviewPad), renamed};
    CombiTimbreEdit off = scene.timbreEdit(2);
    off.statusCode = 0;
    CombiTimbreEdit play = scene.timbreEdit(4);
    play.muted = false;
    project.combiEdits = {off, play};

    const ExportOverview overview = ExportOverview::read(project, KarmaWaveformPolicy::omitWaveformChanges());
    const std::string removedName = ExportOverview::recordName(scene.given.pcg.programRecord(17, 3));
    const UUID& source = scene.given.source.id;
    // The renamed program comes first under its new name, then the timbres in ascending order,
    // then the removed program. The removed one carries the name read from its record, so the
    // expectation follows the fixture.
    EXPECT_EQ(overview.changes,
              (std::vector<ExportOverviewChange>{
                  {"Flügel", kOverviewPiano, std::nullopt, {"Name"}, source},
                  {"Layer", test::kReviewCombi, 2, {"Off"}, source},
                  {"Layer", test::kReviewCombi, 4, {"Play"}, source},
                  {removedName, kOverviewRemoved, std::nullopt, {"Entfernte Programs", "Entfernen"}, source},
              }));
    EXPECT_TRUE(overview.omitted.empty());
    EXPECT_FALSE(overview.assumesEXs);
    EXPECT_TRUE(overview.replacesSetlists);
    // U-C is listed although none of the edits touches it: with a full set as base, replaced banks
    // do not depend on edits.
    EXPECT_EQ(overview.banks[0].replaced, labelsFrom({"U-A", "U-C"}));
    EXPECT_EQ(overview.banks[1].replaced, labelsFrom({"U-A"}));
}

TEST(ExportOverview, ListsDecisionsOmissionsAndTheKarmaEntryOfAnAddedSet) {
    ExportIssueScene scene;
    KronosProject project = scene.project;
    project.exportSettings = ProjectExportSettings{};
    project.exportSettings->baseSource = scene.given.source;
    SoundControlEdit renamed = unchangedEdit(scene, kOverviewPiano); // no slot plays it
    renamed.settings.nameOverride = "Flügel";
    project.soundEdits = {renamed};
    project.exportReview = ExportReviewSettings{};
    project.exportReview->omittedSlots = {scene.choirSlot.id};
    project.exportReview->toneChoices[scene.given.caseID(test::kReviewCombi, 2)] = ToneReviewChoice::disable;
    // A keep decision alters nothing in the export, so timbre 10 has no line below, while the
    // disabled timbre 2 has one.
    project.exportReview->toneChoices[scene.given.caseID(test::kReviewCombi, 10)] = ToneReviewChoice::keep;
    project.exportReview->assumeEXsAvailable = true;

    const ExportOverview overview = ExportOverview::read(project, KarmaWaveformPolicy::omitWaveformChanges());
    // The renamed piano is absent because nothing in the added set plays it; the whole-set test
    // above does list such a rename. The last entry comes from the KARMA policy and concerns no
    // single object, hence its empty name and absent address, timbre and source.
    EXPECT_EQ(overview.changes, (std::vector<ExportOverviewChange>{
                                    {"Layer",
                                     test::kReviewCombi,
                                     2,
                                     {"Zuweisung abschalten · Klang erhalten"},
                                     scene.given.source.id},
                                    {"",
                                     std::nullopt,
                                     std::nullopt,
                                     {"KARMA-Wellenformwechsel bei neuen Klängen abschalten"},
                                     std::nullopt},
                                }));
    EXPECT_EQ(overview.omitted, std::vector<ReviewSlotLink>{scene.link(scene.choirSlot)});
    EXPECT_TRUE(overview.assumesEXs);
    const ExportOverview preserved = ExportOverview::read(project, KarmaWaveformPolicy::preserve());
    // Preserving the waveform changes removes the KARMA entry and leaves the timbre's line alone.
    EXPECT_EQ(preserved.changes.size(), 1U);

    // Without export settings and without a full-set base there is no target to describe, so read
    // must throw instead of returning an empty overview.
    project.exportSettings.reset();
    EXPECT_EQ(
        test::caughtSentence([&] { ExportOverview::read(project, KarmaWaveformPolicy::preserve()); }),
        "Für die leere OS3-Zielbasis bitte zuerst eine Kronos-Quelle öffnen. Eine bestehende Ziel-PCG ist "
        "nicht erforderlich.");
}

} // namespace
} // namespace tessaro
