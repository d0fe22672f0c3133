/*
 * Checks how a library table keeps its scroll position, what the source and target panes show, and
 * how the summary of the target allocation words its state. Delays run on a clock that moves only
 * when a test advances it, so restores, reveals and refreshes take place at known moments. Loading
 * in the background is real work and is polled with waitFor. The pane and summary tests share a
 * base that supplies the window's controllers, and they change those controllers and then read the
 * widgets.
 */
#include "Tessaro/Common/BusyIndicator.h"
#include "Tessaro/Library/LibraryScrollMemory.h"
#include "Tessaro/Library/SoundLibraryPane.h"
#include "Tessaro/Refreshes/AllocationSummary.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/PCGFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QWheelEvent>
#include <fstream>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// A shown table of 300 rows of 20 pixels, 200 pixels high, served by a scroll memory on a hand-turned clock.
class LibraryScrollMemoryTest : public ::testing::Test {
protected:
    QStandardItemModel model{300, 2};
    QTableView table;
    test::ManualRefreshClock clock;
    // Declared after the table and the clock because it is built on both: it is constructed last
    // of the three and destroyed first.
    LibraryScrollMemory memory{table, clock};

    LibraryScrollMemoryTest() {
        table.setModel(&model);
        // Fixed rows keep the arithmetic simple: row n begins at pixel n * 20 of the content.
        table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        // The style's least row height follows the font: rows of exactly 20 pixels in any font.
        table.verticalHeader()->setMinimumSectionSize(20);
        table.verticalHeader()->setDefaultSectionSize(20);
        table.resize(300, 200);
        table.show();
        // Scroll range and row positions depend on the laid-out viewport, so the table has to be
        // on screen before the memory is used.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&table));
        // Gives the memory its first scope and revision, from which the tests then depart. `scope`
        // is declared further down but is already set, as all member initialisers run before the
        // constructor's body.
        memory.update(scope, QStringLiteral("r1"), false, std::nullopt, std::nullopt);
    }

    QString scope = QStringLiteral("list/-1/");

    int topRow() const { return table.rowAt(0); }
    // A top row that is partly scrolled away has a negative viewport position, so the negation
    // gives its hidden pixels: at scroll value 1007 row 50 stands at -7, and the offset is 7.
    int topOffset() const { return -table.rowViewportPosition(topRow()); }

    // A reload: frozen while the rows are rebuilt (the table jumps to the top), then shown again under
    // `newScope`.
    void reload(const QString& newScope, const QString& revision) {
        // The freeze has to come first and under the old scope. Otherwise the jump to the top
        // during the rebuild would be remembered as the user's position.
        memory.update(scope, QStringLiteral("r1"), true, std::nullopt, std::nullopt);
        model.removeRows(0, model.rowCount());
        model.insertRows(0, 300);
        table.verticalScrollBar()->setValue(0);
        scope = newScope;
        // The thaw brings the new revision together with the scope. The same scope restores the
        // old position, a different one starts at the top.
        memory.update(scope, revision, false, std::nullopt, std::nullopt);
    }
};

TEST_F(LibraryScrollMemoryTest, AReloadUnderTheSameScopePutsTheSameRowAtTheTopWithItsOffset) {
    // 50 rows of 20 pixels and 7 more, so the expected anchor is row 50 with offset 7.
    table.verticalScrollBar()->setValue(50 * 20 + 7);
    ASSERT_EQ(memory.anchor(), (LibraryScrollMemory::Anchor{50, 7, 0}));

    reload(QStringLiteral("list/-1/"), QStringLiteral("r2"));
    // The restore is still pending when update() returns and is carried out as the clock advances;
    // after 200 ms it is over.
    EXPECT_TRUE(memory.restoring());
    clock.advance(milliseconds(200));
    EXPECT_FALSE(memory.restoring());
    EXPECT_EQ(topRow(), 50);
    EXPECT_EQ(topOffset(), 7);
}

TEST_F(LibraryScrollMemoryTest, ANewSearchForgetsThePosition) {
    table.verticalScrollBar()->setValue(40 * 20);
    // The search text is part of the scope, so "pia" makes it a different list, in which row 40
    // would be some other sound.
    reload(QStringLiteral("list/-1/pia"), QStringLiteral("r2"));
    clock.advance(milliseconds(200));
    EXPECT_EQ(topRow(), 0);
    EXPECT_EQ(memory.anchor(), (LibraryScrollMemory::Anchor{0, 0, 0}));
}

TEST_F(LibraryScrollMemoryTest, TheWheelCancelsARestoreUnderWay) {
    table.verticalScrollBar()->setValue(60 * 20);
    reload(QStringLiteral("list/-1/"), QStringLiteral("r2"));
    // Advancing by zero runs only the steps already due. The row is back in place, yet the restore
    // has not ended, and this is when the wheel turns.
    clock.advance(milliseconds(0));
    EXPECT_EQ(topRow(), 60);
    const std::int64_t generation = memory.generation();

    // One notch of 120 upwards, sent to the viewport because that is the widget which receives a
    // table's wheel events.
    QWheelEvent wheel(QPointF(10, 10), table.viewport()->mapToGlobal(QPoint(10, 10)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(table.viewport(), &wheel);
    EXPECT_FALSE(memory.restoring());
    EXPECT_GT(memory.generation(), generation);
    // The wheel may have moved the table itself, so a definite position is set. A restore step
    // still alive would pull it back to row 60.
    table.verticalScrollBar()->setValue(10 * 20);
    clock.advance(milliseconds(200));
    EXPECT_EQ(topRow(), 10); // the remaining steps did nothing
    // After the cancel the memory follows the user again, here to row 10.
    EXPECT_EQ(memory.anchor()->row, 10);
}

TEST_F(LibraryScrollMemoryTest, ARevealHappensOncePerToken) {
    memory.update(QStringLiteral("list/-1/"), QStringLiteral("r1"), false, 200, QStringLiteral("t1"));
    clock.advance(milliseconds(650));
    EXPECT_FALSE(memory.revealing());
    // Where exactly row 200 ends up is left open. It only has to lie between the top row and the
    // row at the viewport's last pixel.
    EXPECT_LE(topRow(), 200);
    EXPECT_GE(table.rowAt(table.viewport()->height() - 1), 200);

    table.verticalScrollBar()->setValue(0);
    // Row 200 is out of view again, but the token is the same, so the table stays at the top.
    memory.update(QStringLiteral("list/-1/"), QStringLiteral("r1"), false, 200, QStringLiteral("t1"));
    clock.advance(milliseconds(650));
    EXPECT_EQ(topRow(), 0);
}

// The controllers come from the base class and so exist before the members here. Refreshes,
// library and panes build on one another in the order of their declaration, which therefore has to
// stay.
class LibraryPaneTest : public ::testing::Test, protected test::WindowControllers {
protected:
    test::ManualRefreshClock clock;
    WindowRefreshes refreshes{tasks, project, source, presenter, exportWorkflow, clock};
    LibraryController library{tasks, project, source, navigation, details, exportWorkflow, refreshes};
    SoundLibraryPane sourcePane{library, LibrarySide::source, tasks, clock};
    SoundLibraryPane targetPane{library, LibrarySide::target, tasks, clock};

    void settle(LibrarySide side) {
        // Two kinds of waiting: the hand-turned clock lets the delayed refresh fall due, then the
        // real loading is polled. A failed ASSERT leaves only this helper, not the test that
        // called it.
        clock.advance(milliseconds(250));
        ASSERT_TRUE(test::waitFor([this, side] { return !library.loading(side); }));
    }
};

TEST_F(LibraryPaneTest, PanesShowTheirStatesAndFilters) {
    ASSERT_TRUE(loadProject());
    refreshes.start();
    // The panes are never shown, so isVisible() would be false throughout. isVisibleTo() tells
    // whether the widget would appear if its pane did.
    EXPECT_TRUE(sourcePane.spinner().isVisibleTo(&sourcePane));
    EXPECT_FALSE(sourcePane.emptyLine().isVisibleTo(&sourcePane)); // hidden while loading
    settle(LibrarySide::source);
    EXPECT_EQ(sourcePane.emptyLine().text(), QStringLiteral("Noch kein Bestand geladen."));
    EXPECT_EQ(sourcePane.subtitle().text(), QStringLiteral("Keine Quelle geöffnet"));
    EXPECT_EQ(sourcePane.title().text(), QStringLiteral("Quelle"));
    EXPECT_EQ(targetPane.title().text(), QStringLiteral("Ziel · Mein Projekt"));
    EXPECT_EQ(
        targetPane.table().model()->headerData(SoundLibraryModel::targetColumn, Qt::Horizontal).toString(),
        QStringLiteral("Ziel geplant"));

    const fs::path file = tessaro::test::PCGFixture::full().write(folder.path(), "Live.PCG");
    source.open(file, std::nullopt);
    // The tasks may be idle before the new source has been taken over, so the path is awaited too.
    ASSERT_TRUE(test::waitFor([this, &file] { return !tasks.loading() && source.sourceURL() == file; }));
    settle(LibrarySide::source);
    EXPECT_EQ(sourcePane.subtitle().text(), QStringLiteral("Live.PCG"));
    EXPECT_GT(sourcePane.table().model()->rowCount(), 0);
    EXPECT_FALSE(sourcePane.emptyLine().isVisibleTo(&sourcePane));
    EXPECT_EQ(sourcePane.bankMenu().itemText(0), QStringLiteral("Alle Banken"));
    // findText() gives -1 for a missing entry, and entry 0 is "Alle Banken". Only a value above 0
    // means that the bank itself is listed.
    EXPECT_EQ(sourcePane.bankMenu().findText(QStringLiteral("U-A")) > 0, true);

    sourcePane.searchField().setText(QString());
    // The rows are filtered as the keys arrive: the checks below neither advance the clock nor
    // wait for a load.
    QTest::keyClicks(&sourcePane.searchField(), QStringLiteral("zzz"));
    EXPECT_EQ(library.search(LibrarySide::source), QStringLiteral("zzz"));
    EXPECT_EQ(sourcePane.table().model()->rowCount(), 0);
    // An empty result of a search is worded differently from a library that has nothing loaded.
    EXPECT_EQ(sourcePane.emptyLine().text(), QStringLiteral("Keine passenden Einträge."));

    // The same target pane now stands for the contents of a PCG file. As none has been chosen, its
    // subtitle asks for one.
    library.setComparisonMode(1);
    EXPECT_EQ(targetPane.title().text(), QStringLiteral("Ziel · PCG-Bestand"));
    EXPECT_EQ(targetPane.subtitle().text(), QStringLiteral("Ziel-PCG wählen"));
    EXPECT_EQ(
        targetPane.table().model()->headerData(SoundLibraryModel::catalogColumn, Qt::Horizontal).toString(),
        QStringLiteral("Bestand"));
}

TEST_F(LibraryPaneTest, TheFirstTwoIssuesShowInTheTargetPane) {
    const fs::path broken = folder / "Broken.PCG";
    // The stream is a temporary and closes with this statement, so the file is complete before it
    // is read.
    std::ofstream(broken) << "no PCG";
    refreshes.start();
    library.comparisonPCGChosen(broken);
    settle(LibrarySide::target);
    EXPECT_TRUE(targetPane.issueLine(0).isVisibleTo(&targetPane));
    EXPECT_EQ(targetPane.issueLine(0).text().toStdString(), library.issues(LibrarySide::target).front());
    // Only one issue was raised, so the second line stays hidden.
    EXPECT_FALSE(targetPane.issueLine(1).isVisibleTo(&targetPane));
    // The pane names the chosen file even though it could not be read.
    EXPECT_EQ(targetPane.subtitle().text(), QStringLiteral("Broken.PCG"));
}

class AllocationSummaryTest : public ::testing::Test, protected test::WindowControllers {
protected:
    AllocationSummary summary{exportWorkflow, project, tasks, guard, presenter};
};

TEST_F(AllocationSummaryTest, AnEmptyTargetWarnsUntilAReportCountsThePlannedPlaces) {
    ASSERT_TRUE(loadProject());
    KronosProject empty = *project.project();
    empty.emptyTarget = true;
    // The edited copy takes the place of the loaded project. The summary is then refreshed by hand
    // to read it.
    project.adoptReloadedProject(empty);
    summary.refresh();
    EXPECT_EQ(summary.title().text(), QStringLiteral("Automatische Zielbelegung"));
    EXPECT_EQ(summary.baseLine().text(), QStringLiteral("Neues Set · eigene leere Zielbasis"));
    EXPECT_TRUE(summary.statusWarns());
    EXPECT_EQ(summary.exportButton().text(), QStringLiteral("Set exportieren …"));

    // From here on refresh() is not called again: the summary follows the changes of the export
    // workflow by itself.
    exportWorkflow.setAllocationMessage(QStringLiteral("Zielplätze sind zugeordnet."));
    auto report = std::make_shared<ProjectPlacementReport>();
    report->placements = {
        {UUID::random(), UUID::random(), {PCGObjectKind::program, 0, 1}, {PCGObjectKind::program, 17, 0}},
        {UUID::random(), UUID::random(), {PCGObjectKind::program, 0, 2}, {PCGObjectKind::program, 17, 1}}};
    // The number in the status line is the count of placements, here 2. The count takes the line
    // over from the message, which moves to the tool tip.
    exportWorkflow.setPlacementReport(report);
    EXPECT_EQ(summary.statusLine().text(),
              QStringLiteral("2 Zielplätze automatisch zugeordnet · HD-1/EXi berücksichtigt."));
    EXPECT_EQ(summary.statusLine().toolTip(), QStringLiteral("Zielplätze sind zugeordnet."));
    EXPECT_FALSE(summary.statusWarns());
}

// A long message of the allocation wraps onto as many lines as it needs: its end, the cause, is never cut.
TEST_F(AllocationSummaryTest, ALongMessageIsShownWhole) {
    ASSERT_TRUE(loadProject());
    summary.resize(520, 200);
    summary.show();
    exportWorkflow.setAllocationMessage(QStringLiteral(
        "Zielplanung nicht möglich: Die Quellen enthalten noch keine geeigneten HD-1-/AL-1- und "
        "Ressourcen-Datensätze für die leere Zielbasis. Bitte eine weitere Kronos-Quelle öffnen."));
    // heightForWidth() is -1 for a widget whose height does not depend on its width, hence the
    // fallback to the size hint.
    const int wanted = summary.heightForWidth(520);
    summary.resize(520, wanted > 0 ? wanted : summary.sizeHint().height());
    // Resizing only posts the new layout. The label has its final size once the pending events
    // have run.
    QApplication::processEvents();
    QLabel& status = summary.statusLine();
    EXPECT_GE(status.height(), status.heightForWidth(status.width()));
    // The first check alone would also hold for a text that fits on one line, so this one makes
    // sure that the message really wraps.
    EXPECT_GT(status.height(), 2 * status.fontMetrics().lineSpacing() + 2) << "more than two lines";
}

// The whole-set base the window made from the new project's empty target is no existing set.
TEST_F(AllocationSummaryTest, ANewSetOnItsPreparedBaseIsNoExistingSet) {
    ASSERT_TRUE(loadProject());
    KronosProject whole = *project.project();
    SourceVersion base;
    base.id = UUID::random();
    base.pcgLocationHint = "/Projekt/EmptyTarget-" + UUID::random().toString() + "/Empty.PCG";
    whole.sources.push_back(base);
    // The base is named by id, so the source has to be in the project's list as well.
    whole.fullSetBaseSourceID = base.id;
    project.adoptReloadedProject(whole);
    summary.refresh();
    EXPECT_EQ(summary.title().text(), QStringLiteral("Automatische Zielbelegung"));
    EXPECT_EQ(summary.baseLine().text(), QStringLiteral("Neues Set · eigene leere Zielbasis"));
    EXPECT_EQ(summary.exportButton().text(), QStringLiteral("Set exportieren …"));

    // Only the path changes, while the source and its id stay the same. The path alone thus
    // decides between a new set and an existing one, and its last part is the name displayed.
    whole.sources.back().pcgLocationHint = "/Volumes/Stick/LIVE SET.PCG";
    project.adoptReloadedProject(whole);
    summary.refresh();
    EXPECT_EQ(summary.title().text(), QStringLiteral("Bestehender Zielbestand"));
    EXPECT_EQ(summary.baseLine().text(), QStringLiteral("Vollständiger Zielbestand: LIVE SET.PCG"));
    EXPECT_EQ(summary.exportButton().text(), QStringLiteral("Zielset speichern …"));
}

TEST_F(AllocationSummaryTest, TheButtonOpensTheExportChoiceUnlessWorkRuns) {
    ASSERT_TRUE(loadProject());
    {
        // Keeps the tasks busy until the end of this block, so the button is tested while work
        // runs.
        test::PoolHold hold(tasks);
        EXPECT_FALSE(summary.exportButton().isEnabled());
        // A click on a disabled button does nothing in Qt, so the export choice must not have been
        // requested.
        summary.exportButton().click();
        EXPECT_FALSE(presenter.showExport());
    }
    // The held work ends a little after the block does, and the button works again only then.
    ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
    summary.exportButton().click();
    EXPECT_TRUE(presenter.showExport());
}

} // namespace
} // namespace tessaro::app
