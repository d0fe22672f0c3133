/*
 * Tests the easy export from the workflow up to its dialog, with the core operations replaced by
 * scripted ones that record their calls. A run checks the stored project against the shown one,
 * prepares an empty target if there is one, resolves, and then shows the resolved project together
 * with its result. The base fixture lets a test hold an operation at a gate, make it throw or
 * change its answer, so that outdated results and failures can be produced at will. The derived
 * fixture builds the dialog over the same controllers and follows the choice, the easy sheet and
 * saving.
 */
#include "Document/SlotBatchError.h"
#include "Project/ProjectStore.h"
#include "Tessaro/Export/EasyExportSheet.h"
#include "Tessaro/Export/ExportFailureBanner.h"
#include "Tessaro/Export/ExportModeChoice.h"
#include "Tessaro/Export/ExportSheet.h"
#include "Tessaro/Export/ExportWorkflow.h"
#include "Tessaro/Export/WholeSetWorkflow.h"
#include "Tessaro/Refreshes/WindowRefreshes.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/WholeSetFixture.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <gtest/gtest.h>
#include <mutex>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;

const QString kEasyStaleProject = QStringLiteral("Das Projekt wurde inzwischen geändert. Bitte erneut prüfen.");

// The default working project with the easy export's core work scripted: each operation is recorded
// (the resolution with the name of the first set list of the project it was given), the empty target's
// preparation commits that set list renamed, and the resolution answers `result` for the project it was
// given, as one that had nothing to commit.
class EasyExportTest : public ::testing::Test, protected test::WindowControllers {
protected:
    void SetUp() override {
        ASSERT_TRUE(loadProject());
        url = *project.projectURL();
        // The operations are given in the order prepare, resolve, clear. They capture the fixture
        // and read gate, failure and result when they run, so a test can change these between two
        // runs without installing the operations again.
        exportWorkflow.setEasyExportOperations({
            [this](const fs::path& projectURL) {
                record("prepareEmptyTarget");
                // Written to disk and then read back, so the project returned is exactly the
                // stored one.
                tessaro::test::changeProject(
                    projectURL, [](KronosProject& stored) { stored.draftSetlists.front().name = "Vorbereitet"; });
                return ProjectStore::load(projectURL);
            },
            [this](const fs::path&, const KronosProject& expected) {
                // Recorded before the gate and the failure, so a call that is held or throws still
                // counts.
                record("resolve " + expected.draftSetlists.front().name);
                if (gate) {
                    gate->waitCancellably();
                }
                if (failure) {
                    throw *failure;
                }
                // A copy, so that the project put in for this run does not stay in the scripted
                // result.
                EasyExportResult answered = result;
                answered.project = expected;
                return answered;
            },
            [this](const fs::path&, const KronosProject& expected) {
                record("clearEXsAssumption");
                if (gate) {
                    gate->wait();
                }
                if (failure) {
                    throw *failure;
                }
                KronosProject cleared = expected;
                // Needs a project with export review settings; the tests that reach this store
                // some first.
                cleared.exportReview->assumeEXsAvailable.reset();
                return cleared;
            },
        });
        // By default a resolution succeeds with a KARMA policy, so a test sets only what it wants
        // to differ.
        result.ready = true;
        result.policy = KarmaWaveformPolicy::omitWaveformChanges();
    }

    void record(const std::string& call) {
        // Operations run off the test's thread, which may be reading the list while one is held at
        // the gate.
        const std::lock_guard lock(callsMutex);
        calls.push_back(call);
    }

    bool settled() {
        return test::waitFor([this] { return !tasks.loading(); });
    }

    // Stores `change` of the stored project and shows the result.
    void store(const std::function<void(KronosProject&)>& change) {
        // Changes the file first and then shows it, so both agree. If only one of them changed,
        // the next easy export would be refused as stale.
        tessaro::test::changeProject(url, change);
        project.adoptReloadedProject(ProjectStore::load(url));
    }

    fs::path url;
    EasyExportResult result;
    // While set, resolving and clearing throw it; reset it before a run that should succeed.
    std::optional<SlotBatchError> failure;
    // Null means the operations do not wait.
    std::shared_ptr<test::Gate> gate;
    std::mutex callsMutex;
    std::vector<std::string> calls;
};

TEST_F(EasyExportTest, AnEmptyTargetWithoutSettingsGetsItsBaseBeforeTheResolution) {
    struct Case {
        bool emptyTarget;
        std::vector<std::string> calls;
    };
    // With an empty target the preparation renames the set list, so recording "resolve
    // Vorbereitet" proves that the resolution was given the prepared project and not the one shown
    // at the start.
    for (const Case& given : {Case{false, {"resolve Mein Set"}},
                              Case{true, {"prepareEmptyTarget", "resolve Vorbereitet"}}}) {
        calls.clear();
        store([&given](KronosProject& stored) { stored.emptyTarget = given.emptyTarget; });
        // A decision staged beforehand, to show that starting the easy export drops it.
        exportWorkflow.setPendingKarmaPolicy(KarmaWaveformPolicy::omitWaveformChanges());
        const QString status = tasks.status();
        exportWorkflow.startEasyExport();
        EXPECT_EQ(exportWorkflow.experience(), ExportExperience::easy);
        EXPECT_FALSE(exportWorkflow.hasPendingDecisions());
        EXPECT_TRUE(tasks.loading());
        EXPECT_TRUE(exportWorkflow.easyPreparing());
        ASSERT_TRUE(settled());
        EXPECT_EQ(calls, given.calls) << given.emptyTarget;
        ASSERT_TRUE(exportWorkflow.easyResult().has_value());
        // The project from the result is the one shown afterwards, in the prepared case including
        // the new name.
        EXPECT_EQ(*project.project(), exportWorkflow.easyResult()->project);
        EXPECT_EQ(exportWorkflow.lastAutomaticReviewProject(), project.project());
        EXPECT_EQ(exportWorkflow.exportKarmaWaveformPolicy(), KarmaWaveformPolicy::omitWaveformChanges());
        EXPECT_TRUE(exportWorkflow.preserveBaseSetlistSettings());
        EXPECT_FALSE(exportWorkflow.easyProblem().has_value());
        EXPECT_FALSE(exportWorkflow.easyPreparing());
        EXPECT_EQ(tasks.status(), status); // the easy export reports in its sheet only
    }
}

TEST_F(EasyExportTest, FailuresAndStaleOutcomesEndInTheProblemWithNothingLeftWaiting) {
    // Rules out the preparation, so that each run that gets to work adds exactly one call, the
    // resolution. The count awaited further down depends on this.
    store([](KronosProject& stored) { stored.emptyTarget = false; });
    // The stored project is not the one shown: refused before any work, the stored one shown again.
    const KronosProject stored = *project.project();
    KronosProject shown = stored;
    // Only the window gets this name, so the comparison with the file fails.
    shown.draftSetlists.front().name = "Nur im Fenster";
    project.adoptReloadedProject(shown);
    exportWorkflow.startEasyExport();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(exportWorkflow.easyProblem(), kEasyStaleProject);
    EXPECT_FALSE(exportWorkflow.easyResult().has_value());
    // Showing the stored project again removes the mismatch, so the next start is not refused for
    // the same reason.
    EXPECT_EQ(project.project(), stored);

    // A failing resolution: its sentence.
    failure = SlotBatchError::emptySelection();
    exportWorkflow.startEasyExport();
    ASSERT_TRUE(settled());
    EXPECT_EQ(exportWorkflow.easyProblem(), QString::fromStdString(failure->description()));
    EXPECT_FALSE(exportWorkflow.easyPreparing());
    // Without this the next run would throw after the gate and never produce an outcome that could
    // be dropped.
    failure.reset();

    // An outcome for a project no longer shown is dropped, leaving the stale sentence, not a spinner.
    gate = std::make_shared<test::Gate>();
    exportWorkflow.startEasyExport();
    ASSERT_TRUE(test::waitFor([this] {
        const std::lock_guard lock(callsMutex);
        // One call came from the failing run and the second from this one. Once it is recorded the
        // resolution is under way, so replacing the project now happens in the middle of the work.
        return calls.size() == 2;
    }));
    KronosProject replaced = *project.project();
    replaced.draftSetlists.front().name = "Anderswo geändert";
    project.adoptReloadedProject(replaced);
    gate->open();
    ASSERT_TRUE(settled());
    EXPECT_FALSE(exportWorkflow.easyResult().has_value());
    EXPECT_EQ(exportWorkflow.easyProblem(), kEasyStaleProject);
    EXPECT_FALSE(exportWorkflow.easyPreparing());
    // The late outcome must not overwrite the project that was put in place meanwhile.
    EXPECT_EQ(project.project(), replaced);

    // While work runs, the easy export does not start.
    exportWorkflow.setExperience(std::nullopt);
    test::PoolHold work(tasks);
    exportWorkflow.startEasyExport();
    EXPECT_FALSE(exportWorkflow.experience().has_value());
    work.release();
    ASSERT_TRUE(settled());
}

TEST_F(EasyExportTest, TheSheetPreparesAReadyResultOncePerProjectStateAndNeverOnAWholeSetBase) {
    test::ManualRefreshClock clock;
    WindowRefreshes refreshes{tasks, project, source, presenter, exportWorkflow, clock};
    refreshes.start();
    int attempts = 0;
    QObject::connect(&exportWorkflow, &ExportWorkflow::fieldChanged, &exportWorkflow, [&](ExportField field) {
        // The field also changes when the attempt is cleared; only a change that sets a project
        // counts.
        if (field == ExportField::easyPlanAttempt && exportWorkflow.easyPlanAttempt()) {
            ++attempts;
        }
    });
    presenter.setShowExport(true);
    exportWorkflow.startEasyExport();
    EXPECT_EQ(attempts, 0); // not while the resolution runs
    ASSERT_TRUE(settled());
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(exportWorkflow.easyPlanAttempt(), project.project());
    // Other changes of the key start nothing for the same project.
    exportWorkflow.setText(ExportText::combis, QStringLiteral("U-A:1"));
    exportWorkflow.setAutomaticAllocationBusy(true);
    exportWorkflow.setAutomaticAllocationBusy(false);
    EXPECT_EQ(attempts, 1);
    // The new name makes a different project state, which is worth a second attempt.
    store([](KronosProject& stored) { stored.draftSetlists.front().name = "Neu"; });
    EXPECT_EQ(attempts, 2);
    EXPECT_FALSE(exportWorkflow.canSaveEasyExport()); // no plan could be prepared without a target

    // Not ready: nothing is prepared and nothing can be saved.
    result.ready = false;
    result.problem = "Ein Sample fehlt.";
    exportWorkflow.startEasyExport();
    ASSERT_TRUE(settled());
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(exportWorkflow.easyProblem(), QStringLiteral("Ein Sample fehlt."));
    EXPECT_FALSE(exportWorkflow.canSaveEasyExport());

    // Ready on a whole-set base: no preparation, the save is offered at once.
    result.ready = true;
    result.problem.reset();
    KronosProject based = *project.project();
    based.fullSetBaseSourceID = UUID::random();
    // Only the window gets the base. That is why the result is set directly below: a real start
    // would find the stored project different and refuse.
    project.adoptReloadedProject(based);
    exportWorkflow.setEasyResult(result);
    exportWorkflow.setText(ExportText::programs, QStringLiteral("U-A:2")); // a new key
    EXPECT_EQ(attempts, 2);
    // Saving is offered although no attempt was made for this project, as a whole-set base does
    // not need one.
    EXPECT_TRUE(exportWorkflow.canSaveEasyExport());
}

TEST_F(EasyExportTest, TheExpertExportOpensOnlyAfterTheEXsAssumptionIsGone) {
    // Without the assumption it opens at once and nothing is written.
    exportWorkflow.openExpertExport();
    EXPECT_EQ(exportWorkflow.experience(), ExportExperience::expert);
    EXPECT_FALSE(tasks.loading());
    EXPECT_TRUE(calls.empty());

    // With it, the core takes it out of the stored project first.
    exportWorkflow.setEasyExportOperations(EasyExportOperations::core());
    store([](KronosProject& stored) { stored.exportReview = ExportReviewSettings{{}, {}, {}, true, {}}; });
    exportWorkflow.setExperience(ExportExperience::easy);
    exportWorkflow.openExpertExport();
    EXPECT_TRUE(tasks.loading());
    // The mode changes only after the clearing has ended, so the expert export never opens on a
    // project that still has the assumption.
    EXPECT_EQ(exportWorkflow.experience(), ExportExperience::easy);
    ASSERT_TRUE(settled());
    EXPECT_EQ(exportWorkflow.experience(), ExportExperience::expert);
    const KronosProject cleared = ProjectStore::load(url);
    // Only the assumption goes; the review settings around it stay.
    ASSERT_TRUE(cleared.exportReview.has_value());
    EXPECT_FALSE(cleared.exportReview->assumeEXsAvailable.has_value());
    EXPECT_EQ(project.project(), cleared);
}

TEST_F(EasyExportTest, AFailedClearingStillOpensTheExpertExportWithItsSentenceWhereTheSheetShowsIt) {
    store([](KronosProject& stored) { stored.exportReview = ExportReviewSettings{{}, {}, {}, true, {}}; });
    // Kept for the second half, which needs this project shown again. The scripted clearing writes
    // nothing, so the file still matches it.
    const KronosProject assuming = *project.project();

    // Replaced meanwhile: the cleared project is not shown and the mode stays.
    gate = std::make_shared<test::Gate>();
    exportWorkflow.setExperience(ExportExperience::easy);
    exportWorkflow.openExpertExport();
    KronosProject replaced = assuming;
    replaced.draftSetlists.front().name = "Anderswo geändert";
    // The clearing is held at the gate, so its result belongs to a project that is no longer
    // shown.
    project.adoptReloadedProject(replaced);
    gate->open();
    ASSERT_TRUE(settled());
    EXPECT_EQ(exportWorkflow.experience(), ExportExperience::easy);
    EXPECT_EQ(project.project(), replaced);

    gate.reset();
    project.adoptReloadedProject(assuming);
    // This error's description is the stale sentence, so both fields can be compared with the same
    // constant.
    failure = SlotBatchError::staleProject();
    exportWorkflow.openExpertExport();
    ASSERT_TRUE(settled());
    EXPECT_EQ(exportWorkflow.experience(), ExportExperience::expert);
    EXPECT_EQ(exportWorkflow.easyProblem(), kEasyStaleProject);
    EXPECT_EQ(exportWorkflow.issueActionError(), kEasyStaleProject);
    // A failed clearing returns no project, so the one with the assumption stays shown even though
    // the expert mode opens.
    EXPECT_EQ(project.project(), assuming);
}

TEST_F(EasyExportTest, BeginningTheExportReturnsToTheChoiceKeepingTheStagedDecisionsAndThePlan) {
    // Everything is first moved away from its empty state, since a reset could not be seen
    // otherwise. The sampling bank choice, the staged policy and the plan are the ones that must
    // survive.
    exportWorkflow.setExperience(ExportExperience::easy);
    exportWorkflow.setEasyResult(result);
    exportWorkflow.setEasyProblem(QStringLiteral("Problem"));
    exportWorkflow.setEasyPlanAttempt(*project.project());
    exportWorkflow.setShowExportOverview(true);
    exportWorkflow.setWholeSetExportMessage(QStringLiteral("Nicht gespeichert: x"));
    exportWorkflow.setWholeSetExportFailed(true);
    exportWorkflow.setExportWriteError(QStringLiteral("Fehler"));
    exportWorkflow.setSingleSamplingBank(false);
    exportWorkflow.stageKarmaPolicy(KarmaWaveformPolicy::omitWaveformChanges());
    auto plan = std::make_shared<ProjectExportPlan>();
    exportWorkflow.setExportPlan(plan);
    exportWorkflow.beginExportChoice(presenter);
    EXPECT_EQ(exportWorkflow.exportSheetContent(), ExportSheetContent::choice);
    EXPECT_FALSE(exportWorkflow.easyResult().has_value());
    EXPECT_FALSE(exportWorkflow.easyProblem().has_value());
    EXPECT_FALSE(exportWorkflow.easyPlanAttempt().has_value());
    EXPECT_FALSE(exportWorkflow.showExportOverview());
    EXPECT_FALSE(exportWorkflow.wholeSetExportMessage().has_value());
    EXPECT_FALSE(exportWorkflow.wholeSetExportFailed());
    EXPECT_FALSE(exportWorkflow.exportWriteError().has_value());
    EXPECT_FALSE(exportWorkflow.singleSamplingBank());
    EXPECT_TRUE(exportWorkflow.hasPendingDecisions());
    // Shared pointers compare by address, so this demands the same plan object and not an equal
    // one.
    EXPECT_EQ(exportWorkflow.exportPlan(), plan);
    EXPECT_TRUE(presenter.showExport());
}

// The export dialog over the same controllers.
class EasyExportViews : public EasyExportTest {
protected:
    // Call this before using the pointers, which are null until then. The widgets are found inside
    // the dialog, and a null pointer afterwards means that the dialog has no such page.
    void build() {
        fillExportDialog(dialog, exportWorkflow, wholeSet, project, tasks, presenter, guard);
        stack = dialog.findChild<QStackedWidget*>();
        choice = dialog.findChild<ExportModeChoice*>();
        easy = dialog.findChild<EasyExportSheet*>();
    }

    // As a member of the derived fixture it is destroyed before the controllers in the base, so
    // its widgets do not outlive what they refer to.
    QDialog dialog;
    QStackedWidget* stack = nullptr;
    ExportModeChoice* choice = nullptr;
    EasyExportSheet* easy = nullptr;
};

TEST_F(EasyExportViews, TheChoiceLeadsToTheEasySheetOrTheExpertSheetAndWaitsForRunningWork) {
    build();
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(stack->currentWidget(), choice);
    EXPECT_EQ(dialog.width(), ExportModeChoice::kWidth);
    EXPECT_EQ(choice->titleLabel().text(), QStringLiteral("Wie möchtest du exportieren?"));
    EXPECT_EQ(choice->easyButton().titleLabel().text(), QStringLiteral("Easy Mode"));
    EXPECT_EQ(choice->expertButton().titleLabel().text(), QStringLiteral("Expert Mode"));

    {
        // Keeps the tasks busy until the end of the block; the buttons come back once that work
        // has ended.
        const test::PoolHold work(tasks);
        EXPECT_FALSE(choice->easyButton().isEnabled());
        EXPECT_FALSE(choice->expertButton().isEnabled());
        EXPECT_FALSE(choice->cancelButton().isEnabled());
    }
    ASSERT_TRUE(settled());
    EXPECT_TRUE(choice->easyButton().isEnabled());

    choice->expertButton().click();
    EXPECT_NE(qobject_cast<ExportSheet*>(stack->currentWidget()), nullptr);
    // The dialog takes the size of the sheet it shows, so each change of page is checked together
    // with the size.
    EXPECT_EQ(dialog.size(), QSize(ExportSheet::kWidth, ExportSheet::kHeight));

    exportWorkflow.beginExportChoice(presenter);
    EXPECT_EQ(stack->currentWidget(), choice);
    // One click both changes the page and starts the export, so the progress line shows and the
    // sheet cannot be left until the work ends.
    choice->easyButton().click();
    EXPECT_EQ(stack->currentWidget(), easy);
    EXPECT_EQ(dialog.size(), QSize(EasyExportSheet::kWidth, EasyExportSheet::kHeight));
    EXPECT_FALSE(easy->progressLine().isHidden());
    EXPECT_FALSE(easy->closeButton().isEnabled());
    EXPECT_FALSE(easy->expertButton().isEnabled());
    ASSERT_TRUE(settled());
    EXPECT_TRUE(easy->progressLine().isHidden());
    // The scripted result has no actions, which gives a count of 0 and no rows.
    EXPECT_EQ(easy->countLine().text(), QStringLiteral("0 Lösungen automatisch angewendet."));
    EXPECT_TRUE(easy->actionRows().empty());
    EXPECT_TRUE(easy->closeButton().isEnabled());

    // The button reacts although the stack shows another page: click() needs it enabled, not
    // visible.
    choice->cancelButton().click();
    EXPECT_FALSE(presenter.showExport());
}

TEST_F(EasyExportViews, TheEasySheetListsTheSolutionsThePreferredProblemAndGrowsForABanner) {
    // Two actions give the count of 2 and two rows. The second row shows its kind as a sentence
    // and its two names joined as "Piano, Pad".
    result.actions = {
        {"exs", EasyExportAction::Kind::assumeEXs, std::nullopt, "EXs1", {"EXs1"}, false},
        {"zones", EasyExportAction::Kind::sampleZonesOff, UUID::random(), "17/5", {"Piano", "Pad"}, false},
    };
    build();
    exportWorkflow.startEasyExport();
    ASSERT_TRUE(settled());
    EXPECT_EQ(easy->countLine().text(), QStringLiteral("2 Lösungen automatisch angewendet."));
    EXPECT_EQ(easy->actionsFold().text(), QStringLiteral("Automatisch angewendete Lösungen"));
    // The fold starts closed, but its rows exist already and can be read.
    EXPECT_FALSE(easy->actionsFold().isChecked());
    ASSERT_EQ(easy->actionRows().size(), 2u);
    EXPECT_EQ(easy->actionRows()[1].first->text(), QStringLiteral("Fehlende Sample-Zonen auf Off setzen"));
    EXPECT_EQ(easy->actionRows()[1].second->text(), QStringLiteral("Piano, Pad"));

    // The problem shown is the first of the easy problem, the preparation error and the compact problem.
    EXPECT_TRUE(easy->problemTitle().isHidden());
    // The lower-ranking error comes first, so the easy problem replacing its text proves the
    // order.
    exportWorkflow.setExportPreparationError(QStringLiteral("Vorbereitung"));
    EXPECT_FALSE(easy->problemTitle().isHidden());
    EXPECT_EQ(easy->problemTitle().text(), QStringLiteral("Im Easy Mode nicht automatisch lösbar"));
    EXPECT_EQ(easy->problemText().text(), QStringLiteral("Vorbereitung"));
    exportWorkflow.setEasyProblem(QStringLiteral("Leicht"));
    EXPECT_EQ(easy->problemText().text(), QStringLiteral("Leicht"));

    exportWorkflow.setWholeSetExportMessage(QStringLiteral("Gespeichert."));
    EXPECT_FALSE(easy->messageLine().isHidden());
    EXPECT_TRUE(easy->messageBanner().isHidden());
    EXPECT_EQ(dialog.height(), EasyExportSheet::kHeight);
    // The message stays the same and only the flag changes: it moves from the plain line to the
    // banner, and the dialog grows to make room.
    exportWorkflow.setWholeSetExportFailed(true);
    EXPECT_TRUE(easy->messageLine().isHidden());
    EXPECT_FALSE(easy->messageBanner().isHidden());
    EXPECT_EQ(dialog.height(), EasyExportSheet::kBannerHeight);
    // Taken back first, so that the write error alone has to account for the taller dialog.
    exportWorkflow.setWholeSetExportFailed(false);
    exportWorkflow.setExportWriteError(QStringLiteral("Der Ausgabeordner existiert bereits."));
    EXPECT_FALSE(easy->writeBanner().isHidden());
    EXPECT_EQ(dialog.height(), EasyExportSheet::kBannerHeight);
}

TEST_F(EasyExportViews, OnAWholeSetBaseTheEasySaveSavesTheWholeSet) {
    build();
    std::vector<PackageDestinationPanel> panels;
    exportWorkflow.setDestinationChooser(
        [&panels](const PackageDestinationPanel& panel, std::function<void(std::optional<fs::path>)> chosen) {
            panels.push_back(panel);
            // Answers as if no destination had been chosen, so the test sees the panel's texts
            // without anything being saved.
            chosen(std::nullopt);
        });
    exportWorkflow.startEasyExport();
    ASSERT_TRUE(settled());
    // The resolution has succeeded, but without a whole-set base and without a plan there is
    // nothing to save yet.
    EXPECT_FALSE(easy->saveButton().isEnabled());
    KronosProject based = *project.project();
    based.fullSetBaseSourceID = UUID::random();
    project.adoptReloadedProject(based);
    ASSERT_TRUE(easy->saveButton().isEnabled());
    easy->saveButton().click();
    // Exactly one request for a destination, and its title shows that the click took the way of
    // the whole set.
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].title, QStringLiteral("Vollständiges Zielset speichern"));
    EXPECT_EQ(panels[0].suggestedName, QStringLiteral("Kronos - Bearbeitet"));
}

} // namespace
} // namespace tessaro::app
