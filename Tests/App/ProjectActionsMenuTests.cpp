/*
 * Drives a real window through its set menu with synthetic clicks and keys, then checks the
 * popover, dialogs, task status and project that result. The fixture shows the window and waits
 * for its project, so a test starts with no task running. From there a test usually opens the
 * popover, triggers an entry and polls for the dialog by object name, since dialogs appear while
 * the event loop runs. The last test instead gathers the window's key sequences and looks each one
 * up in the guide's text.
 */
#include "Tessaro/Common/PanelMenuButton.h"
#include "Tessaro/Common/StudioPopover.h"
#include "Tessaro/Setlists/TargetSetlistPanel.h"
#include "Tessaro/Shell/ProjectActionsMenu.h"
#include "Tessaro/Shell/WorkspaceFilePanel.h"
#include "Tessaro/Shell/WorkspaceKeyboard.h"
#include "Tessaro/Shell/WorkspaceWindow.h"
#include "Tests/App/AppTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <gtest/gtest.h>
#include <set>

namespace tessaro::app {
namespace {

using test::waitFor;

class ProjectActionsMenuTest : public ::testing::Test {
protected:
    test::CleanSettings cleanSettings;
    tessaro::test::TemporaryDirectory data;
    AppSettings settings;
    WorkspaceExitRegistry exits;
    // Built from the members above, so it must stay declared after them; reverse destruction then
    // takes the window down before its settings, exit registry and data directory.
    WorkspaceWindow window{{"Tessaro"}, settings, exits, data.path()};

    void SetUp() override {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Both conditions matter: tests dereference the project, and the menu button is disabled
        // as long as a task is loading.
        ASSERT_TRUE(
            waitFor([this] { return window.project().project().has_value() && !window.tasks().loading(); }));
    }

    ProjectActionsMenu& menu() { return window.projectActions(); }

    // The reference holds only while the menu is open: once an entry has acted, popover() is null
    // again.
    StudioPopover& openPopover() {
        QTest::mouseClick(&menu().button(), Qt::LeftButton);
        EXPECT_TRUE(waitFor([this] { return menu().popover() != nullptr && menu().popover()->isVisible(); }));
        return *menu().popover();
    }

    // Searches afresh on each call and gives null while no dialog exists, so it can be polled
    // inside waitFor.
    QFileDialog* fileDialog() const {
        return window.findChild<QFileDialog*>(QString::fromLatin1(WorkspaceFilePanel::objectName));
    }
};

TEST_F(ProjectActionsMenuTest, TheZielMenuSitsInTheTargetHeaderAndListsItsEntriesInOrder) {
    EXPECT_TRUE(window.targetPanel().isAncestorOf(&menu()));
    EXPECT_EQ(menu().button().title(), QStringLiteral("Ziel"));
    EXPECT_EQ(menu().button().accessibleName(), QStringLiteral("Ziel: öffnen und verwalten"));

    StudioPopover& popover = openPopover();
    EXPECT_GE(popover.width(), ProjectActionsMenu::kPopoverWidth);
    QStringList texts;
    // Only direct children count, which keeps widgets nested inside an entry out of the list.
    // Their order is that of the parent's child list, not of positions on screen. Labels other
    // than the heading are skipped, so one heading and four entries give five texts.
    for (QWidget* child : popover.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (auto* label = qobject_cast<QLabel*>(child);
            label != nullptr && label->text() == QStringLiteral("Ziel")) {
            texts << label->text();
        } else if (auto* button = qobject_cast<QPushButton*>(child)) {
            texts << button->text();
        }
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Ziel"), QStringLiteral("Neues Set …"),
                                  QStringLiteral("Set öffnen …"), QStringLiteral("Exportpaket öffnen …"),
                                  QStringLiteral("Aktuelles Set löschen und neu beginnen …")}));
    EXPECT_TRUE(menu().entry(QStringLiteral("clearSetButton"))->isEnabled());
}

TEST_F(ProjectActionsMenuTest, StrgNInTheOpenMenuAsksForTheNewSetFolderAndACancelChangesNothing) {
    const QString status = window.tasks().status();
    const std::optional<std::filesystem::path> project = window.project().projectURL();
    StudioPopover& popover = openPopover();
    QTest::keyClick(&popover, Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([this] { return fileDialog() != nullptr && fileDialog()->isVisible(); }));
    EXPECT_EQ(menu().popover(), nullptr) << "the entry closes the menu before it acts";
    EXPECT_EQ(fileDialog()->windowTitle(), QStringLiteral("Neues Set erstellen"));
    EXPECT_EQ(fileDialog()->acceptMode(), QFileDialog::AcceptSave);
    fileDialog()->reject();
    // Nothing is expected to happen, so there is no condition to wait for; the short pause lets
    // pending events run before the comparison.
    QTest::qWait(20);
    EXPECT_EQ(window.tasks().status(), status);
    EXPECT_EQ(window.project().projectURL(), project);
}

TEST_F(ProjectActionsMenuTest, TheMenuRestsWhileWorkRuns) {
    test::Gate gate;
    // The work has to run off this thread, because the gate opens only after run() has returned.
    // It holds the gate by reference, so the test waits for the task to end before the gate leaves
    // scope.
    window.tasks().run<int>(
        QStringLiteral("blocked"), TaskRunner::Cancellation::runsToEnd,
        [&gate] {
            gate.wait();
            return 0;
        },
        [](TaskOutcome<int>) {});
    EXPECT_FALSE(menu().button().isEnabled());
    // Called directly, past the disabled button, to show that the method itself refuses while work
    // runs.
    menu().showPopover();
    EXPECT_EQ(menu().popover(), nullptr);
    gate.open();
    ASSERT_TRUE(waitFor([this] { return !window.tasks().loading(); }));
    EXPECT_TRUE(menu().button().isEnabled());
}

TEST_F(ProjectActionsMenuTest, ClearingAsksFirstAndStartsANewSetInTheSameFile) {
    // Copies, not references, since clearing replaces the project they are compared with.
    const std::filesystem::path url = *window.project().projectURL();
    const std::string firstName = window.project().project()->draftSetlists.front().name;
    const auto question = [this] {
        return window.findChild<QMessageBox*>(QStringLiteral("clearWorkingSetQuestion"));
    };
    openPopover();
    menu().entry(QStringLiteral("clearSetButton"))->click();
    ASSERT_TRUE(waitFor([&] { return question() != nullptr && question()->isVisible(); }));
    EXPECT_EQ(question()->text(), QStringLiteral("Aktuelles Set löschen und neu beginnen?"));
    // "Abbrechen" leaves everything as it was.
    for (QAbstractButton* button : question()->buttons()) {
        if (button->text() == QStringLiteral("Abbrechen")) {
            button->click();
        }
    }
    // Waits until the box is gone, not merely hidden; otherwise the second round could find the
    // first box again.
    ASSERT_TRUE(waitFor([&] { return question() == nullptr; }));
    EXPECT_FALSE(window.presenter().showClearWorkingSet());
    EXPECT_EQ(window.project().project()->draftSetlists.front().name, firstName);

    openPopover();
    menu().entry(QStringLiteral("clearSetButton"))->click();
    ASSERT_TRUE(waitFor([&] { return question() != nullptr && question()->isVisible(); }));
    for (QAbstractButton* button : question()->buttons()) {
        if (button->text() == QStringLiteral("Set löschen und neu beginnen")) {
            button->click();
        }
    }
    ASSERT_TRUE(waitFor([this] {
        return !window.tasks().loading() &&
               window.project().project()->draftSetlists.front().name == "Neues Set";
    }));
    EXPECT_EQ(window.project().projectURL(), url);
    // Clearing counts as one change in the history, so the former set stays reachable by undo.
    EXPECT_EQ(window.project().undoProjects().size(), 1u);
    EXPECT_TRUE(window.tasks().status().startsWith(QStringLiteral("Set entfernt.")));
}

// The guide's "Keys" section names every key the window takes, as an English keyboard names it: its own
// shortcuts, those of the open "Target" menu and of the library tables, and the edit keys of every section.
TEST_F(ProjectActionsMenuTest, TheGuideKeysNameEveryKeyTheWindowTakes) {
    QFile guide(QStringLiteral(TESSARO_SOURCE_ROOT "/docs/guide/languages-keys-settings.md"));
    ASSERT_TRUE(guide.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(guide.readAll());
    const qsizetype start = text.indexOf(QStringLiteral("## Keys"));
    ASSERT_GE(start, 0);
    // Cuts from the heading to the next one of the same level: with the heading at 100 and the
    // next line break at 400, it takes 300 characters. A "###" heading does not end the section.
    const QString keys = text.mid(start, text.indexOf(QStringLiteral("\n## "), start + 1) - start);

    std::set<QString> taken;
    const auto take = [&taken](const QKeySequence& sequence) {
        if (sequence.isEmpty()) {
            return;
        }
        // Qt's portable name of the delete key is short; the keyboard and the guide spell it out.
        QString name = sequence.toString(QKeySequence::PortableText);
        // The word boundaries turn "Ctrl+Del" into "Ctrl+Delete" but leave a name already spelled
        // "Delete" alone.
        name.replace(QRegularExpression(QStringLiteral("\\bDel\\b")), QStringLiteral("Delete"));
        taken.insert(name);
    };
    for (const QAction* action : window.actions()) {
        for (const QKeySequence& sequence : action->shortcuts()) {
            take(sequence);
        }
    }
    for (const QShortcut* shortcut : window.findChildren<QShortcut*>()) {
        take(shortcut->key());
    }
    for (const QAbstractButton* entry : openPopover().findChildren<QAbstractButton*>()) {
        take(entry->shortcut());
    }
    for (const WorkspaceSection section : allWorkspaceSections) {
        for (const QString& key : WorkspaceKeyboard::handledKeys(section)) {
            // Handled keys come without a modifier, so "c" would be recorded as "Ctrl+C". A key
            // shared by several sections enters the set once.
            take(QKeySequence(QStringLiteral("Ctrl+") + key.toUpper()));
        }
    }
    // Added by hand because the loop above builds sequences with Ctrl alone.
    take(QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    // Proves that the popover's entries were really gathered; with an empty set the loop below
    // would pass without checking anything.
    ASSERT_TRUE(taken.contains(QStringLiteral("Ctrl+N")));
    for (const QString& key : taken) {
        EXPECT_TRUE(keys.contains(key)) << key.toStdString() << " is missing from the guide's keys";
    }
}

} // namespace
} // namespace tessaro::app
