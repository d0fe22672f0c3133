/*
 * Checks how the easy export turns preparation issues into one batch: updated review settings,
 * decisions on issues, a KARMA waveform policy and the actions that tell what was chosen. Small
 * builders make issues, their uses and tone cases from a scene, and a wrapper hands them to the
 * choice together with the scene's project. That project also carries what was chosen earlier, so
 * storing a batch's settings in it shows whether a second run repeats itself.
 */
#include "EasyExport/EasyExport.h"
#include "Tests/Support/ExportIssueFixture.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

using test::ExportIssueScene;
using Family = ExportRequirementFamily;
using Kind = EasyExportAction::Kind;

const PCGObjectAddress kChoiceChoir{PCGObjectKind::program, 17, 7};

ExportIssueUse choiceTimbreUse(const ExportIssueScene& scene, std::int64_t timbre) {
    // The slot holds the combi Layer, one of whose timbres plays program 17/6. The timbre counts
    // from 0 and action names count from 1, so 2 becomes Timbre 3.
    return {scene.link(scene.combiSlot), scene.given.source.id, test::kReviewCombi, "Layer",
            PCGObjectAddress{PCGObjectKind::program, 17, 6}, "Pad", timbre};
}

ExportIssueUse choiceChoirUse(const ExportIssueScene& scene) {
    // A program slot has the same address and name as owner and as played program, and no timbre.
    // Without a timbre there is nothing to switch off inside the sound, which matters for the
    // choice between timbres off and omission.
    return {scene.link(scene.choirSlot), scene.given.source.id, kChoiceChoir, "Choir", kChoiceChoir, "Choir",
            std::nullopt};
}

ExportPreparationIssue choiceIssue(const ExportIssueScene& scene, Family family, std::string address,
                                   std::vector<ExportIssueUse> uses = {}) {
    // Action ids in the tests read as the word requirement, this address and the kind of action,
    // so the expected ids can be read off the address passed in here.
    return {scene.requirement(family, std::move(address)), std::move(uses), {}, scene.project};
}

// The default gives the case one control; an empty offset list stands for a case with nothing to
// switch off. The canDisable flag decides between disabling a control and forcing it off.
ToneReviewCase toneCase(const ExportIssueScene& scene, std::string id, std::optional<std::int64_t> timbre,
                        bool canDisable, std::vector<std::int64_t> offsets = {4'802}) {
    ToneReviewCase toneCase;
    toneCase.id = std::move(id);
    toneCase.sourceID = scene.given.source.id;
    toneCase.owner = test::kReviewCombi;
    toneCase.timbre = timbre;
    toneCase.name = "Layer";
    toneCase.canDisable = canDisable;
    toneCase.offsets = std::move(offsets);
    return toneCase;
}

EasyExportBatch chosen(const ExportIssueScene& scene, const std::vector<ExportPreparationIssue>& issues,
                       const std::vector<ToneReviewCase>& controllers = {},
                       KarmaWaveformPolicy policy = KarmaWaveformPolicy::preserve()) {
    // The project is read from the scene at the time of the call, so a test can change it between
    // two calls to play a later run.
    return EasyExport::choose(issues, controllers, scene.project, policy);
}

TEST(EasyExportChoice, NoIssuesChangeNothing) {
    ExportIssueScene scene;
    scene.project.exportReview = ExportReviewSettings{};
    // Set so that a batch built from fresh settings instead of the stored ones would fail the
    // comparison.
    scene.project.exportReview->assumeEXsAvailable = true;
    const EasyExportBatch batch = chosen(scene, {}, {}, KarmaWaveformPolicy::omitWaveformChanges());
    EXPECT_EQ(batch.settings, *scene.project.exportReview);
    EXPECT_TRUE(batch.decisions.empty());
    EXPECT_TRUE(batch.actions.empty());
    EXPECT_EQ(batch.policy, KarmaWaveformPolicy::omitWaveformChanges());
}

TEST(EasyExportChoice, KarmaWaveformChangesAreSwitchedOffOncePerBatch) {
    ExportIssueScene scene;
    // Both issues call for the same change, but the policy holds for the whole batch: the first
    // issue yields the action, and the second adds none.
    const std::vector<ExportPreparationIssue> issues{
        choiceIssue(scene, Family::dynamicReferences, "combi/7/0/KARMA0",
                    {choiceTimbreUse(scene, 2), choiceChoirUse(scene), choiceTimbreUse(scene, 10)}),
        choiceIssue(scene, Family::dynamicReferences, "program/17/7/KARMA0", {choiceChoirUse(scene)})};

    const EasyExportBatch batch = chosen(scene, issues);
    EXPECT_EQ(batch.policy, KarmaWaveformPolicy::omitWaveformChanges());
    EXPECT_TRUE(batch.decisions.empty());
    ASSERT_EQ(batch.actions.size(), 1U);
    // Names are sorted and free of repeats: the uses Layer, Choir, Layer become Choir, Layer. Id
    // and address are those of the first issue.
    EXPECT_EQ(batch.actions[0],
              (EasyExportAction{"requirement/combi/7/0/KARMA0/disableKarma", Kind::disableKarma,
                                scene.given.source.id, "combi/7/0/KARMA0", {"Choir", "Layer"}, true}));
    EXPECT_EQ(batch.actions[0].label(), "KARMA-Wellenformwechsel bei neuen Klängen abschalten");

    // With the policy already at omission nothing is left to change, so no action is reported, but
    // the policy must still be passed on.
    const EasyExportBatch again = chosen(scene, issues, {}, KarmaWaveformPolicy::omitWaveformChanges());
    EXPECT_TRUE(again.actions.empty());
    EXPECT_EQ(again.policy, KarmaWaveformPolicy::omitWaveformChanges());
}

TEST(EasyExportChoice, ToneAdjustCasesAreDisabledOrForcedByWhetherTheSoundStays) {
    ExportIssueScene scene;
    // The address ending in Timbre2 must pick two of these four cases. Timbre 20 would be caught
    // by a match on the start of the number, and the case without a timbre by a match on the combi
    // alone.
    const std::vector<ToneReviewCase> controllers{
        toneCase(scene, "case/b", 2, true), toneCase(scene, "case/a", 2, false),
        toneCase(scene, "case/other-timbre", 20, true), toneCase(scene, "case/program", std::nullopt, true)};
    const EasyExportBatch batch = chosen(
        scene, {choiceIssue(scene, Family::dynamicReferences, "combi/7/0/ToneAdjust-Timbre2")}, controllers);

    EXPECT_EQ(batch.settings.toneChoices, (std::map<std::string, ToneReviewChoice>{
                                              {"case/a", ToneReviewChoice::forceDisable},
                                              {"case/b", ToneReviewChoice::disable}}));
    // Only the case that could be disabled is recorded as automatic; the forced case/a appears
    // among the choices but not here.
    EXPECT_EQ(batch.settings.automaticToneIDs, std::vector<std::string>{"case/b"});
    EXPECT_TRUE(batch.decisions.empty());
    ASSERT_EQ(batch.actions.size(), 2U);
    // The flag at the end follows the choice: false for plain disabling, which keeps the sound,
    // and true for the forced one below.
    EXPECT_EQ(batch.actions[0], (EasyExportAction{"case/b/disableTone", Kind::disableTone, scene.given.source.id,
                                                  "combi/7/0/ToneAdjust-Timbre2", {"Layer"}, false}));
    EXPECT_EQ(batch.actions[1],
              (EasyExportAction{"case/a/forceDisableTone", Kind::forceDisableTone, scene.given.source.id,
                                "combi/7/0/ToneAdjust-Timbre2", {"Layer"}, true}));
}

TEST(EasyExportChoice, AToneCaseWithoutControlsLeavesTheIssueToTheOtherRules) {
    ExportIssueScene scene;
    // Not an addition, without uses: the slots of the source that need combi 7/0 are left out.
    const EasyExportBatch batch =
        chosen(scene, {choiceIssue(scene, Family::dynamicReferences, "combi/7/0/ToneAdjust")},
               {toneCase(scene, "case/empty", std::nullopt, true, {})});
    // The case is marked as one that can be disabled, so its empty offset list is what keeps it
    // out of the choices.
    EXPECT_TRUE(batch.settings.toneChoices.empty());
    EXPECT_EQ(batch.settings.omittedSlots, std::vector<UUID>{scene.combiSlot.id});
    ASSERT_EQ(batch.actions.size(), 1U);
    EXPECT_EQ(batch.actions[0].kind, Kind::omitAddition);
    EXPECT_EQ(batch.actions[0].names, std::vector<std::string>{"Layer"});
}

TEST(EasyExportChoice, AdditionsGetZonesOffThenTimbresOffThenOmission) {
    ExportIssueScene scene;
    ExportPreparationIssue zones = choiceIssue(scene, Family::sampleBank, ExportIssueScene::sampleAddress(),
                                               {choiceTimbreUse(scene, 0), choiceChoirUse(scene)});
    // Oscillator and zone count from 0 here and from 1 in the names: 1 and 2 become OSC 2 · Zone
    // 3, 0 and 3 become OSC 1 · Zone 4. The repeated entry must come out as one name.
    zones.sampleZones = {{scene.given.source.id, kChoiceChoir, "Choir", 1, 2, false},
                         {scene.given.source.id, kChoiceChoir, "Choir", 0, 3, false},
                         {scene.given.source.id, kChoiceChoir, "Choir", 0, 3, false}};
    // Each use has a timbre and no sample zones are given, so the timbres are switched off. The
    // issue after it is used by a program slot without a timbre, which leaves omission.
    const ExportPreparationIssue timbres =
        choiceIssue(scene, Family::externalBank, "EXs3/multisample/mono/5",
                    {choiceTimbreUse(scene, 2), choiceTimbreUse(scene, 10), choiceTimbreUse(scene, 2)});
    const ExportPreparationIssue omitted =
        choiceIssue(scene, Family::sampleBank, "local-bank", {choiceChoirUse(scene)});

    const EasyExportBatch batch = chosen(scene, {zones, timbres, omitted});
    ASSERT_EQ(batch.decisions.size(), 3U);
    EXPECT_EQ(batch.decisions[0].action, ExportIssueAction::sampleZonesOff);
    EXPECT_EQ(batch.decisions[1].action, ExportIssueAction::off);
    EXPECT_EQ(batch.decisions[2].action, ExportIssueAction::omit);
    EXPECT_EQ(batch.decisions[2].issue, omitted);
    ASSERT_EQ(batch.actions.size(), 3U);
    EXPECT_EQ(batch.actions[0].kind, Kind::sampleZonesOff);
    EXPECT_EQ(batch.actions[0].names, (std::vector<std::string>{"Choir · OSC 1 · Zone 4", "Choir · OSC 2 · Zone 3"}));
    // Names are sorted as text, so Timbre 11 stands before Timbre 3, and the repeated use of
    // timbre 2 gives one name.
    EXPECT_EQ(batch.actions[1], (EasyExportAction{"requirement/EXs3/multisample/mono/5/timbresOff", Kind::timbresOff,
                                                  scene.given.source.id, "EXs3/multisample/mono/5",
                                                  {"Layer · Timbre 11", "Layer · Timbre 3"}, true}));
    EXPECT_EQ(batch.actions[2].id, "requirement/local-bank/omitAddition");
    EXPECT_EQ(batch.actions[2].names, std::vector<std::string>{"Choir"});
    // An omission made through a decision does not also enter the slot in the settings. The test
    // of non-base slots below has the reverse: slots in the settings and no decision.
    EXPECT_TRUE(batch.settings.omittedSlots.empty());
}

TEST(EasyExportChoice, SlotsOfANonBaseSourceAreOmittedWithoutADecision) {
    ExportIssueScene scene;
    const ExportPreparationIssue waves = choiceIssue(scene, Family::waveSequence, "waveSequence/1/3",
                                                     {choiceChoirUse(scene), choiceTimbreUse(scene, 2)});
    const EasyExportBatch batch = chosen(scene, {waves});
    std::vector<UUID> expected{scene.combiSlot.id, scene.choirSlot.id};
    // The batch lists omitted slots by the text of their ids, so the expected pair is sorted by
    // the same key, not by the order of the uses.
    std::ranges::sort(expected, {}, [](const UUID& id) { return id.toString(); });
    EXPECT_EQ(batch.settings.omittedSlots, expected);
    EXPECT_TRUE(batch.decisions.empty());
    ASSERT_EQ(batch.actions.size(), 1U);
    EXPECT_EQ(batch.actions[0], (EasyExportAction{"requirement/waveSequence/1/3/omitAddition", Kind::omitAddition,
                                                  scene.given.source.id, "waveSequence/1/3",
                                                  {"Choir", "Layer"}, true}));

    // Slots already omitted are not picked again; a GE address of two pieces picks every other slot.
    scene.project.exportReview = batch.settings;
    EXPECT_TRUE(chosen(scene, {waves}).actions.empty());
    scene.project.exportReview->omittedSlots = {scene.choirSlot.id};
    const EasyExportBatch ge = chosen(scene, {choiceIssue(scene, Family::karma, "GE/2050")});
    ASSERT_EQ(ge.actions.size(), 1U);
    EXPECT_EQ(ge.actions[0].names, std::vector<std::string>{"Layer"});
}

TEST(EasyExportChoice, IssuesOfTheBaseAndOfOtherFamiliesAreLeftAlone) {
    ExportIssueScene scene;
    ExportIssueScene based;
    // With its own source as the base, this scene's slots are no additions, so the kind of wave
    // sequence issue that leads to omission in the test before must change nothing here.
    based.project.fullSetBaseSourceID = based.given.source.id;
    ExportPreparationIssue withoutSource = choiceIssue(scene, Family::drumKit, "drumKit/1/0");
    // Without a source there is no telling whose slots to leave out, so this issue must not lead
    // to an omission.
    withoutSource.requirement.sourceID.reset();
    const std::vector<ExportPreparationIssue> leftAlone{
        choiceIssue(scene, Family::pcg, "program/17/7", {choiceChoirUse(scene)}),
        choiceIssue(scene, Family::instrument, "KRONOS", {choiceChoirUse(scene)}),
        choiceIssue(scene, Family::setlistSettings, "setlist/0"), withoutSource};
    const EasyExportBatch batch = chosen(scene, leftAlone);
    EXPECT_TRUE(batch.actions.empty());
    EXPECT_TRUE(batch.settings.omittedSlots.empty());

    const EasyExportBatch base = chosen(
        based, {choiceIssue(based, Family::waveSequence, "waveSequence/1/3", {choiceChoirUse(based)})});
    EXPECT_TRUE(base.actions.empty());
    EXPECT_TRUE(base.settings.omittedSlots.empty());
}

TEST(EasyExportChoice, ALocalBankIsLeftToTheIssueThatNamesItsBank) {
    ExportIssueScene scene;
    const ExportPreparationIssue local = choiceIssue(scene, Family::sampleBank, "local");
    const ExportPreparationIssue named =
        choiceIssue(scene, Family::sampleBank, ExportIssueScene::sampleAddress(), {choiceChoirUse(scene)});
    // The local issue comes first, so it has to give way to a named issue further down the list; a
    // choice that looked at earlier issues alone would report two actions.
    const EasyExportBatch batch = chosen(scene, {local, named});
    ASSERT_EQ(batch.actions.size(), 1U);
    EXPECT_EQ(batch.actions[0].address, ExportIssueScene::sampleAddress());

    // Alone, the local bank's source slots are left out.
    const EasyExportBatch alone = chosen(scene, {local});
    ASSERT_EQ(alone.actions.size(), 1U);
    EXPECT_EQ(alone.actions[0].names, (std::vector<std::string>{"Choir", "Layer"}));
}

} // namespace
} // namespace tessaro
