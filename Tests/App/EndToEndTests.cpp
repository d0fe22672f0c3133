/*
 * Runs the whole application inside one test: start() gets a command line and blocks in the event
 * loop, while a timer set up beforehand plays the user from within. On each tick the timer reads
 * the window's state and takes at most one step, so loading and dialogs may last as long as they
 * need. What the steps see is stored in local variables and compared once start() has returned.
 * The helpers find widgets and operate them; the order of events is held by the step variable
 * alone.
 */
#include "Project/ProjectWorkspaceEditor.h"
#include "Services/AppLocalization.h"
#include "Tessaro/Common/PanelMenuButton.h"
#include "Tessaro/Session/SourceMenu.h"
#include "Tessaro/Setlists/SetlistChooser.h"
#include "Tessaro/Setlists/SetlistChooserTable.h"
#include "Tessaro/Setlists/SoundTile.h"
#include "Tessaro/Setlists/SourceSetlistPanel.h"
#include "Tessaro/Setlists/TargetSetlistPanel.h"
#include "Tessaro/Shell/TessaroApp.h"
#include "Tessaro/Shell/WorkspaceFilePanel.h"
#include "Tessaro/Shell/WorkspaceStatusBar.h"
#include "Tessaro/Shell/WorkspaceWindow.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/PCGFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;

// Scans the top-level widgets because start() creates the window and hands no pointer to the test.
// A window that is not shown yet counts as absent, so null just means trying again on the next
// tick.
WorkspaceWindow* openWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<WorkspaceWindow*>(widget); window && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

// The visible file dialog of the window, if one is open.
QFileDialog* openFileDialog(WorkspaceWindow& window) {
    for (QFileDialog* dialog :
         window.findChildren<QFileDialog*>(QString::fromLatin1(WorkspaceFilePanel::objectName))) {
        // Two dialogs are opened during the run, so a hidden one that is still a child of the
        // window must not be taken for the current one.
        if (dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// "Quelle" → "Quelle öffnen …", as a user does.
void askForASource(WorkspaceWindow& window) {
    QTest::mouseClick(&window.sourcePanel().sourceMenu().button(), Qt::LeftButton);
    QPushButton* open = window.sourcePanel().sourceMenu().openButton();
    // A failed ASSERT leaves only this helper, not the test. The driver would still move on to its
    // dialog step and wait there until the timeout closes the window.
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton);
}

// Types `file` into the dialog's name field and accepts; false while no dialog is open yet.
bool choose(WorkspaceWindow& window, const fs::path& file) {
    QFileDialog* dialog = openFileDialog(window);
    if (dialog == nullptr) {
        return false;
    }
    // Only EXPECT works here, because the fatal ASSERT macros need a function that returns void.
    // That is why `name` gets its own null check below.
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Quelle öffnen …"));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    // This is the name field of the dialog that Qt draws itself; a native platform dialog has no
    // such child widget.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    EXPECT_NE(name, nullptr);
    if (name != nullptr) {
        name->setText(QString::fromStdString(file.string()));
    }
    // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
    // virtual, so the file dialog's own handling of the typed name still runs.
    static_cast<QDialog*>(dialog)->accept();
    return true;
}

TEST(Tessaro, OpensTwoSourcesThroughTheDialogAndSwitchesBackInTheSourceMenu) {
    test::CleanSettings cleanSettings;
    // The texts below are the German ones, whatever language the machine running the test prefers.
    QSettings(QStringLiteral("Tessaro"), QStringLiteral("Tessaro"))
        .setValue(QString::fromLatin1(AppLocalization::preferenceKey.data(),
                                      static_cast<qsizetype>(AppLocalization::preferenceKey.size())),
                  QStringLiteral("de"));
    // Kept in a variable because its path is inspected at the very end for a folder the app must
    // not have created.
    test::TemporaryDataHome dataHome;
    tessaro::test::TemporaryDirectory folder;
    const fs::path project = ProjectWorkspaceEditor::create(folder / "Konzert", "Konzert");
    const fs::path first = tessaro::test::PCGFixture::full().write(folder.path());
    // The second source differs in file name, setlist name and first slot name, so each value read
    // later tells which of the two is on display.
    tessaro::test::PCGFixture second = tessaro::test::PCGFixture::minimal();
    second.setSetlistName(0, "Zweite Liste").setSlotName(0, 0, "Orgel");
    const fs::path other = second.write(folder.path(), "Zweit.PCG");

    // argv needs writable characters that outlive start(), so the strings sit in a local array and
    // data() points into it. argc counts three; the null pointer behind them ends the array as in
    // a real main().
    std::string arguments[] = {"Tessaro", "--project", project.string()};
    char* argv[] = {arguments[0].data(), arguments[1].data(), arguments[2].data(), nullptr};
    int argc = 3;

    // Each value names what the driver waits for next. A step whose condition does not hold yet
    // stays put and is tried again on the next tick.
    enum class Step { project, firstDialog, firstSource, secondDialog, secondSource, switchedBack, done };
    Step step = Step::project;
    // Filled by the driver and read after start() has returned, when the widgets may be gone. If
    // the run stops early they stay empty and the comparisons fail.
    std::optional<fs::path> openedProject;
    QString firstStatus;
    QStringList secondView;
    QStringList menuRows;
    QStringList switchedView;
    QStringList targetSetlists;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        WorkspaceWindow* window = openWindow();
        if (window == nullptr || window->tasks().loading()) {
            return;
        }
        SourceSetlistPanel& panel = window->sourcePanel();
        switch (step) {
        case Step::project:
            if (window->project().project()) {
                openedProject = window->project().projectURL();
                askForASource(*window);
                step = Step::firstDialog;
            }
            return;
        case Step::firstDialog:
            if (choose(*window, first)) {
                step = Step::firstSource;
            }
            return;
        case Step::firstSource:
            // Accepting the dialog does not prove that the file was loaded; the step goes on only
            // when the source's path has become the chosen one.
            if (window->source().sourceURL() == first) {
                firstStatus = window->statusBar().statusLine().text();
                askForASource(*window);
                step = Step::secondDialog;
            }
            return;
        case Step::secondDialog:
            if (choose(*window, other)) {
                step = Step::secondSource;
            }
            return;
        case Step::secondSource:
            if (window->source().sourceURL() == other) {
                secondView = {panel.sourceTitle().text(), panel.setlistPicker().itemText(0),
                              panel.tile(0).nameText()};
                QTest::mouseClick(&panel.sourceMenu().button(), Qt::LeftButton);
                // The titles are gathered in a loop of their own before any row is clicked, since
                // the click switches the source and with it the row that is marked.
                for (BrowserSourceRow* row : panel.sourceMenu().rows()) {
                    menuRows << row->title();
                }
                // Back to the first source with a click on its row.
                for (BrowserSourceRow* row : panel.sourceMenu().rows()) {
                    // The row is matched by the full path in its tooltip, because the title
                    // carries a check mark whenever its source is the current one.
                    if (row->toolTip() == QString::fromStdString(first.string())) {
                        QTest::mouseClick(row, Qt::LeftButton);
                    }
                }
                step = Step::switchedBack;
            }
            return;
        case Step::switchedBack:
            if (window->source().sourceURL() == first) {
                // Both ends are read, entries 0 and 127 of the picker and tiles 0 and 15, so a
                // list that is cut short or shifted would show.
                switchedView = {panel.sourceTitle().text(), panel.setlistPicker().itemText(0),
                                panel.setlistPicker().itemText(127), panel.tile(0).nameText(),
                                panel.tile(15).nameText()};
                TargetSetlistPanel& target = window->targetPanel();
                QTest::mouseClick(&target.chooser().button(), Qt::LeftButton);
                // Without a table the list stays empty, and the size check after the run reports
                // it.
                if (SetlistChooserTable* table = target.chooser().table()) {
                    for (int row = 0; row < table->rows().rowCount(); ++row) {
                        targetSetlists << table->rows().index(row, 0).data().toString();
                    }
                }
                target.chooser().closePopover();
                // Set before the window closes, so a tick that still arrives does nothing. Closing
                // the last window is what lets start() return.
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
    QTimer::singleShot(60000, [] { QApplication::closeAllWindows(); });

    // The driver runs inside this call, so its lambda can hold the locals by reference.
    EXPECT_EQ(start(argc, argv), 0);

    EXPECT_EQ(step, Step::done);
    EXPECT_EQ(openedProject, project);
    // 16.384 is 128 × 128 with the German thousands separator.
    EXPECT_EQ(firstStatus, QStringLiteral("16.384 Slots geladen. Quelle bleibt unverändert."));
    EXPECT_EQ(secondView, (QStringList{QStringLiteral("Zweit"), QStringLiteral("000 \u00B7 Zweite Liste"),
                                       QStringLiteral("Orgel")}));
    // The rows were read while the second source was current, so it leads the list and bears the
    // check mark.
    EXPECT_EQ(menuRows, (QStringList{QStringLiteral("Zweit.PCG \u2713"), QStringLiteral("Fixture.PCG")}));
    EXPECT_EQ(switchedView, (QStringList{QStringLiteral("Fixture"), QStringLiteral("000 \u00B7 Live 000"),
                                         QStringLiteral("127 \u00B7 Live 127"), QStringLiteral("S000-000"),
                                         QStringLiteral("S000-015")}));
    // Fatal on purpose: front() and back() must not be called on an empty list.
    ASSERT_EQ(targetSetlists.size(), 128);
    EXPECT_EQ(targetSetlists.front(), QStringLiteral("000 \u00B7 Konzert"));
    EXPECT_EQ(targetSetlists.back(), QStringLiteral("127 \u00B7 Init Set List"));
    EXPECT_FALSE(fs::exists(dataHome.path() / "Tessaro")); // the named project, not the default
}

} // namespace
} // namespace tessaro::app
