/*
 * Runs the automatic allocation of target places over stored projects and checks the message, the
 * report and the number of core calls that result. A test opens a document, sets the export texts
 * and calls the allocation directly, or lets the keyed refreshes reach it through a clock moved by
 * hand; background work is awaited by condition. Counters and gates around the core operations let
 * a test hold a plan or scan midway and change the project or the inputs meanwhile. Derived
 * fixtures supply an empty target, a whole set with replaced operations, and device profiles. The
 * stored placement entry is checked for what it restores and refuses.
 */
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Review/ExportPreparationIssue.h"
#include "Tessaro/Export/LocalPlacementPreferences.h"
#include "Tessaro/Refreshes/AutomaticAllocation.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/EmptyTargetFixture.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/WholeSetFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using tessaro::test::program;

// Set at the end of open() as a marker: if it still stands after a run, that run published no
// message of its own.
const QString kEarlier = QStringLiteral("Vorheriger Satz.");
// Starts with a blank because the number of placed objects goes in front: two programs give "2
// Zielplätze automatisch zugeordnet" and so on.
const QString kPlanned = QStringLiteral(" Zielplätze automatisch zugeordnet · HD-1/EXi berücksichtigt.");

// The window's controllers with the allocation registered on their keyed refreshes. The core operations
// are the core's own, counted; a test may replace one before open() to reach an outcome its fixtures
// cannot produce cheaply, or hold one at a gate.
class AutomaticAllocationTest : public ::testing::Test, protected test::WindowControllers {
protected:
    // Wraps the core planner before open() hands the operations to the allocation. The wrapper
    // reads `planGate` through `this` on each call, so a test can still set a gate after the
    // project is open.
    AutomaticAllocationTest()
        : a(tessaro::test::placementSource("A", {17}, {program(17, 5), program(17, 6)})) {
        operations = AllocationOperations::core();
        // Copied out first, since the wrapper takes this member's place and would otherwise call
        // itself without end.
        const AllocationOperations::PlanWork plan = operations.plan;
        operations.plan = [this, plan](const ProjectPlacementRequest& request) {
            // Counted before the gate, so `plans == 1` tells a waiting test that the planner has
            // been entered and may be standing at the gate.
            ++plans;
            if (planGate) {
                planGate->waitCancellably();
            }
            return plan(request);
        };
    }

    // Opens the project document `document` and starts the allocation over it.
    void open(const fs::path& document) {
        ASSERT_TRUE(loadProject({"Tessaro", "--project", document.string()})) << tasks.status().toStdString();
        allocation = std::make_unique<AutomaticAllocation>(tasks, project, exportWorkflow, presenter,
                                                           refreshes, operations);
        exportWorkflow.setAllocationMessage(kEarlier);
    }

    // The placement project: source "A" plays its programs U-A 005 and 006 in two slots; the target (a
    // source of the project too) has program banks U-A and U-B.
    void openPlacement() {
        const SourceVersion source = run.addSource("A", a);
        run.addSlot(source, a, 0, 0);
        run.addSlot(source, a, 0, 1);
        run.writeTarget(tessaro::test::soundBankFixture({17, 18}, {7}));
        // The target goes in after source "A". The preferences test relies on this when it removes
        // the target with pop_back().
        run.project.sources.push_back(run.target);
        run.store({});
        open(run.document);
        exportWorkflow.setPlacementTarget(run.target.id);
    }

    // Runs the allocation once and waits until `done` holds.
    void allocate(const std::function<bool()>& done) {
        // `done` must not hold before the call: the wait would then end at once, and the checks
        // after it would run ahead of the background work.
        allocation->refreshAutomaticAllocation();
        ASSERT_TRUE(test::waitFor(done)) << exportWorkflow.allocationMessage().toStdString();
    }
    // Runs the allocation once where it changes nothing in the background.
    void allocateAtOnce() { allocation->refreshAutomaticAllocation(); }

    bool messageIs(const QString& message) const { return exportWorkflow.allocationMessage() == message; }

    // The clock precedes the refreshes built with it. Only the changed-key test starts them; the
    // other tests call the allocation themselves, so no time has to pass there.
    test::ManualRefreshClock clock;
    WindowRefreshes refreshes{tasks, project, source, presenter, exportWorkflow, clock};
    AllocationOperations operations;
    // Atomic because the planner runs in the background while the test's thread polls the count.
    std::atomic<int> plans{0};
    std::shared_ptr<test::Gate> planGate;
    // Declared after the refreshes and operations it is built from, so it is destroyed before
    // them.
    std::unique_ptr<AutomaticAllocation> allocation;
    tessaro::test::PlacementRun run;
    tessaro::test::PCGFixture a;
};

// Goes from unusable releases to a valid one in a single project, so the count of planner calls
// covers all runs together.
TEST_F(AutomaticAllocationTest, PlansOnceForValidReleasesAndOtherwiseSaysWhatIsMissing) {
    openPlacement();
    struct Case {
        QString programs;
        QString combis;
        QString message;
    };
    // Text of blanks and line breaks counts as no release at all, while "U-H:1" counts as a wrong
    // one and is quoted in the message.
    const std::vector<Case> cases = {
        {QStringLiteral(" \n"), QString(),
         QStringLiteral("Noch keine Zieladressen: verfügbare Zielplätze einmal freigeben.")},
        {QStringLiteral("U-H:1"), QString(),
         QStringLiteral("Keine gültige Zielbelegung: Ungültige Zielfreigabe: U-H:1. Beispiel: U-FF:100-127 "
                        "(Nummern 000–127).")},
    };
    for (const Case& given : cases) {
        exportWorkflow.setText(ExportText::programs, given.programs);
        exportWorkflow.setText(ExportText::combis, given.combis);
        allocateAtOnce();
        EXPECT_EQ(exportWorkflow.allocationMessage(), given.message) << given.programs.toStdString();
        EXPECT_FALSE(exportWorkflow.automaticAllocationBusy());
    }
    // Both cases end before the planner, and inputs that were never planned with leave no stored
    // entry behind.
    EXPECT_EQ(plans, 0);
    EXPECT_TRUE(settings.data(LocalPlacementPreferences::key(project.project()->id)).isEmpty());

    // Releases all 128 numbers of the bank for the two programs the slots play, so lack of room
    // cannot fail the plan.
    exportWorkflow.setText(ExportText::programs, QStringLiteral("U-A:000-127"));
    exportWorkflow.setText(ExportText::combis, QString());
    allocate([this] { return exportWorkflow.placementReport() != nullptr; });
    EXPECT_EQ(plans, 1);
    // The number in the sentence is taken from the report, and the next check pins it to 2: one
    // place for each of the programs 005 and 006.
    EXPECT_EQ(exportWorkflow.allocationMessage(),
              QString::number(exportWorkflow.placementReport()->uniqueObjectCount()) + kPlanned);
    EXPECT_EQ(exportWorkflow.placementReport()->uniqueObjectCount(), 2u);
    EXPECT_FALSE(exportWorkflow.automaticAllocationBusy());
    EXPECT_FALSE(tasks.loading());
    // The inputs planned with are remembered for the project.
    const std::optional<LocalPlacementPreferences> remembered = LocalPlacementPreferences::decoded(
        settings.data(LocalPlacementPreferences::key(project.project()->id)));
    ASSERT_TRUE(remembered.has_value());
    EXPECT_EQ(remembered->targetID, run.target.id);
    EXPECT_EQ(remembered->programs, "U-A:000-127");

    // A plan for the current inputs is kept without another planner call.
    allocateAtOnce();
    EXPECT_EQ(plans, 1);
}

TEST_F(AutomaticAllocationTest, ADefaultTargetIsChosenAndVariantSourcesAreNoTarget) {
    openPlacement();
    exportWorkflow.setPlacementTarget(std::nullopt);
    allocateAtOnce();
    // This run only picks the target, the first source of the project, and publishes nothing: the
    // earlier sentence still stands.
    EXPECT_EQ(exportWorkflow.placementTarget(), project.project()->sources.front().id);
    EXPECT_EQ(exportWorkflow.allocationMessage(), kEarlier);

    // A project whose only sources are combi variants has no target base to offer.
    KronosProject variants = *project.project();
    // Marks the whole list, the first source included, so no candidate is left. The change is made
    // on a copy and then adopted, which swaps the window's project without a command by the user.
    for (SourceVersion& source : variants.sources) {
        source.combiVariant = CombiVariantOrigin{variants.sources.front().id, program(17, 5)};
    }
    project.adoptReloadedProject(variants);
    // The run before has set a target; without clearing it the search for a default would not be
    // tested again.
    exportWorkflow.setPlacementTarget(std::nullopt);
    allocateAtOnce();
    EXPECT_EQ(exportWorkflow.placementTarget(), std::nullopt);
    EXPECT_EQ(exportWorkflow.allocationMessage(),
              QStringLiteral("Zielbasis fehlt. Bitte eine Ziel-PCG wählen."));
}

// The project has a set list and a target source but no slot, so the missing sounds are the reason
// to report and not a missing target.
TEST_F(AutomaticAllocationTest, AProjectWithoutSlotsHasNoSoundsToPlace) {
    run.writeTarget(tessaro::test::soundBankFixture({17}, {7}));
    run.project.sources.push_back(run.target);
    run.project.draftSetlists.push_back(DraftSetlist{UUID::random(), "Mein Set", {}, std::nullopt});
    run.store({});
    open(run.document);
    allocateAtOnce();
    EXPECT_EQ(exportWorkflow.allocationMessage(), QStringLiteral("Noch keine Klänge im Set."));
}

TEST_F(AutomaticAllocationTest, APlanForAProjectThatChangedMeanwhileIsDropped) {
    openPlacement();
    exportWorkflow.setText(ExportText::programs, QStringLiteral("U-A:000-127"));
    planGate = std::make_shared<test::Gate>();
    allocation->refreshAutomaticAllocation();
    // Waits for the planner call and not just for the busy flag: the plan must have started from
    // the old project before that is replaced.
    ASSERT_TRUE(test::waitFor([this] { return plans == 1; }));
    EXPECT_TRUE(exportWorkflow.automaticAllocationBusy());

    // Another project state replaces the one the plan started from (a commit made elsewhere).
    KronosProject changed = *project.project();
    // A new name changes nothing about the placement, yet it makes the project a different one,
    // and that is enough to drop the plan.
    changed.draftSetlists[0].name = "Anders";
    project.adoptReloadedProject(changed);
    planGate->open();
    ASSERT_TRUE(test::waitFor([this] { return !exportWorkflow.automaticAllocationBusy(); }));
    // The gate let the planner go on, but neither its report nor a message may arrive: both would
    // describe a project that is no longer open.
    EXPECT_EQ(exportWorkflow.placementReport(), nullptr);
    EXPECT_EQ(exportWorkflow.allocationMessage(), kEarlier);
}

// Puts the window into one hindering state after another with inputs that could be planned, and
// expects each run to leave no trace.
TEST_F(AutomaticAllocationTest, NothingRunsWhileTheSheetAsksForTheModeWorkRunsAPanelIsOpenOrDecisionsWait) {
    openPlacement();
    exportWorkflow.setText(ExportText::programs, QStringLiteral("U-A:000-127"));
    // `leave` has to undo `enter` completely, since the cases share one window and a leftover
    // state would hide whether the next one hinders the run by itself.
    struct Case {
        const char* name;
        std::function<void()> enter;
        std::function<void()> leave;
    };
    // Lives outside the table because one case's `enter` creates the gate and its `leave` opens
    // it. The task holds its own shared copy, so the gate lasts as long as the work waiting on it.
    std::shared_ptr<test::Gate> work;
    const std::vector<Case> cases = {
        {"sheet at the mode choice", [this] { presenter.setShowExport(true); },
         [this] { presenter.setShowExport(false); }},
        {"easy export",
         [this] {
             // Differs from the first case by the chosen experience: there the sheet is open with
             // no choice made, here the easy way is already chosen.
             presenter.setShowExport(true);
             exportWorkflow.setExperience(ExportExperience::easy);
         },
         [this] {
             presenter.setShowExport(false);
             exportWorkflow.setExperience(std::nullopt);
         }},
        {"loading",
         [this, &work] {
             work = std::make_shared<test::Gate>();
             tasks.run<int>(
                 QStringLiteral("foreground"), TaskRunner::Cancellation::runsToEnd,
                 [work] {
                     work->wait();
                     return 0;
                 },
                 [](TaskOutcome<int>) {});
         },
         [this, &work] {
             work->open();
             ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
         }},
        {"review panel",
         [this] {
             // The panel is requested from the open export sheet, which is then closed, so that
             // the panel and not the sheet is what holds the run back.
             presenter.setShowExport(true);
             presenter.requestReviewPanel(ExportReviewPanel::hardware);
             presenter.close(WorkspaceSheet::exportSheet);
         },
         [this] { presenter.close(WorkspaceSheet::review); }},
        {"staged decisions",
         [this] { exportWorkflow.setPendingKarmaPolicy(KarmaWaveformPolicy::omitWaveformChanges()); },
         [this] { exportWorkflow.setPendingKarmaPolicy(std::nullopt); }},
    };
    for (const Case& given : cases) {
        given.enter();
        allocateAtOnce();
        // Gives a run wrongly started in the background time to reach the planner; checking at
        // once could miss it.
        QTest::qWait(50);
        EXPECT_EQ(plans, 0) << given.name;
        EXPECT_EQ(exportWorkflow.allocationMessage(), kEarlier) << given.name;
        EXPECT_FALSE(exportWorkflow.automaticAllocationBusy()) << given.name;
        given.leave();
    }
    EXPECT_EQ(presenter.reviewPanel(), std::nullopt);
    // With the same inputs and all states left, the run now plans. This proves that the zeros
    // above came from the states and not from unusable inputs.
    allocate([this] { return exportWorkflow.placementReport() != nullptr; });
    EXPECT_EQ(plans, 1);
}

// Goes through the started refreshes instead of calling the allocation, because giving up a
// running plan on a new key belongs to them.
TEST_F(AutomaticAllocationTest, AChangedKeyGivesUpTheRunningPlan) {
    openPlacement();
    exportWorkflow.setText(ExportText::programs, QStringLiteral("U-A:000-127"));
    planGate = std::make_shared<test::Gate>();
    refreshes.start();
    // 599 ms and then 1 ms more pin the wait to exactly 600 ms: one step earlier nothing may have
    // been planned.
    clock.advance(milliseconds(599));
    EXPECT_EQ(plans, 0);
    clock.advance(milliseconds(1)); // the refresh's wait is the allocation's
    ASSERT_TRUE(test::waitFor([this] { return plans == 1; }));
    EXPECT_TRUE(exportWorkflow.automaticAllocationBusy());

    // The gate is still closed, so when the busy flag falls the run has been given up and has not
    // simply finished.
    exportWorkflow.setText(ExportText::combis, QStringLiteral("U-A:1")); // a new key stops the plan
    ASSERT_TRUE(test::waitFor([this] { return !exportWorkflow.automaticAllocationBusy(); }));
    EXPECT_EQ(exportWorkflow.placementReport(), nullptr);
    EXPECT_EQ(exportWorkflow.allocationMessage(), kEarlier);

    // The new key's run plans after its own wait.
    planGate->open();
    clock.advance(milliseconds(600));
    ASSERT_TRUE(test::waitFor([this] { return exportWorkflow.placementReport() != nullptr; }));
    // One call for the plan given up and one for the new key; only the second leaves a report.
    EXPECT_EQ(plans, 2);
    // Stops the refreshes started above before the fixture is taken apart.
    refreshes.cancelAll();
}

// Projects with `emptyTarget` set and no export settings yet: a base has to be made from a source
// before anything can be planned.
class AutomaticAllocationEmptyTargetTest : public AutomaticAllocationTest {
protected:
    // A project of an own empty target with one slot, over the source a base is made from or none.
    void openEmptyTarget(bool withSource) {
        tessaro::test::PCGFixture file = tessaro::test::emptyTargetSource();
        // Makes the first slot play program 0 of bank 17, so there is a sound to place once the
        // base exists.
        file.setSlotControl(0, 0, tessaro::test::ProjectFixture::playing(program(17, 0)).bytes());
        const SourceVersion source = run.addSource("Source", file);
        run.addSlot(source, file, 0, 0);
        run.project.emptyTarget = true;
        run.store({});
        open(run.document);
        if (!withSource) {
            // No stored project keeps a slot without its source; the window's project may, for a moment.
            KronosProject sourceless = *project.project();
            sourceless.sources.clear();
            project.adoptReloadedProject(sourceless);
        }
    }
};

TEST_F(AutomaticAllocationEmptyTargetTest, WithoutASourceNoBaseCanBeMade) {
    openEmptyTarget(false);
    allocateAtOnce();
    EXPECT_EQ(exportWorkflow.allocationMessage(),
              QStringLiteral("Öffne eine Quelle, um die leere Zielbasis vorzubereiten."));
}

// Needs two runs: the first makes the base and stores it in the export settings, the second plans
// against it.
TEST_F(AutomaticAllocationEmptyTargetTest, MakesTheBaseOnceWithoutAnUndoStepAndThenPlans) {
    openEmptyTarget(true);
    // The entries are shared pointers, so the later comparisons ask for the very same snapshots in
    // the same order and not merely for equal projects.
    const std::vector<std::shared_ptr<const KronosProject>> undo = project.undoProjects();
    allocate([this] { return project.project()->exportSettings.has_value(); });
    EXPECT_EQ(exportWorkflow.allocationMessage(),
              QStringLiteral("Leere Zielbasis erstellt; freie Plätze automatisch freigegeben."));
    EXPECT_EQ(project.undoProjects(), undo);
    EXPECT_FALSE(project.restoringHistory());
    EXPECT_FALSE(exportWorkflow.automaticAllocationBusy());
    // The controls show the new base's releases.
    EXPECT_EQ(exportWorkflow.placementTarget(), project.project()->exportSettings->baseSource.id);
    // The new base's free places have been written into the release text, which the test itself
    // never fills.
    EXPECT_FALSE(exportWorkflow.text(ExportText::programs).isEmpty());

    // The count rises when planning begins, so the busy flag is needed as well to know that the
    // result has arrived.
    allocate([this] { return !exportWorkflow.automaticAllocationBusy() && plans == 1; });
    // Accepts a complete plan as well as one reported as invalid, since the point here is that
    // planning ran. The report must exist in both cases.
    EXPECT_TRUE(exportWorkflow.allocationMessage().endsWith(kPlanned) ||
                exportWorkflow.allocationMessage().startsWith(QStringLiteral("Keine gültige Zielbelegung: ")))
        << exportWorkflow.allocationMessage().toStdString();
    ASSERT_NE(exportWorkflow.placementReport(), nullptr) << exportWorkflow.allocationMessage().toStdString();
    EXPECT_EQ(project.undoProjects(), undo);
}

// Whole sets run through replaced scan and merge operations, so that a test decides what a preview
// counts or why it is blocked.
class AutomaticAllocationWholeSetTest : public AutomaticAllocationTest {
protected:
    // Both operations are replaced in the constructor, before open() passes them to the
    // allocation. They read the members through `this`, so results and gates can be set after
    // opening.
    AutomaticAllocationWholeSetTest() {
        operations.registerInitSlots = [this](const fs::path& url) {
            ++initScans;
            if (scanGate) {
                scanGate->wait();
            }
            // Returns the document as it is stored: the tests here are about when the scan runs
            // and what follows it, not about what it finds.
            return ProjectStore::load(url);
        };
        operations.previewMerge = [this](const KronosProject& previewed, KarmaWaveformPolicy) {
            ++previews;
            // Only the address is kept, to be compared later with the session's own project; it is
            // never followed.
            previewedProject = &previewed;
            if (blocked) {
                // Takes precedence over `preview`: once a test fills `blocked`, each preview ends
                // with this exception.
                throw *blocked;
            }
            return preview;
        };
    }

    // Without additions only the base is opened. With them, source "A" with program 3 of bank 17
    // is merged into the document before it is loaded.
    void openWholeSet(bool additions) {
        document = tessaro::test::openWholeSet(folder.path() / "set", tessaro::test::wholeSetBase());
        if (additions) {
            tessaro::test::PCGFixture file = tessaro::test::placementSource("A", {17}, {program(17, 3)});
            std::vector<PCGObjectAddress> released;
            for (int index = 0; index < 128; ++index) {
                // Releases 127 of the bank's 128 numbers; number 5 stays out of the list.
                if (index != 5) {
                    released.push_back(program(17, index));
                }
            }
            tessaro::test::addMergedSource(document, folder.path() / "set" / "A", "A", file, 10, released);
        }
        open(document);
    }

    fs::path document;
    std::atomic<int> initScans{0};
    std::shared_ptr<test::Gate> scanGate;
    std::atomic<int> previews{0};
    // Atomic like the counters, because the preview writes it in the background and the test reads
    // it from its own thread.
    std::atomic<const KronosProject*> previewedProject{nullptr};
    WholeSetMergePreview preview;
    std::optional<ExportPreparationBlocked> blocked;
};

TEST_F(AutomaticAllocationWholeSetTest, WithoutAdditionsTheBaseStaysWhole) {
    openWholeSet(false);
    EXPECT_FALSE(project.hasWholeSetAdditions());
    ASSERT_TRUE(project.fullSetBasePCG().has_value());
    EXPECT_EQ(project.fullSetBasePCG()->filename(), "BASE.PCG");
    const QString kept =
        QStringLiteral("Bestehender Bestand bleibt vollständig erhalten. Freie USER-Plätze für "
                       "Ergänzungen per Rechtsklick in der Zielbibliothek freigeben.");
    // The first run has to wait, because the scan is done in the background before the sentence
    // appears.
    allocate([&] { return messageIs(kept); });
    EXPECT_EQ(initScans, 1);
    // The project's id is kept as the mark of a finished scan, and the run below therefore does
    // not scan again.
    EXPECT_EQ(exportWorkflow.initScanProjectID(), project.project()->id);
    // Every later run says the same, without another scan and without a preview.
    exportWorkflow.setAllocationMessage(kEarlier);
    allocateAtOnce();
    EXPECT_EQ(exportWorkflow.allocationMessage(), kept);
    EXPECT_EQ(initScans, 1);
    EXPECT_EQ(previews, 0);
    // No merge was checked, so no key may be recorded: it would claim a check that never took
    // place.
    EXPECT_FALSE(exportWorkflow.lastMergeCheckKey().has_value());
}

// The scan writes the project: while it runs the window is busy, so that no take-over or edit starts from
// the document it is about to replace.
TEST_F(AutomaticAllocationWholeSetTest, TheInitScanKeepsTheWindowBusyUntilItsReleasesAreStored) {
    openWholeSet(false);
    scanGate = std::make_shared<test::Gate>();
    // Called directly instead of through allocate(), as the test has to look at the window while
    // the scan is held at its gate.
    allocation->refreshAutomaticAllocation();
    ASSERT_TRUE(test::waitFor([this] { return initScans == 1; }));
    // Planning is tracked by the allocation's own busy flag, but this step must raise the window's
    // loading state.
    EXPECT_TRUE(tasks.loading());
    scanGate->open();
    ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
    EXPECT_TRUE(
        messageIs(QStringLiteral("Bestehender Bestand bleibt vollständig erhalten. Freie USER-Plätze für "
                                 "Ergänzungen per Rechtsklick in der Zielbibliothek freigeben.")));
}

TEST_F(AutomaticAllocationWholeSetTest, ThePreviewCountsWhatIsAddedOncePerInputs) {
    openWholeSet(true);
    EXPECT_TRUE(project.hasWholeSetAdditions());
    // Three different numbers, so that a mix-up of programs, combis and resources would show in
    // the sentence.
    preview.addedPrograms = 2;
    preview.addedCombis = 1;
    preview.addedResources = 3;
    allocate([this] { return exportWorkflow.wholeSetMergePreview().has_value(); });
    EXPECT_EQ(
        exportWorkflow.allocationMessage(),
        QStringLiteral("Merge bereit · 2 neue Programs · 1 neue Combis · vorhandener Bestand geschützt. · 3 "
                       "Drumkits/WaveSequences"));
    // The key of the checked inputs is recorded. As long as it equals the current key, a run has
    // nothing to check, which is why the next one leaves `previews` at 1.
    EXPECT_EQ(exportWorkflow.lastMergeCheckKey(), exportWorkflow.automaticAllocationInputsKey());
    EXPECT_TRUE(exportWorkflow.checkedAt().has_value());
    EXPECT_FALSE(exportWorkflow.automaticAllocationBusy());
    allocateAtOnce();
    EXPECT_EQ(previews, 1);
    // The preview read the session's own project: a run hands its steps no copy of a whole set's slots.
    EXPECT_EQ(previewedProject.load(), project.sharedProject().get());

    // Without added drum kits or wave sequences the sentence ends with the protected inventory.
    preview.addedResources = 0;
    // Changes the inputs key. With the old text the run would take the earlier check as current,
    // and the sentence would keep its "3 Drumkits/WaveSequences".
    exportWorkflow.setText(ExportText::programs, QStringLiteral("U-A:1"));
    // `previews` already rises when the preview starts; the busy flag tells when its sentence has
    // been published.
    allocate([this] { return previews == 2 && !exportWorkflow.automaticAllocationBusy(); });
    EXPECT_EQ(
        exportWorkflow.allocationMessage(),
        QStringLiteral("Merge bereit · 2 neue Programs · 1 neue Combis · vorhandener Bestand geschützt."));
}

TEST_F(AutomaticAllocationWholeSetTest, ABlockedMergePublishesItsIssuesAndCountsAsChecked) {
    openWholeSet(true);
    ExportRequirement requirement;
    requirement.id = "karma/1";
    requirement.family = ExportRequirementFamily::karma;
    requirement.detail = "KARMA GE fehlt.";
    // One requirement with empty lists beside it is enough: the test follows the issue from the
    // exception into the workflow's list.
    blocked.emplace(std::vector<ExportPreparationIssue>{ExportPreparationIssue{requirement, {}, {}, {}}});
    allocate([this] { return !exportWorkflow.exportIssues().empty(); });
    EXPECT_EQ(exportWorkflow.exportIssues().size(), 1u);
    // The exception's description is shown word for word, without a lead-in of the allocation's
    // own.
    EXPECT_EQ(exportWorkflow.allocationMessage(), QString::fromStdString(blocked->description()));
    EXPECT_FALSE(exportWorkflow.wholeSetMergePreview().has_value());
    // A refused merge records its key just as a successful one does; otherwise each run would
    // repeat the same failing preview for unchanged inputs.
    EXPECT_EQ(exportWorkflow.lastMergeCheckKey(), exportWorkflow.automaticAllocationInputsKey());
    allocateAtOnce();
    EXPECT_EQ(previews, 1);
}

// Adds nothing to the fixture and only gives the tests of the stored entry a suite name of their
// own.
class LocalPlacementPreferencesTest : public AutomaticAllocationTest {};

// Stores one valid entry, varies it by a single change per case, and checks that it is restored
// either completely or not at all.
TEST_F(LocalPlacementPreferencesTest, RestoresOnlyForTheSameTargetAndACompleteEntry) {
    openPlacement();
    const UUID projectID = project.project()->id;
    const std::string key = LocalPlacementPreferences::key(projectID);
    // Ten characters for "placement-" and 36 for the UUID text.
    EXPECT_EQ(key.size(), 46u);
    EXPECT_EQ(key, "placement-" + projectID.toString());

    // The blanks around the release must survive: the text is remembered as typed and not in a
    // tidied form.
    exportWorkflow.setText(ExportText::programs, QStringLiteral(" U-A:1 "));
    exportWorkflow.setText(ExportText::combis, QString());
    exportWorkflow.setText(ExportText::waveSequences, QStringLiteral("U-A:2"));
    exportWorkflow.setText(ExportText::drumKits, QStringLiteral("U-B:3"));
    exportWorkflow.setText(ExportText::drumPatterns, QStringLiteral("900"));
    exportWorkflow.setText(ExportText::ges, QStringLiteral("U-B:0"));
    exportWorkflow.setText(ExportText::startSetlist, QStringLiteral("4"));
    exportWorkflow.setPreserveBaseSetlistSettings(true);
    exportWorkflow.rememberLocalPlacementPreferences(run.target);
    const QByteArray remembered = settings.data(key);
    const QJsonObject stored = QJsonDocument::fromJson(remembered).object();
    // Seven export texts, the target's id, its fingerprint and the preserve switch.
    EXPECT_EQ(stored.size(), 10);
    EXPECT_EQ(stored.value(QStringLiteral("targetID")).toString().toStdString(), run.target.id.toString());
    EXPECT_FALSE(remembered.contains('\n')); // compact

    // Fills each text with "x" and turns the switch off, so that a restore has to write all
    // controls and a refused one is recognised by the "x" left behind.
    const auto clearControls = [this] {
        exportWorkflow.setPlacementTarget(std::nullopt);
        for (const ExportText field : kExportTexts) {
            exportWorkflow.setText(field, QStringLiteral("x"));
        }
        exportWorkflow.setPreserveBaseSetlistSettings(false);
    };
    // Holds only if all controls are back; a partly restored entry counts as not restored.
    const auto restored = [this] {
        return exportWorkflow.placementTarget() == run.target.id &&
               exportWorkflow.text(ExportText::programs) == QStringLiteral(" U-A:1 ") &&
               exportWorkflow.text(ExportText::combis).isEmpty() &&
               exportWorkflow.text(ExportText::waveSequences) == QStringLiteral("U-A:2") &&
               exportWorkflow.text(ExportText::drumKits) == QStringLiteral("U-B:3") &&
               exportWorkflow.text(ExportText::drumPatterns) == QStringLiteral("900") &&
               exportWorkflow.text(ExportText::ges) == QStringLiteral("U-B:0") &&
               exportWorkflow.text(ExportText::startSetlist) == QStringLiteral("4") &&
               exportWorkflow.preserveBaseSetlistSettings();
    };
    // Starts from the remembered bytes each time, so changes do not add up and a refusal can be
    // traced to one cause.
    const auto edited = [&remembered](const std::function<void(QJsonObject&)>& change) {
        QJsonObject object = QJsonDocument::fromJson(remembered).object();
        change(object);
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    };
    struct Case {
        const char* name;
        QByteArray entry;
        bool restores;
    };
    // Unknown keys are ignored and the id may be in lower case. A different id or fingerprint, a
    // missing field, a value of the wrong type or broken JSON makes the whole entry unusable.
    const std::vector<Case> cases = {
        {"as remembered", remembered, true},
        {"an unknown key", edited([](QJsonObject& o) { o.insert(QStringLiteral("later"), 1); }), true},
        {"a lower-case id", edited([this](QJsonObject& o) {
             o.insert(QStringLiteral("targetID"), QString::fromStdString(run.target.id.toString()).toLower());
         }),
         true},
        {"another fingerprint",
         edited([](QJsonObject& o) { o.insert(QStringLiteral("fingerprint"), QStringLiteral("0000")); }),
         false},
        {"another target", edited([](QJsonObject& o) {
             o.insert(QStringLiteral("targetID"), QString::fromStdString(UUID::random().toString()));
         }),
         false},
        {"no preserve", edited([](QJsonObject& o) { o.remove(QStringLiteral("preserve")); }), false},
        {"a number for a text", edited([](QJsonObject& o) { o.insert(QStringLiteral("start"), 4); }), false},
        {"no UUID", edited([](QJsonObject& o) { o.insert(QStringLiteral("targetID"), QStringLiteral("x")); }),
         false},
        {"no JSON", QByteArray("{"), false},
    };
    for (const Case& given : cases) {
        settings.setData(key, given.entry);
        clearControls();
        exportWorkflow.restoreExportControls();
        EXPECT_EQ(restored(), given.restores) << given.name;
        if (!given.restores) {
            EXPECT_EQ(exportWorkflow.text(ExportText::programs), QStringLiteral("x")) << given.name;
            // A refused entry stays in the settings byte for byte; restoring neither deletes nor
            // repairs it.
            EXPECT_EQ(settings.data(key), given.entry) << given.name;
        }
    }

    // A target base that is only the saved export base still matches; the entry overrides the saved
    // controls.
    KronosProject based = *project.project();
    // These saved settings contradict the entry on purpose: start set list 9 against its "4", and
    // an address in bank 18 against its " U-A:1 ".
    ProjectExportSettings saved;
    saved.baseSource = run.target;
    saved.basePCGRelativePath = "ExportBase/Target.PCG";
    saved.availableAddresses = {program(18, 7)};
    saved.startSetlist = 9;
    based.exportSettings = saved;
    // Removes the target from the sources, so that it can only be found as the base of the export
    // settings.
    based.sources.pop_back();
    project.adoptReloadedProject(based);
    settings.setData(key, remembered);
    clearControls();
    exportWorkflow.restoreExportControls();
    EXPECT_TRUE(restored());

    // Another project never reads this entry.
    EXPECT_NE(LocalPlacementPreferences::key(UUID::random()), key);
}

// Writes the profile's raw bytes straight into the settings, so a test can also store forms that a
// save by the program would have tidied.
class InstrumentProfileTest : public AutomaticAllocationTest {
protected:
    void storeDeviceProfile(const QByteArray& json) { settings.setData(AppSettings::installedEXsKey, json); }
};

// Two runs again: the first copies the device profile into the project, the second finds both in
// agreement and plans.
TEST_F(InstrumentProfileTest, AnUnsortedDeviceProfileIsSavedOnceAndPlanningFollows) {
    openPlacement();
    exportWorkflow.setText(ExportText::programs, QStringLiteral("U-A:000-127"));
    storeDeviceProfile(R"({"numbers":[12,3,3,0],"instrumentName":""})");
    ASSERT_TRUE(exportWorkflow.hardwareProfile().has_value());
    // Reading changes nothing: order, the repeated 3 and the 0 are all still there. They are put
    // right only when the profile is saved.
    EXPECT_EQ(exportWorkflow.hardwareProfile()->numbers, (std::vector<std::int64_t>{12, 3, 3, 0}));
    EXPECT_EQ(exportWorkflow.reviewTarget()->id, run.target.id);

    // Waits for the end of the task as well as for the profile, since the status text and the next
    // run depend on the save being over.
    allocate([this] { return project.project()->externalLibraryProfile.has_value() && !tasks.loading(); });
    const ExternalLibraryProfile& saved = *project.project()->externalLibraryProfile;
    // 12, 3, 3, 0 becomes 3, 12: sorted, the repeated 3 kept once and the 0 dropped. The empty
    // name turns into the default.
    EXPECT_EQ(saved.installedEXs, (std::vector<std::int64_t>{3, 12}));
    EXPECT_EQ(saved.instrumentName, "Mein Kronos");
    EXPECT_EQ(saved.targetFingerprint, run.target.metadataFingerprint);
    EXPECT_EQ(tasks.status(), QStringLiteral("Kronos-EXs-Profil gespeichert."));
    // Saving used up this run, so planning is left to the next one.
    EXPECT_EQ(plans, 0);

    // The saved profile matches the device profile now: the next run plans.
    const KronosProject withProfile = *project.project();
    allocate([this] { return exportWorkflow.placementReport() != nullptr; });
    EXPECT_EQ(*project.project(), withProfile);
    EXPECT_EQ(plans, 1);
}

// A device profile whose name holds only blanks is saved under the default name, once: saved as it is,
// the project would refuse it and every later run would try again instead of planning.
TEST_F(InstrumentProfileTest, ABlankInstrumentNameIsSavedAsTheDefaultAndPlanningFollows) {
    openPlacement();
    exportWorkflow.setText(ExportText::programs, QStringLiteral("U-A:000-127"));
    // In the raw string, \n and \t reach the JSON parser as escapes, so the decoded name consists
    // of a blank, a line break, a tab and a blank.
    storeDeviceProfile(R"({"numbers":[5],"instrumentName":" \n\t "})");
    allocate([this] { return project.project()->externalLibraryProfile.has_value() && !tasks.loading(); });
    EXPECT_EQ(project.project()->externalLibraryProfile->instrumentName, "Mein Kronos");
    EXPECT_EQ(tasks.status(), QStringLiteral("Kronos-EXs-Profil gespeichert."));
    allocate([this] { return exportWorkflow.placementReport() != nullptr; });
    EXPECT_EQ(plans, 1);
}

// Saves twice, first over a profile of the current target and then over one of another, to show
// when confirmed piano types are carried along.
TEST_F(InstrumentProfileTest, SavingKeepsPianoTypesOnlyForTheSameTarget) {
    openPlacement();
    KronosProject withPianos = *project.project();
    withPianos.externalLibraryProfile =
        ExternalLibraryProfile(run.target.metadataFingerprint, "Bühne", {7}, std::vector<std::int64_t>{2});
    // The stored document is replaced first and the window's project follows, so the save below
    // starts from a project that agrees with its file.
    ProjectRepository::replace(withPianos, run.document, *project.project());
    project.adoptReloadedProject(withPianos);

    // The numbers and the name are replaced: 9, 4 is stored as 4, 9, and the empty name gives the
    // default instead of keeping "Bühne". Only the piano types come from the old profile.
    exportWorkflow.saveHardwareProfile({9, 4}, QString());
    ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
    const ExternalLibraryProfile& same = *project.project()->externalLibraryProfile;
    EXPECT_EQ(same.instrumentName, "Mein Kronos");
    EXPECT_EQ(same.installedEXs, (std::vector<std::int64_t>{4, 9}));
    EXPECT_EQ(same.confirmedPianoTypes, std::vector<std::int64_t>{2});

    // The profile of another target set confirms no piano of this one.
    KronosProject other = *project.project();
    // Any fingerprint other than the target's would do; it makes the stored profile belong to a
    // different target set.
    other.externalLibraryProfile->targetFingerprint = std::string(64, 'a');
    ProjectRepository::replace(other, run.document, *project.project());
    project.adoptReloadedProject(other);
    exportWorkflow.saveHardwareProfile({1}, QStringLiteral("Live"));
    ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
    // The piano types are dropped while the profile is tied to the current target's fingerprint,
    // so an old confirmation cannot pass to a target it was not made for.
    EXPECT_EQ(project.project()->externalLibraryProfile->confirmedPianoTypes, std::nullopt);
    EXPECT_EQ(project.project()->externalLibraryProfile->targetFingerprint, run.target.metadataFingerprint);

    // Undecodable bytes are no profile.
    storeDeviceProfile(R"({"numbers":[1]})");
    // The JSON is well formed, but the name is missing. An empty name is accepted, as the first
    // profile test shows; an absent one makes the whole profile unreadable.
    EXPECT_FALSE(exportWorkflow.hardwareProfile().has_value());
}

} // namespace
} // namespace tessaro::app
