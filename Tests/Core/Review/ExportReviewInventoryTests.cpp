/*
 * Builds small projects from the ReviewSource fixture and checks which tone cases and EXs entries
 * ExportReviewInventory finds in them. A tone case stands for one switching timbre or program and
 * links back to the slots that use it, while an EXs entry belongs to a slot and tells its required
 * libraries from its missing ones. The tests alter a project and read the inventory again, which
 * shows that stored decisions leave a case listed and that a matching profile or an assumption
 * empties only the missing part.
 */
#include "PCG/SoundEditError.h"
#include "Review/ExportReviewInventory.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGWriterTesting.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/ReviewFixture.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

using test::ReviewSource;

// Keeps order and repeats, so a comparison with the result checks sorting and merging as well as
// the ids themselves.
std::vector<std::string> toneCaseIDs(const std::vector<ToneReviewCase>& cases) {
    std::vector<std::string> result;
    for (const ToneReviewCase& toneCase : cases) {
        result.push_back(toneCase.id);
    }
    return result;
}

TEST(ExportReviewInventory, TwoSlotsOfOneCombiShareOneCasePerSwitchingTimbre) {
    ReviewSource given;
    const DraftSlot first = given.slot(0);
    DraftSlot second = given.slot(0);
    second.targetPosition = 5;
    const DraftSlot piano = given.slot(1);
    // The piano stands between the two combi slots, so their links have to be gathered across a
    // slot of another sound.
    const KronosProject project = given.project({first, piano, second});

    const ExportReviewInventory inventory = ExportReviewInventory::read(project);

    // Timbre 10 sorts before timbre 2 as text; muted timbre 4 and status-0 timbre 5 give nothing.
    ASSERT_EQ(toneCaseIDs(inventory.tone), (std::vector<std::string>{given.caseID(test::kReviewCombi, 10),
                                                                     given.caseID(test::kReviewCombi, 2),
                                                                     given.caseID(test::kReviewPiano, -1)}));
    EXPECT_TRUE(inventory.tone[0].id.ends_with("/combi/7/0/10"));
    const ToneReviewCase& timbre2 = inventory.tone[1];
    // An ASSERT, because the next lines index links[1] and must not run on a shorter list.
    ASSERT_EQ(timbre2.links.size(), 2U);
    EXPECT_EQ(timbre2.links[0].id, first.id);
    EXPECT_EQ(timbre2.links[1].id, second.id);
    EXPECT_EQ(timbre2.links[1].position, 5);
    EXPECT_EQ(timbre2.links[1].listName, "Live");
    EXPECT_EQ(timbre2.timbre, 2);
    EXPECT_EQ(timbre2.owner, test::kReviewCombi);
    // The extra parentheses keep the commas of the braced address from being read as separate
    // macro arguments.
    EXPECT_EQ((timbre2.program), (PCGObjectAddress{PCGObjectKind::program, 17, 6}));
    EXPECT_EQ(timbre2.name, "Layer");
    EXPECT_TRUE(timbre2.canDisable);
    EXPECT_EQ(timbre2.offsets, std::vector<std::int64_t>{ReviewSource::timbreSwitch(2)});
    // The expected bytes are the whole combi record, not just the part that belongs to timbre 2.
    EXPECT_EQ(timbre2.expectedRecord, test::bytesOf(given.pcg.combiRecord(7, 0)));
    EXPECT_FALSE(timbre2.exiDisable);

    // A program has no timbre: its id ends in -1, but the timbre field itself stays empty.
    const ToneReviewCase& program = inventory.tone[2];
    EXPECT_TRUE(program.id.ends_with("/-1"));
    EXPECT_FALSE(program.timbre);
    EXPECT_EQ(program.offsets, std::vector<std::int64_t>{ReviewSource::kProgramSwitch});
    EXPECT_EQ(program.links.size(), 1U);

    EXPECT_EQ(ExportReviewInventory::controllerCases(project), inventory.tone);
}

TEST(ExportReviewInventory, SlotsTheReviewPassesOverGiveNothing) {
    ReviewSource given;
    DraftSlot otherKind = given.slot(1);
    // Replaces just the low two bits with 2 and keeps the upper six, so 0x55 would become 0x56.
    otherKind.rawSlot[24] = (otherKind.rawSlot[24] & ~0x03) | 0x02;
    DraftSlot unbanked = given.slot(1);
    unbanked.rawSlot[25] = (unbanked.rawSlot[25] & ~0x1F) | 6;
    DraftSlot sixteen = given.slot(1);
    // Under the mask 0x1F the low five bits can hold 0 to 31, so 16 fits and the upper three bits
    // stay as they were.
    sixteen.rawSlot[25] = (sixteen.rawSlot[25] & ~0x1F) | 16;

    KronosProject base = given.project({given.slot(0), given.slot(1)});
    // The slots now come from the very source that serves as the whole-set base, which is enough
    // to drop cases that the first test does report.
    base.fullSetBaseSourceID = given.source.id;
    KronosProject unlocated = given.project({given.slot(0)});
    unlocated.sources[0].pcgLocationHint.reset();

    for (const KronosProject& project :
         {given.project({otherKind, unbanked, sixteen}), base, unlocated, KronosProject{}}) {
        const ExportReviewInventory inventory = ExportReviewInventory::read(project);
        EXPECT_TRUE(inventory.tone.empty());
        EXPECT_TRUE(inventory.exs.empty());
    }
}

TEST(ExportReviewInventory, DecisionsTakenDoNotHideTheirCase) {
    ReviewSource given;
    KronosProject project = given.project({given.slot(1)});
    SoundControlEdit frozen{given.source.id, test::kReviewPiano,
                            test::bytesOf(given.pcg.programRecord(17, 5)),
                            SoundCommonSettings::read(test::bytesOf(given.pcg.programRecord(17, 5)))};
    // The edit already covers the piano's switch offset, yet the case below must still be listed
    // with that same offset.
    frozen.settings.frozenToneOffsets = std::vector<std::int64_t>{ReviewSource::kProgramSwitch};
    project.soundEdits = {frozen};

    const std::vector<ToneReviewCase> cases = ExportReviewInventory::controllerCases(project);
    ASSERT_EQ(cases.size(), 1U);
    EXPECT_EQ(cases[0].offsets, std::vector<std::int64_t>{ReviewSource::kProgramSwitch});

    project.soundEdits.push_back(frozen); // two stored edits of one sound
    test::expectErrorCase<SoundEditError>([&] { ExportReviewInventory::read(project); },
                                          SoundEditError::Case::invalidSettings);
    // The sentence is compared word for word, so rewording the message means changing this text
    // too.
    EXPECT_EQ(test::caughtSentence([&] { ExportReviewInventory::read(project); }),
              "Diese Klangparameter liegen außerhalb des unterstützten Formats oder Wertebereichs.");
}

TEST(ExportReviewInventory, EXsLibrariesAreMissingUnlessTheTargetsProfileOrTheReviewVouchesForThem) {
    ReviewSource given;
    const DraftSlot choir = given.slot(2);
    KronosProject project = given.project({given.slot(1), choir});
    // Without a whole-set base the export settings' base is the target.
    ProjectExportSettings settings;
    settings.baseSource = given.source;
    project.exportSettings = settings;

    ExportReviewInventory inventory = ExportReviewInventory::read(project);
    ASSERT_EQ(inventory.exs.size(), 1U);
    EXPECT_EQ(inventory.exs[0].slot.id, choir.id);
    EXPECT_EQ(inventory.exs[0].required, std::vector<std::int64_t>{ReviewSource::kEXsLibrary});
    EXPECT_EQ(inventory.exs[0].missing, std::vector<std::int64_t>{ReviewSource::kEXsLibrary});

    // The profile names the right library but carries the fingerprint "another set", so it does
    // not count for this target and the library stays missing.
    project.externalLibraryProfile =
        ExternalLibraryProfile("another set", "Kronos", {ReviewSource::kEXsLibrary});
    EXPECT_EQ(ExportReviewInventory::read(project).exs[0].missing,
              std::vector<std::int64_t>{ReviewSource::kEXsLibrary});

    // With the fingerprint of the base source the same profile counts, and nothing else in the
    // project has changed.
    project.externalLibraryProfile->targetFingerprint = given.source.metadataFingerprint;
    EXPECT_TRUE(ExportReviewInventory::read(project).exs[0].missing.empty());
    EXPECT_EQ(confirmedInstalledEXs(project), std::vector<std::int64_t>{ReviewSource::kEXsLibrary});

    // The profile goes first, so that the assumption alone accounts for the empty missing list;
    // required still names the library.
    project.externalLibraryProfile.reset();
    project.exportReview = ExportReviewSettings{};
    project.exportReview->assumeEXsAvailable = true;
    inventory = ExportReviewInventory::read(project);
    EXPECT_TRUE(inventory.exs[0].missing.empty());
    EXPECT_EQ(inventory.exs[0].required, std::vector<std::int64_t>{ReviewSource::kEXsLibrary});
    EXPECT_TRUE(ExportReviewInventory::readScoped(project, false).exs.empty());
}

} // namespace
} // namespace tessaro
