#include "Project/ProjectWorkspaceEditor.h"
#include "Tessaro/Shell/WorkspaceWindow.h"
#include "Tessaro/Updates/AppUpdater.h"
#include "Tests/App/UpdateTestSupport.h"
#include "Tests/App/WindowTestSupport.h"
#include "Tests/Support/PCGFixture.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;
using test::FakeUpdater;
using test::kUsableFeed;
using test::usableKey;

const QString kUpdatesWait =
    QStringLiteral("Updates warten, bis laufende Vorgänge und ungespeicherte Änderungen abgeschlossen sind.");

// Lets the updater's deferred look at the workspace run.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// A registry with one window whose blocking the test switches.
struct BlockingWindow {
    WorkspaceExitRegistry exits;
    QObject window;
    bool blocks = false;

    BlockingWindow() {
        exits.install(&window, {[] { return false; }, [this] { return blocks; }, [] {},
                                [](std::function<void()> continuation) { continuation(); }});
    }
    void setBlocks(bool value) {
        blocks = value;
        exits.changed();
        settle();
    }
};

TEST(AppUpdater, OffersNothingWithoutAUsableFeedAndKey) {
    const QString shortKey = QString::fromStdString(Base64::encode(Bytes(31, 1)));
    const QString longKey = QString::fromStdString(Base64::encode(Bytes(33, 1)));
    const QString zeroKey = QString::fromStdString(Base64::encode(Bytes(32, 0)));
    const std::vector<std::pair<std::optional<QString>, std::optional<QString>>> pairs = {
        {QStringLiteral("http://x"), usableKey()},
        {QStringLiteral("https://updates.tessaro.example/feed.json?channel=beta"), usableKey()},
        {QStringLiteral("https:///feed.json"), usableKey()},
        {kUsableFeed, shortKey},
        {kUsableFeed, longKey},
        {kUsableFeed, zeroKey},
        {QString(), QString()}, // what a default build holds
        {std::nullopt, usableKey()},
        {kUsableFeed, std::nullopt},
    };
    for (const auto& [feed, key] : pairs) {
        WorkspaceExitRegistry exits;
        FakeUpdater fake(exits, feed, key);
        EXPECT_EQ(fake.layer, nullptr)
            << feed.value_or("-").toStdString() << " " << key.value_or("-").toStdString();
        EXPECT_FALSE(fake.updater.configured());
        EXPECT_FALSE(fake.updater.canCheck());
        fake.updater.check(); // does nothing, and nothing crashes
    }
    // Further keys must each be usable, and a list of texts.
    for (const std::optional<QStringList>& additional :
         {std::optional<QStringList>(), std::optional<QStringList>(QStringList{shortKey}),
          std::optional<QStringList>(QStringList{usableKey(), zeroKey})}) {
        WorkspaceExitRegistry exits;
        FakeUpdater fake(exits, kUsableFeed, usableKey(), additional);
        EXPECT_FALSE(fake.updater.configured())
            << additional.value_or(QStringList{"-"}).join(' ').toStdString();
    }
    WorkspaceExitRegistry exits;
    EXPECT_TRUE(FakeUpdater(exits, kUsableFeed, usableKey(), QStringList{usableKey()}).updater.configured());
}

// "Tessaro ist auf dem neuesten Stand." or the failure goes to where the user asked; a scheduled check
// and a check whose offer the windows took up are answered nowhere.
TEST(AppUpdater, AnswersTheUsersCheckWhereItWasStarted) {
    WorkspaceExitRegistry exits;
    FakeUpdater fake(exits);
    AppUpdateLayerDelegate& delegate = *fake.layer->delegate;
    std::vector<std::tuple<AppUpdater::CheckOrigin, QString, bool>> answers;
    QObject::connect(&fake.updater, &AppUpdater::checkAnswered,
                     [&answers](AppUpdater::CheckOrigin origin, const QString& sentence, bool failed) {
                         answers.emplace_back(origin, sentence, failed);
                     });
    const QString upToDate = QStringLiteral("Tessaro ist auf dem neuesten Stand.");
    const QString unreachable =
        QStringLiteral("Der Update-Server „updates.tessaro.example“ ist nicht erreichbar.");

    fake.updater.check(AppUpdater::CheckOrigin::settings);
    delegate.updateAborted({QStringLiteral("TessaroUpdate"), 1001, upToDate});
    fake.updater.check(AppUpdater::CheckOrigin::menu);
    delegate.updateAborted({QStringLiteral("TessaroUpdate"), 1009, unreachable});
    using Origin = AppUpdater::CheckOrigin;
    EXPECT_EQ(answers, (std::vector<std::tuple<Origin, QString, bool>>{{Origin::settings, upToDate, false},
                                                                       {Origin::menu, unreachable, true}}));
    EXPECT_EQ(fake.updater.lastError(), unreachable);

    // A scheduled check's failure is kept for the settings page and answered nowhere.
    answers.clear();
    delegate.updateAborted({QStringLiteral("TessaroUpdate"), 1009, unreachable});
    EXPECT_TRUE(answers.empty());
    // A check that found an offer ends when the layer is free again; a later failure is not its answer.
    fake.updater.check(AppUpdater::CheckOrigin::menu);
    fake.layer->canCheck = false;
    Q_EMIT fake.layer->flagsChanged();
    fake.layer->canCheck = true;
    Q_EMIT fake.layer->flagsChanged();
    delegate.updateAborted({QStringLiteral("TessaroUpdate"), 1009, unreachable});
    EXPECT_TRUE(answers.empty());
}

TEST(AppUpdater, MirrorsTheLayerAndWritesTheSwitchesThroughIt) {
    WorkspaceExitRegistry exits;
    FakeUpdater fake(exits);
    ASSERT_NE(fake.layer, nullptr);
    EXPECT_TRUE(fake.updater.configured());
    EXPECT_TRUE(fake.layer->started);
    EXPECT_NE(fake.layer->delegate, nullptr);
    EXPECT_TRUE(fake.updater.canCheck());
    EXPECT_FALSE(fake.updater.automaticChecks());

    fake.updater.setAutomaticChecks(true);
    fake.updater.setAutomaticInstallation(true);
    EXPECT_TRUE(fake.layer->automaticChecks);
    EXPECT_TRUE(fake.updater.automaticChecks());
    EXPECT_TRUE(fake.updater.automaticInstallation());

    fake.updater.check();
    EXPECT_EQ(fake.layer->checks, 1);
    fake.layer->canCheck = false;
    Q_EMIT fake.layer->flagsChanged();
    fake.updater.check();
    EXPECT_EQ(fake.layer->checks, 1);
}

TEST(AppUpdater, ABlockingWindowRefusesChecksAndNothingBlocksWithoutWindows) {
    BlockingWindow workspace;
    FakeUpdater fake(workspace.exits);
    AppUpdateLayerDelegate& delegate = *fake.layer->delegate;
    EXPECT_FALSE(delegate.mayCheckForUpdates());

    workspace.setBlocks(true);
    EXPECT_TRUE(fake.updater.blocked());
    EXPECT_FALSE(fake.updater.postponed());
    fake.updater.check();
    EXPECT_EQ(fake.layer->checks, 0);
    const std::optional<AppUpdateFailure> refusal = delegate.mayCheckForUpdates();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->domain, QStringLiteral("TessaroUpdate"));
    EXPECT_EQ(refusal->code, 1);
    EXPECT_EQ(refusal->description, kUpdatesWait);

    workspace.setBlocks(false);
    EXPECT_FALSE(fake.updater.blocked());
    fake.updater.check();
    EXPECT_EQ(fake.layer->checks, 1);

    workspace.blocks = true;
    workspace.exits.detach(&workspace.window);
    settle();
    EXPECT_FALSE(fake.updater.workspaceBlocked());
    EXPECT_FALSE(fake.updater.blocked());
    EXPECT_FALSE(delegate.mayCheckForUpdates());
}

TEST(AppUpdater, AnAbortDropsTheHeldInstallationAndOnlyRealFailuresAreKept) {
    BlockingWindow workspace;
    FakeUpdater fake(workspace.exits);
    AppUpdateLayerDelegate& delegate = *fake.layer->delegate;
    workspace.setBlocks(true);
    int installed = 0;
    EXPECT_TRUE(delegate.shouldPostponeRelaunch([&installed] { ++installed; }));
    EXPECT_TRUE(fake.updater.postponed());

    delegate.updateAborted({QStringLiteral("TessaroUpdate"), 1004, QStringLiteral("Signatur ungültig")});
    EXPECT_FALSE(fake.updater.postponed());
    EXPECT_EQ(fake.updater.lastError(), QStringLiteral("Signatur ungültig"));
    workspace.setBlocks(false);
    EXPECT_EQ(installed, 0);

    // "No newer version" is no failure worth showing: the last one stays.
    delegate.updateAborted({QStringLiteral("TessaroUpdate"), 1001, QStringLiteral("Keine neuere Version")});
    EXPECT_EQ(fake.updater.lastError(), QStringLiteral("Signatur ungültig"));
    // The next check by the user starts clean.
    fake.updater.check();
    EXPECT_EQ(fake.layer->checks, 1);
    EXPECT_FALSE(fake.updater.lastError());

    // Nothing blocks: the installation goes ahead at once.
    EXPECT_FALSE(delegate.shouldPostponeRelaunch([&installed] { ++installed; }));
    EXPECT_FALSE(fake.updater.postponed());
}

// The whole window: a slot inspector holding an unsaved name holds the relaunch until it is saved.
class AppUpdaterWindowTest : public ::testing::Test {
protected:
    test::CleanSettings cleanSettings;
    tessaro::test::TemporaryDirectory data;
    AppSettings settings;
    WorkspaceExitRegistry exits;
    FakeUpdater fake{exits};
    fs::path document = ProjectWorkspaceEditor::create(data / "Sommerfest", "Mein Set");
    std::unique_ptr<WorkspaceWindow> window = std::make_unique<WorkspaceWindow>(
        std::vector<std::string>{"Tessaro", "--project", document.string()}, settings, exits, data.path());

    void idle() {
        ASSERT_TRUE(test::waitFor([this] { return !window->tasks().loading(); }));
    }

    void takeOverOneSlot() {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        idle();
        tessaro::test::PCGFixture source = tessaro::test::PCGFixture::minimal();
        source.setSlotName(0, 0, "Warm Pad");
        window->source().open(source.write(data.path(), "Abend.PCG"), std::nullopt);
        idle();
        window->source().selectSource(0, Qt::NoModifier);
        window->setlists().addSelectedSlot();
        idle();
        ASSERT_TRUE(window->setlists().selectedDraftSlot());
    }
};

TEST_F(AppUpdaterWindowTest, AnUnsavedNameHoldsTheRelaunchUntilItIsSaved) {
    takeOverOneSlot();
    // Work that follows the take-over in the background blocks updates while it runs.
    EXPECT_TRUE(test::waitFor([this] { return !fake.updater.blocked(); }));

    window->slotInspector().setDraftName(QStringLiteral("Neuer Name"));
    ASSERT_TRUE(window->slotInspector().hasUnsavedSlotEdits());
    settle();
    EXPECT_TRUE(fake.updater.blocked());
    fake.updater.check();
    EXPECT_EQ(fake.layer->checks, 0);

    AppUpdateLayerDelegate& delegate = *fake.layer->delegate;
    int first = 0;
    int second = 0;
    EXPECT_TRUE(delegate.shouldPostponeRelaunch([&first] { ++first; }));
    EXPECT_TRUE(delegate.shouldPostponeRelaunch([&second] { ++second; }));
    EXPECT_TRUE(fake.updater.postponed());

    // A save asked for while background work runs is refused, so it waits for the window to be idle.
    idle();
    bool saved = false;
    window->slotInspector().saveDraftChanges([&saved](bool ok) { saved = ok; });
    ASSERT_TRUE(test::waitFor([&] { return saved && second == 1; }));
    settle();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(fake.updater.postponed());
    EXPECT_TRUE(test::waitFor([this] { return !fake.updater.blocked(); }));

    // A further change of the workspace runs nothing again.
    exits.changed();
    settle();
    EXPECT_EQ(second, 1);
}

TEST_F(AppUpdaterWindowTest, WorkRunningOrPendingDecisionsBlockUpdates) {
    takeOverOneSlot();
    test::Gate gate;
    window->tasks().run<int>(
        QStringLiteral("blocked"), TaskRunner::Cancellation::runsToEnd,
        [&gate] {
            gate.waitCancellably();
            return 0;
        },
        [](TaskOutcome<int>) {});
    settle();
    EXPECT_TRUE(fake.updater.blocked());
    gate.open();
    // Until the window has settled on the source it may still prepare the empty target library.
    ASSERT_TRUE(test::waitFor([this] { return test::sourceSettled(*window); }));
    settle();
    EXPECT_FALSE(fake.updater.blocked());

    // Staged export decisions block updates without guarding the window.
    window->exportWorkflow().setPendingKarmaPolicy(KarmaWaveformPolicy::preserve());
    settle();
    EXPECT_TRUE(fake.updater.blocked());
    EXPECT_FALSE(window->guard().needsGuard());
    window->exportWorkflow().setPendingKarmaPolicy(std::nullopt);
    settle();
    EXPECT_FALSE(fake.updater.blocked());
}

} // namespace
} // namespace tessaro::app
