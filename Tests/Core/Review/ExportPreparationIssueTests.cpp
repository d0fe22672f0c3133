/*
 * Checks how open export requirements turn into issues that name the setlist slots, timbres and
 * sample zones depending on them. ExportPreparationBlocked::prepare combines an assessment, a
 * placement report, the project and a list of roots; the collection tests feed it from an
 * ExportIssueScene. The issues come back in the order of the requirements, so the tests pick them
 * by index. A source is compared with its file while issues are prepared, so changing that file
 * after opening makes the call fail. Binding a project to the issues is a separate, later step.
 */
#include "Document/ProjectError.h"
#include "Review/ExportPreparationIssue.h"
#include "Samples/FingerprintError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/ExportIssueFixture.h"
#include "Tests/Support/PCGRecordFixture.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

using test::ExportIssueScene;
using Family = ExportRequirementFamily;

// The choir is reached both through the combi and through a slot of its own, the pad in these
// tests through the combi alone.
const PCGObjectAddress kChoir{PCGObjectKind::program, 17, 7};
const PCGObjectAddress kPad{PCGObjectKind::program, 17, 6};

// Builds an issue without uses, zones or a bound project. Braced initialisers run from left to
// right, so the id is formed from the address before the address is moved away.
ExportPreparationIssue issueWith(std::string address, std::string detail = "Detail") {
    return {{"id/" + address, std::nullopt, Family::sampleBank, std::move(address), false, std::move(detail)},
            {},
            {},
            std::nullopt};
}

TEST(ExportPreparationIssue, PianoTypeIsTheLastNumberOfAPianoAddressOnly) {
    // Two conditions must hold together: the address has a PianoType part, and what follows it is
    // a whole number. An explicit plus sign is accepted, an empty or lettered ending gives
    // nullopt, and program/17/7 gives nullopt despite its final number.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> rows = {
        {"SGX-2/PianoType/7", 7},           {"SGX-2/PianoType/+12", 12},
        {"SGX-2/PianoType/", std::nullopt}, {"SGX-2/PianoType/x", std::nullopt},
        {"program/17/7", std::nullopt},     {"SGX-2/Piano/7", std::nullopt},
    };
    for (const auto& [address, expected] : rows) {
        EXPECT_EQ(issueWith(address).pianoType(), expected) << address;
    }
}

TEST(ExportPreparationBlocked, DescribesEachDetailOnceUnderTheHeadingAndBindsWithoutOtherChanges) {
    // Without issues the description is the bare heading, line break included.
    EXPECT_EQ(ExportPreparationBlocked({}).description(),
              "Zielplätze sind zugeordnet. Noch offene Klangabhängigkeiten:\n");
    ExportPreparationIssue first = issueWith("a", "Fehlt A.");
    // One issue gets a use, so that the comparison after binding also covers a filled list.
    first.uses.push_back({{UUID::random(), UUID::random(), "Live", 3, "Slot"},
                          UUID::random(),
                          kChoir,
                          "Choir",
                          kChoir,
                          "Choir",
                          std::nullopt});
    // The first and third issue share a detail. The description shows it once, at its first
    // position, while the list keeps all three issues.
    const ExportPreparationBlocked blocked({first, issueWith("b", "Fehlt B."), issueWith("c", "Fehlt A.")});
    EXPECT_EQ(blocked.description(),
              "Zielplätze sind zugeordnet. Noch offene Klangabhängigkeiten:\nFehlt A.\nFehlt B.");

    KronosProject seen;
    // Binding a second time must work too, and the result carries the project of the last call.
    const ExportPreparationBlocked bound = blocked.bound(KronosProject{}).bound(seen);
    ASSERT_EQ(bound.issues().size(), 3U);
    for (std::size_t index = 0; index < 3; ++index) {
        // Works on a copy: once the bound project is checked and cleared, comparing the whole
        // value reveals a change in any other field.
        ExportPreparationIssue unbound = bound.issues()[index];
        EXPECT_EQ(unbound.checkedProject, seen);
        unbound.checkedProject.reset();
        EXPECT_EQ(unbound, blocked.issues()[index]);
    }
    EXPECT_EQ(bound.description(), blocked.description());

    // The id ends in the timbre number, with -1 for a use without one. Timbre 0 therefore stays
    // distinct from no timbre at all.
    ExportIssueUse use = first.uses.front();
    EXPECT_EQ(use.id(), use.slot.id.toString() + "/-1");
    use.timbre = 0;
    EXPECT_EQ(use.id(), use.slot.id.toString() + "/0");
}

TEST(ExportPreparationCollection, FindsTheSoundingTimbreAndTheZoneThatPlayTheMissingMultisample) {
    ExportIssueScene scene;
    std::vector<ExportIssueRoot> roots = {scene.root(scene.combiSlot, test::kReviewCombi)};
    // The demand ties the choir program to the combi slot, so the use found below names the combi
    // as owner and the choir as program.
    roots[0].demands = {
        {UUID::random(), scene.given.source.id, kChoir, "", PCGProgramEngine::hd1, std::nullopt}};
    const std::vector<ExportPreparationIssue> issues = ExportPreparationBlocked::prepare(
        test::assessmentOf({scene.requirement(Family::sampleBank, ExportIssueScene::sampleAddress())}),
        scene.report(), scene.project, roots);

    ASSERT_EQ(issues.size(), 1U);
    const ExportPreparationIssue& issue = issues[0];
    // Issues leave prepare without a project; bound() attaches it afterwards.
    EXPECT_FALSE(issue.checkedProject);
    ASSERT_EQ(issue.uses.size(), 1U); // timbre 1 plays the program muted, timbres 2 and 10 another one
    const ExportIssueUse& use = issue.uses[0];
    EXPECT_EQ(use.id(), scene.combiSlot.id.toString() + "/0");
    EXPECT_EQ(use.slot, scene.link(scene.combiSlot));
    EXPECT_EQ(use.owner, test::kReviewCombi);
    EXPECT_EQ(use.ownerName, "Layer");
    EXPECT_EQ(use.program, kChoir);
    EXPECT_EQ(use.programName, "Choir");
    EXPECT_EQ(use.timbre, 0);
    // Zone 0 of the program plays multisample 12 too, but of an EXs library; oscillator 1 is silent in
    // mode 0.
    EXPECT_EQ(issue.sampleZones,
              (std::vector<ExportIssueSampleZone>{{scene.given.source.id, kChoir, "Choir", 0, 3, false}}));
}

TEST(ExportPreparationCollection, TheOscillatorModeDecidesWhichZonesCount) {
    // Each row pairs an oscillator mode with the expected oscillator and zone numbers. Mode 0
    // counts zone 3 of oscillator 0, mode 1 adds zone 2 of oscillator 1, and mode 2 counts
    // neither.
    const std::vector<std::pair<int, std::vector<std::pair<std::int64_t, std::int64_t>>>> rows = {
        {0, {{0, 3}}}, {1, {{0, 3}, {1, 2}}}, {2, {}}};
    for (const auto& [mode, expected] : rows) {
        SCOPED_TRACE(mode);
        // The mode goes into the scene's constructor, so each row needs a new scene.
        ExportIssueScene scene(mode);
        const std::vector<ExportIssueRoot> roots = {scene.root(scene.choirSlot, kChoir)};
        // Copies the issue out of the temporary vector, which is gone at the end of this
        // statement.
        const ExportPreparationIssue issue = ExportPreparationBlocked::prepare(
            test::assessmentOf({scene.requirement(Family::sampleBank, ExportIssueScene::sampleAddress())}),
            scene.report(), scene.project, roots)[0];
        // The use is reported in mode 2 as well: an empty zone list does not remove the slot from
        // the issue.
        ASSERT_EQ(issue.uses.size(), 1U);
        EXPECT_EQ(issue.uses[0].program, kChoir);
        // The slot plays the program directly, so there is no timbre to name.
        EXPECT_EQ(issue.uses[0].timbre, std::nullopt);
        std::vector<std::pair<std::int64_t, std::int64_t>> zones;
        for (const ExportIssueSampleZone& zone : issue.sampleZones) {
            zones.emplace_back(zone.oscillator, zone.zone);
        }
        EXPECT_EQ(zones, expected);
    }
}

TEST(ExportPreparationCollection, ObjectAddressesAndTimbreFiltersChooseTheUses) {
    ExportIssueScene scene;
    std::vector<ExportIssueRoot> roots = {scene.root(scene.combiSlot, test::kReviewCombi),
                                          scene.root(scene.choirSlot, kChoir)};
    // The combi root demands both programs, while the choir root is left without demands.
    for (const PCGObjectAddress& program : {kChoir, kPad}) {
        roots[0].demands.push_back(
            {UUID::random(), scene.given.source.id, program, "", PCGProgramEngine::hd1, std::nullopt});
    }
    ExportRequirement unsourced = scene.requirement(Family::pcg, "combi/7/0");
    unsourced.sourceID.reset();
    // The address decides the filter. The suffix Timbre2 narrows the combi to timbre 2, the plain
    // combi address takes all its sounding timbres, and program/17/6 takes the timbres that play
    // the pad, 2 and 10. The placement report is empty, so none of these uses can come from it.
    const std::vector<ExportPreparationIssue> issues = ExportPreparationBlocked::prepare(
        test::assessmentOf({
            scene.requirement(Family::dynamicReferences, "combi/7/0/ToneAdjust-Timbre2"),
            scene.requirement(Family::karma, "combi/7/0"),
            scene.requirement(Family::drumKit, "program/17/6"),           // demanded by the combi slot
            unsourced, scene.requirement(Family::engine, "program/19/0"), // no root plays or demands it
        }),
        ProjectPlacementReport{}, scene.project, roots);

    // Reduces each use to timbre and program, with -1 where no timbre is set, so that one
    // comparison checks selection and order.
    const auto timbresOf = [](const ExportPreparationIssue& issue) {
        std::vector<std::pair<std::int64_t, PCGObjectAddress>> timbres;
        for (const ExportIssueUse& use : issue.uses) {
            timbres.emplace_back(use.timbre.value_or(-1), use.program);
        }
        return timbres;
    };
    using Timbres = std::vector<std::pair<std::int64_t, PCGObjectAddress>>;
    ASSERT_EQ(issues.size(), 5U);
    EXPECT_EQ(timbresOf(issues[0]), (Timbres{{2, kPad}}));
    // Timbre 4 plays muted and timbre 5 is off.
    EXPECT_EQ(timbresOf(issues[1]), (Timbres{{0, kChoir}, {2, kPad}, {10, kPad}}));
    EXPECT_EQ(timbresOf(issues[2]), (Timbres{{2, kPad}, {10, kPad}}));
    // Both lists are empty for different reasons: the first requirement has no source, the second
    // names a program outside the roots. The issues themselves must still be reported.
    EXPECT_TRUE(issues[3].uses.empty());
    EXPECT_TRUE(issues[4].uses.empty());
    // None of these requirements belongs to the sampleBank family, so none may list sample zones.
    for (const ExportPreparationIssue& issue : issues) {
        EXPECT_TRUE(issue.sampleZones.empty()) << issue.id();
    }
}

TEST(ExportPreparationCollection, RefusesMissingAndChangedSources) {
    ExportIssueScene scene;
    const std::vector<ExportIssueRoot> roots = {scene.root(scene.choirSlot, kChoir)};
    const ProjectExportAssessment assessment =
        test::assessmentOf({scene.requirement(Family::sampleBank, ExportIssueScene::sampleAddress())});

    // The file itself still exists here; losing the location hint is enough to make the source
    // count as missing.
    KronosProject unlocated = scene.project;
    unlocated.sources[0].pcgLocationHint.reset();
    test::expectErrorCase<ProjectError>(
        [&] { ExportPreparationBlocked::prepare(assessment, scene.report(), unlocated, roots); },
        ProjectError::Case::missingSource);

    // Rewrites the PCG with a different oscillator mode while the project keeps the version
    // recorded at opening. Preparing must refuse, because zones read from the new bytes would not
    // belong to the sound that was assessed.
    test::PCGRecordFixture::setOscillatorMode(scene.given.pcg.programRecord(17, 7), 1);
    scene.given.pcg.write(scene.given.folder.path(), "Live.PCG");
    EXPECT_EQ(test::caughtSentence([&] {
                  ExportPreparationBlocked::prepare(assessment, scene.report(), scene.project, roots);
              }),
              "Die Quelle hat sich seit dem Öffnen geändert. Bitte PCG erneut öffnen.");
}

} // namespace
} // namespace tessaro
