/*
 * Checks the texts of the export panels on two levels. Address, preview and summary functions are
 * called directly on hand-built reports, so wording, order and look of their lines can be compared
 * without a widget or a loaded project. The fixture test then ties the real controls to the
 * workflow and project controllers and checks that changes pass both ways between a field and the
 * workflow.
 */
#include "Tessaro/Export/ExportPlanSummary.h"
#include "Tessaro/Export/PlacementControls.h"
#include "Tests/App/AppTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

// Reduces the lines to their wording. The look and the flag of a line are compared separately
// where they matter.
std::vector<QString> texts(const std::vector<ExportPanelLine>& lines) {
    std::vector<QString> result;
    for (const ExportPanelLine& line : lines) {
        result.push_back(line.text);
    }
    return result;
}

TEST(PlacementAddress, NamesTheBankAsTheInstrumentDoes) {
    struct Case {
        PCGObjectAddress address;
        const char* text;
    };
    // A bank with a name is shown by it, as programs 24 to 30 run from U-AA to U-GG. Program banks
    // without one, such as 6 and 10, fall back to "Bank" and the number. Object numbers are padded
    // to three digits and not shifted, so 5 reads "005".
    const std::vector<Case> cases = {
        {{PCGObjectKind::program, 24, 5}, "Program U-AA 005"},
        {{PCGObjectKind::combi, 0, 127}, "Combi I-A 127"},
        {{PCGObjectKind::combi, 7, 9}, "Combi U-A 009"},
        {{PCGObjectKind::program, 10, 3}, "Program Bank 10 003"},
        {{PCGObjectKind::program, 6, 1}, "Program Bank 6 001"},
        {{PCGObjectKind::program, 30, 127}, "Program U-GG 127"},
    };
    for (const Case& given : cases) {
        EXPECT_EQ(placementAddress(given.address), QString::fromUtf8(given.text));
    }
}

TEST(PlacementPreview, ListsTheCountsTheSlotsAndEachPlacementWithItsProblems) {
    ProjectPlacementReport report;
    const UUID combi = UUID::random();
    const UUID unknownSource = UUID::random();
    // The combi moves from bank 7 to bank 8 and the program stays in bank 17, which gives the "1 …
    // in derselben Bank · 1 Bankwechsel" of the summary.
    report.placements = {
        {combi, unknownSource, {PCGObjectKind::combi, 7, 1}, {PCGObjectKind::combi, 8, 2}},
        {UUID::random(), unknownSource, {PCGObjectKind::program, 17, 5}, {PCGObjectKind::program, 17, 6}}};
    ProjectSlotPreparation slot;
    slot.setlistName = "Live";
    slot.slotName = "Piano";
    slot.targetSetlist = 7;
    slot.targetSlot = 3;
    slot.blockers = {"Slot spielt kein Program"};
    report.slotPreparations = {slot};
    ProjectCombiReferencePlan plan;
    // The ID ties the plan to the first placement, so the timbre lines appear below the combi and
    // not below the program.
    plan.id = combi;
    // Two timbres are required and none is assigned: that reads "0/2" at the placement, and the
    // plan counts as unfinished in the "0/1" of the summary.
    plan.requiredTimbreCount = 2;
    plan.blockers = {"Timbre 1: ungültiges Program-Ziel"};
    report.objectPreparation.combiPlans = {plan};

    const PlacementPreview preview = placementPreview(report, std::nullopt);
    EXPECT_EQ(texts(preview.summary),
              (std::vector<QString>{
                  QStringLiteral("2 eindeutige Zielbelegungen · 0 gemeinsam benötigte Ressourcen"),
                  QStringLiteral("1 Zuordnungen in derselben Bank · 1 Bankwechsel"),
                  QStringLiteral("0 Program-Kopierkandidaten mit bestätigten Quell-/Zielbytes · 0 "
                                 "Objekte mit Schreibhindernissen"),
                  QStringLiteral("0/1 Combi-Timbre-Pläne vollständig vorbereitet"),
                  QStringLiteral("0 WaveSequence-/Drumkit-Zuordnungen · 0 User-Drum-Patterns · 0 "
                                 "Sample-Verweise")}));
    EXPECT_EQ(preview.slotTitle, QStringLiteral("Slot-Zuordnungen (1)"));
    // One slot gives two lines, itself and its blocker, while the title above counts slots and
    // says 1.
    ASSERT_EQ(preview.slots.size(), 2u);
    // Setlist 7 and slot 3 are padded to three digits and not raised by one, hence "007/003".
    EXPECT_EQ(preview.slots[0],
              (ExportPanelLine{QStringLiteral("Live · Piano → 007/003"), ExportLineLook::caption, true}));
    EXPECT_EQ(preview.slots[1].look, ExportLineLook::warning);
    EXPECT_EQ(texts(preview.placements),
              (std::vector<QString>{QStringLiteral("Quelle: Combi U-A 001 → Combi U-B 002"),
                                    QStringLiteral("Timbre-Zuordnungen: 0/2"),
                                    QStringLiteral("Timbre 1: ungültiges Program-Ziel"),
                                    QStringLiteral("Quelle: Program U-A 005 → Program U-A 006")}));
    // Index 2 is the plan's blocker, which follows the combi and its timbre count.
    EXPECT_EQ(preview.placements[2].look, ExportLineLook::warning);
}

TEST(ExportPlanSummary, CountsBlockersAndBanksAndNamesTheSourceOfEachRequirement) {
    ProjectExportPlan plan;
    // Two requirements, but only the one of the pcg family counts as an obstacle and forms a
    // group; the instrument entry is left out of both.
    plan.assessment.requirements = {
        {"project/pcg/project", std::nullopt, ExportRequirementFamily::pcg, "project/pcg", false,
         "PCG fehlt"},
        {"instrument", std::nullopt, ExportRequirementFamily::instrument, "KRONOS", false, "Steht aus"}};
    ProjectSamplePackage package;
    package.banks.resize(1);
    plan.samplePackages = {package};
    // The last three numbers appear in the compact export line: 12 multisamples, 300 samples and 4
    // multisamples left out.
    const CompactExportSummary summary{3, 12, 300, 4};

    const ExportPlanSummaryLines lines =
        exportPlanSummary(plan, summary, QStringLiteral("Keine Samples"), std::nullopt);
    EXPECT_EQ(texts(lines.head),
              (std::vector<QString>{QStringLiteral("1 Exporthindernis · 1 lokale Samplebank vorbereitet"),
                                    QStringLiteral("PCG-Anteil noch gesperrt")}));
    ASSERT_EQ(lines.groups.size(), 1u);
    EXPECT_TRUE(lines.groups[0].title.endsWith(QStringLiteral(" · 1 Eintrag")))
        << lines.groups[0].title.toStdString();
    // Without a source ID the row is headed "Projekt". It shows the requirement's address
    // "project/pcg", not its longer ID.
    EXPECT_EQ(texts(lines.groups[0].rows),
              std::vector<QString>{QStringLiteral("Projekt · project/pcg: PCG fehlt")});
    const std::vector<QString> tail = texts(lines.tail);
    EXPECT_NE(
        std::find(tail.begin(), tail.end(),
                  QStringLiteral("Kompaktexport: 12 Multisamples · 300 Samples · 4 unbenötigte Multisamples "
                                 "ausgelassen")),
        tail.end());
    // The message handed in comes back word for word, as a warning line.
    EXPECT_EQ(lines.tail[3],
              (ExportPanelLine{QStringLiteral("Keine Samples"), ExportLineLook::warning, false}));
    EXPECT_EQ(lines.tail.size(), 5u);
}

class ExportPanelsTest : public ::testing::Test, protected test::WindowControllers {};

TEST_F(ExportPanelsTest, PlacementControlsFollowTheProjectAndEditTheWorkflow) {
    // Built before a project is loaded, so the new headline and mode text below prove that the
    // controls follow the controllers and do not just read them once.
    PlacementControls controls(exportWorkflow, project, tasks);
    ExportPlanSummary summary(exportWorkflow, project);
    EXPECT_EQ(controls.headline().text(), QStringLiteral("Vorhandene PCG als Ziel"));
    // The only entry is the prompt, so there is no target to pick and planning stays disabled.
    EXPECT_EQ(controls.targetPicker().count(), 1);
    EXPECT_EQ(controls.targetPicker().itemText(0), QStringLiteral("Bitte wählen"));
    EXPECT_FALSE(controls.planButton().isEnabled());
    EXPECT_TRUE(controls.previewLines().empty());
    EXPECT_TRUE(summary.lines().empty());

    ASSERT_TRUE(loadProject()); // the default project has an own empty target
    EXPECT_EQ(controls.headline().text(), QStringLiteral("Neues Set · leere Zielbasis"));
    EXPECT_EQ(controls.modeButton().text(), QStringLiteral("Vorhandene Ziel-PCG verwenden"));
    // With an empty target of its own the project needs no PCG picked; the mode button offers the
    // way to an existing one.
    EXPECT_FALSE(controls.targetPicker().isEnabled());

    // Typing must reach the workflow, and a text set in the workflow must reach its field. Each
    // direction uses a field of its own, so one result cannot stand in for the other.
    QTest::keyClicks(&controls.field(ExportText::ges), QStringLiteral("U-B:0"));
    EXPECT_EQ(exportWorkflow.text(ExportText::ges), QStringLiteral("U-B:0"));
    exportWorkflow.setText(ExportText::programs, QStringLiteral("U-A:1"));
    EXPECT_EQ(controls.field(ExportText::programs).text(), QStringLiteral("U-A:1"));
}

} // namespace
} // namespace tessaro::app
