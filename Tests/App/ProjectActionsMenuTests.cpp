#include "Tessaro/Views/PanelMenuButton.h"
#include "Tessaro/Views/ProjectActionsMenu.h"
#include "Tessaro/Views/StudioPopover.h"
#include "Tessaro/Views/TargetSetlistPanel.h"
#include "Tessaro/Views/WorkspaceFilePanel.h"
#include "Tessaro/Views/WorkspaceWindow.h"
#include "Tests/App/AppTestSupport.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

using test::waitFor;

class ProjectActionsMenuTest : public ::testing::Test {
protected:
    test::CleanSettings cleanSettings;
    tessaro::test::TemporaryDirectory data;
    AppSettings settings;
    WorkspaceExitRegistry exits;
    WorkspaceWindow window{{"Tessaro"}, settings, exits, data.path()};

    void SetUp() override {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(
            waitFor([this] { return window.project().project().has_value() && !window.tasks().loading(); }));
    }

    ProjectActionsMenu& menu() { return window.projectActions(); }

    StudioPopover& openPopover() {
        QTest::mouseClick(&menu().button(), Qt::LeftButton);
        EXPECT_TRUE(waitFor([this] { return menu().popover() != nullptr && menu().popover()->isVisible(); }));
        return *menu().popover();
    }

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
    QTest::qWait(20);
    EXPECT_EQ(window.tasks().status(), status);
    EXPECT_EQ(window.project().projectURL(), project);
}

TEST_F(ProjectActionsMenuTest, TheMenuRestsWhileWorkRuns) {
    test::Gate gate;
    window.tasks().run<int>(
        QStringLiteral("blocked"), TaskRunner::Cancellation::runsToEnd,
        [&gate] {
            gate.wait();
            return 0;
        },
        [](TaskOutcome<int>) {});
    EXPECT_FALSE(menu().button().isEnabled());
    menu().showPopover();
    EXPECT_EQ(menu().popover(), nullptr);
    gate.open();
    ASSERT_TRUE(waitFor([this] { return !window.tasks().loading(); }));
    EXPECT_TRUE(menu().button().isEnabled());
}

TEST_F(ProjectActionsMenuTest, ClearingAsksFirstAndStartsANewSetInTheSameFile) {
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
    EXPECT_EQ(window.project().undoProjects().size(), 1u);
    EXPECT_TRUE(window.tasks().status().startsWith(QStringLiteral("Set entfernt.")));
}

} // namespace
} // namespace tessaro::app
