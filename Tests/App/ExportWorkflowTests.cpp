/*
 * Drives the export workflow of the window's controllers against projects, source files and
 * targets built in temporary folders, and checks the German status texts, the stored project and
 * the written folders. Most tests share one path: the fixture builds a project, open() stores and
 * loads it and fills the controls, an action starts a background task, settled() waits for it, and
 * then plan, report and status are read. A plan lasts only as long as the project and the controls
 * it was made from, so several tests change one of these and expect it gone. The last tests have a
 * child process killed in the middle of a write and then check that opening the project in a new
 * window removes what was left.
 */
#include "Document/EmptySetTargetError.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Target/SecondaryTargetAllowlist.h"
#include "Target/TargetAllowlist.h"
#include "Tessaro/Export/ExportWorkflow.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/EasyExportFixture.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/KilledChild.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/WholeSetFixture.h"

#include <QSignalSpy>
#include <algorithm>
#include <gtest/gtest.h>
#include <tuple>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;
using tessaro::test::program;

// Expected for a start set list that is above 127, negative or no number, and for an empty one
// when a full export is prepared. The placement preview accepts an empty start.
const QString kRange =
    QStringLiteral("Die Projekt-Setlists passen nicht ab der gewählten Ziel-Setlist in den Bereich 000–127.");
// Shown when a running preparation ends after a control was edited; its result is dropped instead
// of becoming the plan.
const QString kSettingsChanged =
    QStringLiteral("Zieleinstellungen geändert. Bitte Exportvoraussetzungen erneut prüfen.");
// Also serves as the unchanged status after a save panel is closed without a choice.
const QString kPrepared = QStringLiteral("Set vorbereitet. Wähle im Exportdialog einen Speicherort.");

// Source "A" plays its programs U-A 005 and 006 in the two slots of the project's one set list; the target
// (also a source of the project) has program banks U-A and U-B and combi bank U-A.
class ExportWorkflowTest : public ::testing::Test, protected test::WindowControllers {
protected:
    // Both programs lie in bank 17, which the controls call U-A, and the 2 puts both of the
    // source's slots into the project's set list.
    ExportWorkflowTest()
        : ExportWorkflowTest(tessaro::test::placementSource("A", {17}, {program(17, 5), program(17, 6)}), 2) {
    }

    // The same with `file` as source "A", its first `slots` slots in the project's set list.
    ExportWorkflowTest(tessaro::test::PCGFixture file, int slots) : a(std::move(file)) {
        // The source is registered first, because each slot added below refers to the version
        // returned here.
        source = run.addSource("A", a);
        for (int slot = 0; slot < slots; ++slot) {
            run.addSlot(source, a, 0, slot);
        }
        // Program banks 17 and 18 are U-A and U-B in the controls, and combi bank 7 is U-A there
        // too: the same letter stands for different bank numbers depending on the kind.
        run.writeTarget(tessaro::test::soundBankFixture({17, 18}, {7}));
        // Appended after "A", so sources[0] is the played source and sources[1] the target.
        // Without this entry the target's id would not belong to any source of the project.
        run.project.sources.push_back(run.target);
        // The parent of the destinations the writing tests choose. The destination itself must not
        // exist yet, since an existing folder is refused.
        fs::create_directories(run.folder / "out");
    }

    // Stores the project, opens it and chooses the target with bank U-A released from set list 0 on, its set
    // lists keeping the base's settings.
    void open() {
        // The file has to be written before the next line, which loads the project from it.
        // Changes to run.project after this point do not reach the window.
        run.store({});
        // A failed ASSERT here leaves only open(), not the test that called it, so the calling
        // test goes on and fails at its own checks.
        ASSERT_TRUE(loadProject({"Tessaro", "--project", run.document.string()}));
        exportWorkflow.setPlacementTarget(run.target.id);
        exportWorkflow.setText(ExportText::programs, QStringLiteral("U-A:000-127"));
        exportWorkflow.setText(ExportText::startSetlist, QStringLiteral("0"));
        exportWorkflow.setPreserveBaseSetlistSettings(true);
    }

    // False means that the wait gave up while a task was still loading. Callers therefore wrap it
    // in ASSERT_TRUE, because statuses and plans read before the end are those of a running task.
    bool settled() {
        return test::waitFor([this] { return !tasks.loading(); });
    }

    // Waits for the end of the preparation but does not check that it succeeded; tests that need a
    // plan assert exportPlan() or canExportSet() themselves.
    void prepare() {
        exportWorkflow.prepareProjectExport();
        ASSERT_TRUE(settled());
    }

    // Holds the project, its document path, the target and the folder for everything the test
    // writes.
    tessaro::test::PlacementRun run;
    tessaro::test::PCGFixture a;
    SourceVersion source;
};

// Each address kind is given entries that test the way back to text: runs, single numbers,
// unsorted numbers and banks without a name in the controls. The texts are then parsed again and
// compared with the stored addresses.
TEST_F(ExportWorkflowTest, RestoresStoredSettingsAsTextsThatParseBackToThem) {
    ProjectExportSettings settings;
    settings.baseSource = run.target;
    settings.basePCGRelativePath = "ExportBase/Target.PCG";
    // 28 neighbouring numbers in one bank, which must come back as the single range U-FF:100-127.
    for (int index = 100; index <= 127; ++index) {
        settings.availableAddresses.push_back(program(29, index)); // U-FF
    }
    settings.availableAddresses.push_back(program(22, 120)); // U-F
    // Deliberately unsorted. Only ascending neighbours join into a range and the stored order is
    // kept, so 5, 3, 4 becomes "U-A:005, U-A:003-004" and not "U-A:003-005".
    for (const int index : {5, 3, 4}) {
        settings.availableAddresses.push_back({PCGObjectKind::combi, 7, index});
    }
    settings.availableAddresses.push_back(program(5, 1)); // no user bank: the controls cannot hold it
    const auto wave = PCGSecondaryKind::waveSequence;
    // Wave sequence bank 1 is shown as U-A and bank 14 as U-GG, while the entry in bank 0 is left
    // out of the text. Drum kit bank 2 becomes U-B.
    settings.secondaryAddresses = {
        {wave, 1, 31}, {wave, 14, 0}, {wave, 0, 3}, {PCGSecondaryKind::drumKit, 2, 15}};
    // The first four numbers form U-B:000-003, so 2176 is number 000 of that bank. The number 4000
    // yields no text and is missing from the set parsed back below.
    settings.geTargets = {2176, 2177, 2178, 2179, 4000};
    // Patterns are written as plain numbers separated by commas; even consecutive ones are not
    // joined into a range.
    settings.drumPatternTargets = {900, 901, 902};
    // Zero is a real set list and must appear as "0", not as an empty control.
    settings.startSetlist = 0;
    settings.preserveBaseSetlistSettings = true;
    run.project.exportSettings = settings;
    run.store({});
    ASSERT_TRUE(loadProject({"Tessaro", "--project", run.document.string()})) << tasks.status().toStdString();

    EXPECT_EQ(exportWorkflow.text(ExportText::programs), QStringLiteral("U-FF:100-127, U-F:120"));
    EXPECT_EQ(exportWorkflow.text(ExportText::combis), QStringLiteral("U-A:005, U-A:003-004"));
    EXPECT_EQ(exportWorkflow.text(ExportText::waveSequences), QStringLiteral("U-A:031, U-GG:000"));
    EXPECT_EQ(exportWorkflow.text(ExportText::drumKits), QStringLiteral("U-B:015"));
    EXPECT_EQ(exportWorkflow.text(ExportText::ges), QStringLiteral("U-B:000-003"));
    EXPECT_EQ(exportWorkflow.text(ExportText::drumPatterns), QStringLiteral("900,901,902"));
    EXPECT_EQ(exportWorkflow.text(ExportText::startSetlist), QStringLiteral("0"));
    EXPECT_TRUE(exportWorkflow.preserveBaseSetlistSettings());
    EXPECT_EQ(exportWorkflow.placementTarget(), run.target.id);

    // The expected result is the stored list without its last entry, the program in bank 5. That
    // entry has to stay the last one added above, or pop_back() would remove another.
    std::vector<PCGObjectAddress> released = settings.availableAddresses;
    released.pop_back();
    // Compares the order as well: programs come first, then combis in the order 5, 3, 4.
    EXPECT_EQ(TargetAllowlist::parse(exportWorkflow.text(ExportText::programs).toStdString(),
                                     exportWorkflow.text(ExportText::combis).toStdString()),
              released);
    // GEs are parsed into a set, so their order plays no part here, unlike the addresses above.
    EXPECT_EQ(SecondaryTargetAllowlist::geNumbers(exportWorkflow.text(ExportText::ges).toStdString()),
              (std::set<std::int64_t>{2176, 2177, 2178, 2179}));
    EXPECT_EQ(
        SecondaryTargetAllowlist::patternNumbers(exportWorkflow.text(ExportText::drumPatterns).toStdString()),
        settings.drumPatternTargets);
}

// These refusals happen within the call itself, so the test reads the status without waiting for a
// task.
TEST_F(ExportWorkflowTest, PreparationReadsTheControlsAndStopsAtTheFirstBadOne) {
    open();
    struct Case {
        QString programs;
        QString start;
        QString status;
    };
    // The first three cases pair valid programs with a bad start set list. The last one has both
    // wrong and expects the message about the programs, which fixes the order: the released places
    // are checked before the start.
    const std::vector<Case> cases = {
        {QStringLiteral("U-A:000-127"), QStringLiteral("128"), kRange},
        {QStringLiteral("U-A:000-127"), QString(), kRange},
        {QStringLiteral("U-A:000-127"), QStringLiteral("-5"), kRange},
        {QStringLiteral("U-Z:1"), QStringLiteral("x"),
         QStringLiteral("Ungültige Zielfreigabe: U-Z:1. Beispiel: U-FF:100-127 (Nummern 000–127).")},
    };
    for (const Case& given : cases) {
        exportWorkflow.setText(ExportText::programs, given.programs);
        exportWorkflow.setText(ExportText::startSetlist, given.start);
        exportWorkflow.prepareProjectExport();
        EXPECT_FALSE(tasks.loading());
        EXPECT_EQ(tasks.status(), given.status) << given.start.toStdString();
        // A bad control is reported twice with the same words, in the status and as the
        // preparation error.
        EXPECT_EQ(exportWorkflow.exportPreparationError(), given.status);
    }

    // A random id matches no source of the project. The controls still hold the bad texts of the
    // last case, so the target message shows that the target is checked before them.
    exportWorkflow.setPlacementTarget(UUID::random());
    exportWorkflow.prepareProjectExport();
    EXPECT_EQ(tasks.status(), QStringLiteral("Bitte eine verfügbare Zielquelle wählen."));
    // A missing target is reported in the status only, and the error left by the last case is
    // gone.
    EXPECT_FALSE(exportWorkflow.exportPreparationError().has_value());
}

// Follows one plan from loosely typed controls to its end, when another project state is adopted.
TEST_F(ExportWorkflowTest, PreparesThePlanAndKeepsItForTheProjectItWasMadeFor) {
    open();
    // Surrounding spaces and a plus sign are accepted: " +7 " ends up as set list 7 in the plan.
    exportWorkflow.setText(ExportText::startSetlist, QStringLiteral(" +7 "));
    // The full export does read the GE control and stops at a bad entry, unlike the placement
    // preview, which ignores it.
    exportWorkflow.setText(ExportText::ges, QStringLiteral("U-Z:1"));
    exportWorkflow.prepareProjectExport();
    EXPECT_EQ(tasks.status(),
              QStringLiteral("Ungültige Zielfreigabe: U-Z:1. Beispiel: U-FF:100-127 (Nummern 000–127)."));
    // Lower case and numbers without leading zeros are accepted; this is the same range as
    // U-B:000-003, GEs 2176 to 2179.
    exportWorkflow.setText(ExportText::ges, QStringLiteral("u-b:0-3"));
    prepare();

    ASSERT_NE(exportWorkflow.exportPlan(), nullptr) << tasks.status().toStdString();
    // Refers to the plan held by the workflow, so it must not be used after the project is
    // replaced further down and exportPlan() becomes null.
    const ProjectExportPlan& plan = *exportWorkflow.exportPlan();
    EXPECT_EQ(plan.settings.startSetlist, 7);
    EXPECT_EQ(plan.settings.geTargets, (std::vector<std::int64_t>{2176, 2177, 2178, 2179}));
    EXPECT_TRUE(plan.matchesProject(*project.project())); // the archived project, taken as the window's
    EXPECT_EQ(project.project()->sources.size(), 2u);
    EXPECT_TRUE(project.project()->sources[0].archiveRelativePath.has_value());
    ASSERT_NE(exportWorkflow.placementReport(), nullptr);
    // One placement for each of the two programs the slots play.
    EXPECT_EQ(exportWorkflow.placementReport()->placements.size(), 2u);
    ASSERT_TRUE(checks.projectReadiness().has_value());
    // at() throws if there is no entry for the target's fingerprint. The check therefore asks for
    // an entry that exists and is empty, not for a missing one.
    EXPECT_EQ(exportWorkflow.pianoRequirements().at(run.target.metadataFingerprint),
              std::vector<std::int64_t>{});
    ASSERT_TRUE(plan.assessment.canCreateStandaloneSet());
    EXPECT_EQ(tasks.status(), kPrepared);
    EXPECT_TRUE(exportWorkflow.compactExportSummary().has_value());
    EXPECT_TRUE(exportWorkflow.canExportSet());

    // A commit that stores exactly the planned project keeps the plan; any other drops it.
    const UUID revision = exportWorkflow.allocationRevision();
    // A copy with one renamed set list is enough to count as another project. It is written to the
    // document first and then adopted, so that file and window agree.
    KronosProject changed = *project.project();
    changed.draftSetlists[0].name = "Anders";
    ProjectRepository::replace(changed, run.document, *project.project());
    project.adoptReloadedProject(changed);
    EXPECT_NE(exportWorkflow.allocationRevision(), revision);
    EXPECT_EQ(exportWorkflow.exportPlan(), nullptr);
    // Everything derived from the plan goes with it: the report, the readiness and the piano
    // requirements.
    EXPECT_EQ(exportWorkflow.placementReport(), nullptr);
    EXPECT_FALSE(checks.projectReadiness().has_value());
    EXPECT_TRUE(exportWorkflow.pianoRequirements().empty());
}

// Both interruptions come right after the start, while the task is still loading, and each has its
// own final message.
TEST_F(ExportWorkflowTest, ATargetTextChangedOrACancelWhilePreparingLeavesNoPlan) {
    open();
    exportWorkflow.prepareProjectExport();
    EXPECT_EQ(tasks.status(), QStringLiteral("Klänge und benötigte Samples werden zusammengestellt …"));
    // The running preparation is not stopped by this edit. The status stays as it is, and the
    // result is rejected only when the task ends.
    exportWorkflow.setText(ExportText::combis, QStringLiteral("U-A:1"));
    exportWorkflow.prepareProjectExport(); // refused while the first runs
    EXPECT_EQ(tasks.status(), QStringLiteral("Klänge und benötigte Samples werden zusammengestellt …"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(tasks.status(), kSettingsChanged);
    EXPECT_EQ(exportWorkflow.exportPlan(), nullptr);
    EXPECT_FALSE(exportWorkflow.preparing());

    // Restores the empty combi control before the second run, so that the cancel is the only
    // reason left for a missing plan.
    exportWorkflow.setText(ExportText::combis, QString());
    exportWorkflow.prepareProjectExport();
    // Cancelling only asks the task to stop; settled() is still needed before the final status can
    // be read.
    tasks.cancelWorkspaceTasks();
    ASSERT_TRUE(settled());
    EXPECT_EQ(tasks.status(), QStringLiteral("Vorbereitung abgebrochen."));
    // After a cancel the status and the preparation error differ: the error adds that the
    // preparation can be started again.
    EXPECT_EQ(exportWorkflow.exportPreparationError(),
              QStringLiteral("Die Vorbereitung wurde abgebrochen. Du kannst sie erneut starten."));
    EXPECT_EQ(exportWorkflow.exportPlan(), nullptr);
}

// The preview shares the start set list check with the full export, but differs from it in two
// controls: an empty start is allowed and the GE text is not read.
TEST_F(ExportWorkflowTest, PlacementPreviewTakesAnEmptyStartAndIgnoresTheGEs) {
    open();
    prepare();
    ASSERT_NE(exportWorkflow.exportPlan(), nullptr);
    // 200 is a number but lies above 127, so the preview refuses it at once. The plan prepared
    // before and its summary are gone afterwards.
    exportWorkflow.setText(ExportText::startSetlist, QStringLiteral("200"));
    exportWorkflow.planProjectPlacement();
    EXPECT_EQ(tasks.status(), kRange);
    EXPECT_EQ(exportWorkflow.exportPlan(), nullptr);
    EXPECT_FALSE(exportWorkflow.compactExportSummary().has_value());

    // Blanks count as empty here, whereas preparing the full export refuses an empty start with
    // the range message.
    exportWorkflow.setText(ExportText::startSetlist, QStringLiteral("  "));
    exportWorkflow.setText(ExportText::ges, QStringLiteral("nonsense"));
    exportWorkflow.planProjectPlacement();
    EXPECT_EQ(tasks.status(), QStringLiteral("Prüfe Projekt und plane die freigegebenen Zielplätze …"));
    ASSERT_TRUE(settled());
    // The two places are those of the programs U-A 005 and 006.
    EXPECT_EQ(tasks.status(), QStringLiteral("Belegungsvorschau fertig: 2 Zielplätze."));
    ASSERT_NE(exportWorkflow.placementReport(), nullptr);
    // The preview only assigns places; the report it leaves holds no prepared slots.
    EXPECT_TRUE(exportWorkflow.placementReport()->slotPreparations.empty());

    // The GEs kept in place take no part in the placement; every other control does.
    exportWorkflow.setText(ExportText::ges, QStringLiteral("U-A:1"));
    EXPECT_NE(exportWorkflow.placementReport(), nullptr);
    // Changing the released programs drops the report at once, without a new preview being
    // started.
    exportWorkflow.setText(ExportText::programs, QStringLiteral("U-B:000-127"));
    EXPECT_EQ(exportWorkflow.placementReport(), nullptr);

    // With no target chosen at all the message differs from the one for an id that no source has.
    exportWorkflow.setPlacementTarget(std::nullopt);
    exportWorkflow.planProjectPlacement();
    EXPECT_EQ(tasks.status(), QStringLiteral("Zielquelle bitte erneut öffnen; der PCG-Pfad fehlt."));
}

// Replaces the save dialog by a fixed answer, so that the write can be tested without a window on
// screen.
class WritingTest : public ExportWorkflowTest {
protected:
    // Answers every save panel with `answer`, remembering what it was asked.
    void answer(std::optional<fs::path> answer) {
        // The answer is captured by value because the parameter is gone when answer() returns,
        // while the chooser is called later. A second call to answer() puts a new chooser in
        // place.
        exportWorkflow.setDestinationChooser(
            [this, answer](const PackageDestinationPanel& panel,
                           std::function<void(std::optional<fs::path>)> chosen) {
                panels.push_back(panel);
                // Called back before the chooser returns, so a write is already started when
                // choosePackageDestination() comes back, and a test can cancel it on the next
                // line.
                chosen(answer);
            });
    }

    // Grows with every panel over the whole test and is not cleared by answer(), so its size also
    // shows when no panel was opened.
    std::vector<PackageDestinationPanel> panels;
};

// One preparation serves all the writes here: a closed panel, a success, a refusal and a cancel
// follow each other without a new plan.
TEST_F(WritingTest, WritesAReviewPackageAndRefusesAnExistingFolder) {
    open();
    prepare();
    const fs::path destination = run.folder / "out" / "Pruefung";
    // An empty answer stands for a panel closed without a choice. Nothing is written and the
    // status stays as the preparation left it.
    answer(std::nullopt);
    exportWorkflow.choosePackageDestination(ProjectExportMode::reviewPackage);
    EXPECT_EQ(tasks.status(), kPrepared);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].title, QStringLiteral("Neuen Ordner für Prüfpaket wählen"));
    EXPECT_EQ(panels[0].suggestedName, QStringLiteral("Kronos-Pruefpaket"));
    // The review package has no label for its name field; the compact set asks for a set name.
    EXPECT_FALSE(panels[0].nameLabel.has_value());

    answer(destination);
    exportWorkflow.choosePackageDestination(ProjectExportMode::reviewPackage);
    ASSERT_TRUE(settled());
    EXPECT_EQ(tasks.status(),
              QStringLiteral("Prüfpaket gespeichert: %1. Offene Voraussetzungen stehen in README.txt "
                             "und ExportReport.json.")
                  .arg(QString::fromStdString(destination.string())));
    EXPECT_TRUE(fs::exists(destination / "README.txt"));
    // Only a compact set is offered as the exported package; a saved review package leaves this
    // empty.
    EXPECT_FALSE(exportWorkflow.exportedPackageURL().has_value());

    // The chooser still answers with the folder just written, so this second write meets an
    // existing destination.
    exportWorkflow.choosePackageDestination(ProjectExportMode::reviewPackage);
    ASSERT_TRUE(settled());
    EXPECT_EQ(tasks.status(), QStringLiteral("Set nicht gespeichert: Der Ausgabeordner existiert bereits."));
    // The error holds the bare reason, while the status puts "Set nicht gespeichert" before it.
    EXPECT_EQ(exportWorkflow.exportWriteError(), QStringLiteral("Der Ausgabeordner existiert bereits."));

    answer(run.folder / "out" / "Abgebrochen");
    exportWorkflow.choosePackageDestination(ProjectExportMode::reviewPackage);
    tasks.cancelWorkspaceTasks();
    ASSERT_TRUE(settled());
    EXPECT_EQ(tasks.status(), QStringLiteral("Speichern abgebrochen."));
    EXPECT_EQ(exportWorkflow.exportWriteError(),
              QStringLiteral("Speichern abgebrochen. Es wurde kein fertiger Set-Ordner angelegt."));
    // A cancelled write must not leave a folder under the chosen name, since that would look like
    // a finished package and block the next attempt.
    EXPECT_FALSE(fs::exists(run.folder / "out" / "Abgebrochen"));
}

TEST_F(WritingTest, DeliversACompactSetUnderTheNameOfItsKarmaPolicy) {
    open();
    // Set before prepare(), because the plan belongs to the policy it was made under. Changing it
    // afterwards takes away the right to export, as the end of this test shows.
    exportWorkflow.setExportKarmaWaveformPolicy(KarmaWaveformPolicy::omitWaveformChanges());
    prepare();
    ASSERT_TRUE(exportWorkflow.canExportSet()) << tasks.status().toStdString();
    const fs::path destination = run.folder / "out" / "Live";
    answer(destination);
    std::vector<std::tuple<fs::path, KronosProject, fs::path>> written;
    QObject::connect(&exportWorkflow, &ExportWorkflow::setWritten, &exportWorkflow,
                     [&written](const fs::path& folder, const KronosProject& from, const fs::path& document) {
                         written.emplace_back(folder, from, document);
                     });
    // A copy taken before the write, to be compared with the project the signal reports.
    const KronosProject exported = *project.project();
    exportWorkflow.choosePackageDestination(ProjectExportMode::compactSet);
    ASSERT_TRUE(settled());
    // The clean-up offer follows, for the project and document the set was written from.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], std::make_tuple(destination, exported, run.document));
    ASSERT_EQ(panels.size(), 1u);
    // The suggested name tells that the KARMA waveform changes are left out, so it depends on the
    // policy.
    EXPECT_EQ(panels[0].suggestedName, QStringLiteral("Kronos-Set-ohne-KARMA-Wellenformwechsel"));
    EXPECT_EQ(panels[0].nameLabel, QStringLiteral("Setname:"));
    EXPECT_EQ(tasks.status(), QStringLiteral("Kompaktes Set gespeichert und zurückgelesen: %1.")
                                  .arg(QString::fromStdString(destination.string())));
    EXPECT_EQ(exportWorkflow.exportedPackageURL(), destination);
    // The PCG takes its name from the chosen folder: "Live" gives Live.PCG.
    EXPECT_TRUE(fs::exists(destination / "Live.PCG"));

    // A plan made under another policy than the chosen one is no set to write.
    exportWorkflow.setExportKarmaWaveformPolicy(KarmaWaveformPolicy::preserve());
    EXPECT_FALSE(exportWorkflow.canExportSet());
    exportWorkflow.choosePackageDestination(ProjectExportMode::compactSet);
    // Still the one panel of the first write: the call returns before it asks for a destination.
    EXPECT_EQ(panels.size(), 1u);
}

// Switches to an empty target, back again, and then once more after the file was changed behind
// the window's back.
TEST_F(ExportWorkflowTest, SwitchingTheTargetModeForgetsTheControlsOrReportsAChangedFile) {
    open();
    exportWorkflow.switchTargetMode();
    ASSERT_TRUE(settled());
    EXPECT_EQ(
        tasks.status(),
        QStringLiteral("Die Klangauswahl bleibt erhalten. Eine eigene leere Zielbasis wird vorbereitet."));
    EXPECT_TRUE(project.project()->emptyTarget);
    // open() had released U-A:000-127 and chosen a target; both belong to the existing target and
    // are cleared by the switch.
    EXPECT_EQ(exportWorkflow.text(ExportText::programs), QString());
    EXPECT_FALSE(exportWorkflow.placementTarget().has_value());

    exportWorkflow.switchTargetMode();
    ASSERT_TRUE(settled());
    EXPECT_EQ(tasks.status(),
              QStringLiteral("Vorhandene Ziel-PCG wählen und deren erlaubte Zielplätze freigeben."));
    EXPECT_FALSE(project.project()->emptyTarget);

    KronosProject elsewhere = *project.project();
    elsewhere.draftSetlists[0].name = "Anderswo";
    // Writes the renamed set list to the document without adopting it, so the window now holds an
    // older state than the file.
    ProjectRepository::replace(elsewhere, run.document, *project.project());
    exportWorkflow.switchTargetMode();
    ASSERT_TRUE(settled());
    EXPECT_EQ(tasks.status(),
              QStringLiteral("Das Arbeitsprojekt wurde inzwischen geändert. Bitte den aktuellen Stand "
                             "laden und die Aktion erneut ausführen."));
    // The refused switch leaves the window's project as it was, so the change made elsewhere is
    // not overwritten.
    EXPECT_FALSE(project.project()->emptyTarget);
}

// A whole-project audit starts over from the files: what it finds may make a prepared export wrong.
TEST_F(ExportWorkflowTest, TheWholeProjectAuditDropsThePreparedPlan) {
    open();
    prepare();
    ASSERT_NE(exportWorkflow.exportPlan(), nullptr);
    checks.auditWholeProject();
    // Checked before waiting: the plan goes as soon as the audit starts, not when it ends. The
    // second check shows that the audit does not bring it back.
    EXPECT_EQ(exportWorkflow.exportPlan(), nullptr);
    ASSERT_TRUE(settled());
    EXPECT_EQ(exportWorkflow.exportPlan(), nullptr);
}

// The source of ExportWorkflowTest whose set list 0 also holds a song in slot 2.
tessaro::test::PCGFixture sourceWithSong() {
    tessaro::test::PCGFixture file =
        tessaro::test::placementSource("A", {17}, {program(17, 5), program(17, 6)});
    // Slot kind 2 is the song. The slot name "Song" is what the workflow later reports as the slot
    // to clear.
    file.setSlotName(0, 2, "Song").setSlotControl(0, 2, tessaro::test::FixtureSlotControl{.kind = 2}.bytes());
    return file;
}

// The project of ExportWorkflowTest with the song taken into its set list too.
class SongSlotExportTest : public ExportWorkflowTest {
protected:
    // Three slots: 0 and 1 play the two programs and 2 holds the song.
    SongSlotExportTest() : ExportWorkflowTest(sourceWithSong(), 3) {}
};

// The expert export names the song and offers its one solution; after it the set exports, and the step
// can be undone.
TEST_F(SongSlotExportTest, TheExpertExportOffersToClearTheSongSlots) {
    open();
    prepare();
    // A plan exists even though the set cannot be exported; the obstacle is listed among the
    // requirements of its assessment.
    ASSERT_NE(exportWorkflow.exportPlan(), nullptr);
    EXPECT_FALSE(exportWorkflow.canExportSet());
    const ExportRequirement& pcg =
        *std::ranges::find(exportWorkflow.exportPlan()->assessment.requirements,
                           std::string("project/pcg/project"), &ExportRequirement::id);
    EXPECT_NE(pcg.detail.find("Song-Slots lassen sich nicht exportieren"), std::string::npos) << pcg.detail;
    EXPECT_NE(pcg.detail.find("Set List 000, Slot 002"), std::string::npos) << pcg.detail;
    ASSERT_EQ(exportWorkflow.songSlots().size(), 1u);
    EXPECT_EQ(exportWorkflow.songSlots().front().slotName, "Song");

    // The copy is the state the undo at the end must restore in full.
    const KronosProject withSong = *project.project();
    exportWorkflow.clearSongSlots();
    ASSERT_TRUE(settled());
    EXPECT_EQ(tasks.status(), QStringLiteral("Song-Slots geleert; ihre Plätze sind frei."));
    EXPECT_TRUE(exportWorkflow.songSlots().empty());
    ASSERT_EQ(project.project()->draftSetlists[0].slots.size(), 2u);
    // The step is stored in the document, not only held in the window.
    EXPECT_EQ(ProjectStore::load(run.document), *project.project());
    // Clearing the slots changed the project, so the old plan no longer fits and a new one is
    // needed.
    prepare();
    EXPECT_TRUE(exportWorkflow.canExportSet()) << tasks.status().toStdString();

    project.restoreHistory(HistoryStep::undo);
    ASSERT_TRUE(settled());
    EXPECT_EQ(*project.project(), withSong);
}

// The easy export keeps the controls for the existing target in the project, takes the song out on its
// own and is ready to save at once.
TEST_F(SongSlotExportTest, TheEasyExportKeepsTheControlsAndClearsTheSongSlotsItself) {
    open();
    exportWorkflow.startEasyExport();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(exportWorkflow.easyResult().has_value()) << exportWorkflow.easyProblem()->toStdString();
    EXPECT_TRUE(exportWorkflow.easyResult()->ready)
        << exportWorkflow.easyProblem().value_or(QString()).toStdString();
    const std::vector<EasyExportAction>& actions = exportWorkflow.easyResult()->actions;
    const auto cleared =
        std::ranges::find(actions, EasyExportAction::Kind::clearSongSlots, &EasyExportAction::kind);
    // Asserted rather than expected, because the next line reads the action found.
    ASSERT_NE(cleared, actions.end());
    EXPECT_EQ(cleared->names, std::vector<std::string>{"Song"});

    // Read back from the file, so these checks cover what was stored and not just what the window
    // holds.
    const KronosProject stored = ProjectStore::load(run.document);
    ASSERT_TRUE(stored.exportSettings.has_value());
    EXPECT_EQ(stored.exportSettings->baseSource.id, run.target.id);
    // Equals the text typed in open(): U-A:000-127 is the whole of program bank 17.
    EXPECT_EQ(stored.exportSettings->availableAddresses, tessaro::test::programSlots({17}));
    EXPECT_EQ(stored.draftSetlists[0].slots.size(), 2u);
    EXPECT_EQ(exportWorkflow.placementTarget(), run.target.id);

    // Starting Easy Mode gives a result that is ready; this second step prepares the set itself,
    // after which it can be saved.
    exportWorkflow.prepareEasyExport();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(exportWorkflow.canSaveEasyExport()) << tasks.status().toStdString();
}

// One slot is enough here, because its combi brings both timbre programs into the set.
class TimbreDrumTrackExportTest : public ExportWorkflowTest {
protected:
    // Slot 0 plays combi 7/0, whose timbre programs 17/5 and 17/6 both name program 17/7, which no slot
    // plays, as their drum track.
    TimbreDrumTrackExportTest() : ExportWorkflowTest(tessaro::test::timbreDrumTrackSource("A"), 1) {}
};

// The expert export names the timbre programs whose drum track it cannot carry and offers to switch those
// drum tracks off; after that one undoable step the set exports.
TEST_F(TimbreDrumTrackExportTest, TheExpertExportOffersToSwitchTheDrumTracksOff) {
    open();
    // open() releases program places only. The slot plays a combi, which needs a released combi
    // place in the target as well.
    exportWorkflow.setText(ExportText::combis, QStringLiteral("U-A:000-015"));
    prepare();
    ASSERT_NE(exportWorkflow.exportPlan(), nullptr);
    EXPECT_FALSE(exportWorkflow.canExportSet());
    const std::vector<UncarriedDrumTrack> drumTracks = exportWorkflow.uncarriedDrumTracks();
    // Counted by the program that names the drum track: 17/5 and 17/6 give two entries although
    // both name 17/7.
    ASSERT_EQ(drumTracks.size(), 2u);
    EXPECT_EQ(drumTracks[0].program, program(17, 5));

    const KronosProject before = *project.project();
    exportWorkflow.releaseDrumTracks();
    ASSERT_TRUE(settled());
    EXPECT_EQ(tasks.status(),
              QStringLiteral("Drum Track der Programs abgeschaltet; die Combis klingen wie zuvor."));
    // One edit for each of the two programs; a single undo below takes both back.
    EXPECT_EQ(project.project()->soundEdits.size(), 2u);
    prepare();
    EXPECT_TRUE(exportWorkflow.canExportSet()) << tasks.status().toStdString();
    EXPECT_TRUE(exportWorkflow.uncarriedDrumTracks().empty());

    project.restoreHistory(HistoryStep::undo);
    ASSERT_TRUE(settled());
    EXPECT_EQ(*project.project(), before);
}

// Beside the released program places the window says which of the target's user banks hold HD-1 and which
// EXi programs, as soon as the target is chosen.
TEST_F(ExportWorkflowTest, TheTargetsProgramBanksAreNamedWithTheirEngine) {
    open();
    // Waits because the banks are not expected to be known when the target is chosen; they are
    // read in the meantime.
    EXPECT_TRUE(test::waitFor([&] { return !exportWorkflow.targetProgramBanks().empty(); }));
    EXPECT_EQ(exportWorkflow.targetProgramBanks(),
              (std::vector<TargetProgramBank>{{17, PCGProgramEngine::hd1}, {18, PCGProgramEngine::hd1}}));
    exportWorkflow.setPlacementTarget(std::nullopt);
    // Needs no wait: without a target the list is empty at once.
    EXPECT_TRUE(exportWorkflow.targetProgramBanks().empty());
}

// A new user's first export: a new empty target whose base the sources cannot give. Easy Mode stops, and
// what it says is the way out, with the places the set needs in an existing target.
TEST_F(ExportWorkflowTest, AnEmptyTargetTheSourcesCannotBuildNamesTheWayOutInEasyMode) {
    // Set before the project is stored, and open() is not used, because it would choose an
    // existing target and release places in it.
    run.project.emptyTarget = true;
    run.store({});
    ASSERT_TRUE(loadProject({"Tessaro", "--project", run.document.string()}));
    exportWorkflow.startEasyExport();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(exportWorkflow.easyProblem().has_value());
    // The 2 stands for the two programs the slots play; nothing else in this set needs a place,
    // hence the zeros.
    EXPECT_EQ(exportWorkflow.easyProblem()->toStdString(),
              EmptySetTargetError::unsupportedTemplateWithWayOut(2, 0, 0).description());
    EXPECT_FALSE(exportWorkflow.canSaveEasyExport());
}

// The start of the window clears what a compact delivery killed at its test hook left: its hidden folder
// beside the destination, its unfinished report and its pending record, and says where.
TEST(ExportLeftoversAtStart, AKilledDeliveryIsClearedWhenTheProjectIsOpened) {
    // Declared before the window, so it is in place when the window is created and outlives it.
    test::CleanSettings cleanSettings;
    tessaro::test::TemporaryDirectory folder;
    const example::ExportExampleInput input = tessaro::test::exampleSources(folder.path());
    fs::create_directories(folder / "Out");
    // The delivery runs in a child process, because it has to die in the middle without any of its
    // own cleaning up.
    ASSERT_TRUE(tessaro::test::runUntilKilledAtHook(TESSARO_CRASH_CHILD,
                                                    {"deliver", input.sourcePCG.string(),
                                                     input.targetPCG.string(), input.projectFolder.string(),
                                                     (folder / "Out" / "Live Set").string(), "compact"}));
    // Proves that the kill left something behind. Without it the empty folder at the end would
    // also pass if the child had written nothing.
    ASSERT_EQ(tessaro::test::folderEntries(folder / "Out").size(), 1u);

    test::WindowControllers window;
    ASSERT_TRUE(
        window.loadProject({"Tessaro", "--project", (input.projectFolder / "project.json").string()}));
    const QString said = QStringLiteral("Reste eines abgebrochenen Exports in „%1“ entfernt.")
                             .arg(QString::fromStdString((folder / "Out").string()));
    // Clearing up goes on after the project is loaded, so the message is waited for. The folders
    // are looked at only once it has appeared.
    EXPECT_TRUE(test::waitFor([&] { return window.tasks.status() == said; }))
        << window.tasks.status().toStdString();
    EXPECT_TRUE(tessaro::test::folderEntries(folder / "Out").empty());
    EXPECT_TRUE(tessaro::test::folderEntries(input.projectFolder / "ExportHistory" / "Reports").empty());
    EXPECT_TRUE(tessaro::test::folderEntries(input.projectFolder / "CompactExports").empty());
}

// An existing set opened as a whole-set workspace, set list 0 of a source merged into U-A 000–004: the set
// "Base/BASE.PCG" and the source "A/A.PCG" in `folder`.
struct WholeSetKillScene {
    // Declared first, so that it is destroyed last: both paths below lie inside it.
    tessaro::test::TemporaryDirectory folder;
    fs::path set;
    fs::path source;

    WholeSetKillScene() {
        // The folders must exist before the files are written into them, and "Out" is the parent
        // of the destination the child is given.
        fs::create_directories(folder / "Base");
        fs::create_directories(folder / "A");
        fs::create_directories(folder / "Out");
        set = tessaro::test::wholeSetBase().addCombiBank(7).write(folder / "Base", "BASE.PCG");
        // The script lies beside the PCG under the same base name, so both belong to the set
        // "BASE".
        tessaro::test::writeFixtureFile(folder / "Base" / "BASE.KSC", tessaro::test::kBaseScript);
        source = tessaro::test::placementSource("A", {17}, {tessaro::test::program(17, 3)})
                     .write(folder / "A", "A.PCG");
    }

    // The one workspace made below "Workspaces".
    fs::path project() const {
        const std::set<std::string> made = tessaro::test::folderEntries(folder / "Workspaces");
        // Gives an empty path when there is no workspace or more than one, so that a caller does
        // not pick one at random.
        return made.size() == 1 ? folder / "Workspaces" / *made.begin() : fs::path();
    }
};

// A whole set written from its workspace and killed while its hidden folder beside the destination is
// being filled: the export's folder was remembered, so the window's start clears it and says where.
TEST(ExportLeftoversAtStart, AKilledWholeSetWriteIsClearedWhenTheProjectIsOpened) {
    test::CleanSettings cleanSettings;
    WholeSetKillScene scene;
    ASSERT_TRUE(tessaro::test::runUntilKilledAtHook(TESSARO_CRASH_CHILD,
                                                    {"whole", scene.set.string(), scene.source.string(),
                                                     (scene.folder / "Workspaces").string(),
                                                     (scene.folder / "Out" / "Live Set").string()}));
    // The single entry is the unfinished hidden folder; it must be there for the check at the end
    // to mean anything.
    ASSERT_EQ(tessaro::test::folderEntries(scene.folder / "Out").size(), 1u);

    test::WindowControllers window;
    ASSERT_TRUE(window.loadProject({"Tessaro", "--project", (scene.project() / "project.json").string()}));
    const QString said = QStringLiteral("Reste eines abgebrochenen Exports in „%1“ entfernt.")
                             .arg(QString::fromStdString((scene.folder / "Out").string()));
    EXPECT_TRUE(test::waitFor([&] { return window.tasks.status() == said; }))
        << window.tasks.status().toStdString();
    EXPECT_TRUE(tessaro::test::folderEntries(scene.folder / "Out").empty());
}

// The parameter names the point at which the child is killed and is passed on to it as its last
// argument.
class KilledWorkspaceTest : public testing::TestWithParam<std::string> {};

// A workspace opening killed while it archives the set, or while it writes the project's set lists, leaves
// hidden temporaries in the new project; the window started on that project clears them.
TEST_P(KilledWorkspaceTest, LeavesNothingThatOutlivesTheNextStart) {
    test::CleanSettings cleanSettings;
    WholeSetKillScene scene;
    ASSERT_TRUE(tessaro::test::runUntilKilledAtHook(
        TESSARO_CRASH_CHILD,
        {"workspace", scene.set.string(), (scene.folder / "Workspaces").string(), GetParam()}));
    const fs::path project = scene.project();
    // project() returns an empty path unless exactly one workspace was made; the scan below needs
    // a real folder.
    ASSERT_FALSE(project.empty());
    // Makes sure the kill hit while temporaries were there, since otherwise the wait below would
    // succeed without any clearing.
    ASSERT_FALSE(tessaro::test::leftoverTemporaryFiles(project).empty());

    test::WindowControllers window;
    ASSERT_TRUE(window.loadProject({"Tessaro", "--project", (project / "project.json").string()}));
    // The sweep runs meanwhile: a folder it removes while the scan walks it only means another look.
    const auto swept = [&] {
        try {
            return tessaro::test::leftoverTemporaryFiles(project).empty();
        } catch (const fs::filesystem_error&) {
            // Counts as not yet swept, so waitFor() looks again instead of the exception ending
            // the test.
            return false;
        }
    };
    EXPECT_TRUE(test::waitFor(swept)) << tessaro::test::leftoverTemporaryFiles(project).size() << " left";
}

// Runs the test once for each of the two kill points, each time with a fresh scene and a fresh
// child process.
INSTANTIATE_TEST_SUITE_P(CaptureAndCommit, KilledWorkspaceTest, testing::Values("capture", "commit"));

} // namespace
} // namespace tessaro::app
