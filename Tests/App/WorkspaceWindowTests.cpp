/*
 * Drives the whole workspace window as a user would, from its first showing to its close, with
 * real settings, project files and background tasks in temporary folders. Most tests show the
 * window, wait until the project is loaded and no task runs, act through widgets or controllers,
 * and then poll, because results arrive through the event loop. Gates and a project lock held from
 * another thread fix the moment at which a close meets running work. What was saved is read back
 * from disk, not from the window. A few tests cover single widgets: tiles, the tile grid and the
 * page control.
 */
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Tessaro/Common/BusyIndicator.h"
#include "Tessaro/Common/PanelMenuButton.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Session/InterfaceLocale.h"
#include "Tessaro/Session/SourceMenu.h"
#include "Tessaro/Setlists/PageRangeControl.h"
#include "Tessaro/Setlists/SlotTileGrid.h"
#include "Tessaro/Setlists/SoundTile.h"
#include "Tessaro/Setlists/SourceSetlistPanel.h"
#include "Tessaro/Setlists/TargetSetlistPanel.h"
#include "Tessaro/Shell/LanguagePicker.h"
#include "Tessaro/Shell/ProjectSourcesPanel.h"
#include "Tessaro/Shell/WorkspaceBrand.h"
#include "Tessaro/Shell/WorkspaceFilePanel.h"
#include "Tessaro/Shell/WorkspaceSidebar.h"
#include "Tessaro/Shell/WorkspaceStatusBar.h"
#include "Tessaro/Shell/WorkspaceToolbar.h"
#include "Tessaro/Shell/WorkspaceWindow.h"
#include "Tessaro/Workspace/WorkspaceSheets.h"
#include "Tests/App/ShownTexts.h"
#include "Tests/App/WindowTestSupport.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SourceFolderFixture.h"

#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <thread>

namespace tessaro::app {
namespace {

using test::Gate;
using test::waitFor;

// Compared character for character with the status line after a close or a quit has met running
// work, so a change of the window's wording has to be made here too.
const QString kExitWaits =
    QStringLiteral("Laufender Vorgang wird beendet. Anschließend wird das Schließen fortgesetzt.");

// Holds the project's lock from another thread until released, so that a commit waits behind it and a
// close lands before the commit; holds nothing when `hold` is false.
class ProjectLockHold {
public:
    ProjectLockHold(const std::filesystem::path& document, bool hold) {
        // The thread stays default constructed and is not joinable, so release() later opens a
        // gate nobody waits on and skips the join.
        if (!hold) {
            return;
        }
        // `document` is copied into the thread, while the gates are reached through `this`; the
        // object must therefore stay at its address while the thread runs.
        holder_ = std::thread([this, document] {
            ProjectRepository::withLock(document, [this](const std::filesystem::path&) {
                locked_.open();
                release_.wait();
            });
        });
        // Returns once the lock is really held. Without this wait the test could start its commit
        // before the other thread had taken the lock.
        locked_.wait();
    }
    // Also covers a test that a failed ASSERT leaves early: destroying a std::thread that is still
    // joinable would end the whole test program.
    ~ProjectLockHold() { release(); }
    ProjectLockHold(const ProjectLockHold&) = delete;
    ProjectLockHold& operator=(const ProjectLockHold&) = delete;

    // May be called repeatedly. closeDuringWork calls it and the destructor calls it again; after
    // the first join the thread is no longer joinable.
    void release() {
        release_.open();
        if (holder_.joinable()) {
            holder_.join();
        }
    }

private:
    // Both gates are declared before the thread, so they are destroyed after it.
    Gate locked_;
    Gate release_;
    std::thread holder_;
};

// Closes the window while its work runs: the close waits, saying so, and ends once the work ended; the
// lock is let go meanwhile so that a held commit can run. True when the window closed.
template <typename Window>
bool closeDuringWork(Window& window, ProjectLockHold& lock) {
    // The refused close is remembered by the window: nobody calls close() again here, yet the wait
    // below expects the window to go.
    EXPECT_FALSE(window.close());
    EXPECT_EQ(window.statusBar().statusLine().text(), kExitWaits);
    // The lock is released after this wait, whichever way it ended, so a timeout does not leave
    // the holder thread blocked.
    const bool closed = waitFor([&] { return !window.isVisible(); });
    lock.release();
    return closed;
}

class WorkspaceWindowTest : public ::testing::Test {
protected:
    // The order of the members matters. The window is given the settings, the exit registry and
    // the data folder, so it comes last and is destroyed first.
    test::CleanSettings cleanSettings;
    tessaro::test::TemporaryDirectory data;
    AppSettings settings;
    WorkspaceExitRegistry exits;
    WorkspaceWindow window{{"Tessaro"}, settings, exits, data.path()};

    void showAndLoad() {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Both conditions are needed: the project can already be there while a task that belongs
        // to the opening is still running.
        ASSERT_TRUE(
            waitFor([this] { return window.project().project().has_value() && !window.tasks().loading(); }));
    }

    // Keeps the window's work running until `gate` opens.
    void blockWith(Gate& gate, TaskRunner::Cancellation cancellation = TaskRunner::Cancellation::runsToEnd) {
        // With runsToEnd, the default, a close does not interrupt the work, so the test has to
        // open the gate itself. The work refers to `gate`, which must live until the work has
        // ended.
        window.tasks().run<int>(
            QStringLiteral("blocked"), cancellation,
            [&gate] {
                gate.waitCancellably();
                return 0;
            },
            [](TaskOutcome<int>) {});
    }

    // Returns null until the window has asked for the first time, so callers test the pointer
    // before they ask whether it is visible.
    QMessageBox* unsavedChangesAlert() const {
        return window.findChild<QMessageBox*>(QStringLiteral("unsavedChangesAlert"));
    }
};

TEST_F(WorkspaceWindowTest, OpensTheShellAtItsDefaultSizeAndLoadsTheProjectWhenShown) {
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tessaro"));
    // Size, icon and summary are checked before showAndLoad, which shows that they do not depend
    // on a loaded project.
    EXPECT_EQ(window.size(), QSize(WorkspaceWindow::kDefaultWidth, WorkspaceWindow::kDefaultHeight));
    EXPECT_EQ(window.minimumSize(), QSize(WorkspaceWindow::kMinimumWidth, WorkspaceWindow::kMinimumHeight));
    EXPECT_FALSE(window.windowIcon().isNull());
    EXPECT_EQ(window.sidebar().summaryText(), QStringLiteral("Setlists: 0\nGesicherte Quellen: 0"));
    EXPECT_FALSE(window.project().project()); // nothing is read before the window shows

    showAndLoad();
    // The data folder starts empty, so the 128 set lists come from the default project that
    // showing the window sets up under Tessaro/project.json.
    EXPECT_EQ(window.sidebar().summaryText(), QStringLiteral("Setlists: 128\nGesicherte Quellen: 0"));
    EXPECT_EQ(window.project().projectURL(), data / "Tessaro" / "project.json");
    EXPECT_EQ(window.statusBar().statusLine().text(),
              QStringLiteral("PCG-Datei öffnen, um Setlists schreibgeschützt zu durchsuchen."));
}

TEST_F(WorkspaceWindowTest, SidebarListsTheSevenSectionsAndOffersEachWithItsPage) {
    showAndLoad();
    const std::vector<std::pair<WorkspaceSection, QString>> titles = {
        {WorkspaceSection::setlists, "Setlists"},      {WorkspaceSection::programs, "Programs"},
        {WorkspaceSection::combis, "Combis"},          {WorkspaceSection::drumkits, "Drumkits"},
        {WorkspaceSection::waveSequences, "WaveSeq"},  {WorkspaceSection::samples, "Samples"},
        {WorkspaceSection::settings, "Einstellungen"},
    };
    for (const auto& [section, title] : titles) {
        const QPushButton& row = window.sidebar().row(section);
        EXPECT_EQ(row.text(), title);
        EXPECT_TRUE(row.isEnabled()) << title.toStdString();
        EXPECT_TRUE(row.toolTip().isEmpty()) << title.toStdString();
        // The set lists are the section chosen at the start; each of the other six rows has to be
        // unchecked.
        EXPECT_EQ(row.isChecked(), section == WorkspaceSection::setlists) << title.toStdString();
    }
    // 24 is the number of rows in the language picker, so adding or removing a row there means
    // changing the number here.
    EXPECT_EQ(window.sidebar().languagePicker().list().count(), 24);
    EXPECT_EQ(window.sidebar().languagePicker().selection(), QStringLiteral("system"));
}

TEST_F(WorkspaceWindowTest, StatusBarTurnsBusyWhileWorkRunsAndItsCancelButtonStopsTheWork) {
    showAndLoad();
    WorkspaceStatusBar& bar = window.statusBar();
    EXPECT_FALSE(bar.busyIndicator().isVisible());
    EXPECT_FALSE(bar.cancelButton().isVisible());

    // No one opens this gate. The click on the cancel button is what ends the work's wait.
    Gate never;
    std::optional<TaskOutcome<int>> outcome;
    window.tasks().run<int>(
        QStringLiteral("export"), TaskRunner::Cancellation::allowed,
        [&never] {
            never.waitCancellably();
            return 0;
        },
        [&](TaskOutcome<int> result) {
            outcome = std::move(result);
            window.tasks().setStatus(QStringLiteral("Export abgebrochen."));
        });
    // Checked directly after run, without polling: the bar turns busy and the controls lock within
    // the call, before the event loop runs again.
    EXPECT_TRUE(bar.busyIndicator().isVisible());
    EXPECT_TRUE(bar.cancelButton().isVisible());
    EXPECT_EQ(bar.cancelButton().text(), QStringLiteral("Abbrechen"));
    EXPECT_FALSE(window.sidebar().row(WorkspaceSection::setlists).isEnabled());
    EXPECT_FALSE(window.sourcePanel().sourceMenu().button().isEnabled());

    QTest::mouseClick(&bar.cancelButton(), Qt::LeftButton);
    // `outcome` is filled by the completion callback, so once it has a value the work is over and
    // the callback has run.
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_TRUE(outcome->cancelled);
    EXPECT_FALSE(bar.busyIndicator().isVisible());
    EXPECT_FALSE(bar.cancelButton().isVisible());
    // The callback sets this text itself; the end of the task must not replace it with another
    // message.
    EXPECT_EQ(bar.statusLine().text(), QStringLiteral("Export abgebrochen."));
    EXPECT_TRUE(window.sourcePanel().sourceMenu().button().isEnabled());
}

TEST_F(WorkspaceWindowTest, SourcePanelShowsEmptyTilesWhileNoSourceIsOpen) {
    showAndLoad();
    SourceSetlistPanel& panel = window.sourcePanel();
    // With no source open the picker still has one row, a placeholder with the same words as the
    // title.
    ASSERT_EQ(panel.setlistPicker().count(), 1);
    EXPECT_EQ(panel.setlistPicker().itemText(0), QStringLiteral("Keine Quelle geöffnet"));
    EXPECT_EQ(panel.sourceTitle().text(), QStringLiteral("Keine Quelle geöffnet"));
    EXPECT_EQ(panel.sourceMenu().button().text(), QStringLiteral("Quelle"));
    for (int index = 0; index < 16; ++index) {
        EXPECT_TRUE(panel.tile(index).content().empty);
        EXPECT_EQ(panel.tile(index).nameText(), QStringLiteral("Freier Platz"));
    }
    // The range is written with an en dash, given here as an escape; a plain hyphen would not
    // match.
    EXPECT_EQ(panel.pager().rangeText(), QStringLiteral("0\u201315"));
}

TEST_F(WorkspaceWindowTest, BrandTurnsCompactBelow1120PixelsOfToolbar) {
    window.show();
    // 1119 and 1120 are the two sides of the limit. The toolbar gets its new width through the
    // event loop, so each step waits for the width before it reads the brand.
    window.resize(1119, 700);
    ASSERT_TRUE(waitFor([&] { return window.toolbar().width() == 1119; }));
    EXPECT_TRUE(window.toolbar().brand().compact());
    window.resize(1120, 700);
    ASSERT_TRUE(waitFor([&] { return window.toolbar().width() == 1120; }));
    EXPECT_FALSE(window.toolbar().brand().compact());
}

TEST_F(WorkspaceWindowTest, ClosingAnIdleWindowClosesIt) {
    showAndLoad();
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
}

TEST_F(WorkspaceWindowTest, ClosingDuringWorkKeepsTheWindowUntilTheWorkHasEnded) {
    showAndLoad();
    Gate gate;
    // The work runs to its end here, so the window has to stay until the gate opens below.
    blockWith(gate);

    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.statusBar().statusLine().text(), kExitWaits);
    EXPECT_FALSE(window.close()); // a second close replaces the first; the window closes once

    gate.open();
    ASSERT_TRUE(waitFor([&] { return !window.isVisible(); }));
}

TEST_F(WorkspaceWindowTest, ClosingWithUnsavedValuesAsksAndCancelKeepsTheWindow) {
    showAndLoad();
    bool dirty = true;
    // The three callbacks in order: whether the editor holds unsaved values, save and then
    // continue with the function given, and discard. Discarding is the one that clears `dirty`, so
    // the flag shows which answer was carried out.
    window.guard().registerEditor(EditorRole::slotInspector,
                                  {[&dirty] { return dirty; },
                                   [](std::function<void()> afterSave) { afterSave(); },
                                   [&dirty] { dirty = false; }});
    // close() returns before the question is on screen, hence the wait for the alert.
    EXPECT_FALSE(window.close());
    ASSERT_TRUE(
        waitFor([&] { return unsavedChangesAlert() != nullptr && unsavedChangesAlert()->isVisible(); }));
    QMessageBox* alert = unsavedChangesAlert();
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Ungespeicherte Änderungen"));
    EXPECT_EQ(alert->text(), QStringLiteral("Ungespeicherte Änderungen"));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("Sollen die geänderten Slot-, Klang- oder Setlist-Einstellungen vor dem "
                             "Verlassen gespeichert werden?"));
    QStringList buttons;
    for (QAbstractButton* button : alert->buttons()) {
        buttons << button->text();
    }
    // The order of buttons in a message box depends on the platform's style, so the texts are
    // sorted before they are compared.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Abbrechen", "Speichern", "Verwerfen"}));

    QAbstractButton* cancel = nullptr;
    for (QAbstractButton* button : alert->buttons()) {
        if (button->text() == QStringLiteral("Abbrechen")) {
            cancel = button;
        }
    }
    QTest::mouseClick(cancel, Qt::LeftButton);
    // Polling cannot prove that nothing happens. The fixed wait gives a close that went on in
    // spite of "Abbrechen" the time to show itself.
    QTest::qWait(100);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(dirty);
    // Cancelling also drops the close that was waiting for the answer. If it stayed pending, a
    // later save or discard could close the window unasked.
    EXPECT_FALSE(window.guard().hasPendingAction());

    // Asked again, "Verwerfen" closes once the question is gone.
    EXPECT_FALSE(window.close());
    ASSERT_TRUE(
        waitFor([&] { return unsavedChangesAlert() != nullptr && unsavedChangesAlert()->isVisible(); }));
    for (QAbstractButton* button : unsavedChangesAlert()->buttons()) {
        if (button->text() == QStringLiteral("Verwerfen")) {
            QTest::mouseClick(button, Qt::LeftButton);
            break;
        }
    }
    ASSERT_TRUE(waitFor([&] { return !window.isVisible(); }));
    EXPECT_FALSE(dirty);
}

TEST_F(WorkspaceWindowTest, QuittingAsksTheWindowThatIsStillWorking) {
    showAndLoad();
    // Showing the window is enough to have it in the registry; the test does not add it.
    EXPECT_TRUE(exits.contains(&window));
    Gate gate;
    blockWith(gate);
    bool terminatedAgain = false;
    // The registry refuses for now and keeps the action. It runs the action once the work has
    // ended, and a new request then gets terminateNow because nothing is left to wait for.
    EXPECT_EQ(exits.requestTermination([&terminatedAgain] { terminatedAgain = true; }),
              WorkspaceExitRegistry::Reply::terminateCancel);
    EXPECT_EQ(window.statusBar().statusLine().text(), kExitWaits);
    gate.open();
    ASSERT_TRUE(waitFor([&] { return terminatedAgain; }));
    EXPECT_EQ(exits.requestTermination([] {}), WorkspaceExitRegistry::Reply::terminateNow);
}

// Sound stops as soon as the close meets the work, and again when the window goes.
TEST_F(WorkspaceWindowTest, ClosingDuringWorkCancelsItAndStopsSoundAtOnceAndAtShutdown) {
    showAndLoad();
    int stops = 0;
    // The hook is called twice: once inside the refused close, when the work is still ending, and
    // once more when the window really closes.
    window.addStopHook([&stops] { ++stops; });
    Gate gate; // never opened: only the cancel ends the work
    bool cancelled = false;
    window.tasks().run<int>(
        QStringLiteral("blocked"), TaskRunner::Cancellation::allowed,
        [&gate] {
            gate.waitCancellably();
            return 0;
        },
        [&cancelled](TaskOutcome<int> outcome) { cancelled = outcome.cancelled; });

    EXPECT_FALSE(window.close());
    EXPECT_EQ(stops, 1);
    ASSERT_TRUE(waitFor([&] { return !window.isVisible(); }));
    // The outcome tells that the work was cancelled. Since the gate stays shut, a close that
    // merely waited would not end at all.
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(stops, 2);
}

// Fills a sheet with one label of `text`.
SheetView labelSheet(const char* text) {
    // The returned function keeps the pointer and not a copy of the text, so pass string literals
    // or text that outlives the registration. The label belongs to the sheet and goes with it.
    return [text](QDialog& sheet) {
        auto* label = new QLabel(QString::fromUtf8(text), &sheet);
        label->setObjectName(QStringLiteral("sheetText"));
    };
}

// The sheets of `window` that are shown now.
std::vector<QDialog*> shownSheets(const WorkspaceWindow& window) {
    std::vector<QDialog*> shown;
    // The search by object name also finds dialogs that are closed but not yet deleted, so the
    // visible ones are picked out here.
    for (QDialog* dialog : window.findChildren<QDialog*>(QStringLiteral("workspaceSheet"))) {
        if (dialog->isVisible()) {
            shown.push_back(dialog);
        }
    }
    return shown;
}

QString sheetText(const QDialog* sheet) {
    // The label is used without a null check; call this with sheets whose view came from
    // labelSheet.
    return sheet->findChild<QLabel*>(QStringLiteral("sheetText"))->text();
}

TEST_F(WorkspaceWindowTest, ASecondSheetWaitsUntilTheFirstHasClosed) {
    showAndLoad();
    // Both views are registered before the first request, so that the presenter's sheets have
    // content when they open.
    window.sheets().registerView(WorkspaceSheet::libraryConflict, labelSheet("Konflikt"));
    window.sheets().registerView(WorkspaceSheet::programChange, labelSheet("Programmwechsel"));
    window.presenter().present(WorkspaceSheet::programChange, {QStringLiteral("change"), {}});
    window.presenter().present(WorkspaceSheet::libraryConflict, {QStringLiteral("conflict"), {}});

    ASSERT_TRUE(waitFor([&] { return shownSheets(window).size() == 1; }));
    QDialog* first = shownSheets(window).front();
    EXPECT_EQ(sheetText(first), QStringLiteral("Programmwechsel"));
    EXPECT_EQ(first->windowModality(), Qt::WindowModal);
    // Leaves time for a second sheet to appear wrongly beside the first.
    QTest::qWait(50);
    EXPECT_EQ(shownSheets(window).size(), 1u);

    first->reject();
    // The number alone would not do: until the first dialog is hidden there is also exactly one
    // sheet, but with the old text.
    ASSERT_TRUE(waitFor([&] {
        const auto shown = shownSheets(window);
        return shown.size() == 1 && sheetText(shown.front()) == QStringLiteral("Konflikt");
    }));
    EXPECT_EQ(window.presenter().openSheet(), WorkspaceSheet::libraryConflict);
    // Rejecting the dialog went back to the presenter, which gave up the item; otherwise the sheet
    // would still count as requested.
    EXPECT_FALSE(window.presenter().item(WorkspaceSheet::programChange));

    // Closed by the presenter (a jump), the dialog goes as well.
    window.presenter().close(WorkspaceSheet::libraryConflict);
    EXPECT_TRUE(waitFor([&] { return shownSheets(window).empty(); }));
}

// The window and its sheets take the interface language's locale and its direction: Arabic lays them out
// right to left, every other language left to right, whatever direction Qt's own texts set for the
// application.
TEST_F(WorkspaceWindowTest, WindowAndSheetsTakeTheInterfaceLocaleAndItsDirection) {
    // The language code "cnr-Latn" is mapped to the locale "sr-Latn-ME". The window and its
    // toolbar take the new locale as soon as the setting changes, even before the window is shown.
    settings.setAppLanguage(QStringLiteral("cnr-Latn"));
    EXPECT_EQ(interfaceLocaleIdentifier(settings), QStringLiteral("sr-Latn-ME"));
    EXPECT_EQ(window.locale(), QLocale(QStringLiteral("sr-Latn-ME")));
    EXPECT_EQ(window.toolbar().locale(), QLocale(QStringLiteral("sr-Latn-ME")));

    // The layout direction belongs to the application and would leak into later tests. The
    // destructor puts it back even when an ASSERT leaves the test early.
    struct RestoreDirection {
        ~RestoreDirection() { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }
    } restore;
    settings.setAppLanguage(QStringLiteral("ar"));
    showAndLoad();
    EXPECT_EQ(window.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(window.sidebar().layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(window.targetPanel().layoutDirection(), Qt::RightToLeft);
    window.sheets().registerView(WorkspaceSheet::programChange, labelSheet("Programmwechsel"));
    window.presenter().present(WorkspaceSheet::programChange, {QStringLiteral("change"), {}});
    ASSERT_TRUE(waitFor([&] { return shownSheets(window).size() == 1; }));
    QDialog* sheet = shownSheets(window).front();
    EXPECT_EQ(sheet->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(sheet->locale(), QLocale(QStringLiteral("ar")));
    // The label was created without a direction of its own, so it shows that the contents of a
    // sheet inherit the sheet's direction.
    EXPECT_EQ(sheet->findChild<QLabel*>()->layoutDirection(), Qt::RightToLeft);
    sheet->reject();

    // Qt turns the whole application right to left once its Arabic texts are installed.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    // The application still runs right to left at this point. The window has to set its own
    // direction, because one that it merely inherited would stay right to left.
    settings.setAppLanguage(QStringLiteral("cnr-Latn"));
    EXPECT_EQ(window.layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(window.sidebar().layoutDirection(), Qt::LeftToRight);
}

TEST_F(WorkspaceWindowTest, TheExportButtonTellsWhetherEditorsHoldUnsavedValues) {
    QPushButton& exportButton = window.toolbar().exportButton();
    // Before the project is loaded there is nothing to save or export, so the mark is empty and
    // the button is disabled.
    EXPECT_EQ(window.toolbar().savedMark(), WorkspaceToolbar::SavedMark::none);
    EXPECT_TRUE(window.toolbar().savedMarkLabel().text().isEmpty());
    EXPECT_FALSE(exportButton.isEnabled());

    showAndLoad();
    EXPECT_EQ(exportButton.text(), QStringLiteral("Exportieren"));
    EXPECT_TRUE(exportButton.isEnabled());
    EXPECT_EQ(window.toolbar().savedMark(), WorkspaceToolbar::SavedMark::saved);
    // Just the end of the text is compared, which leaves room for whatever the label puts in front
    // of the word.
    EXPECT_TRUE(window.toolbar().savedMarkLabel().text().endsWith(QStringLiteral("Gespeichert")));

    bool dirty = true;
    // Registering an editor is enough to renew the mark. The save and discard callbacks are left
    // empty, since nothing in this test reaches them.
    window.guard().registerEditor(EditorRole::soundEditor, {[&dirty] { return dirty; }, {}, {}});
    EXPECT_EQ(window.toolbar().savedMark(), WorkspaceToolbar::SavedMark::unsaved);
    EXPECT_TRUE(window.toolbar().savedMarkLabel().text().endsWith(QStringLiteral("Ungespeichert")));
    dirty = false;
    // The guard cannot see the variable change; this call makes it ask the editor again.
    window.guard().noteEditorChange();
    EXPECT_EQ(window.toolbar().savedMark(), WorkspaceToolbar::SavedMark::saved);

    window.sheets().registerView(WorkspaceSheet::exportSheet, labelSheet("Export"));
    QTest::mouseClick(&exportButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return shownSheets(window).size() == 1; }));
    EXPECT_TRUE(window.presenter().showExport());
    shownSheets(window).front()->reject();
    // Closing the dialog has to clear the presenter's flag as well, or a second click on the
    // button would find the export already marked as shown.
    EXPECT_TRUE(waitFor([&] { return !window.presenter().showExport(); }));
}

TEST_F(WorkspaceWindowTest, StrgQAsksTheExitRegistry) {
    showAndLoad();
    Gate gate;
    blockWith(gate);
    window.activateWindow();
    // Keyboard shortcuts work in the active window, so the key press has to wait for the
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    // The blocked work makes the registry refuse the quit, which shows here as the waiting text.
    EXPECT_EQ(window.statusBar().statusLine().text(), kExitWaits);
    gate.open();
    // The work refers to the local gate, so the test waits for its end before the gate is
    // destroyed.
    ASSERT_TRUE(waitFor([&] { return !window.tasks().loading(); }));
}

TEST(WorkspaceExitRegistry, RunsAnActionOnlyOnceNoDialogIsOpen) {
    QObject context;
    bool dialogOpen = true;
    bool ran = false;
    // Nothing signals that `dialogOpen` has changed, so afterDialogs has to ask the function again
    // by itself until it returns false.
    WorkspaceExitRegistry::afterDialogs(
        &context, [&dialogOpen] { return dialogOpen; }, [&ran] { ran = true; });
    QTest::qWait(80);
    EXPECT_FALSE(ran);
    dialogOpen = false;
    ASSERT_TRUE(waitFor([&] { return ran; }));
}

TEST(SoundTile, ShowsNumberNameAndKindAsTheSlotAsks) {
    struct Case {
        SoundTileContent content;
        QString number;
        QString name;
        QString kind;
    };
    // The fields are number, name, kind, colour, selected and empty. Numbers are padded to three
    // digits, 5 to "005", but not cut, so 1234 stays whole. A missing name reads "Ohne Namen" on a
    // filled slot and "Freier Platz" on an empty one; an empty slot that has a name keeps it but
    // shows no kind.
    const std::vector<Case> cases = {
        {{5, "Warm Pad", "PROG", 3, false, false}, "005", "Warm Pad", "PROG"},
        {{127, "", "COMBI", 0, false, false}, "127", "Ohne Namen", "COMBI"},
        {{1234, "", "COMBI", 0, false, true}, "1234", "Freier Platz", ""},
        {{9, "Kept", "PROG", 0, true, true}, "009", "Kept", ""},
    };
    for (const Case& expected : cases) {
        SoundTile tile;
        tile.setContent(expected.content);
        EXPECT_EQ(tile.numberText(), expected.number);
        EXPECT_EQ(tile.nameText(), expected.name);
        EXPECT_EQ(tile.kindText(), expected.kind);
        EXPECT_EQ(tile.layoutDirection(), Qt::LeftToRight);
        EXPECT_GE(tile.minimumHeight(), 82);
        EXPECT_LE(tile.maximumHeight(), 86);
    }
}

// The ring of the grid's current cell lies beside the tile, at least 2 pixels of the accent colour all
// round, whatever colour the tile shows and whether it is selected (and outlined in the accent itself).
TEST(SlotTileGrid, TheRingReadsBesideEveryTileColour) {
    SlotTileGrid grid;
    grid.resize(640, 400);
    grid.show();
    grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    // The grid is active and gets the focus as if by Tab, the situation of a keyboard user; cell 5
    // then carries the ring.
    grid.setFocus(Qt::TabFocusReason);
    grid.setCurrentCell(5);
    const QColor accent = StudioTheme::accent();
    // 16 colours, each unselected and selected, make 32 pictures.
    for (int color = 0; color < 16; ++color) {
        for (const bool selected : {false, true}) {
            grid.tile(5).setContent(
                {5, QStringLiteral("Tile"), QStringLiteral("PROG"), color, selected, false});
            // The pixels are read below with the widget's own coordinates, which match the picture
            // at a device pixel ratio of 1.
            const QImage picture = grid.grab().toImage();
            const QRect tile = grid.tile(5).geometry();
            // Every pixel of a band 2 pixels wide, just outside the tile, apart from the corners.
            int accentPixels = 0;
            int band = 0;
            for (int y = tile.top() - 4; y <= tile.bottom() + 4; ++y) {
                for (int x = tile.left() - 4; x <= tile.right() + 4; ++x) {
                    // True beyond 2 pixels from the tile. Together with the limit of 4 below, the
                    // band is the third and fourth pixel out: for a left edge at x = 10, the
                    // columns 6 and 7.
                    const bool inRing = !QRect(tile).adjusted(-2, -2, 2, 2).contains(x, y);
                    // A corner pixel lies outside the tile in both directions; such pixels are
                    // left out of both counts.
                    const bool corner =
                        (x < tile.left() || x > tile.right()) && (y < tile.top() || y > tile.bottom());
                    if (inRing && !corner && QRect(tile).adjusted(-4, -4, 4, 4).contains(x, y)) {
                        ++band;
                        const QColor pixel = picture.pixelColor(x, y);
                        // The sum is compared first and the truth value is then added as 0 or 1.
                        // Differences of 20, 20 and 19 add up to 59 and count as accent; 20, 20
                        // and 20 do not.
                        accentPixels += std::abs(pixel.red() - accent.red()) +
                                            std::abs(pixel.green() - accent.green()) +
                                            std::abs(pixel.blue() - accent.blue()) <
                                        60;
                    }
                }
            }
            // Equal counts mean that no pixel of the band misses the accent colour.
            EXPECT_EQ(accentPixels, band) << "colour " << color << (selected ? ", selected" : "");
        }
    }
}

TEST(PageRangeControl, ShowsTheRangeAndAsksForNeighbouringPagesOnly) {
    PageRangeControl pager;
    std::vector<int> requested;
    QObject::connect(&pager, &PageRangeControl::pageRequested,
                     [&requested](int page) { requested.push_back(page); });
    // The first button leads to the page before and the second to the page after, in the order in
    // which the children are found.
    const auto buttons = pager.findChildren<QAbstractButton*>();
    ASSERT_EQ(buttons.size(), 2);

    EXPECT_EQ(pager.rangeText(), QStringLiteral("0\u201315"));
    EXPECT_FALSE(buttons[0]->isEnabled());
    EXPECT_EQ(pager.accessibleName(), QStringLiteral("Slotbereich 0 bis 15"));
    pager.setPage(7);
    // Page 7 begins at 7 * 16 = 112 and is the last one, so its forward button is off, just as the
    // back button is on page 0.
    EXPECT_EQ(pager.rangeText(), QStringLiteral("112\u2013127"));
    EXPECT_FALSE(buttons[1]->isEnabled());
    buttons[0]->click();
    pager.setPage(3);
    buttons[1]->click();
    // From page 7 the back button asks for 6, and from page 3 the forward button asks for 4. The
    // control reports the wish; the test sets the page itself through setPage.
    EXPECT_EQ(requested, (std::vector<int>{6, 4}));
}

// The window on its default project with a source of names "Slot 0" … "Slot 127" in set list 0.
class WorkingWindowTest : public WorkspaceWindowTest {
protected:
    std::filesystem::path pcg;

    void openSource() {
        showAndLoad();
        tessaro::test::PCGFixture fixture = tessaro::test::PCGFixture::minimal();
        // All 128 slots get a name that contains their number, so a test can tell from a stored
        // name which slot was taken.
        for (int slot = 0; slot < 128; ++slot) {
            fixture.setSlotName(0, slot, "Slot " + std::to_string(slot));
        }
        pcg = fixture.write(data.path(), "Abend.PCG");
        window.source().open(pcg, std::nullopt);
        ASSERT_TRUE(waitFor([this] { return window.source().sourceURL() && !window.tasks().loading(); }));
    }

    // Dereferences the project's path without a check, so the project has to be loaded first;
    // openSource sees to that.
    std::filesystem::path document() { return *window.project().projectURL(); }

    // The slots of every set list of the stored project.
    std::size_t storedSlots() {
        // Loads the project file afresh on each call, so the count covers what was committed and
        // not what the window merely shows.
        std::size_t count = 0;
        for (const DraftSetlist& setlist : ProjectStore::load(document()).draftSetlists) {
            count += setlist.slots.size();
        }
        return count;
    }

    // Null while no file dialog is open; the tests use this to notice both its opening and its
    // end.
    QFileDialog* fileDialog() const {
        return window.findChild<QFileDialog*>(QString::fromLatin1(WorkspaceFilePanel::objectName));
    }
};

TEST_F(WorkingWindowTest, ClosingDuringATakeOverKeepsAllOrNoneOfItAndSaysWhich) {
    openSource();
    // The empty target library is prepared first, so its status cannot follow the close.
    ASSERT_TRUE(waitFor([this] { return test::sourceSettled(window); }));
    // Once with the commit held up by another holder of the project's lock, so that the close lands
    // before it; once at whatever moment the close meets the work.
    for (const bool holdCommit : {true, false}) {
        SCOPED_TRACE(holdCommit ? "commit held" : "free run");
        // The first round closed the window. Its project is still loaded, so showing it again is
        // enough.
        if (!holdCommit) {
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        }
        // Selects the slots of all pages, not just of the page shown, which is where the 128 below
        // come from.
        window.source().selectSourcePage(SelectionScope::all, false);
        // The lock is taken before the take-over starts; taken later, it might find the commit
        // already done.
        ProjectLockHold lock(document(), holdCommit);
        // Created anew in each round, so the last text recorded belongs to this take-over.
        QSignalSpy statuses(&window.tasks(), &TaskRunner::statusChanged);
        window.setlists().addSelectedSlot();
        ASSERT_TRUE(window.tasks().loading());

        ASSERT_TRUE(closeDuringWork(window, lock));

        // The window closes after its work has ended, so the stored count is final here.
        const std::size_t kept = storedSlots();
        const QString told = test::statusTexts(statuses).last();
        // In the free run the close may win or lose the race. Either result is allowed, but the
        // message must fit it: 0 slots with the cancelled text or 128 with the saved one.
        if (holdCommit || kept == 0) {
            EXPECT_EQ(kept, 0u);
            EXPECT_EQ(told, QStringLiteral("Übernahme abgebrochen; keine Slots übernommen."));
        } else {
            EXPECT_EQ(kept, 128u);
            EXPECT_EQ(told, QStringLiteral("128 Slots und Quellversion gesichert. Klangabhängigkeiten "
                                           "werden beim Export geprüft."));
        }
    }
}

// In an English window every line the take-over shows, its progress included, reads English.
TEST_F(WorkingWindowTest, AnEnglishWindowTellsOfATakeOverWithoutAGermanWord) {
    const test::ChosenLanguage english(AppLanguage::en);
    openSource();
    ASSERT_TRUE(waitFor([this] { return test::sourceSettled(window); }));
    QStringList shown;
    // The text is taken from the widgets and not from the signals, so the test judges what a user
    // can read.
    QObject::connect(&window.tasks(), &TaskRunner::statusChanged, &window,
                     [&] { shown << window.statusBar().statusLine().text(); });
    QObject::connect(&window.tasks(), &TaskRunner::progressChanged, &window,
                     [&] { shown << window.statusBar().progressBar().text(); });
    window.source().selectSourcePage(SelectionScope::all, false);
    window.setlists().addSelectedSlot();
    ASSERT_TRUE(waitFor([&] { return !window.tasks().loading(); }));

    // Without a single recorded text the loop below would pass without having checked anything.
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(window.statusBar().statusLine().text(),
              QStringLiteral(
                  "128 Slots and their source version saved. Sound dependencies are checked on export."));
    for (const QString& text : shown) {
        EXPECT_TRUE(test::germanIn(text, AppLanguage::en).empty()) << text.toStdString();
    }
}

TEST_F(WorkingWindowTest, StatusBarShowsHowFarATakeOverIs) {
    openSource();
    WorkspaceStatusBar& bar = window.statusBar();
    EXPECT_FALSE(bar.progressBar().isVisible());
    Gate never;
    // Blocked work keeps the runner loading while the progress is set by hand; it is cancellable
    // so that the call further down can end it.
    blockWith(never, TaskRunner::Cancellation::allowed);
    const auto describe = [](std::size_t done, std::size_t total) {
        return QStringLiteral("%1 von %2 Slots").arg(done).arg(total);
    };
    // progressObserver turns a function that words the progress into one that takes the done and
    // total counts, here 37 of 128.
    window.tasks().progressObserver(describe)(37, 128);
    ASSERT_TRUE(waitFor([&] { return bar.progressBar().isVisible(); }));
    EXPECT_EQ(bar.progressBar().value(), 37);
    EXPECT_EQ(bar.progressBar().maximum(), 128);
    EXPECT_EQ(bar.progressBar().text(), QStringLiteral("37 von 128 Slots"));
    window.tasks().cancelWorkspaceTasks();
    ASSERT_TRUE(waitFor([&] { return !window.tasks().loading(); }));
    // The bar hides when the work ends, even though its progress had stopped at 37 of 128.
    EXPECT_FALSE(bar.progressBar().isVisible());
}

TEST_F(WorkingWindowTest, ATakeOverCountsTheSourceFilesItArchivesBeforeItsSlots) {
    openSource();
    QStringList shown;
    QObject::connect(&window.tasks(), &TaskRunner::progressChanged, &window, [&] {
        // The progress is optional and can be unset when the signal arrives, so it is checked
        // before its text is read.
        if (window.tasks().progress()) {
            shown << window.tasks().progress()->text;
        }
    });
    window.source().selectSourcePage(SelectionScope::all, false);
    window.setlists().addSelectedSlot();
    ASSERT_TRUE(waitFor([&] { return !window.tasks().loading(); }));
    ASSERT_EQ(storedSlots(), 128u) << window.tasks().status().toStdString();
    // The source is its PCG alone.
    ASSERT_GE(shown.size(), 4);
    // The slot count is announced first, then the one file is counted from 0 to 1, and the slots
    // follow. The steps between these and the last one are not fixed, so they are not compared.
    EXPECT_EQ(shown.mid(0, 3), (QStringList{"0 von 128 Slots", "0 von 1 Datei", "1 von 1 Datei"}));
    EXPECT_EQ(shown.last(), QStringLiteral("128 von 128 Slots"));
}

// What a user finds on "Einstellungen" after checking the whole project: the source row with its open
// button, the audit lines, the readiness block and one group per draft, all on screen.
TEST_F(WorkingWindowTest, TheWholeProjectCheckShowsItsResultsOnTheSettingsPage) {
    openSource();
    window.source().selectSource(0, Qt::NoModifier);
    // Strg adds the second slot to the selection, giving the two drafts that the lines below
    // expect.
    window.source().selectSource(1, Qt::ControlModifier);
    window.setlists().addSelectedSlot();
    ASSERT_TRUE(waitFor([&] { return storedSlots() == 2 && !window.tasks().loading(); }));

    QTest::mouseClick(&window.sidebar().row(WorkspaceSection::settings), Qt::LeftButton);
    ProjectSourcesPanel& panel = window.projectSourcesPanel();
    ASSERT_TRUE(waitFor([&] { return panel.isVisible(); }));
    // The check button lies in the part of the panel that a click on the header unfolds.
    QTest::mouseClick(&panel.header(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return panel.wholeProjectButton().isVisible(); }));
    // The row carries the first 8 characters of the source's fingerprint. They depend on the
    // file's content, so they are read from the project, where the take-over has stored them.
    const QString sourceRow =
        QStringLiteral("Abend.PCG · %1 · gesichert")
            .arg(QString::fromStdString(
                window.project().project()->sources.at(0).contentFingerprint->substr(0, 8)));
    const QStringList expected = {
        sourceRow,
        QStringLiteral("Gesamtprüfung: 2 Entwürfe · 1/1 Quelle intakt · 0 Dateiprobleme"),
        QStringLiteral("Lesende Prüfung; kein Export freigegeben."),
        QStringLiteral("%1 · Slot 0").arg(window.project().draftSetlistName()),
        QStringLiteral("%1 · Slot 1").arg(window.project().draftSetlistName()),
    };
    // isVisible stays true for a widget that is scrolled out of view; its visible region is then
    // empty, so both are asked.
    const auto onScreen = [](const QWidget* widget) {
        return widget->isVisible() && !widget->visibleRegion().isEmpty();
    };
    const auto shownTexts = [&panel](const std::function<bool(const QWidget*)>& shown) {
        QStringList texts;
        for (const QLabel* label : panel.findChildren<QLabel*>()) {
            if (shown(label)) {
                texts << label->text();
            }
        }
        for (const QToolButton* group : panel.findChildren<QToolButton*>()) {
            // The panel's own header is a tool button too, but not a result, so it is skipped.
            if (group != &panel.header() && shown(group)) {
                texts << group->text();
            }
        }
        return texts;
    };
    const auto showsAll = [&expected](const QStringList& texts) {
        return std::all_of(expected.begin(), expected.end(),
                           [&texts](const QString& text) { return texts.contains(text); });
    };
    // What the page and the status line hold the moment the check ends, before any further event (the
    // window's own preparation of the empty target library may follow at once on a busy machine).
    std::optional<QStringList> atEnd;
    QString statusAtEnd;
    const QMetaObject::Connection ending =
        QObject::connect(&window.tasks(), &TaskRunner::loadingChanged, &window, [&](bool loading) {
            // Keeps the first end of loading after the click. Later tasks may end as well, and
            // their texts must not overwrite these.
            if (!loading && !atEnd) {
                atEnd = shownTexts([](const QWidget* widget) { return widget->isVisible(); });
                statusAtEnd = window.statusBar().statusLine().text();
            }
        });
    // The button has to be enabled and the runner idle, or the click would be lost and the end of
    // another task could be taken for the end of the check.
    ASSERT_TRUE(waitFor([&] { return panel.wholeProjectButton().isEnabled() && !window.tasks().loading(); }));
    QTest::mouseClick(&panel.wholeProjectButton(), Qt::LeftButton);
    const bool ended = waitFor([&] { return atEnd.has_value(); });
    // The lambda writes to locals of this test, while the window lives longer than they do. The
    // connection is therefore cut before an ASSERT can leave the test.
    QObject::disconnect(ending);
    ASSERT_TRUE(ended);
    ASSERT_TRUE(window.checks().projectReadiness()) << window.tasks().status().toStdString();
    EXPECT_EQ(statusAtEnd,
              QStringLiteral("Gesamtprüfung abgeschlossen: 2 Entwürfe · 2 mit offenen Punkten."));
    EXPECT_TRUE(showsAll(*atEnd)) << atEnd->join(QStringLiteral(" | ")).toStdString();
    // The earlier check asked whether the texts exist and are shown; this one waits until layout
    // has brought each of them into view.
    EXPECT_TRUE(waitFor([&] { return showsAll(shownTexts(onScreen)); }))
        << shownTexts(onScreen).join(QStringLiteral(" | ")).toStdString();
    ASSERT_EQ(panel.openButtons().size(), 1u);
    EXPECT_TRUE(onScreen(panel.openButtons()[0]));
    EXPECT_TRUE(waitFor([&] { return panel.openButtons()[0]->isEnabled(); }));
}

// Everything without the mouse: open a source, move, select, take over, undo, redo.
TEST_F(WorkingWindowTest, KeyboardAloneOpensMovesSelectsTakesOverUndoesAndRedoes) {
    openSource();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([this] { return fileDialog() != nullptr && fileDialog()->isVisible(); }));
    EXPECT_EQ(fileDialog()->nameFilters(),
              (QStringList{QStringLiteral("Kronos-PCG (*.PCG *.pcg)"), QStringLiteral("Alle Dateien (*)")}));
    // Typed into the dialog's name field, as a keyboard user would, and confirmed with Return.
    auto* name = fileDialog()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // The name belongs to a child of Qt's own file dialog. A native system dialog has no such
    // child, and the test would stop here.
    ASSERT_NE(name, nullptr);
    QTest::keyClicks(name, QString::fromStdString(pcg.string()));
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(waitFor([this] { return fileDialog() == nullptr; }));
    // The dialog's end and the loading of the chosen file are separate steps, so both are awaited.
    ASSERT_TRUE(waitFor([this] { return !window.tasks().loading(); }));
    EXPECT_EQ(QString::fromUtf8(settings.data(AppSettings::sourcePanelFolderKey)),
              QString::fromStdString(pcg.parent_path().string()));

    SlotTileGrid& grid = window.sourcePanel().tileGrid();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    grid.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitFor([&] { return grid.hasFocus(); }));
    EXPECT_EQ(grid.ringCell(), 0); // nothing selected: the ring starts on the first tile
    // The tiles stand four to a row: Right goes from 0 to 1, and Down adds 4 to reach 5.
    QTest::keyClick(&grid, Qt::Key_Right);
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(window.source().selectedSlot(), 5);
    EXPECT_EQ(grid.currentCell(), 5);
    // A page is 16 slots, so 5 becomes 21 and the view follows to page 21 / 16 = 1.
    QTest::keyClick(&grid, Qt::Key_PageDown);
    EXPECT_EQ(window.source().selectedSlot(), 21);
    EXPECT_EQ(window.source().sourcePage(), 1);
    // Home goes to the first slot of the whole set list, not of the page; from 21 the page's first
    // would have been 16.
    QTest::keyClick(&grid, Qt::Key_Home);
    EXPECT_EQ(window.source().selectedSlot(), 0);
    // Umschalt extends the selection from slot 0, so two steps select 0, 1 and 2.
    QTest::keyClick(&grid, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&grid, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(window.source().selectedSourceSlots(), (std::set<int>{0, 1, 2}));

    QTest::keyClick(&grid, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return storedSlots() == 3 && !window.tasks().loading(); }));
    // Undo and redo are awaited on disk: the stored project goes from 3 slots to 0 and back to 3.
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return storedSlots() == 0 && !window.tasks().loading(); }));
    QTest::keyClick(&window, Qt::Key_Y, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return storedSlots() == 3 && !window.tasks().loading(); }));

    // The target's tiles move the insertion position the same way.
    SlotTileGrid& target = window.targetPanel().tileGrid();
    target.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitFor([&] { return target.hasFocus(); }));
    // The last position is 127, on page 127 / 16 = 7.
    QTest::keyClick(&target, Qt::Key_End);
    EXPECT_EQ(window.setlists().targetInsertionPosition(), 127);
    EXPECT_EQ(window.setlists().targetPage(), 7);
    QTest::keyClick(&target, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(window.setlists().activeTargetPositions(), (std::set<int>{126, 127}));
    // Cells count within the page: position 126 on page 7 is cell 126 - 112 = 14.
    EXPECT_EQ(target.currentCell(), 14);

    // Find puts the keyboard into the search field of the panel it works in.
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    // The keyboard was in the target's tiles, so its panel is the one searched; after the focus
    // moves to the source tiles, the same keys reach the other field.
    EXPECT_TRUE(window.targetPanel().searchField().hasFocus());
    grid.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(window.sourcePanel().searchField().hasFocus());
}

// Return in the source tiles is "Übernehmen", whichever way the keyboard came there: the same slots on the
// same places, told in the same words, as after the button; with nothing selected, the ring's slot.
TEST_F(WorkingWindowTest, ReturnInTheSourceTilesTakesOverAsUebernehmenDoes) {
    openSource();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    SourceSetlistPanel& panel = window.sourcePanel();
    SlotTileGrid& grid = panel.tileGrid();
    // Position and name of each slot in the first set list, read from disk, so that two take-overs
    // can be compared in full.
    const auto placed = [this] {
        std::vector<std::pair<std::int64_t, std::string>> places;
        for (const PositionedSlot& entry :
             ProjectStore::load(document()).draftSetlists.front().positionedSlots()) {
            places.emplace_back(entry.position, entry.slot.name);
        }
        return places;
    };
    // An ASSERT inside a lambda leaves just the lambda. The calls are therefore wrapped in
    // ASSERT_NO_FATAL_FAILURE, which ends the test as well.
    const auto undo = [this] {
        QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(waitFor([this] { return storedSlots() == 0 && !window.tasks().loading(); }));
    };
    // From `start`, Tab (or Umschalt+Tab) on until the keyboard is in the source tiles.
    const auto tabIntoTiles = [&grid](QWidget& start, Qt::Key key) {
        start.setFocus(Qt::MouseFocusReason);
        // The focus may sit on the grid itself or on one of the widgets inside it; both count as
        // being in the tiles.
        const auto inTiles = [&grid] {
            return grid.hasFocus() || grid.isAncestorOf(QApplication::focusWidget());
        };
        // Eight stops are the limit, so a tab order that misses the tiles fails instead of looping
        // forever.
        for (int stop = 0; stop < 8 && !inTiles(); ++stop) {
            QTest::keyClick(QApplication::focusWidget(), key);
        }
        ASSERT_TRUE(inTiles());
    };

    window.source().selectSource(6, Qt::NoModifier);
    window.source().selectSource(2, Qt::ControlModifier);
    panel.takeOverButton().click();
    ASSERT_TRUE(waitFor([this] { return storedSlots() == 2 && !window.tasks().loading(); }));
    // Places and message of the button's take-over are the yardstick for the one made with Return.
    const auto byButton = placed();
    const QString told = window.statusBar().statusLine().text();
    ASSERT_NO_FATAL_FAILURE(undo());

    // A click on a tile gives the grid the keyboard (here twice, to leave the selection as it was).
    panel.searchField().setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(&panel.tile(2), Qt::LeftButton, Qt::ControlModifier);
    QTest::mouseClick(&panel.tile(2), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(grid.hasFocus());
    ASSERT_NO_FATAL_FAILURE(tabIntoTiles(panel.searchField(), Qt::Key_Tab));
    EXPECT_EQ(grid.ringCell(), 2); // the ring starts at the selection
    // The key goes to the widget that has the focus, not to the grid by name, so the test also
    // covers where Tab really ended.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([this] { return storedSlots() == 2 && !window.tasks().loading(); }));
    EXPECT_EQ(placed(), byButton);
    EXPECT_EQ(window.statusBar().statusLine().text(), told);
    ASSERT_NO_FATAL_FAILURE(undo());

    // Back from the target panel with nothing selected on the second page: the ring stands on its first
    // tile, and Return takes that slot.
    window.source().clearSourceSelection();
    // The ring's cell 0 on page 1 stands for slot 1 * 16 + 0 = 16, which lands on position 0 of
    // the empty target.
    window.source().setSourcePage(1);
    ASSERT_NO_FATAL_FAILURE(tabIntoTiles(window.targetPanel().searchField(), Qt::Key_Backtab));
    EXPECT_EQ(grid.ringCell(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([this] { return storedSlots() == 1 && !window.tasks().loading(); }));
    EXPECT_EQ(placed(), (std::vector<std::pair<std::int64_t, std::string>>{{0, "Slot 16"}}));
}

TEST_F(WorkingWindowTest, TheSourceDialogStartsInTheFolderLastChosen) {
    openSource();
    // Written after the source has been opened, so that this is the folder the dialog reads when
    // it is built next.
    settings.setData(AppSettings::sourcePanelFolderKey, QByteArray::fromStdString(data.path().string()));
    window.chooseSourcePCG();
    ASSERT_TRUE(waitFor([this] { return fileDialog() != nullptr && fileDialog()->isVisible(); }));
    EXPECT_EQ(fileDialog()->directory().absolutePath(), QString::fromStdString(data.path().string()));
    // Closes the dialog without a choice, so the test ends with no file being opened.
    fileDialog()->reject();
}

// At the smallest sizes every section row stays whole and in view above the language picker.
TEST_F(WorkspaceWindowTest, NothingOverlapsAtSmallWindowSizes) {
    showAndLoad();
    for (const QSize size : {QSize(1000, 540), QSize(1024, 600)}) {
        SCOPED_TRACE(size.width());
        window.resize(size);
        QTest::qWait(50);
        const WorkspaceSidebar& sidebar = window.sidebar();
        const QWidget& picker = sidebar.languagePicker();
        // Rows and picker have different parents, so their rectangles are all mapped to the window
        // before they are compared.
        const QRect pickerRect(picker.mapTo(&window, QPoint(0, 0)), picker.size());
        for (const WorkspaceSection section : allWorkspaceSections) {
            const QPushButton& row = sidebar.row(section);
            // Two levels up from a row is the viewport of the scrolling list, which clips whatever
            // lies outside it.
            const QWidget* viewport = row.parentWidget()->parentWidget();
            const QRect shown =
                QRect(row.mapTo(&window, QPoint(0, 0)), row.size())
                    .intersected(QRect(viewport->mapTo(&window, QPoint(0, 0)), viewport->size()));
            EXPECT_FALSE(shown.intersects(pickerRect)) << toString(section);
            // The part inside the viewport has to be as large as the row itself; a row that is
            // partly scrolled away would come out smaller.
            EXPECT_EQ(shown.size(), row.size()) << toString(section) << " is cut off";
        }
        EXPECT_LE(pickerRect.bottom(), window.statusBar().mapTo(&window, QPoint(0, 0)).y());
    }
}

// Each section row fits the sidebar whole, the highlighted "Einstellungen" too, at the default size and
// the smallest ones.
TEST_F(WorkspaceWindowTest, EverySectionRowFitsTheSidebarWidth) {
    showAndLoad();
    // The highlighted row may need more width than a plain one, so the last section is selected
    // before measuring.
    window.navigation().selectSection(WorkspaceSection::settings);
    for (const QSize size : {QSize(WorkspaceWindow::kDefaultWidth, WorkspaceWindow::kDefaultHeight),
                             QSize(1024, 600), QSize(1000, 540)}) {
        SCOPED_TRACE(size.width());
        window.resize(size);
        QTest::qWait(50);
        for (const WorkspaceSection section : allWorkspaceSections) {
            const QPushButton& row = window.sidebar().row(section);
            const QWidget* viewport = row.parentWidget()->parentWidget();
            // The row's right edge, in the viewport's coordinates, must not pass the viewport's
            // width.
            EXPECT_LE(row.mapTo(viewport, QPoint(row.width(), 0)).x(), viewport->width())
                << toString(section);
            // Fitting the viewport is not enough: a row squeezed below its preferred width would
            // cut its title.
            EXPECT_LE(row.sizeHint().width(), row.width()) << toString(section) << "'s title is cut off";
        }
    }
}

// The window on a project "Live" whose one source lies where the instrument saved it, not yet archived.
class ArchivingWindowTest : public ::testing::Test {
protected:
    test::CleanSettings cleanSettings;
    tessaro::test::TemporaryDirectory data;
    // The initialisers depend on the order of the members: `data` has to exist before the project
    // is written into it, and `document` before the window gets it as an argument.
    std::filesystem::path document = writeProject(data.path());
    AppSettings settings;
    WorkspaceExitRegistry exits;
    WorkspaceWindow window{{"Tessaro", "--project", document.string()}, settings, exits, data.path()};

    // Static because it runs while the members are still being initialised and must not touch the
    // others.
    static std::filesystem::path writeProject(const std::filesystem::path& folder) {
        namespace Card = tessaro::test::SourceFolderFixture;
        KronosProject project = tessaro::test::ProjectFixture::withSetlists({"Live"});
        // The source is recorded as opened from the folder "Card", with no archive path yet;
        // archived() relies on that difference.
        project.sources = {Card::opened(Card::write(folder / "Card", "Live"))};
        std::filesystem::create_directories(folder / "Projekt");
        return tessaro::test::ProjectFixture::writeDocument(project, folder / "Projekt");
    }

    // Read from the stored project, so it reports a committed archive and not one that is still
    // being prepared. at(0) throws if the project has no source.
    bool archived() const {
        return ProjectStore::load(document).sources.at(0).archiveRelativePath.has_value();
    }
};

TEST_F(ArchivingWindowTest, ClosingWhileTheSourcesAreArchivedKeepsAllOrNoneOfItAndSaysWhich) {
    // Once with the commit held up by another holder of the project's lock, so that the close lands
    // before it; once at whatever moment the close meets the work.
    for (const bool holdCommit : {true, false}) {
        SCOPED_TRACE(holdCommit ? "commit held" : "free run");
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(
            waitFor([this] { return window.project().project().has_value() && !window.tasks().loading(); }));
        ASSERT_FALSE(archived());
        // Held before the archiving starts, so its commit cannot slip through ahead of the close.
        ProjectLockHold lock(document, holdCommit);
        QSignalSpy statuses(&window.tasks(), &TaskRunner::statusChanged);
        window.checks().archiveProjectSources();
        ASSERT_TRUE(window.tasks().loading());

        ASSERT_TRUE(closeDuringWork(window, lock));

        const QString told = test::statusTexts(statuses).last();
        // In the free run both results are allowed. The stored project decides which message is
        // due, so file and status line cannot disagree unnoticed.
        if (holdCommit || !archived()) {
            EXPECT_FALSE(archived());
            EXPECT_EQ(told, QStringLiteral("Quellensicherung abgebrochen."));
        } else {
            EXPECT_EQ(told, QStringLiteral("Quellversionen dauerhaft gesichert."));
        }
    }
}

} // namespace
} // namespace tessaro::app
