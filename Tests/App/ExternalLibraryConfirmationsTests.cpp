/*
 * Checks how confirmations of external EXs libraries and piano types are derived, saved and shown.
 * Two plain tests cover the numbers read from an export plan and the height of the EXs area. The
 * fixture tests write a real project document, load it and confirm through the export workflow.
 * They then compare up to three places that must agree: the document on disk, the loaded project
 * and the instrument profile in the settings. Saving runs as a task, so each confirmation is
 * followed by a wait before its results are read.
 */
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Support/Files.h"
#include "Tessaro/Export/ExportWorkflow.h"
#include "Tessaro/Export/ExternalLibraryControls.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/SourceFolderFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;

// The bank id of EXs library `number`: "KORG", eight zero bytes, "MS", a zero byte and 2·n + 2.
std::string exsBank(int number) {
    // Library 5 gives 2·5 + 2 = 12, written "0c"; library 3 gives "08". Two hex digits last up to
    // library 126 (254, "fe"); 127 would give 256 and a third digit.
    return fmt::format("4b4f52470000000000000000" "4d5300{:02x}", 2 * number + 2);
}

// Only family, address and detail vary between the cases; the other fields are fixed fillers, so
// all requirements share the id "id".
ExportRequirement requirement(ExportRequirementFamily family, std::string address, std::string detail = {}) {
    return {"id", std::nullopt, family, std::move(address), false, std::move(detail)};
}

TEST(ExternalLibraryNeeds, ComeFromTheReadableAddressesOfThePlan) {
    ProjectExportPlan plan;
    plan.assessment.requirements = {
        requirement(ExportRequirementFamily::externalBank, exsBank(5) + "/multisample/mono/3"),
        requirement(ExportRequirementFamily::externalBank, "/" + exsBank(3) + "//x"),
        requirement(ExportRequirementFamily::externalBank, exsBank(5) + "/multisample/stereo/4"),
        requirement(ExportRequirementFamily::externalBank, "4b4f52470000000000000000" "4d530000/rom"),
        requirement(ExportRequirementFamily::externalBank, "not-a-bank/1"),
        requirement(ExportRequirementFamily::externalBank, ""),
        requirement(ExportRequirementFamily::sampleBank, exsBank(9) + "/other family"),
        requirement(ExportRequirementFamily::instrument, "SGX-2/PianoType/2"),
        requirement(ExportRequirementFamily::pcg, "SGX-2/PianoType/x"),
    };
    // Library 5 occurs in two addresses but counts once, and the result is ascending although 5
    // comes first. Extra slashes around bank 3 do no harm. Nothing comes from the bank ending in
    // "00", the unreadable address, the empty one, or library 9, whose requirement belongs to
    // another family.
    EXPECT_EQ(ExportWorkflow::requiredEXsNumbers(&plan), (std::vector<std::int64_t>{3, 5}));
    EXPECT_TRUE(ExportWorkflow::requiredEXsNumbers(nullptr).empty());

    SourceVersion target;
    target.metadataFingerprint = "target";
    KronosProject project;
    project.externalLibraryProfile = ExternalLibraryProfile("target", "Studio", {}, std::vector<std::int64_t>{7});
    const std::vector<std::int64_t> remembered{4, 2};
    // Three origins merge into one sorted list without duplicates: the plan's instrument address
    // gives 2, the remembered numbers 4 and 2, and the profile 7, because its fingerprint equals
    // the target's. The address ending in "x" adds nothing.
    EXPECT_EQ(ExportWorkflow::requiredPianoTypes(&plan, &remembered, &project, &target),
              (std::vector<std::int64_t>{2, 4, 7}));
    // A profile of another base confirms nothing here; without a plan only what was remembered is left.
    project.externalLibraryProfile->targetFingerprint = "other";
    EXPECT_EQ(ExportWorkflow::requiredPianoTypes(nullptr, &remembered, &project, &target),
              (std::vector<std::int64_t>{2, 4}));
}

TEST(ExternalLibraryControlsLayout, TheEXsAreaGrowsBySixToAtMost150) {
    for (const auto& [count, height] : std::vector<std::pair<std::size_t, int>>{
             {1, 30}, {6, 30}, {7, 60}, {24, 120}, {25, 150}, {200, 150}}) {
        // Each started row of six adds 30: 7 libraries need two rows, 60, and 24 need four, 120.
        // 25 reach 150 with their fifth row, and 200 would need 34 rows but stay at 150.
        EXPECT_EQ(ExternalLibraryControls::exsAreaHeight(count), height) << count;
    }
}

// A working project whose one source "Studio Set.PCG" is the chosen export base.
class ExternalLibraryConfirmationTest : public ::testing::Test, protected test::WindowControllers {
protected:
    // Writes the export base and the project document, loads the project, then chooses the base.
    // Call it first in a test: target and document are unset before.
    void start(const std::string& fileName = "Studio Set.PCG",
               const std::function<void(KronosProject&)>& change = {}) {
        fs::create_directories(folder / "Target");
        const fs::path pcg = tessaro::test::soundBankFixture({17}, {}).write(folder / "Target", fileName);
        target = tessaro::test::SourceFolderFixture::opened(pcg);
        KronosProject stored;
        stored.sources = {target};
        if (change) {
            // Runs after the source is entered, so a change can read
            // stored.sources[0].metadataFingerprint and build a profile that matches the target.
            change(stored);
        }
        fs::create_directories(folder / "Project");
        document = folder / "Project" / "project.json";
        ProjectRepository::writeSnapshot(stored, document);
        ASSERT_TRUE(loadProject({"Tessaro", "--project", document.string()}));
        exportWorkflow.setPlacementTarget(target.id);
    }

    // Writes the profile straight into the settings, replacing an earlier one, so a test can set
    // the starting point without going through a confirmation.
    void storeInstrument(const std::vector<std::int64_t>& numbers, const std::string& name) {
        settings.setData(AppSettings::installedEXsKey,
                         QByteArray::fromStdString(nlohmann::json(InstalledKronosLibraries(numbers, name)).dump()));
    }

    nlohmann::json instrument() const {
        return nlohmann::json::parse(settings.data(AppSettings::installedEXsKey).toStdString());
    }

    // Status, document and settings are only meaningful once no task is loading; assert on the
    // result before reading them.
    bool settled() {
        return test::waitFor([this] { return !tasks.loading(); });
    }

    SourceVersion target;
    fs::path document;
};

TEST_F(ExternalLibraryConfirmationTest, ConfirmingAnEXsLibraryStartsFromTheInstrumentProfile) {
    start("Studio Set.PCG", [](KronosProject& stored) {
        stored.externalLibraryProfile =
            ExternalLibraryProfile(stored.sources[0].metadataFingerprint, "Alt", {7}, std::vector<std::int64_t>{3});
    });
    storeInstrument({1, 2}, "Studio");

    exportWorkflow.setEXsConfirmation(5, true, target);
    ASSERT_TRUE(settled());
    EXPECT_EQ(tasks.status(), QStringLiteral("EXs-Verfügbarkeit gespeichert."));
    const ExternalLibraryProfile stored = *ProjectStore::load(document).externalLibraryProfile;
    // The instrument's {1, 2} plus 5; the 7 from the project's own profile is dropped.
    EXPECT_EQ(stored.installedEXs, (std::vector<std::int64_t>{1, 2, 5}));
    // The project's profile is renamed after the export base, while the instrument profile below
    // keeps its name "Studio".
    EXPECT_EQ(stored.instrumentName, "Kronos · Studio Set.PCG");
    EXPECT_EQ(stored.confirmedPianoTypes, std::vector<std::int64_t>{3}) << "the target's piano types stay";
    EXPECT_EQ(project.project()->externalLibraryProfile, stored);
    EXPECT_EQ(instrument(), nlohmann::json::parse(R"({"numbers":[1,2,5],"instrumentName":"Studio"})"));

    // Withdrawing keeps an empty profile, on this computer too.
    storeInstrument({5}, "Studio");
    // The project still holds {1, 2, 5} here. Only a start from the instrument's {5} leaves an
    // empty list; a start from the project's would leave {1, 2}.
    exportWorkflow.setEXsConfirmation(5, false, target);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(ProjectStore::load(document).externalLibraryProfile->installedEXs.empty());
    EXPECT_EQ(instrument()["numbers"], nlohmann::json::array());
}

TEST_F(ExternalLibraryConfirmationTest, WithoutAnInstrumentProfileTheProjectsOwnNumbersCount) {
    const std::string longName = std::string(70, 'L') + ".PCG";
    start(longName, [](KronosProject& stored) {
        stored.externalLibraryProfile = ExternalLibraryProfile(stored.sources[0].metadataFingerprint, "Alt", {7});
    });
    exportWorkflow.setEXsConfirmation(8, true, target);
    ASSERT_TRUE(settled());
    const ExternalLibraryProfile stored = *ProjectStore::load(document).externalLibraryProfile;
    // With nothing stored for the instrument, the project's {7} is the start and 8 is added; the
    // instrument profile is then created under a default name.
    EXPECT_EQ(stored.installedEXs, (std::vector<std::int64_t>{7, 8}));
    // The file name has 74 characters and is cut to 60, which also removes its ".PCG".
    EXPECT_EQ(stored.instrumentName, "Kronos · " + std::string(60, 'L'));
    EXPECT_EQ(instrument(), nlohmann::json::parse(R"({"numbers":[7,8],"instrumentName":"Mein Kronos"})"));
}

TEST_F(ExternalLibraryConfirmationTest, APianoTypeForAnotherBaseStartsANewProfile) {
    start("Studio Set.PCG", [](KronosProject& stored) {
        stored.externalLibraryProfile = ExternalLibraryProfile("another base", "Alt", {7}, std::vector<std::int64_t>{1});
    });
    storeInstrument({1, 2}, "Studio");
    exportWorkflow.setPianoConfirmation(4, true, target);
    ASSERT_TRUE(settled());
    EXPECT_EQ(tasks.status(), QStringLiteral("Piano-Verfügbarkeit gespeichert."));
    const ExternalLibraryProfile stored = *ProjectStore::load(document).externalLibraryProfile;
    EXPECT_EQ(stored.targetFingerprint, target.metadataFingerprint);
    EXPECT_EQ(stored.instrumentName, "Kronos · Zielgerät");
    // Neither the old profile's 7 nor the instrument's {1, 2} is carried over: a piano
    // confirmation for a new base records piano types only.
    EXPECT_TRUE(stored.installedEXs.empty());
    EXPECT_EQ(stored.confirmedPianoTypes, std::vector<std::int64_t>{4});
    EXPECT_EQ(instrument()["numbers"], nlohmann::json::parse("[1,2]")) << "this computer's profile stays";
}

TEST_F(ExternalLibraryConfirmationTest, AProjectChangedOnDiskIsRefusedAndNothingChanges) {
    start();
    storeInstrument({1, 2}, "Studio");
    KronosProject elsewhere = ProjectStore::load(document);
    elsewhere.externalLibraryProfile = ExternalLibraryProfile("another base", "Alt", {3});
    ProjectRepository::writeSnapshot(elsewhere, document);
    // Taken after the outside write, so the later comparison proves that the other version
    // survives byte for byte.
    const Bytes before = readWholeFile(document, ProjectStore::maximumDocumentBytes);

    exportWorkflow.setEXsConfirmation(5, true, target);
    ASSERT_TRUE(settled());
    EXPECT_EQ(tasks.status(), QStringLiteral("EXs-Bestätigung nicht gespeichert: Das Projekt wurde inzwischen "
                                             "geändert. Bitte erneut prüfen."));
    EXPECT_EQ(readWholeFile(document, ProjectStore::maximumDocumentBytes), before);
    // A refused project save must leave the instrument profile alone too, or the two would
    // disagree about library 5.
    EXPECT_EQ(instrument()["numbers"], nlohmann::json::parse("[1,2]"));

    exportWorkflow.setPianoConfirmation(2, true, target);
    ASSERT_TRUE(settled());
    EXPECT_EQ(tasks.status(), QStringLiteral("Pianotyp-Bestätigung nicht gespeichert: Das Projekt wurde "
                                             "inzwischen geändert. Bitte erneut prüfen."));
}

TEST_F(ExternalLibraryConfirmationTest, WithoutAPlanTheBlockWaitsForTheExportCheck) {
    start("Studio Set.PCG", [](KronosProject& stored) {
        stored.externalLibraryProfile = ExternalLibraryProfile(stored.sources[0].metadataFingerprint, "Studio", {},
                                                               std::vector<std::int64_t>{2});
    });
    ExternalLibraryControls controls(exportWorkflow, project, tasks, presenter);
    EXPECT_EQ(controls.title().text(), QStringLiteral("Externe Klänge am Zielgerät"));
    EXPECT_EQ(controls.planLine().text(),
              QStringLiteral("Die Exportprüfung ermittelt, welche EXs-Banken deine Auswahl benötigt."));
    EXPECT_EQ(controls.targetLine().text(), QStringLiteral("Gilt für die gewählte Exportbasis: Studio Set.PCG"));
    EXPECT_TRUE(controls.exsSwitches().empty());
    // No plan exists, so type 2 can only come from the stored profile. The assertion is fatal
    // because the next lines index the list.
    ASSERT_EQ(controls.pianoSwitches().size(), 1U) << "a confirmed type stays listed to be withdrawn";
    EXPECT_EQ(controls.pianoSwitches()[0]->text(), QStringLiteral("Pianotyp 2 am Zielgerät verfügbar"));
    EXPECT_TRUE(controls.pianoSwitches()[0]->isChecked());

    // The switch starts checked, so one click withdraws the confirmation. The same controls object
    // must then drop the switch, as nothing else asks for type 2.
    controls.pianoSwitches()[0]->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(ProjectStore::load(document).externalLibraryProfile->confirmedPianoTypes, std::vector<std::int64_t>{});
    EXPECT_TRUE(controls.pianoSwitches().empty());

    exportWorkflow.setPlacementTarget(std::nullopt);
    EXPECT_TRUE(controls.isHidden());
}

} // namespace
} // namespace tessaro::app
