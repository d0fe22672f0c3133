/*
 * Drives the update settings block and the menu command against a FakeUpdater, whose layer counts
 * the checks and cancellations that reach it. Clicks and triggers travel from the widgets through
 * the updater to that layer; answers come back when a test calls updateAborted() on the layer's
 * delegate, and then appear as a note on the page or as a message box. Whether updates are blocked
 * comes from WorkspaceExitRegistry, which has to be told of a change through changed().
 */
#include "Tessaro/Updates/AppUpdateSettings.h"
#include "Tests/App/UpdateTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

using test::FakeUpdater;

// What the block shows, as its rows are seen.
QStringList shownRows(const AppUpdateSettings& settings) {
    // The result follows the order of the child widgets, and the list comparisons in the tests
    // depend on that order too. isHidden() is used because it tells a widget's own state;
    // isVisible() would be false for every row here, as the block is not on screen in the tests
    // that call this.
    QStringList rows;
    for (const QWidget* row : settings.findChildren<QWidget*>()) {
        if (row->isHidden()) {
            continue;
        }
        if (const auto* label = qobject_cast<const QLabel*>(row)) {
            // Labels and buttons, check boxes included, add their text; other widgets, such as
            // plain containers, add nothing.
            rows << label->text();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(row)) {
            rows << button->text();
        }
    }
    return rows;
}

TEST(AppUpdateSettings, WithoutConfigurationShowsOnlyTheNoteAndTheCommandRests) {
    WorkspaceExitRegistry exits;
    FakeUpdater fake(exits, QString(), QString());
    AppUpdateSettings settings(fake.updater);
    EXPECT_EQ(shownRows(settings),
              (QStringList{
                  QStringLiteral("App-Updates"),
                  QStringLiteral("Automatische Updates sind in dieser Version noch nicht eingerichtet.")}));
    QMenuBar bar;
    // The command is still installed with its usual text, but disabled.
    QAction* command = AppUpdateMenu::install(bar, fake.updater);
    EXPECT_EQ(command->text(), QStringLiteral("Nach Updates suchen …"));
    EXPECT_FALSE(command->isEnabled());
}

TEST(AppUpdateSettings, ShowsTheSwitchesTheCommandAndTheNotesOfTheUpdater) {
    WorkspaceExitRegistry exits;
    QObject window;
    bool blocks = false;
    // The second callback reads `blocks` by reference, so the test can later block and release
    // updates by setting the variable. The last one runs its continuation at once.
    exits.install(&window, {[] { return false; }, [&blocks] { return blocks; }, [] {},
                            [](std::function<void()> continuation) { continuation(); }});
    FakeUpdater fake(exits);
    AppUpdateSettings settings(fake.updater);
    // The waiting, error and answer notes are labels too, so their absence from this list shows
    // that they start hidden.
    EXPECT_EQ(shownRows(settings),
              (QStringList{QStringLiteral("App-Updates"), QStringLiteral("Automatisch nach Updates suchen"),
                           QStringLiteral("Updates automatisch herunterladen und beim Beenden installieren"),
                           QStringLiteral("Nach Updates suchen …")}));
    EXPECT_TRUE(settings.checkButton().isEnabled());

    // The two switches are tested in opposite directions: this click must reach the layer, while
    // the change made on the layer below must reach the check box.
    settings.automaticChecks().click();
    EXPECT_TRUE(fake.layer->automaticChecks);
    EXPECT_TRUE(settings.automaticChecks().isChecked());
    fake.layer->setAutomaticallyDownloadsUpdates(true);
    EXPECT_TRUE(settings.automaticInstallation().isChecked());

    settings.checkButton().click();
    EXPECT_EQ(fake.layer->checks, 1);

    // While a window blocks updates the command rests and the waiting note shows.
    blocks = true;
    // Setting the variable alone tells nobody. changed() announces it, and processEvents()
    // delivers updates that were posted rather than made directly.
    exits.changed();
    QCoreApplication::processEvents();
    EXPECT_FALSE(settings.checkButton().isEnabled());
    EXPECT_FALSE(settings.waitingNote().isHidden());
    EXPECT_EQ(settings.waitingNote().text(),
              QStringLiteral(
                  "Updates warten, bis laufende Vorgänge und ungespeicherte Änderungen abgeschlossen sind."));

    // A failure stays in red until the user's next check.
    fake.layer->delegate->updateAborted({QStringLiteral("TessaroUpdate"), 1004, QStringLiteral("Kaputt.")});
    // The failure arrives while updates are still blocked and shows in a note of its own, beside
    // the waiting note.
    EXPECT_FALSE(settings.errorNote().isHidden());
    EXPECT_EQ(settings.errorNote().text(), QStringLiteral("Kaputt."));
    EXPECT_TRUE(settings.errorNote().styleSheet().contains(QStringLiteral("#ff453a")));
    blocks = false;
    exits.changed();
    QCoreApplication::processEvents();
    EXPECT_TRUE(settings.waitingNote().isHidden());
    // The block had to be lifted first, since click() does nothing on a disabled button. This new
    // check clears the old failure.
    settings.checkButton().click();
    EXPECT_TRUE(settings.errorNote().isHidden());
}

TEST(AppUpdateMenu, FollowsTheAboutItemOfTheTessaroMenu) {
    WorkspaceExitRegistry exits;
    FakeUpdater fake(exits);
    QMenuBar bar;
    QMenu* edit = bar.addMenu(QStringLiteral("Bearbeiten"));
    QMenu* application = new QMenu(QStringLiteral("Tessaro"), &bar);
    // Inserted before the edit menu, so the application menu comes first in the bar although it
    // was created second.
    bar.insertMenu(edit->menuAction(), application);
    QAction* about = application->addAction(QStringLiteral("Über Tessaro"));
    about->setMenuRole(QAction::AboutRole);
    QAction* quit = application->addAction(QStringLiteral("Tessaro beenden"));

    QAction* command = AppUpdateMenu::install(bar, fake.updater);
    // The command belongs between the two existing items, so appending it at the end of the menu
    // would fail here.
    EXPECT_EQ(application->actions(), (QList<QAction*>{about, command, quit}));
    EXPECT_TRUE(command->isEnabled());
    command->trigger();
    EXPECT_EQ(fake.layer->checks, 1);

    // Without a menu of its own the bar gets one, first.
    QMenuBar other;
    other.addMenu(QStringLiteral("Bearbeiten"));
    QAction* alone = AppUpdateMenu::install(other, fake.updater);
    // Asserted because the next lines follow this pointer, and menu() is null for an action
    // without a menu.
    ASSERT_NE(other.actions().constFirst()->menu(), nullptr);
    EXPECT_EQ(other.actions().constFirst()->menu()->title(), QStringLiteral("Tessaro"));
    EXPECT_EQ(other.actions().constFirst()->menu()->actions(), QList<QAction*>{alone});
}

// A check that finds nothing, or cannot reach its server, says so where the user clicked: the command of
// the menu in a box over its window, the settings' button on the settings page.
TEST(AppUpdateSettings, AnswersACheckWhereTheUserClicked) {
    WorkspaceExitRegistry exits;
    FakeUpdater fake(exits);
    QMainWindow window;
    AppUpdateSettings settings(fake.updater);
    // The window becomes the parent of a block that lives on the stack. Since `settings` is
    // declared after `window`, it is destroyed first and leaves its parent; in the opposite order
    // the window would delete it.
    window.setCentralWidget(&settings);
    QAction* command = AppUpdateMenu::install(*window.menuBar(), fake.updater);
    window.show();
    const QString upToDate = QStringLiteral("Tessaro ist auf dem neuesten Stand.");
    const QString unreachable =
        QStringLiteral("Der Update-Server „updates.tessaro.example“ ist nicht erreichbar.");
    // Searches again on each call, so that boxes opened or deleted since the last call are seen.
    const auto boxes = [&window] {
        return window.findChildren<QMessageBox*>(QStringLiteral("updateCheckAnswer"));
    };

    settings.checkButton().click();
    fake.layer->delegate->updateAborted({QStringLiteral("TessaroUpdate"), 1001, upToDate});
    // Code 1001 is an answer, not a failure: it goes to the answer note, and no box opens because
    // the check began on the page.
    EXPECT_FALSE(settings.answerNote().isHidden());
    EXPECT_EQ(settings.answerNote().text(), upToDate);
    EXPECT_TRUE(boxes().isEmpty());
    settings.checkButton().click();
    // Starting the next check already clears the previous answer, before any new one arrives.
    EXPECT_TRUE(settings.answerNote().isHidden());
    fake.layer->delegate->updateAborted({QStringLiteral("TessaroUpdate"), 1009, unreachable});
    EXPECT_TRUE(settings.answerNote().isHidden());
    EXPECT_EQ(settings.errorNote().text(), unreachable);
    EXPECT_FALSE(settings.errorNote().isHidden());

    // The same two outcomes, now started from the menu: 1001 gives an information box, 1009 a
    // warning.
    for (const auto& [sentence, code, icon] : {std::tuple{upToDate, 1001, QMessageBox::Information},
                                               std::tuple{unreachable, 1009, QMessageBox::Warning}}) {
        command->trigger();
        fake.layer->delegate->updateAborted({QStringLiteral("TessaroUpdate"), code, sentence});
        ASSERT_EQ(boxes().size(), 1);
        QMessageBox* box = boxes().constFirst();
        EXPECT_EQ(box->text(), sentence);
        EXPECT_EQ(box->icon(), icon);
        // Window modality holds up only this window, and the box is open without a nested loop, so
        // the test can go on to examine and close it.
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_TRUE(box->isVisible());
        box->accept();
        // Deletions asked for with deleteLater() wait for an event loop, so they are carried out
        // here. Otherwise the first box would still be found in the second round and the count
        // would be 2.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(boxes().isEmpty());
    }
    // The answer given to the menu command must not show on the settings page as well.
    EXPECT_TRUE(settings.answerNote().isHidden());
}

// A check stuck at a server that trickles its feed can be cancelled where it was started, and only there:
// the other place rests until the layer is free again.
TEST(AppUpdateSettings, ACheckReadingTheFeedIsCancelledWhereItWasStarted) {
    WorkspaceExitRegistry exits;
    FakeUpdater fake(exits);
    QMainWindow window;
    AppUpdateSettings settings(fake.updater);
    window.setCentralWidget(&settings);
    QAction* command = AppUpdateMenu::install(*window.menuBar(), fake.updater);
    const QString cancel = QStringLiteral("Suche nach Updates abbrechen");
    const QString search = QStringLiteral("Nach Updates suchen …");

    // Both rounds share one fake, so its counters add up: the menu round ends with one check and
    // one cancellation, the settings round with two of each.
    for (const bool fromMenu : {true, false}) {
        SCOPED_TRACE(fromMenu ? "menu" : "settings");
        if (fromMenu) {
            command->trigger();
        } else {
            settings.checkButton().click();
        }
        // Puts the layer into the state of reading the feed, in which the place that started the
        // check offers to cancel it.
        fake.layer->setReading(true);
        QAbstractButton* button = &settings.checkButton();
        EXPECT_EQ(command->text(), fromMenu ? cancel : search);
        EXPECT_EQ(command->isEnabled(), fromMenu);
        EXPECT_EQ(button->text(), fromMenu ? search : cancel);
        EXPECT_EQ(button->isEnabled(), !fromMenu);
        if (fromMenu) {
            // The same control as before, but now it must cancel; a second start would show in the
            // final count of checks.
            command->trigger();
        } else {
            button->click();
        }
        EXPECT_EQ(fake.layer->cancelledChecks, fromMenu ? 1 : 2);
        // After the cancellation both places offer the search again, which the next round needs in
        // order to start from the other one.
        EXPECT_EQ(command->text(), search);
        EXPECT_TRUE(command->isEnabled());
        EXPECT_EQ(button->text(), search);
        EXPECT_TRUE(button->isEnabled());
    }
    // Cancelled, the check answers nothing anywhere.
    EXPECT_TRUE(window.findChildren<QMessageBox*>(QStringLiteral("updateCheckAnswer")).isEmpty());
    EXPECT_TRUE(settings.answerNote().isHidden());
    // Four clicks in all, but only two started a check.
    EXPECT_EQ(fake.layer->checks, 2);
}

} // namespace
} // namespace tessaro::app
