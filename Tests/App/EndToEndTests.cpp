#include "Project/ProjectWorkspaceEditor.h"
#include "Tessaro/TessaroApp.h"
#include "Tessaro/Views/PanelMenuButton.h"
#include "Tessaro/Views/SourceMenu.h"
#include "Tessaro/Views/SourceSetlistPanel.h"
#include "Tessaro/Views/WorkspaceFilePanel.h"
#include "Tessaro/Views/WorkspaceStatusBar.h"
#include "Tessaro/Views/WorkspaceWindow.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/PCGFixture.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;

WorkspaceWindow* openWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<WorkspaceWindow*>(widget); window && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

TEST(Tessaro, StartsOnTheNamedProjectOpensASourceThroughTheDialogAndReportsIt) {
    test::CleanSettings cleanSettings;
    test::TemporaryDataHome dataHome;
    tessaro::test::TemporaryDirectory folder;
    const fs::path project = ProjectWorkspaceEditor::create(folder / "Konzert", "Konzert");
    const fs::path pcg = tessaro::test::PCGFixture::full().write(folder.path());

    std::string arguments[] = {"Tessaro", "--project", project.string()};
    char* argv[] = {arguments[0].data(), arguments[1].data(), arguments[2].data(), nullptr};
    int argc = 3;

    enum class Step { waitingForProject, waitingForDialog, waitingForSource, done };
    Step step = Step::waitingForProject;
    std::optional<fs::path> openedProject;
    QString statusShown;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        WorkspaceWindow* window = openWindow();
        if (window == nullptr || window->tasks().loading()) {
            return;
        }
        switch (step) {
        case Step::waitingForProject:
            if (window->project().project()) {
                openedProject = window->project().projectURL();
                window->sourcePanel().sourceMenu().button().click();
                window->sourcePanel().sourceMenu().openButton()->click();
                step = Step::waitingForDialog;
            }
            return;
        case Step::waitingForDialog:
            if (auto* dialog =
                    window->findChild<QFileDialog*>(QString::fromLatin1(WorkspaceFilePanel::objectName));
                dialog && dialog->isVisible()) {
                EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Quelle öffnen …"));
                EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
                // Typed into the file name field, as a user does; then "Öffnen".
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(name, nullptr);
                name->setText(QString::fromStdString(pcg.string()));
                static_cast<QDialog*>(dialog)->accept();
                step = Step::waitingForSource;
            }
            return;
        case Step::waitingForSource:
            if (window->source().sourceURL()) {
                statusShown = window->statusBar().statusLine().text();
                step = Step::done;
                window->close();
            }
            return;
        case Step::done:
            return;
        }
    });
    driver.start(20);
    // Should anything hang, the window still closes and the failures below say where it stopped.
    QTimer::singleShot(30000, [] { QApplication::closeAllWindows(); });

    EXPECT_EQ(start(argc, argv), 0);

    EXPECT_EQ(step, Step::done);
    EXPECT_EQ(openedProject, project);
    EXPECT_EQ(statusShown, QStringLiteral("16384 Slots geladen. Quelle bleibt unverändert."));
    EXPECT_FALSE(fs::exists(dataHome.path() / "Tessaro")); // the named project, not the default
}

} // namespace
} // namespace tessaro::app
