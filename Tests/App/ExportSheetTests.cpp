/*
 * Checks when a set can be exported, when its preparation starts by itself, and what the export
 * sheet shows along the way. A fixture builds a small project on disk with one source and one
 * target, then opens it through the real controllers. The automatic preparation waits on a clock
 * the tests advance by hand, while the work it starts runs as a real task. A test therefore
 * advances the clock first and waits for the task to settle second. The view tests put the sheet's
 * widgets over the same controllers, up to a written folder, a cancelled write and an English
 * window.
 */
#include "Project/ProjectRepository.h"
#include "Tessaro/Export/ExportFailureBanner.h"
#include "Tessaro/Export/ExportSheet.h"
#include "Tessaro/Export/ExportWorkflow.h"
#include "Tessaro/Export/PlacementControls.h"
#include "Tessaro/ExportReview/ExportTasksCard.h"
#include "Tessaro/Refreshes/WindowRefreshes.h"
#include "Tessaro/Shell/WorkspaceStatusBar.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/App/ShownTexts.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/SourceBankFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using tessaro::test::program;

// These texts are expected word for word from the workflow and, where the sheet shows them, from
// its labels as well. A change of wording therefore has to be made here too.
const QString kReadyMessage =
    QStringLiteral("Alles vorbereitet. Klicke auf „Set exportieren …“ und wähle einen Speicherort.");
const QString kMissingDestination = QStringLiteral(
    "Für den Export fehlen noch Zieleinstellungen. Richte sie unter „Ziel und Einstellungen“ ein.");
const QString kPreparing = QStringLiteral("Klänge und benötigte Samples werden zusammengestellt …");

// Source "A" plays its programs U-A 005 and 006 in the two slots of the project's one set list; the
// target, also a source of the project, has program banks U-A and U-B and combi bank U-A. The sheet's
// keyed task runs on a clock the test turns.
class ExportSheetFixture : public ::testing::Test, protected test::WindowControllers {
protected:
    // With `songInFirstSlot`, the first slot of the source's set list plays a song instead.
    explicit ExportSheetFixture(bool songInFirstSlot = false)
        : a(tessaro::test::placementSource("A", {17}, {program(17, 5), program(17, 6)})) {
        // The slot is altered before the source is added to the run, so the project is built from
        // the altered bytes.
        if (songInFirstSlot) {
            a.setSlotName(0, 0, "Song").setSlotControl(0, 0, tessaro::test::FixtureSlotControl{.kind = 2}.bytes());
        }
        const SourceVersion source = run.addSource("A", a);
        run.addSlot(source, a, 0, 0);
        run.addSlot(source, a, 0, 1);
        run.writeTarget(tessaro::test::soundBankFixture({17, 18}, {7}));
        // Lists the target among the project's own sources as well, which the whole-set case
        // relies on when it names the target as its base.
        run.project.sources.push_back(run.target);
        // Only the parent folder is made. The folder of a set itself must not exist beforehand,
        // since a write refuses one that does.
        fs::create_directories(run.folder / "out");
    }

    // Opens the stored project with the target chosen and nothing released yet.
    void open() {
        // The document has to be on disk before the next line loads it by its path.
        run.store({});
        ASSERT_TRUE(loadProject({"Tessaro", "--project", run.document.string()}));
        // The target and the options belong to the workflow, not to the stored document, so they
        // are set only after loading.
        exportWorkflow.setPlacementTarget(run.target.id);
        exportWorkflow.setPreserveBaseSetlistSettings(true);
        // The expert export: its sheet prepares by itself.
        exportWorkflow.setExperience(ExportExperience::expert);
        // Started last, once the project and the target are in place.
        refreshes.start();
    }

    // Releases bank U-A from set list 0 on.
    void release() {
        // Programs and start set list are both needed: with either of them blank the workflow
        // reports no destination, as a later case shows.
        exportWorkflow.setText(ExportText::programs, QStringLiteral("U-A:000-127"));
        exportWorkflow.setText(ExportText::startSetlist, QStringLiteral("0"));
    }

    bool settled() {
        // Returns at once if no task is running. A preparation still waiting on the manual clock
        // does not count, so the clock must be advanced before this is called.
        return test::waitFor([this] { return !tasks.loading(); });
    }

    void prepare() {
        // Starts the preparation directly, without the sheet and without the waiting time.
        exportWorkflow.prepareProjectExport();
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(settled());
        ASSERT_TRUE(exportWorkflow.canExportSet()) << tasks.status().toStdString();
    }

    // Counts the preparations that start from now on.
    void countPreparations() {
        QObject::connect(&exportWorkflow, &ExportWorkflow::fieldChanged, &exportWorkflow,
                         [this](ExportField field) {
                             // The same field is announced when a preparation ends, so only
                             // notices that arrive while one is running are counted. Otherwise
                             // each run would count twice.
                             if (field == ExportField::exportPreparationTask && exportWorkflow.preparing()) {
                                 ++preparations;
                             }
                         });
    }

    // Answers every save panel with `answer`.
    void answer(std::optional<fs::path> answer) {
        exportWorkflow.setDestinationChooser(
            [answer](const PackageDestinationPanel&, std::function<void(std::optional<fs::path>)> chosen) {
                // The answer comes back inside the call that opens the panel, so a click on the
                // export button has already begun the write when it returns.
                chosen(answer);
            });
    }

    tessaro::test::PlacementRun run;
    tessaro::test::PCGFixture a;
    // Waiting times pass only through advance, so the limits can be tested to the millisecond
    // without real delays.
    test::ManualRefreshClock clock;
    // Keeps references to the controllers and the clock. The clock has to be declared before it so
    // that it is built earlier and destroyed later.
    WindowRefreshes refreshes{tasks, project, source, presenter, exportWorkflow, clock};
    int preparations = 0;
};

using ExportReadiness = ExportSheetFixture;

TEST_F(ExportReadiness, OnlyAPlanForThisProjectAndPolicyWithNothingStagedCanBeExported) {
    open();
    release();
    prepare();
    // A plan from a real preparation is the starting point, so each case differs from an
    // exportable state in one respect only.
    const std::shared_ptr<const ProjectExportPlan> ready = exportWorkflow.exportPlan();
    const std::optional<CompactExportSummary> summary = exportWorkflow.compactExportSummary();
    const auto withPlan = [&](const std::function<void(ProjectExportPlan&)>& change) {
        // Works on a copy, because the prepared plan is shared and must stay unchanged for the
        // cases that follow.
        auto plan = std::make_shared<ProjectExportPlan>(*ready);
        change(*plan);
        exportWorkflow.setExportPlan(plan);
        // The summary is put back along with the plan, since one of the cases removes it and the
        // next must not inherit that.
        exportWorkflow.setCompactExportSummary(summary);
    };
    const std::function<void()> nothing = [] {};
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool exportable;
        QString title;
    };
    const std::vector<Case> cases = {
        {"instrument blockers only",
         [&] {
             // Blockers about the instrument alone do not stop the export, so the plan with one
             // added stays exportable.
             withPlan([](ProjectExportPlan& plan) {
                 plan.assessment.requirements.push_back(
                     {"instrument", std::nullopt, ExportRequirementFamily::instrument, "EXs", false, "EXs"});
             });
         },
         true, QStringLiteral("Bereit für deinen Kronos")},
        {"another project value",
         [&] {
             // A changed set list name is enough: the plan has to match the open project in its
             // content, not just in its identity.
             withPlan([](ProjectExportPlan& plan) { plan.savedProject.draftSetlists[0].name = "Anders"; });
         },
         false, QStringLiteral("Export noch nicht möglich")},
        {"another policy",
         [&] {
             // The plan made for the earlier policy is put back after the change, so that the
             // mismatch is what refuses the export and not an absent plan.
             exportWorkflow.setExportKarmaWaveformPolicy(KarmaWaveformPolicy::omitWaveformChanges());
             withPlan([](ProjectExportPlan&) {});
         },
         false, QStringLiteral("Export noch nicht möglich")},
        {"a decision staged", [&] { exportWorkflow.setPendingKarmaPolicy(KarmaWaveformPolicy::preserve()); },
         false, QStringLiteral("Export noch nicht möglich")},
        {"no compact summary", [&] { exportWorkflow.setCompactExportSummary(std::nullopt); }, false,
         QStringLiteral("Export noch nicht möglich")},
        {"allocation running", [&] { exportWorkflow.setAutomaticAllocationBusy(true); }, false,
         QStringLiteral("Dein Set wird vorbereitet …")},
    };
    for (const Case& given : cases) {
        SCOPED_TRACE(given.name);
        // Undoes whatever the previous case arranged. The plan is set last, after the policy, so
        // it again matches the policy it was made for.
        exportWorkflow.setExportKarmaWaveformPolicy(KarmaWaveformPolicy::preserve());
        exportWorkflow.setPendingKarmaPolicy(std::nullopt);
        exportWorkflow.setAutomaticAllocationBusy(false);
        withPlan([](ProjectExportPlan&) {});
        // Confirms the exportable starting point before each case; without it, a refusal could be
        // left over from the case before.
        ASSERT_TRUE(exportWorkflow.canExportSet());
        given.arrange();
        EXPECT_EQ(exportWorkflow.canExportSet(), given.exportable);
        EXPECT_EQ(exportWorkflow.exportStateTitle(), given.title);
        // Three icons for three states: a tick when exportable, arrows while the allocation runs,
        // and an exclamation mark for the remaining refusals.
        EXPECT_EQ(exportWorkflow.exportStateIcon(), given.exportable ? QStringLiteral("checkmark.circle.fill")
                                                    : exportWorkflow.automaticAllocationBusy()
                                                        ? QStringLiteral("arrow.triangle.2.circlepath")
                                                        : QStringLiteral("exclamationmark.circle"));
        if (given.exportable) {
            EXPECT_EQ(exportWorkflow.exportReadinessMessage(), kReadyMessage);
        }
    }
    exportWorkflow.setAutomaticAllocationBusy(false);
    // With the allocation finished and only the summary absent, the message has to name the
    // samples as what is still being prepared.
    exportWorkflow.setCompactExportSummary(std::nullopt);
    EXPECT_EQ(exportWorkflow.exportReadinessMessage(),
              QStringLiteral("Die Sample-Zusammenstellung wird vorbereitet."));
}

TEST_F(ExportReadiness, ABlankStartSetlistOrReleaseLeavesTheDestinationMissing) {
    open();
    // The release may be in programs or in combis. One row gives combis alone and still has a
    // destination, while the start set list is needed in each row.
    struct Case {
        QString start;
        QString programs;
        QString combis;
        bool destination;
    };
    // Line breaks count as blank as spaces and tabs do: "\n" names no set list.
    const std::vector<Case> cases = {
        {QStringLiteral(" \t"), QStringLiteral("U-A:000-003"), QString(), false},
        {QStringLiteral("\n"), QStringLiteral("U-A:000-003"), QString(), false},
        {QStringLiteral(" \r\n"), QStringLiteral("U-A:000-003"), QString(), false},
        {QStringLiteral("0"), QStringLiteral("\n\t "), QStringLiteral(" "), false},
        {QStringLiteral("0"), QString(), QStringLiteral("U-A:000"), true},
        {QStringLiteral(" 0\n"), QStringLiteral("U-A:000-003"), QString(), true},
    };
    for (const Case& given : cases) {
        SCOPED_TRACE(given.start.toStdString() + "|" + given.programs.toStdString());
        exportWorkflow.setText(ExportText::startSetlist, given.start);
        exportWorkflow.setText(ExportText::programs, given.programs);
        exportWorkflow.setText(ExportText::combis, given.combis);
        EXPECT_EQ(exportWorkflow.hasExportDestination(), given.destination);
        // The two rows with a destination are left out here, because nothing has been prepared and
        // their message would depend on more than these fields.
        if (!given.destination) {
            EXPECT_EQ(exportWorkflow.exportReadinessMessage(), kMissingDestination);
            EXPECT_EQ(exportWorkflow.exportStateTitle(), QStringLiteral("Exportziel einrichten"));
            EXPECT_EQ(exportWorkflow.exportStateIcon(), QStringLiteral("exclamationmark.circle"));
        }
    }
    // A target without a known PCG is no destination.
    exportWorkflow.setPlacementTarget(UUID::random());
    // The last row left valid texts behind, so the unknown target is the only thing that can
    // remove the destination.
    EXPECT_FALSE(exportWorkflow.hasExportDestination());
}

TEST_F(ExportReadiness, FieldsNotifyOnlyOfChangesExceptTheResults) {
    // No project is opened here; the workflow is tested with its initial values.
    std::vector<ExportField> notified;
    QObject::connect(&exportWorkflow, &ExportWorkflow::fieldChanged, &exportWorkflow,
                     [&notified](ExportField field) { notified.push_back(field); });
    // These three calls assign the values the workflow already has, so none of them may notify.
    exportWorkflow.setShowExportDetails(false);
    exportWorkflow.setSingleSamplingBank(true);
    exportWorkflow.setAllocationMessage(QStringLiteral("Zielbasis und verfügbare Plätze wählen."));
    EXPECT_TRUE(notified.empty());
    // The plan and the issues are announced even when the same empty value is assigned, since a
    // repeated result still tells listeners that a check has finished. The staged decisions
    // announce only changes: the mute is new, whereas the empty piano confirmations are not. Four
    // calls therefore give three notices.
    exportWorkflow.setExportPlan(nullptr);
    exportWorkflow.setExportIssues({});
    exportWorkflow.setPendingIssueAction("a", ExportIssueAction::mute);
    exportWorkflow.setPendingPianoConfirmations({});
    EXPECT_EQ(notified, (std::vector<ExportField>{ExportField::exportPlan, ExportField::exportIssues,
                                                  ExportField::pendingIssueActions}));
    // The last notice is the one for the issue action, and it has to be recognised as a field that
    // affects whether decisions are pending.
    EXPECT_TRUE(decidesPendingDecisions(notified.back()));
    EXPECT_TRUE(exportWorkflow.hasPendingDecisions());
    // Passing no action removes the staged one. The default profile staged next still counts as a
    // pending decision, because being set is what matters and not its content.
    exportWorkflow.setPendingIssueAction("a", std::nullopt);
    exportWorkflow.setPendingLibraryProfile(ExternalLibraryProfile{});
    EXPECT_TRUE(exportWorkflow.hasPendingDecisions());

    // The easy export's result notifies on every assignment, its running flag only on a change.
    notified.clear();
    exportWorkflow.setEasyPreparing(false);
    EXPECT_TRUE(notified.empty());
    // The second call changes nothing, so the running flag gives one notice. The three results
    // that follow are all announced, including the repeated one, which makes four in total.
    exportWorkflow.setEasyPreparing(true);
    exportWorkflow.setEasyPreparing(true);
    exportWorkflow.setEasyResult(std::nullopt);
    EasyExportResult result;
    result.ready = true;
    exportWorkflow.setEasyResult(result);
    exportWorkflow.setEasyResult(result);
    EXPECT_EQ(notified, (std::vector<ExportField>{ExportField::easyPreparationTask, ExportField::easyResult,
                                                  ExportField::easyResult, ExportField::easyResult}));
    EXPECT_TRUE(exportWorkflow.easyPreparing());
    EXPECT_EQ(exportWorkflow.easyResult(), result);
}

using AutomaticPreparation = ExportSheetFixture;

// The target's PCG is gone, so every preparation of these inputs fails.
TEST_F(AutomaticPreparation, RunsOnce0Point4SecondsAfterTheLastKeystrokeAndAgainOnlyAfterReopening) {
    open();
    // Connected after opening, so nothing that happened while loading is counted.
    countPreparations();
    // Removed after loading, so the project opens normally and only the preparation runs into the
    // absent file.
    fs::remove(run.targetPCG);
    presenter.setShowExport(true);
    exportWorkflow.setText(ExportText::startSetlist, QStringLiteral("0"));
    QString typed;
    // The text has eleven characters with 300 ms after each. Some 3300 ms pass in all, yet no
    // single pause reaches 400 ms, so each key must restart the wait.
    for (const QChar key : QStringLiteral("U-A:000-003")) {
        typed += key;
        exportWorkflow.setText(ExportText::programs, typed);
        clock.advance(milliseconds(300));
    }
    EXPECT_EQ(preparations, 0);
    // The loop ended 300 ms after the last key, so this makes 399 ms and the single millisecond
    // below completes the 400.
    clock.advance(milliseconds(99));
    EXPECT_EQ(preparations, 0);
    clock.advance(milliseconds(1));
    EXPECT_EQ(preparations, 1);
    EXPECT_EQ(tasks.status(), kPreparing);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(exportWorkflow.exportPreparationError().has_value());
    EXPECT_EQ(exportWorkflow.exportStateTitle(), QStringLiteral("Vorbereitung nicht abgeschlossen"));
    // A failed attempt is not repeated for unchanged inputs, however long the sheet stays open;
    // otherwise it would fail again every 0.4 seconds.
    clock.advance(milliseconds(5000));
    EXPECT_EQ(preparations, 1);

    // Reopening forgets the attempt and the error and tries the same inputs once more.
    presenter.setShowExport(false);
    presenter.setShowExport(true);
    EXPECT_FALSE(exportWorkflow.exportPreparationError().has_value());
    // Reopening starts a full new wait, after which the second attempt is counted.
    clock.advance(milliseconds(400));
    EXPECT_EQ(preparations, 2);
    ASSERT_TRUE(settled());
    // The reopened sheet also tries only once.
    clock.advance(milliseconds(5000));
    EXPECT_EQ(preparations, 2);
}

TEST_F(AutomaticPreparation, WaitsForTheAllocationAndStopsWhileADecisionIsStagedOrTheSheetIsClosed) {
    open();
    countPreparations();
    release();
    // Set before the sheet is shown, so the automatic preparation finds the allocation already
    // running and has to hold back.
    exportWorkflow.setAutomaticAllocationBusy(true);
    presenter.setShowExport(true);
    clock.advance(milliseconds(1000));
    EXPECT_EQ(preparations, 0);
    EXPECT_EQ(exportWorkflow.exportStateTitle(), QStringLiteral("Dein Set wird vorbereitet …"));
    // The decision is staged before the allocation ends, so there is no moment in which nothing
    // holds the preparation back.
    exportWorkflow.setPendingKarmaPolicy(KarmaWaveformPolicy::preserve());
    exportWorkflow.setAutomaticAllocationBusy(false);
    clock.advance(milliseconds(1000));
    EXPECT_EQ(preparations, 0);
    // Withdrawing the decision starts the wait. The sheet is closed halfway through, at 200 of 400
    // ms, and the wait must end with it.
    exportWorkflow.setPendingKarmaPolicy(std::nullopt);
    clock.advance(milliseconds(200));
    presenter.setShowExport(false); // closing ends the waiting task
    clock.advance(milliseconds(1000));
    EXPECT_EQ(preparations, 0);

    presenter.setShowExport(true);
    // The 200 ms spent before closing are not credited: the preparation starts after a full 400
    // ms.
    clock.advance(milliseconds(400));
    EXPECT_EQ(preparations, 1);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(exportWorkflow.canExportSet()) << tasks.status().toStdString();
    EXPECT_EQ(exportWorkflow.exportStateTitle(), QStringLiteral("Bereit für deinen Kronos"));

    // Another policy while the sheet is shown drops the plan and prepares it anew.
    exportWorkflow.setExportKarmaWaveformPolicy(KarmaWaveformPolicy::omitWaveformChanges());
    // The old plan and its summary go at once, before the new preparation begins, so the set
    // cannot be exported under the wrong policy in between.
    EXPECT_EQ(exportWorkflow.exportPlan(), nullptr);
    EXPECT_FALSE(exportWorkflow.compactExportSummary().has_value());
    clock.advance(milliseconds(400));
    EXPECT_EQ(preparations, 2);
    ASSERT_TRUE(settled());
    // The title names the omission, so a set prepared without the changes is not mistaken for a
    // complete one.
    EXPECT_EQ(exportWorkflow.exportStateTitle(), QStringLiteral("Bereit · ohne KARMA-Wellenformwechsel"));

    // The policy belongs to its project: showing the sheet for another one resets it.
    exportWorkflow.setLastExportPolicyProjectID(UUID::random());
    presenter.setShowExport(false);
    presenter.setShowExport(true);
    EXPECT_EQ(exportWorkflow.exportKarmaWaveformPolicy(), KarmaWaveformPolicy::preserve());
    // The project now open is recorded as the owner, so showing the sheet for it again has no
    // reason to reset the policy.
    EXPECT_EQ(exportWorkflow.lastExportPolicyProjectID(), project.project()->id);
}

// A project on a whole-set base shows the whole-set sheet: the expert sheet's preparation, which would only
// refuse such a project, does not run and leaves no failure in the status line beside a prepared set.
TEST_F(AutomaticPreparation, TheWholeSetSheetStartsNoExpertPreparation) {
    open();
    countPreparations();
    release();
    // The open project is changed on a copy and then adopted, as after a reload, instead of being
    // edited in place.
    KronosProject whole = *project.project();
    whole.fullSetBaseSourceID = run.target.id;
    project.adoptReloadedProject(whole);
    // Taken just before the sheet is shown, so the comparison at the end catches any message the
    // sheet causes.
    const QString before = tasks.status();
    presenter.setShowExport(true);
    ASSERT_EQ(exportWorkflow.exportSheetContent(), ExportSheetContent::wholeSet);
    // Well past the 400 ms after which the expert sheet would have started its preparation.
    clock.advance(milliseconds(1000));
    ASSERT_TRUE(settled());
    EXPECT_EQ(preparations, 0);
    EXPECT_FALSE(exportWorkflow.exportPreparationError().has_value());
    EXPECT_EQ(tasks.status(), before);
}

TEST_F(AutomaticPreparation, BeginningTheExportResetsTheEarlierResultAndShowsTheSheet) {
    open();
    exportWorkflow.setExperience(ExportExperience::easy);
    // Each field gets a value that differs from a fresh start, so the checks below show an actual
    // reset and not an initial value.
    exportWorkflow.setEasyProblem(QStringLiteral("Problem"));
    exportWorkflow.setShowExportOverview(true);
    exportWorkflow.setWholeSetExportFailed(true);
    exportWorkflow.setExportWriteError(QStringLiteral("Fehler"));
    // The initial value is true. Finding it still false afterwards shows that this is kept as the
    // user's setting and not cleared with the results.
    exportWorkflow.setSingleSamplingBank(false);
    exportWorkflow.beginExportChoice(presenter);
    EXPECT_FALSE(exportWorkflow.experience().has_value());
    EXPECT_FALSE(exportWorkflow.easyProblem().has_value());
    EXPECT_FALSE(exportWorkflow.showExportOverview());
    EXPECT_FALSE(exportWorkflow.wholeSetExportFailed());
    EXPECT_FALSE(exportWorkflow.exportWriteError().has_value());
    EXPECT_FALSE(exportWorkflow.singleSamplingBank());
    EXPECT_EQ(presenter.openSheet(), WorkspaceSheet::exportSheet);
}

// The sheet's widgets over the same controllers.
class ExportSheetView : public ExportSheetFixture {
protected:
    using ExportSheetFixture::ExportSheetFixture;

    void build() {
        // Set before the dialog is shown, because Qt applies a changed modality only when a window
        // is shown anew.
        dialog.setWindowModality(Qt::WindowModal);
        sheet = ExportSheet::fill(dialog, exportWorkflow, project, tasks, presenter);
        // Replaces the step that would open the folder on the desktop and records the path
        // instead.
        sheet->setRevealer([this](const fs::path& folder) { revealed.push_back(folder); });
        // Shown so that isVisible gives meaningful answers; it is false for each child of a window
        // that is not on screen.
        dialog.show();
    }

    QDialog dialog;
    // Null until build has run, so a test must call build before using it. The dialog goes away
    // before the controllers, which belong to the base class.
    ExportSheet* sheet = nullptr;
    std::vector<fs::path> revealed;
};

TEST_F(ExportSheetView, GuidesToTheDestinationThenOffersTheExport) {
    open();
    presenter.setShowExport(true);
    build();
    EXPECT_EQ(dialog.size(), QSize(850, 740));
    EXPECT_EQ(sheet->stateTitle().text(), QStringLiteral("Exportziel einrichten"));
    EXPECT_EQ(sheet->stateMessage().text(), kMissingDestination);
    // The mark carries the name of its symbol as a property, so the test can check it without
    // comparing pictures.
    EXPECT_EQ(sheet->stateMark().property("symbol").toString(), QStringLiteral("exclamationmark.circle"));
    EXPECT_TRUE(sheet->destinationHint().isVisible());
    // The figures come from the project alone, so they are there before any preparation. The
    // sample figures need a plan and stay hidden.
    EXPECT_EQ(sheet->setlistFigures().text(), QStringLiteral("Setlists: 1 · belegte Kacheln: 2"));
    EXPECT_FALSE(sheet->sampleFigures().isVisible());
    EXPECT_EQ(sheet->actionCaption().text(),
              QStringLiteral("Prüfung und Sample-Zuordnung laufen automatisch."));
    EXPECT_FALSE(sheet->exportButton().isEnabled());
    EXPECT_FALSE(sheet->preparationPanel().isVisible());
    EXPECT_FALSE(sheet->writeFailure().isVisible());
    EXPECT_TRUE(sheet->standaloneButton().isVisible());

    EXPECT_EQ(sheet->advancedButton().text(), QStringLiteral("Ändern …"));
    EXPECT_FALSE(sheet->placementControls().isVisible());
    // Opens the outer section. The placement controls are in a fold of their own inside it and
    // need a second click.
    sheet->advancedButton().click();
    EXPECT_EQ(sheet->advancedButton().text(), QStringLiteral("Zuklappen"));
    EXPECT_TRUE(sheet->preserveSwitch().isVisible());
    EXPECT_TRUE(sheet->preserveSwitch().isChecked());
    sheet->placementFold().click();
    EXPECT_TRUE(sheet->placementControls().isVisible());

    // The texts are changed in the workflow, not in the sheet, so the sheet has to follow them by
    // itself.
    release();
    EXPECT_FALSE(sheet->destinationHint().isVisible());
    // Without the dots the title means that the preparation is due but still waiting. After 400 ms
    // it runs and the title ends in dots.
    EXPECT_EQ(sheet->stateTitle().text(), QStringLiteral("Dein Set wird vorbereitet"));
    EXPECT_EQ(sheet->stateMark().property("symbol").toString(),
              QStringLiteral("arrow.triangle.2.circlepath"));
    clock.advance(milliseconds(400));
    EXPECT_TRUE(sheet->cancelButton().isVisible());
    EXPECT_EQ(sheet->stateTitle().text(), QStringLiteral("Dein Set wird vorbereitet …"));
    // The sheet cannot be closed while the preparation runs; the cancel button is the way out
    // until then.
    EXPECT_FALSE(sheet->closeButton().isEnabled());
    ASSERT_TRUE(settled());
    EXPECT_EQ(sheet->stateTitle().text(), QStringLiteral("Bereit für deinen Kronos"));
    EXPECT_EQ(sheet->stateMessage().text(), kReadyMessage);
    EXPECT_EQ(sheet->actionTitle().text(), QStringLiteral("Speicherort wählen → Set-Ordner erstellen"));
    EXPECT_EQ(sheet->actionCaption().text(), QStringLiteral("Dein Set ist fertig vorbereitet."));
    EXPECT_TRUE(sheet->exportButton().isEnabled());
    EXPECT_EQ(sheet->exportButton().toolTip(), kReadyMessage);
    EXPECT_TRUE(sheet->sampleFigures().isVisible());
    // Only the end of the text is compared, because the number in front depends on the samples of
    // the fixture.
    EXPECT_TRUE(sheet->sampleFigures().text().endsWith(QStringLiteral(" Samples")));
    EXPECT_FALSE(sheet->cancelButton().isVisible());
    EXPECT_FALSE(sheet->revealButton().isVisible());
    EXPECT_TRUE(sheet->closeButton().isEnabled());

    sheet->detailsFold().click();
    // Whether the details are open is kept in the workflow, not only in the widget.
    EXPECT_TRUE(exportWorkflow.showExportDetails());
    EXPECT_TRUE(sheet->reviewButton().isEnabled());
    EXPECT_TRUE(sheet->analyseButton().isEnabled());
    sheet->closeButton().click();
    EXPECT_FALSE(presenter.showExport());
}

TEST_F(ExportSheetView, AFailedPreparationOffersARetryAndAFailedWriteTheBanner) {
    open();
    release();
    presenter.setShowExport(true);
    build();
    // Moved away instead of deleted, so that the retry below can succeed once the file is back.
    fs::rename(run.targetPCG, run.folder / "away.PCG");
    clock.advance(milliseconds(400));
    ASSERT_TRUE(settled());
    ASSERT_TRUE(sheet->preparationPanel().isVisible());
    EXPECT_EQ(sheet->preparationError().text(), *exportWorkflow.exportPreparationError());
    EXPECT_EQ(sheet->actionCaption().text(),
              QStringLiteral("Analyse abgeschlossen. Noch offene Punkte stehen oben."));
    EXPECT_TRUE(sheet->retryButton().isEnabled());

    fs::rename(run.folder / "away.PCG", run.targetPCG);
    // The retry starts the preparation at once: the clock is not advanced between the click and
    // the wait.
    sheet->retryButton().click();
    ASSERT_TRUE(settled());
    EXPECT_FALSE(sheet->preparationPanel().isVisible());
    ASSERT_TRUE(exportWorkflow.canExportSet()) << tasks.status().toStdString();

    const fs::path taken = run.folder / "out" / "Vorhanden";
    // The chosen folder already exists, which the write must refuse even though it is empty.
    fs::create_directories(taken);
    answer(taken);
    sheet->exportButton().click();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(sheet->writeFailure().isVisible());
    EXPECT_EQ(sheet->failureBanner().titleLabel().text(), QStringLiteral("Set wurde nicht gespeichert"));
    EXPECT_EQ(sheet->failureBanner().messageLabel().text(),
              QStringLiteral("Der Ausgabeordner existiert bereits."));
    EXPECT_TRUE(sheet->exportButton().isEnabled()); // the plan stays: another place can be chosen
    // The refusal comes before anything is written, so the existing folder is still empty.
    EXPECT_TRUE(fs::is_empty(taken));
}

TEST_F(ExportSheetView, WritesTheSetAndCancelsAWriteWithoutLeavingAFolder) {
    open();
    release();
    presenter.setShowExport(true);
    build();
    clock.advance(milliseconds(400));
    ASSERT_TRUE(settled());
    ASSERT_TRUE(sheet->exportButton().isEnabled()) << tasks.status().toStdString();

    const fs::path live = run.folder / "out" / "Live";
    answer(live);
    sheet->exportButton().click();
    // The chooser has already answered during the click, so the button shows the running write
    // straight away.
    EXPECT_EQ(sheet->exportButton().text(), QStringLiteral("Wird gespeichert …"));
    EXPECT_FALSE(sheet->exportButton().isEnabled());
    ASSERT_TRUE(settled());
    EXPECT_EQ(sheet->stateTitle().text(), QStringLiteral("Dein Set wurde gespeichert"));
    EXPECT_EQ(sheet->packagePath().text(), QString::fromStdString(live.string()));
    EXPECT_TRUE(sheet->packagePath().isVisible());
    // As the set's read-me says it, and pointing to where that read-me went.
    EXPECT_EQ(sheet->loadingNote().text(),
              QStringLiteral("Vor dem Laden den gesamten Set-Ordner auf die interne SSD des Kronos kopieren. "
                             "User-Sample-Banken werden nicht direkt vom USB-Stick geladen. Die Ladehinweise "
                             "stehen in README.txt bei den Berichten dieses Exports im Arbeitsprojekt "
                             "(ExportHistory/Reports)."));
    // The reports are placed beside the project document and not in the exported folder, which is
    // why the note above has to point to them.
    EXPECT_TRUE(fs::is_directory(run.document.parent_path() / "ExportHistory" / "Reports"));
    EXPECT_FALSE(sheet->stateMessage().isVisible());
    // The PCG file takes its name from the folder the user chose.
    EXPECT_TRUE(fs::exists(live / "Live.PCG"));
    // Writing does not use up the plan, so the same set can be exported again to another place.
    EXPECT_TRUE(sheet->exportButton().isEnabled());
    EXPECT_EQ(sheet->exportButton().text(), QStringLiteral("Set exportieren …"));
    ASSERT_TRUE(sheet->revealButton().isVisible());
    sheet->revealButton().click();
    // The button hands over the folder of the set itself and not its parent.
    EXPECT_EQ(revealed, std::vector<fs::path>{live});

    // The folder is chosen while other work holds every worker, so the write waits to begin.
    const fs::path stopped = run.folder / "out" / "Gestoppt";
    // Keeps the panel's callback instead of answering, so the test can choose the folder at a
    // moment of its own.
    std::function<void(std::optional<fs::path>)> choose;
    exportWorkflow.setDestinationChooser(
        [&choose](const PackageDestinationPanel&, std::function<void(std::optional<fs::path>)> chosen) {
            choose = std::move(chosen);
        });
    sheet->exportButton().click();
    ASSERT_TRUE(choose);
    {
        // Occupies the workers until the end of this block. The write is therefore still queued
        // when it is cancelled, whatever the speed of the machine. The block has to end before the
        // wait below, or the queued work could never finish.
        test::PoolHold hold(tasks);
        choose(stopped);
        ASSERT_TRUE(sheet->cancelButton().isVisible());
        sheet->cancelButton().click();
    }
    ASSERT_TRUE(settled());
    // A cancelled write is reported through the same field as a failed one, so the sheet shows its
    // failure banner for it too.
    EXPECT_EQ(exportWorkflow.exportWriteError(),
              QStringLiteral("Speichern abgebrochen. Es wurde kein fertiger Set-Ordner angelegt."));
    EXPECT_TRUE(sheet->writeFailure().isVisible());
    EXPECT_FALSE(fs::exists(stopped));
}

// A set list holding a song cannot be exported; an English window says why in the sheet and the status line
// without one German word.
class SongSlotExportSheet : public ExportSheetView {
protected:
    // Passes the flag on to the base fixture, which puts the song into the slot before the project
    // is stored.
    SongSlotExportSheet() : ExportSheetView(true) {}
};

TEST_F(SongSlotExportSheet, AnEnglishSheetTellsWhyTheExportIsBlockedWithoutAGermanWord) {
    // Chosen before any widget is built, so the texts are created in English from the start. It is
    // declared first and so outlives the status bar.
    const test::ChosenLanguage english(AppLanguage::en);
    WorkspaceStatusBar bar(tasks);
    open();
    release();
    presenter.setShowExport(true);
    build();
    // The sheet is the card's parent and deletes it, so the plain new needs no matching delete
    // here.
    sheet->addTasksCard(new ExportTasksCard(exportWorkflow, project, tasks, presenter, navigation, sheet));
    clock.advance(milliseconds(400));
    ASSERT_TRUE(settled());
    EXPECT_FALSE(exportWorkflow.canExportSet());
    // Every fold opened, those inside the opened ones too. The write plan's refusal arrives with a check
    // of its own after the first analysis, later on a loaded machine: folds it brings are opened as well.
    QStringList shown;
    // Each round of the wait opens the folds it finds and reads the texts again, so folds that
    // appear late are handled in a later round.
    const bool named = test::waitFor([&] {
        for (QToolButton* fold : sheet->findChildren<QToolButton*>()) {
            // Folds that are already open are skipped, because a click would close them and hide
            // the texts again. Buttons that cannot be checked are not folds and must not be
            // pressed.
            if (fold->isVisible() && fold->isCheckable() && !fold->isChecked()) {
                fold->click();
            }
        }
        shown = test::shownTexts(dialog) + test::shownTexts(bar);
        // The slot's name has to appear while no task is running; a text read in the middle of a
        // check might still be replaced.
        return !tasks.loading() && std::any_of(shown.begin(), shown.end(), [](const QString& text) {
                   return text.contains(QStringLiteral("Set List 000, Slot 000"));
               });
    });
    // On a timeout, the texts last read are printed, which shows how far the sheet got.
    EXPECT_TRUE(named) << shown.join(QStringLiteral("\n")).toStdString();
    std::vector<std::string> german = test::germanShownIn(dialog, AppLanguage::en);
    const std::vector<std::string> line = test::germanShownIn(bar, AppLanguage::en);
    // The findings from the sheet and the status bar are joined, so one failure lists all the
    // German texts at once.
    german.insert(german.end(), line.begin(), line.end());
    EXPECT_TRUE(german.empty()) << fmt::format("{}", fmt::join(german, "\n"));
}

} // namespace
} // namespace tessaro::app
