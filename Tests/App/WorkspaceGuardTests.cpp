/*
 * Checks when the guard runs a requested action, parks it behind a question or running work, or
 * drops it. Four test editors and the actions write to one shared log, so a single comparison
 * shows both what happened and in which order. Real tasks in the runner provide the running work,
 * and gates decide when it ends. Navigation and exits are treated differently: while work runs,
 * navigation is dropped but an exit is kept.
 */
#include "Tessaro/Controllers/WorkspaceGuard.h"
#include "Tests/App/AppTestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

using test::Gate;
using test::waitFor;

// An editor whose working values the test sets; it logs what the guard asks of it.
struct TestEditor {
    std::string name;
    // A reference to the fixture's log, shared by all editors, so that the order between them can
    // be compared.
    std::vector<std::string>& log;
    bool dirty = false;
    // When false, a save is logged but leaves the editor dirty and does not call back, which is
    // how the guard sees a failed save.
    bool saves = true;

    // Gives the three hooks in the order query, save, discard. They capture `this`, so the editor
    // must stay in place while it is registered, and each query reads the current `dirty`.
    EditorHooks hooks() {
        return {[this] { return dirty; },
                [this](std::function<void()> afterSave) {
                    log.push_back("save " + name);
                    if (saves) {
                        // Cleared before the callback, since the guard continues from there and
                        // must find this editor already saved.
                        dirty = false;
                        afterSave();
                    }
                },
                [this] {
                    log.push_back("discard " + name);
                    dirty = false;
                }};
    }
};

class WorkspaceGuardTest : public ::testing::Test {
protected:
    TaskRunner tasks{QStringLiteral("Bereit.")};
    WorkspaceGuard guard{tasks};
    std::vector<std::string> log;
    TestEditor slot{"slot", log};
    TestEditor sound{"sound", log};
    TestEditor combi{"combi", log};
    TestEditor setlist{"setlist", log};
    QSignalSpy questions{&guard, &WorkspaceGuard::unsavedChangesQuestion};

    // The registration order differs from the order of saving expected below, which shows that the
    // guard orders by role and not by registration.
    WorkspaceGuardTest() {
        guard.registerEditor(EditorRole::slotInspector, slot.hooks());
        guard.registerEditor(EditorRole::soundEditor, sound.hooks());
        guard.registerEditor(EditorRole::combiEditor, combi.hooks());
        guard.registerEditor(EditorRole::setlistSettings, setlist.hooks());
    }

    std::function<void()> action(std::string name) {
        return [this, name = std::move(name)] { log.push_back("run " + name); };
    }

    // Runs work that only a stop ends (`gate` never opens); its outcome lands in `outcome`.
    void runUntilStopped(Gate& gate, std::optional<TaskOutcome<int>>& outcome) {
        // The task keeps references to `gate` and `outcome`; both have to live until it has ended.
        tasks.run<int>(
            QStringLiteral("export"), TaskRunner::Cancellation::allowed,
            [&gate] {
                gate.waitCancellably();
                return 0;
            },
            [&outcome](TaskOutcome<int> result) { outcome = std::move(result); });
    }

    // Keeps `loading` set until the returned gate opens.
    void blockWith(Gate& gate) {
        // This work cannot be stopped, so opening the gate is the one way to end it. The test must
        // do so and wait before its gate goes out of scope.
        tasks.run<int>(
            QStringLiteral("blocked"), TaskRunner::Cancellation::runsToEnd,
            [&gate] {
                gate.wait();
                return 0;
            },
            [](TaskOutcome<int>) {});
    }
};

// The log is checked without any wait: the action runs inside the request itself.
TEST_F(WorkspaceGuardTest, RunsAnActionAtOnceWhenNothingIsUnsaved) {
    guard.requestDetailNavigation(action("a"));
    EXPECT_EQ(log, std::vector<std::string>{"run a"});
    EXPECT_EQ(questions.size(), 0);
}

TEST_F(WorkspaceGuardTest, RefusesEveryActionWithoutAWordWhileWorkRuns) {
    Gate gate;
    blockWith(gate);
    // With an unsaved value a question would normally follow. Its absence shows that running work
    // is checked first, while needsGuard() still reports the edit.
    setlist.dirty = true;
    guard.requestDetailNavigation(action("a"));
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(guard.hasPendingAction());
    EXPECT_EQ(questions.size(), 0);
    EXPECT_TRUE(guard.needsGuard());
    gate.open();
    ASSERT_TRUE(waitFor([&] { return !tasks.loading(); }));
}

TEST_F(WorkspaceGuardTest, ParksOneActionBehindTheQuestionAndDropsFurtherOnes) {
    combi.dirty = true;
    EXPECT_TRUE(guard.needsGuard());
    guard.requestDetailNavigation(action("first"));
    // The second request is neither queued nor put in place of the first, and it raises no further
    // question.
    guard.requestDetailNavigation(action("second"));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(questions.size(), 1);

    guard.answer(WorkspaceGuard::Answer::cancel);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(guard.hasPendingAction());
    EXPECT_TRUE(combi.dirty);
}

TEST_F(WorkspaceGuardTest, SavingStoresTheDirtyEditorsInOrderThenRunsTheAction) {
    slot.dirty = sound.dirty = combi.dirty = setlist.dirty = true;
    guard.requestDetailNavigation(action("a"));
    guard.answer(WorkspaceGuard::Answer::save);
    // Each save starts from the callback of the one before, and the action comes last, once
    // nothing is dirty.
    EXPECT_EQ(log,
              (std::vector<std::string>{"save slot", "save setlist", "save sound", "save combi", "run a"}));
    EXPECT_FALSE(guard.hasUnsavedEdits());
}

// The slot editor is first in the order and does not call back, so the chain ends there: the sound
// editor is not asked to save and the action is gone.
TEST_F(WorkspaceGuardTest, AFailedSaveDropsTheAction) {
    slot.dirty = sound.dirty = true;
    slot.saves = false;
    guard.requestDetailNavigation(action("a"));
    guard.answer(WorkspaceGuard::Answer::save);
    EXPECT_EQ(log, std::vector<std::string>{"save slot"});
    EXPECT_FALSE(guard.hasPendingAction());
}

TEST_F(WorkspaceGuardTest, DiscardingReloadsEveryEditorThenRunsTheAction) {
    sound.dirty = true;
    guard.requestDetailNavigation(action("a"));
    guard.answer(WorkspaceGuard::Answer::discard);
    // Just one editor is dirty, yet all four are reset, in exactly the reverse of the order used
    // for saving.
    EXPECT_EQ(log, (std::vector<std::string>{"discard combi", "discard sound", "discard setlist",
                                             "discard slot", "run a"}));
}

TEST_F(WorkspaceGuardTest, AnExitDuringWorkWaitsForItsEndAndThenAsksAboutUnsavedValues) {
    Gate gate;
    blockWith(gate);
    guard.requestWorkspaceExit(action("older close"));
    // Replaces the older close, unlike navigation, where the first request stays and later ones
    // are dropped.
    guard.requestWorkspaceExit(action("close"));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(tasks.status(),
              QStringLiteral("Laufender Vorgang wird beendet. Anschließend wird das Schließen fortgesetzt."));

    // Becomes dirty after the exit was requested. The guard must therefore look for unsaved values
    // when the work ends, not when the request arrives.
    slot.dirty = true;
    gate.open();
    ASSERT_TRUE(waitFor([&] { return !tasks.loading(); }));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(questions.size(), 1);
    guard.answer(WorkspaceGuard::Answer::discard);
    // Only the newest close was kept.
    EXPECT_EQ(log, (std::vector<std::string>{"discard combi", "discard sound", "discard setlist",
                                             "discard slot", "run close"}));
}

TEST_F(WorkspaceGuardTest, AnExitDuringWorkAsksTheWorkToStop) {
    std::optional<TaskOutcome<int>> outcome;
    Gate never;
    runUntilStopped(never, outcome);
    guard.requestWorkspaceExit(action("close"));
    // Waits for the log rather than for the runner, because the close follows the end of the work.
    // As the gate stays shut, the guard's stop must have ended it.
    ASSERT_TRUE(waitFor([&] { return !log.empty(); }));
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->cancelled);
    EXPECT_EQ(log, std::vector<std::string>{"run close"});
}

// A half-written set is not given up without the user's word: the close waits behind the question, "Weiter
// exportieren" keeps everything running, "Abbrechen und beenden" stops the export and leaves once it ended.
TEST_F(WorkspaceGuardTest, AnExitDuringAnExportAsksFirstAndStopsItOnlyWhenTheUserAgrees) {
    std::optional<TaskOutcome<int>> outcome;
    Gate never;
    runUntilStopped(never, outcome);
    // Tells the guard that the running work is an export, which makes an exit ask before it stops
    // anything.
    bool writing = true;
    guard.setExportRunning([&writing] { return writing; });
    QSignalSpy asked(&guard, &WorkspaceGuard::exportExitQuestion);
    QSignalSpy waits(&guard, &WorkspaceGuard::exitWaits);

    guard.requestWorkspaceExit(action("close"));
    guard.requestWorkspaceExit(action("quit")); // the question is not asked twice
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(guard.hasPendingExportExit());
    EXPECT_EQ(waits.size(), 0);
    // Lets the event loop run for a moment, so that a stop sent too early would have time to show
    // up in `outcome`.
    QTest::qWait(50);
    EXPECT_FALSE(outcome) << "nothing is stopped before the answer";
    // Declining drops the parked close and leaves the export running; a later exit has to ask
    // anew.
    guard.answerExportExit(false);
    EXPECT_FALSE(guard.hasPendingExportExit());
    QTest::qWait(50);
    EXPECT_FALSE(outcome);
    EXPECT_TRUE(log.empty());

    guard.requestWorkspaceExit(action("quit"));
    EXPECT_EQ(asked.size(), 2);
    // Agreeing is what stops the work. exitWaits is signalled at this point, not while the
    // question was still open.
    guard.answerExportExit(true);
    EXPECT_EQ(waits.size(), 1);
    EXPECT_EQ(tasks.status(),
              QStringLiteral("Laufender Vorgang wird beendet. Anschließend wird das Schließen fortgesetzt."));
    ASSERT_TRUE(waitFor([&] { return !log.empty(); }));
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->cancelled);
    // The declined close does not come back: the action from the last request alone is run.
    EXPECT_EQ(log, std::vector<std::string>{"run quit"});
}

} // namespace
} // namespace tessaro::app
