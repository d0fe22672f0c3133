/*
 * Checks how decisions on export issues become changes of a project: mutes and status edits of
 * timbres, omitted slots, disabled sample zones and the library profile. The helpers build uses,
 * zones and issues from an ExportIssueScene, and an issue carries a copy of the project it was
 * checked against. Most tests call preparingBatch(), which returns the changed project, while the
 * batch test goes through applyBatch() and apply() to a stored document. The issue's copy, the
 * expected project and the stored one must agree, or the decision is refused as stale.
 */
#include "Document/CombiEditError.h"
#include "Document/ProjectError.h"
#include "Document/SlotBatchError.h"
#include "PCG/SoundEditError.h"
#include "Review/ExportIssueResolution.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/ExportIssueFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGWriterTesting.h"
#include "Tests/Support/ProjectFixture.h"

#include <functional>
#include <gtest/gtest.h>

namespace tessaro {
namespace {

using test::ExportIssueScene;
using Action = ExportIssueAction;
using Family = ExportRequirementFamily;

// The two numbers are the ones programRecord() takes: the choir at 17, 7 is read below as
// programRecord(17, 7).
const PCGObjectAddress kResolvedChoir{PCGObjectKind::program, 17, 7};
const PCGObjectAddress kResolvedPad{PCGObjectKind::program, 17, 6};
const PCGObjectAddress kResolvedStrings{PCGObjectKind::program, 19, 0};

// These sentences are compared word for word with the caught error, so a changed wording in the
// program must be changed here too. This one says that the project has changed and must be checked
// again.
constexpr std::string_view kStale = "Das Projekt wurde inzwischen geändert. Bitte erneut prüfen.";
constexpr std::string_view kInvalidEdit =
    "Die Combi-Änderung liegt außerhalb der unterstützten Timbre-Felder oder Wertebereiche.";
constexpr std::string_view kInvalidSettings =
    "Diese Klangparameter liegen außerhalb des unterstützten Formats oder Wertebereichs.";

// The program named here must be the one the timbre really plays. The default suits timbres 2 and
// 10 of the scene; passing the choir for timbre 2 makes the use stale.
ExportIssueUse timbreUse(const ExportIssueScene& scene, std::int64_t timbre,
                         const PCGObjectAddress& program = kResolvedPad) {
    return {scene.link(scene.combiSlot),
            scene.given.source.id,
            test::kReviewCombi,
            "Layer",
            program,
            "Pad",
            timbre};
}

// A slot holding a program directly: the slot's object and the program used are the same address,
// and there is no timbre to mute or switch off.
ExportIssueUse choirUse(const ExportIssueScene& scene) {
    return {scene.link(scene.choirSlot),
            scene.given.source.id,
            kResolvedChoir,
            "Choir",
            kResolvedChoir,
            "Choir",
            std::nullopt};
}

ExportIssueSampleZone zoneOf(const ExportIssueScene& scene, const PCGObjectAddress& program,
                             std::int64_t oscillator, std::int64_t zone, bool exi = false) {
    return {scene.given.source.id, program, "", oscillator, zone, exi};
}

// The project is copied in at the time of the call. A test that changes scene.project afterwards
// must set checkedProject again, or the issue counts as stale.
ExportPreparationIssue issueOf(const ExportIssueScene& scene, std::vector<ExportIssueUse> uses,
                               std::string id = "issue", Family family = Family::sampleBank) {
    return {
        {std::move(id), scene.given.source.id, family, ExportIssueScene::sampleAddress(), false, "Detail"},
        std::move(uses),
        {},
        scene.project};
}

// Resolves against the scene's current project, with no piano confirmations, no given profile and
// no staged review settings. Nothing is stored.
KronosProject resolved(const ExportIssueScene& scene, const std::vector<ExportIssueDecision>& decisions) {
    return ExportIssueResolution::preparingBatch(decisions, {}, std::nullopt, std::nullopt, scene.project);
}

// The timbre's bytes as they stand in the source PCG, which an edit keeps as expectedTimbre.
Bytes timbreBlockOf(ExportIssueScene& scene, int timbre) {
    return test::bytesOf(test::PCGRecordFixture::timbreBlock(scene.given.pcg.combiRecord(7, 0), timbre));
}

TEST(ExportIssueResolution, MuteWritesOneEditPerTimbreAgainstTheSourceBlockSortedAsText) {
    ExportIssueScene scene;
    const KronosProject project = resolved(
        scene,
        {{issueOf(scene, {timbreUse(scene, 2), timbreUse(scene, 10), timbreUse(scene, 2)}), Action::mute}});
    // Three uses give two edits because timbre 2 is named twice. As text "10" comes before "2", so
    // timbre 10 is first.
    ASSERT_EQ(project.combiEdits.size(), 2U);
    for (const auto& [edit, timbre] :
         {std::pair{project.combiEdits[0], 10}, std::pair{project.combiEdits[1], 2}}) {
        EXPECT_EQ(edit.timbre, timbre);
        EXPECT_EQ(edit.sourceID, scene.given.source.id);
        EXPECT_EQ(edit.address(), test::kReviewCombi);
        EXPECT_EQ(edit.muted, true);
        // Muting leaves the status unset; switching off is what writes status code 0.
        EXPECT_EQ(edit.statusCode, std::nullopt);
        EXPECT_EQ(edit.expectedTimbre, timbreBlockOf(scene, timbre));
    }
}

TEST(ExportIssueResolution, OffKeepsTheStoredFieldsAndMergesWithAMuteOfTheSameTimbre) {
    ExportIssueScene scene;
    CombiTimbreEdit stored = scene.timbreEdit(2);
    stored.volume = 50;
    scene.project.combiEdits = {stored};
    // Two different issues may touch the same timbre: the first sets the status, the second the
    // mute, and both land in the stored edit, whose volume of 50 stays.
    const KronosProject project =
        resolved(scene, {{issueOf(scene, {timbreUse(scene, 2)}, "a"), Action::off},
                         {issueOf(scene, {timbreUse(scene, 2)}, "b"), Action::mute}});
    ASSERT_EQ(project.combiEdits.size(), 1U);
    CombiTimbreEdit expected = stored;
    expected.statusCode = 0;
    expected.muted = true;
    EXPECT_EQ(project.combiEdits[0], expected);
}

TEST(ExportIssueResolution, OmitAddsEachSlotOnceBesideTheStagedReviewSettings) {
    ExportIssueScene scene;
    // Both uses lie in the same combi slot, so its id is expected once, although two timbres are
    // named.
    const ExportPreparationIssue issue = issueOf(scene, {timbreUse(scene, 2), timbreUse(scene, 10)});
    const KronosProject alone = resolved(scene, {{issue, Action::omit}});
    ExportReviewSettings created;
    created.omittedSlots = {scene.combiSlot.id};
    EXPECT_EQ(alone.exportReview, created);
    EXPECT_TRUE(alone.combiEdits.empty());

    ExportReviewSettings staged;
    staged.omittedSlots = {scene.choirSlot.id};
    const KronosProject both = ExportIssueResolution::preparingBatch({{issue, Action::omit}}, {},
                                                                     std::nullopt, staged, scene.project);
    EXPECT_EQ(both.exportReview->omittedSlots, (std::vector<UUID>{scene.choirSlot.id, scene.combiSlot.id}));
}

TEST(ExportIssueResolution, SampleZonesOffJoinTheProgramsDisabledZones) {
    ExportIssueScene scene(1); // oscillator 1 plays only in double mode
    ExportPreparationIssue issue = issueOf(scene, {choirUse(scene)});
    // The list is out of order and holds one zone twice, to show that the result is sorted and
    // free of duplicates.
    issue.sampleZones = {zoneOf(scene, kResolvedChoir, 1, 3), zoneOf(scene, kResolvedChoir, 0, 3),
                         zoneOf(scene, kResolvedChoir, 0, 3), zoneOf(scene, kResolvedStrings, 1, 3, true)};
    // The issue already holds a copy of the project with its former schema version, so the copy is
    // renewed after the change. Adding zone edits raises version 21 to 22.
    scene.project.schemaVersion = 21;
    issue.checkedProject = scene.project;
    const KronosProject project = resolved(scene, {{issue, Action::sampleZonesOff}});

    EXPECT_EQ(project.schemaVersion, 22);
    ASSERT_EQ(project.soundEdits.size(), 2U);
    const SoundControlEdit& choir = project.soundEdits[0];
    EXPECT_EQ(choir.address, kResolvedChoir);
    EXPECT_EQ(choir.expectedRecord, test::bytesOf(scene.given.pcg.programRecord(17, 7)));
    // A disabled zone is stored as oscillator * 8 + zone: oscillator 0 zone 3 gives 3, and
    // oscillator 1 zone 3 gives 8 + 3 = 11.
    EXPECT_EQ(choir.settings.disabledSampleZones, (std::vector<std::int64_t>{3, 11}));
    EXPECT_EQ(choir.settings.disabledEXiSampleZones, std::nullopt);
    EXPECT_EQ(project.soundEdits[1].address, kResolvedStrings);
    // EXi zones count four to a slot: slot 1 zone 3 gives 1 * 4 + 3 = 7. They are kept in a list
    // of their own.
    EXPECT_EQ(project.soundEdits[1].settings.disabledEXiSampleZones, std::vector<std::int64_t>{7});
}

TEST(ExportIssueResolution, RefusesIssuesThatNoLongerFitOrCannotBeResolved) {
    struct Row {
        const char* name;
        std::function<void(ExportIssueScene&, ExportPreparationIssue&, KronosProject&)> change;
        Action action;
        std::string_view sentence;
    };
    // Rows expecting kStale describe something that no longer matches the project; the other two
    // sentences stand for requests that could not be carried out in any state.
    const std::vector<Row> rows = {
        {"never checked", [](auto&, auto& issue, auto&) { issue.checkedProject.reset(); }, Action::mute,
         kStale},
        {"checked against another state",
         [](auto&, auto& issue, auto&) { issue.checkedProject->draftSetlists[0].name = "Other"; },
         Action::omit, kStale},
        {"a family that cannot be resolved",
         [](auto&, auto& issue, auto&) { issue.requirement.family = Family::karma; }, Action::omit,
         kInvalidEdit},
        {"a dynamic reference that is no Tone Adjust",
         [](auto&, auto& issue, auto&) { issue.requirement.family = Family::dynamicReferences; },
         Action::mute, kInvalidEdit},
        {"zones but no uses",
         [](auto& scene, auto& issue, auto&) {
             // The zone itself is a valid one, so the refusal comes from the empty list of uses.
             issue.uses.clear();
             issue.sampleZones = {zoneOf(scene, kResolvedChoir, 0, 3)};
         },
         Action::sampleZonesOff, kInvalidEdit},
        {"a use of the whole-set base",
         [](auto& scene, auto& issue, auto& expected) {
             // The issue's copy must follow the change of the expected project; otherwise the row
             // would end in kStale and never reach the check of the base.
             expected.fullSetBaseSourceID = scene.given.source.id;
             issue.checkedProject = expected;
         },
         Action::omit, kInvalidEdit},
        {"mute without a timbre", [](auto& scene, auto& issue, auto&) { issue.uses = {choirUse(scene)}; },
         Action::mute, kInvalidEdit},
        {"a timbre on a program",
         [](auto& scene, auto& issue, auto&) {
             // The same use without a timbre gives kInvalidEdit in the row above. With a timbre it
             // claims a combi where the slot holds a program, which counts as stale.
             issue.uses = {choirUse(scene)};
             issue.uses[0].timbre = 0;
         },
         Action::off, kStale},
        {"a timbre already muted",
         [](auto& scene, auto& issue, auto&) { issue.uses = {timbreUse(scene, 4)}; }, Action::mute, kStale},
        {"a timbre playing another program",
         [](auto& scene, auto& issue, auto&) { issue.uses = {timbreUse(scene, 2, kResolvedChoir)}; },
         Action::off, kStale},
        {"a slot no longer in the project",
         [](auto&, auto& issue, auto&) { issue.uses[0].slot.id = UUID::random(); }, Action::omit, kStale},
        {"no zones", [](auto&, auto&, auto&) {}, Action::sampleZonesOff, kInvalidSettings},
        {"an EXi slot out of range",
         [](auto& scene, auto& issue, auto&) {
             // Slot 1 of this program is accepted in the zone test above; slot 2 is past the last
             // one.
             issue.sampleZones = {zoneOf(scene, kResolvedStrings, 2, 0, true)};
         },
         Action::sampleZonesOff, kInvalidSettings},
        {"an EXi zone of an HD-1 program",
         [](auto& scene, auto& issue, auto&) {
             issue.sampleZones = {zoneOf(scene, kResolvedChoir, 0, 3, true)};
         },
         Action::sampleZonesOff, kInvalidSettings},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExportIssueScene scene;
        ExportPreparationIssue issue = issueOf(scene, {timbreUse(scene, 2)});
        KronosProject expected = scene.project;
        row.change(scene, issue, expected);
        // Comparing the sentence rather than the type lets one table cover errors of different
        // classes.
        EXPECT_EQ(test::caughtSentence([&] {
                      ExportIssueResolution::preparingBatch({{issue, row.action}}, {}, std::nullopt,
                                                            std::nullopt, expected);
                  }),
                  row.sentence);
    }
}

TEST(ExportIssueResolution, ABatchStoresEverythingOrNothing) {
    ExportIssueScene scene;
    const test::StoredProject stored(scene.project);
    // Issues must be built from the project as stored, since applyBatch() compares their copy with
    // the document.
    scene.project = stored.project;
    const ExportPreparationIssue muting = issueOf(scene, {timbreUse(scene, 2)}, "a");
    const ExportPreparationIssue omitting = issueOf(scene, {choirUse(scene)}, "b");
    const ExportPreparationIssue failing = issueOf(scene, {timbreUse(scene, 4)}, "c");
    const auto batch = [&](std::vector<ExportIssueDecision> decisions, const KronosProject& expected) {
        // `decisions` is copied because the parameter is gone when the returned function runs.
        // `expected` stays a reference, so the caller's project must outlive that function.
        return [&, decisions] {
            ExportIssueResolution::applyBatch(decisions, {}, std::nullopt, std::nullopt, expected,
                                              stored.document);
        };
    };
    // One issue decided twice is refused even though mute and off could be merged when they come
    // from two issues.
    stored.expectRefused<CombiEditError>(
        batch({{muting, Action::mute}, {muting, Action::off}}, stored.project),
        CombiEditError::Case::invalidEdit);
    // The first two decisions are valid by themselves. The last fails because timbre 4 is already
    // muted, and it must keep the others from being stored.
    stored.expectRefused<SlotBatchError>(
        batch({{muting, Action::mute}, {omitting, Action::omit}, {failing, Action::mute}}, stored.project),
        SlotBatchError::Case::staleProject);

    // An unchanged inode shows that an empty batch did not replace the file.
    const std::uint64_t inode = stored.inode();
    batch({}, stored.project)();
    EXPECT_EQ(stored.inode(), inode);
    // Even with nothing to apply, the expected project is still compared with the stored one.
    KronosProject other = stored.project;
    other.draftSetlists[0].name = "Other";
    stored.expectRefused<SlotBatchError>(batch({}, other), SlotBatchError::Case::staleProject);

    // This succeeds only because the refused batches left the document as it was: the issue and
    // the expected project still describe the first stored state.
    ExportIssueResolution::apply(muting, Action::mute, stored.project, stored.document);
    const KronosProject saved = stored.reload();
    ASSERT_EQ(saved.combiEdits.size(), 1U);
    EXPECT_EQ(saved.combiEdits[0].muted, true);
}

TEST(ExportIssueResolution, PianoConfirmationsAndProfilesAreRecordedForTheTargetSet) {
    ExportIssueScene scene;
    scene.project.exportSettings = ProjectExportSettings{};
    // The base source makes its fingerprint the identity of the target set, which a library
    // profile must carry to apply.
    scene.project.exportSettings->baseSource = scene.given.source;
    const std::string fingerprint = scene.given.source.metadataFingerprint;
    const auto withProfile = [&](std::optional<ExternalLibraryProfile> profile) {
        KronosProject project = scene.project;
        project.externalLibraryProfile = std::move(profile);
        return project;
    };
    // The map goes from piano type to whether it is confirmed: true adds the type to the profile's
    // list, false takes it out.
    const auto profileAfter = [&](const KronosProject& expected, std::map<std::int64_t, bool> pianos,
                                  std::optional<ExternalLibraryProfile> given = std::nullopt) {
        return ExportIssueResolution::preparingBatch({}, pianos, given, std::nullopt, expected)
            .externalLibraryProfile;
    };
    const ExternalLibraryProfile studio(fingerprint, "Studio", {9, 2}, std::vector<std::int64_t>{1, 5, 9});

    EXPECT_EQ(profileAfter(scene.project, {{3, true}}),
              ExternalLibraryProfile(fingerprint, "Mein Kronos", {}, std::vector<std::int64_t>{3}));
    // Taking 5 out of 1, 5, 9 leaves 1, 9. The name stays, and the other list, given as 9, 2, is
    // expected in ascending order.
    EXPECT_EQ(profileAfter(withProfile(studio), {{5, false}}),
              ExternalLibraryProfile(fingerprint, "Studio", {2, 9}, std::vector<std::int64_t>{1, 9}));
    // A profile of another target confirms nothing here and is replaced.
    EXPECT_EQ(
        profileAfter(withProfile(ExternalLibraryProfile("other", "Alt", {4}, std::vector<std::int64_t>{7})),
                     {{3, true}}),
        ExternalLibraryProfile(fingerprint, "Mein Kronos", {}, std::vector<std::int64_t>{3}));
    // A profile passed in keeps its name, and without a piano list it is expected to come out with
    // an empty one.
    EXPECT_EQ(profileAfter(scene.project, {}, ExternalLibraryProfile(fingerprint, "Bühne", {7, 2})),
              ExternalLibraryProfile(fingerprint, "Bühne", {2, 7}, std::vector<std::int64_t>{}));

    for (const std::int64_t pianoType : {256, -1}) {
        EXPECT_EQ(test::caughtSentence([&] {
                      profileAfter(scene.project, {{pianoType, true}});
                  }),
                  kInvalidSettings);
    }
    // A stored profile of another target is quietly replaced, but one handed in for another target
    // is refused, as it was made for a different state.
    EXPECT_EQ(test::caughtSentence([&] {
                  profileAfter(scene.project, {}, ExternalLibraryProfile("other", "Alt", {}, std::nullopt));
              }),
              kStale);
    // Without export settings there is no target fingerprint to record the confirmation under.
    KronosProject untargeted = scene.project;
    untargeted.exportSettings.reset();
    EXPECT_EQ(test::caughtSentence([&] { profileAfter(untargeted, {{3, true}}); }), kInvalidSettings);
}

} // namespace
} // namespace tessaro
