/*
 * Checks when window refreshes run, are dropped or run again as their keys change. A step has
 * three nested stages: the outer callable prepares, the RefreshWork it returns does the work, and
 * the RefreshApply returned by that makes the result visible. The tests move the refresh waits
 * with a manual clock, but wait in real time for loading and for work to finish. Where refreshes
 * run, steps are added before start(), and the runs that reach a stage are counted to tell a
 * dropped refresh from a completed one.
 */
#include "Tessaro/Refreshes/WindowRefreshes.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/PCGFixture.h"

#include <QSignalSpy>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <map>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

using test::ManualRefreshClock;

const QString kSamplesShown = QStringLiteral("Samples aufgebaut.");

class WindowRefreshesTest : public ::testing::Test, protected test::WindowControllers {
protected:
    test::ManualRefreshClock clock;
    // Must stay below `clock`: members are built in declaration order, and this one is constructed
    // with the clock.
    WindowRefreshes refreshes{tasks, project, source, presenter, exportWorkflow, clock};
    // The key each applied run of a refresh started with, in order.
    std::map<WindowRefresh, QStringList> applied;
    fs::path sourcePCG;

    // A step that remembers the key it began under once its work is applied.
    void record(WindowRefresh refresh) {
        refreshes.addStep(refresh, [this, refresh]() -> RefreshWork {
            // Read while preparing and carried by value into the last stage. Reading it there
            // instead would give the current key and hide a run that had begun under an old one.
            const QString key = refreshes.key(refresh);
            return [this, refresh, key]() -> RefreshApply {
                return [this, refresh, key] { applied[refresh] << key; };
            };
        });
    }

    void recordAll() {
        for (const WindowRefresh refresh : kWindowRefreshes) {
            record(refresh);
        }
    }

    // Lets every wait elapse and waits for the work it started.
    void settle(std::size_t expectedRuns) {
        clock.advance(milliseconds(600));
        ASSERT_TRUE(test::waitFor([this, expectedRuns] {
            std::size_t runs = 0;
            for (const auto& [refresh, keys] : applied) {
                runs += static_cast<std::size_t>(keys.size());
            }
            // Counts runs over all refreshes together and accepts more than expected, so the tests
            // compare the exact key lists afterwards to catch a repeated run.
            return runs >= expectedRuns;
        }));
    }

    const fs::path& sourceFile() {
        // Written on first use and then reused, so opening the source again changes its version
        // but not its path.
        if (sourcePCG.empty()) {
            sourcePCG = tessaro::test::PCGFixture::full().write(folder.path());
        }
        return sourcePCG;
    }

    void openSource() {
        source.open(sourceFile(), std::nullopt);
        // Waits in real time without advancing the manual clock.
        ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
    }
};

TEST_F(WindowRefreshesTest, KeysFollowTheProjectTheSourceAndTheExportSheet) {
    const auto revision = [this] {
        return QString::fromStdString(exportWorkflow.allocationRevision().toString());
    };
    EXPECT_EQ(refreshes.projectBrowserKey(), QStringLiteral("none/") + revision());
    EXPECT_EQ(refreshes.sourceBrowserKey(), QStringLiteral("::"));
    EXPECT_EQ(refreshes.automaticAllocationKey(),
              QStringLiteral("choice/") + exportWorkflow.automaticAllocationInputsKey() + "/false/false/");

    const QString before = revision();
    ASSERT_TRUE(loadProject());
    EXPECT_NE(revision(), before);
    const QString id = QString::fromStdString(project.project()->id.toString());
    const QString file = QString::fromStdString(project.projectURL()->string());
    EXPECT_EQ(refreshes.projectBrowserKey(), id + QStringLiteral("/") + revision());
    EXPECT_EQ(exportWorkflow.automaticAllocationInputsKey(),
              revision() + "/" + file + "/////////false/preserve");
    EXPECT_EQ(refreshes.targetBrowserKey(), QStringLiteral("0:::") + refreshes.projectBrowserKey());
    EXPECT_EQ(refreshes.key(WindowRefresh::targetLists), refreshes.targetBrowserKey() + "/" + file);
    // The project browser key appears twice, because the target browser key already ends with it:
    // 0:::id/revision/id/revision/file.
    EXPECT_EQ(refreshes.key(WindowRefresh::targetSamples),
              refreshes.targetBrowserKey() + "/" + refreshes.projectBrowserKey() + "/" + file);

    openSource();
    // The version id is part of the key, so reopening the same file still counts as a change.
    EXPECT_EQ(
        refreshes.sourceBrowserKey(),
        QString::fromStdString(sourceFile().string() + ":" + source.sourceVersion()->id.toString() + ":"));
    EXPECT_EQ(refreshes.key(WindowRefresh::sourceLists),
              refreshes.sourceBrowserKey() + "/" + file + "/" + id);

    presenter.setShowExport(true);
    exportWorkflow.setText(ExportText::programs, QStringLiteral("U-A:1"));
    const QString inputs = exportWorkflow.automaticAllocationInputsKey();
    EXPECT_TRUE(inputs.contains(QStringLiteral("/U-A:1/"))) << inputs.toStdString();
    EXPECT_EQ(refreshes.automaticAllocationKey(), QStringLiteral("choice/") + inputs + "/false/true/");
    presenter.requestReviewPanel(ExportReviewPanel::hardware); // waits for the export sheet
    presenter.close(WorkspaceSheet::exportSheet);
    // Closing the sheet turns the second flag back to false and the requested panel fills the last
    // field, while the inputs keep the text entered above.
    EXPECT_EQ(refreshes.automaticAllocationKey(),
              QStringLiteral("choice/") + inputs + "/false/false/hardware");
}

TEST_F(WindowRefreshesTest, LoadingTheProjectDuringTheWaitsRunsEveryRefreshOnceForTheLoadedProject) {
    recordAll();
    refreshes.start();
    clock.advance(milliseconds(200));
    ASSERT_TRUE(loadProject());
    clock.advance(milliseconds(200)); // no wait of the first keys is left to elapse
    // 400 ms have passed since start() but just 200 ms since the load. An empty map shows that the
    // load began the waits anew instead of letting the first ones finish.
    EXPECT_TRUE(applied.empty());

    settle(4);
    for (const WindowRefresh refresh : kWindowRefreshes) {
        // A list of exactly one current key rules out both a second run and a run for the state
        // before loading.
        EXPECT_EQ(applied[refresh], QStringList{refreshes.key(refresh)}) << static_cast<int>(refresh);
    }
    EXPECT_TRUE(applied[WindowRefresh::sourceLists].front().endsWith(
        QString::fromStdString(project.project()->id.toString())));
}

TEST_F(WindowRefreshesTest, FiveSourcesWithinTheWaitRebuildTheSourceListsOnceForTheLast) {
    ASSERT_TRUE(loadProject());
    record(WindowRefresh::sourceLists);
    refreshes.start();
    for (int opened = 0; opened < 5; ++opened) {
        openSource(); // each opening is a new version of the source, so a new key
        // The 40 ms steps stay well below the 250 ms after which the tests below expect source
        // lists to be working.
        clock.advance(milliseconds(40));
    }
    clock.advance(milliseconds(249));
    EXPECT_TRUE(applied.empty());

    settle(1);
    // Gives a surplus run time to come due before the list is compared with a single key.
    clock.advance(milliseconds(600));
    EXPECT_EQ(applied[WindowRefresh::sourceLists], QStringList{refreshes.key(WindowRefresh::sourceLists)});
    EXPECT_TRUE(applied[WindowRefresh::sourceLists].front().contains(
        QString::fromStdString(source.sourceVersion()->id.toString())));
}

TEST_F(WindowRefreshesTest, AKeyChangeDuringTheSampleWaitEndsTheOldRefreshWithoutEffect) {
    // Created before the refresh starts, so a status set by the old run would be recorded too.
    QSignalSpy statuses(&tasks, &TaskRunner::statusChanged);
    refreshes.addStep(WindowRefresh::targetSamples, [this]() -> RefreshWork {
        const QString key = refreshes.key(WindowRefresh::targetSamples);
        return [this, key]() -> RefreshApply {
            return [this, key] {
                applied[WindowRefresh::targetSamples] << key;
                // Set in the apply stage, so the text appears just when a run takes effect, not
                // when it merely begins.
                tasks.setStatus(kSamplesShown);
            };
        };
    });
    refreshes.start();
    clock.advance(milliseconds(200));
    ASSERT_TRUE(loadProject());
    clock.advance(milliseconds(200)); // the old refresh would have ended its wait here
    EXPECT_TRUE(applied.empty());
    EXPECT_FALSE(test::statusTexts(statuses).contains(kSamplesShown));

    settle(1);
    EXPECT_EQ(applied[WindowRefresh::targetSamples],
              QStringList{refreshes.key(WindowRefresh::targetSamples)});
    EXPECT_EQ(test::statusTexts(statuses).count(kSamplesShown), 1);
}

TEST_F(WindowRefreshesTest, ASourceRefreshCancelledWhileItWorksSkipsItsFollowUp) {
    ASSERT_TRUE(loadProject());
    test::Gate gate;
    // Atomic because the work stage changes it while the test polls it. The two counters below are
    // plain, being changed in the prepare and apply stages.
    std::atomic<int> working = 0;
    int listed = 0;
    int prepared = 0;
    refreshes.addStep(WindowRefresh::sourceLists, [&]() -> RefreshWork {
        return [&]() -> RefreshApply {
            ++working;
            gate.waitCancellably();
            return [&] { ++listed; };
        };
    });
    // Has work but nothing to apply. The chain must still go on to the third step, which
    // `prepared` confirms.
    refreshes.addStep(WindowRefresh::sourceLists,
                      [&]() -> RefreshWork { return []() -> RefreshApply { return {}; }; });
    refreshes.addStep(WindowRefresh::sourceLists, [&]() -> RefreshWork {
        ++prepared;
        return {};
    });
    refreshes.start();
    clock.advance(milliseconds(250));
    // The first run has to be inside its work before the key changes. If it were still waiting, it
    // would be dropped there and `working` would end at 1, not 2.
    ASSERT_TRUE(test::waitFor([&] { return working == 1; }));

    openSource(); // the key changes while the first run works
    gate.open();
    EXPECT_EQ(listed, 0);
    EXPECT_EQ(prepared, 0);

    clock.advance(milliseconds(250));
    ASSERT_TRUE(test::waitFor([&] { return prepared == 1; }));
    EXPECT_EQ(listed, 1);
    // Two runs worked but one was listed: the first lost its result to the key change, and the
    // second passed the gate, which was open by then.
    EXPECT_EQ(working, 2);
}

TEST_F(WindowRefreshesTest, CancellingAllEndsWaitingAndWorkingRefreshesUntilStartedAgain) {
    ASSERT_TRUE(loadProject());
    test::Gate gate;
    std::atomic<bool> cancelled = false;
    std::atomic<bool> working = false;
    refreshes.addStep(WindowRefresh::sourceLists, [&]() -> RefreshWork {
        return [&]() -> RefreshApply {
            working = true;
            try {
                gate.waitCancellably();
            } catch (const Cancelled&) {
                cancelled = true;
                // Thrown on after being noted, so that the refresh itself also learns of the
                // cancellation.
                throw;
            }
            return [] {};
        };
    });
    record(WindowRefresh::targetLists);
    refreshes.start();
    clock.advance(milliseconds(250));
    ASSERT_TRUE(test::waitFor([&] { return working && applied[WindowRefresh::targetLists].size() == 1; }));
    // Forgets the target lists run that finished before the cancellation, so later checks see new
    // runs alone.
    applied.clear();

    refreshes.cancelAll();
    // The gate is still closed here, so the work can leave its wait just by being cancelled.
    EXPECT_TRUE(test::waitFor([&] { return cancelled.load(); }));
    openSource(); // a key change while stopped starts nothing
    clock.advance(milliseconds(600));
    // Handles events still queued, so that a run started by mistake has a chance to show up before
    // the check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(applied.empty());

    // Opened before restarting, or the source lists work would block at the gate again.
    gate.open();
    refreshes.start();
    settle(1);
    // One run under the key that includes the source opened while stopped: start() picks up the
    // current state.
    EXPECT_EQ(applied[WindowRefresh::targetLists], QStringList{refreshes.key(WindowRefresh::targetLists)});
}

} // namespace
} // namespace tessaro::app
