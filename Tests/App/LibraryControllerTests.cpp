/*
 * Drives a LibraryController and the browser keys of WindowRefreshes on real window controllers,
 * with a clock the tests move by hand. Opening a source or changing the project marks a side as
 * loading; once the wait on the clock has passed, a build fills its rows, and finished project
 * builds are also recorded in the display history. The tests check how keys, waits and late builds
 * decide which rows arrive. Tests that look at rows load what they need, call refreshes.start()
 * and then settle a side, because nothing moves the clock on its own.
 */
#include "Tessaro/Common/ErrorDescription.h"
#include "Tessaro/Library/LibraryController.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/PCGFixture.h"

#include <QSignalSpy>
#include <fstream>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// The controllers come from the WindowControllers base and so exist before the members here. The
// members are built in the order they are declared, and each takes references to those before it:
// clock, then refreshes, then library. Reordering them would hand out references to objects not
// yet built.
class LibraryControllerTest : public ::testing::Test, protected test::WindowControllers {
protected:
    test::ManualRefreshClock clock;
    WindowRefreshes refreshes{tasks, project, source, presenter, exportWorkflow, clock};
    LibraryController library{tasks, project, source, navigation, details, exportWorkflow, refreshes};

    // Read anew at each call, because refreshComparison() changes the value that the keys contain.
    QString token() const { return QString::fromStdString(library.comparisonRefresh().toString()); }

    // Lets the lists' wait pass and waits until `side` has its rows.
    void settle(LibrarySide side) {
        clock.advance(milliseconds(250));
        ASSERT_TRUE(test::waitFor([this, side] { return !library.loading(side); }));
    }

    fs::path writeSource(std::string_view name, std::string_view firstProgram) {
        tessaro::test::PCGFixture file = tessaro::test::PCGFixture::full();
        file.setProgramName(0, 0, firstProgram);
        return file.write(folder.path(), name);
    }

    void openSource(const fs::path& file) {
        source.open(file, std::nullopt);
        ASSERT_TRUE(test::waitFor([this, &file] { return !tasks.loading() && source.sourceURL() == file; }));
    }

    // The project as it is, with the first set list renamed: another value of the same project.
    void editProject(const std::string& setlistName) {
        // Works on a copy, so the project held by the controller changes only through the
        // adoption. Needs a loaded project with at least one set list; at(0) throws without one.
        KronosProject edited = *project.project();
        edited.draftSetlists.at(0).name = setlistName;
        project.adoptReloadedProject(edited);
    }
};

// With no source the file part of a key stays empty, which leaves two colons in a row. Mode 0 ends
// the target key with the project's key; mode 1 leaves that part empty and puts the chosen file
// after the mode, as in "1:<path>:<token>:".
TEST_F(LibraryControllerTest, KeysNameTheComparisonAndAnAbsentSourceAndProject) {
    const QString revision = QString::fromStdString(exportWorkflow.allocationRevision().toString());
    EXPECT_EQ(refreshes.sourceBrowserKey(), QStringLiteral("::") + token());
    EXPECT_EQ(refreshes.projectBrowserKey(), QStringLiteral("none/") + revision);
    EXPECT_EQ(refreshes.targetBrowserKey(),
              QStringLiteral("0::") + token() + ":" + refreshes.projectBrowserKey());

    library.setComparisonMode(1);
    EXPECT_EQ(refreshes.targetBrowserKey(), QStringLiteral("1::") + token() + ":");
    // The comparison's token is part of the source key too, so a refreshed comparison has to
    // change this key although no source was opened.
    const QString before = refreshes.sourceBrowserKey();
    library.refreshComparison();
    EXPECT_NE(refreshes.sourceBrowserKey(), before);

    const fs::path other = folder / "Other.pcg";
    library.comparisonPCGChosen(other);
    EXPECT_EQ(refreshes.targetBrowserKey(),
              QStringLiteral("1:") + QString::fromStdString(other.string()) + ":" + token() + ":");
}

TEST_F(LibraryControllerTest, OnlyAFileEndingInPCGBecomesTheComparedFile) {
    const struct {
        const char* name;
        bool accepted;
    } cases[] = {{"Bank.pcg", true},  {"BANK.PCG", true},      {"bank.Pcg", true},
                 {"Load.KSC", false}, {"bank.pcg.bak", false}, {"bank", false}};
    // Each round puts mode, compared file, source ID and status back first. Otherwise the mode 1
    // left by an accepted name would still be there when a refused one is checked.
    for (const auto& chosen : cases) {
        library.setComparisonMode(0);
        library.useProjectSource();
        // A random ID gives both outcomes something to show: an accepted file must clear it, a
        // refused one must leave exactly this value.
        library.chooseComparisonSource(UUID::random());
        tasks.setStatus(QStringLiteral("Bereit."));
        const std::optional<UUID> sourceBefore = library.comparisonSourceID();
        // The chooser answers at once within the call, so the results can be checked right after
        // chooseComparisonPCG() without waiting. It is set anew each round because it refers to
        // that round's entry.
        library.setFileChooser([&](const QString& title, std::function<void(const fs::path&)> completion) {
            EXPECT_EQ(title, QStringLiteral("Ziel-PCG öffnen …"));
            completion(folder / chosen.name);
        });
        library.chooseComparisonPCG();
        if (chosen.accepted) {
            EXPECT_EQ(library.comparisonMode(), 1) << chosen.name;
            EXPECT_EQ(library.comparisonPCGURL(), folder / chosen.name);
            EXPECT_FALSE(library.comparisonSourceID().has_value());
            EXPECT_EQ(tasks.status(), QStringLiteral("Bereit."));
        } else {
            EXPECT_EQ(library.comparisonMode(), 0) << chosen.name;
            EXPECT_FALSE(library.comparisonPCGURL().has_value());
            EXPECT_EQ(library.comparisonSourceID(), sourceBefore);
            EXPECT_EQ(tasks.status(), QStringLiteral("Bitte eine PCG-Datei als Ziel auswählen."));
        }
    }
}

TEST_F(LibraryControllerTest, TwoSourcesWithinTheWaitBuildOnceForTheSecond) {
    ASSERT_TRUE(loadProject());
    refreshes.start();
    settle(LibrarySide::source);
    // The clock has already been advanced for both sides by settle(), so only the end of the
    // target's build is awaited here.
    ASSERT_TRUE(test::waitFor([this] { return !library.loading(LibrarySide::target); }));
    QSignalSpy applied(&library, &LibraryController::rowsApplied); // the source side alone runs from here

    openSource(writeSource("First.PCG", "Erster"));
    EXPECT_TRUE(library.loading(LibrarySide::source));
    // At the check for no rows below, 100 + 200 = 300 ms have passed since the first source but
    // only 200 ms since the second. The zero count shows that the second source restarted the
    // wait.
    clock.advance(milliseconds(100));
    openSource(writeSource("Second.PCG", "Zweiter"));
    clock.advance(milliseconds(200)); // the first wait would have ended here
    EXPECT_EQ(applied.count(), 0);
    settle(LibrarySide::source);
    QTest::qWait(50); // a stray build of the first source would arrive meanwhile

    ASSERT_EQ(applied.count(), 1);
    const std::vector<SoundBrowserRow>& rows = library.rows(LibrarySide::source);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().url, *source.sourceURL());
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                            [](const SoundBrowserRow& row) { return row.entry.name == "Zweiter"; }));
    EXPECT_TRUE(library.issues(LibrarySide::source).empty());
    // The secondary rows have a loading flag of their own and may still be on their way when the
    // main rows are there.
    ASSERT_TRUE(test::waitFor([this] { return !library.secondaryLoading(LibrarySide::source); }));
    EXPECT_FALSE(library.secondaryRows(LibrarySide::source).empty());
}

TEST_F(LibraryControllerTest, AProjectEditedDuringTheTargetBuildDropsItAndRecordsNothing) {
    ASSERT_TRUE(loadProject());
    refreshes.start();
    settle(LibrarySide::target);
    // A copy, since the controller's project is replaced by the edits below.
    const KronosProject first = *project.project();
    const fs::path file = *project.projectURL();
    // Shows that a build which runs to its end does record its project; the missing record for the
    // dropped one means something only against this.
    EXPECT_TRUE(library.displayHistory().inventory(first, file).has_value());

    editProject("Während");
    const KronosProject during = *project.project();
    {
        // The hold ends with this block, after the second edit. The queued build for "Während" can
        // therefore finish only when the project is already "Danach".
        test::PoolHold hold(tasks);
        clock.advance(milliseconds(250)); // the build is queued behind the hold
        editProject("Danach");
    }
    QTest::qWait(50);
    EXPECT_FALSE(library.displayHistory().inventory(during, file).has_value());
    // Still loading, because the wait that the second edit began needs another advance of the
    // clock, which settle() brings.
    EXPECT_TRUE(library.loading(LibrarySide::target));

    settle(LibrarySide::target);
    EXPECT_TRUE(library.displayHistory().inventory(*project.project(), file).has_value());
    EXPECT_FALSE(library.displayHistory().inventory(during, file).has_value());
}

TEST_F(LibraryControllerTest, OneProjectChangeRebuildsTheTargetLinesOnceAfterItsDelivery) {
    ASSERT_TRUE(loadProject());
    refreshes.start();
    settle(LibrarySide::target);
    QSignalSpy resets(&library.model(LibrarySide::target), &QAbstractItemModel::modelReset);

    // One change of the project also changes the export's state and the refresh keys, and marks the
    // target loading: each asks for the same lines.
    editProject("Umbenannt");
    EXPECT_TRUE(library.loading(LibrarySide::target));
    // The count is read after a pass of the event loop, so that line rebuilds delivered as events
    // are included in it.
    QCoreApplication::processEvents();
    EXPECT_EQ(resets.count(), 1);
}

TEST_F(LibraryControllerTest, ANinthProjectStateEvictsTheOldestFromTheDisplayHistory) {
    ASSERT_TRUE(loadProject());
    refreshes.start();
    settle(LibrarySide::target);
    std::vector<KronosProject> shown{*project.project()};
    // The loaded state and eight edits make nine different states. The history keeps eight, so
    // state 0 is gone and states 1 to 8 remain.
    for (int edit = 1; edit < 9; ++edit) {
        editProject("Stand " + std::to_string(edit));
        settle(LibrarySide::target);
        // Waits for the record as well as the rows; the next edit could otherwise overtake a build
        // whose inventory is not recorded yet.
        ASSERT_TRUE(test::waitFor([&] {
            return library.displayHistory().inventory(*project.project(), *project.projectURL()).has_value();
        }));
        shown.push_back(*project.project());
    }
    EXPECT_FALSE(library.displayHistory().inventory(shown.front(), *project.projectURL()).has_value());
    for (std::size_t state = 1; state < shown.size(); ++state) {
        EXPECT_TRUE(library.displayHistory().inventory(shown[state], *project.projectURL()).has_value())
            << state;
    }
}

TEST_F(LibraryControllerTest, AnUnreadableComparisonPCGShowsOneIssueAndNoRows) {
    const fs::path broken = folder / "Broken.PCG";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the controller reads the file.
    std::ofstream(broken) << "no PCG";
    refreshes.start();
    library.comparisonPCGChosen(broken);
    EXPECT_TRUE(library.loading(LibrarySide::target));
    settle(LibrarySide::target);

    ASSERT_EQ(library.issues(LibrarySide::target).size(), 1u);
    EXPECT_FALSE(library.issues(LibrarySide::target).front().empty());
    EXPECT_TRUE(library.rows(LibrarySide::target).empty());
    EXPECT_EQ(tasks.status(), QStringLiteral("Bereit.")); // list failures stay out of the status line
}

TEST_F(LibraryControllerTest, PanesFilterTheirRowsAndSayWhyTheyAreEmpty) {
    ASSERT_TRUE(loadProject());
    refreshes.start();
    settle(LibrarySide::source);
    EXPECT_EQ(library.emptyText(LibrarySide::source), QStringLiteral("Noch kein Bestand geladen."));

    tessaro::test::PCGFixture programsOnly = tessaro::test::PCGFixture::minimal();
    programsOnly.addProgramBank(17);
    openSource(programsOnly.write(folder.path(), "Programs.PCG"));
    settle(LibrarySide::source);
    // The file adds the single program bank 17, and a bank has 128 places.
    EXPECT_EQ(library.model(LibrarySide::source).rowCount(), 128);
    EXPECT_TRUE(library.emptyText(LibrarySide::source).isEmpty());

    // The search ignores case and looks at the address: bank 17 is shown as U-A, so one of the 128
    // rows is left.
    library.setSearch(LibrarySide::source, QStringLiteral("u-a 005"));
    ASSERT_EQ(library.model(LibrarySide::source).rowCount(), 1);
    EXPECT_EQ(library.model(LibrarySide::source).lines().front().catalogAddress, QStringLiteral("U-A 005"));
    library.setSearch(LibrarySide::source, QString());

    // Selection and bank are set only so that the change of section has something to reset; -1 is
    // the bank value with no bank chosen.
    library.setSelection(LibrarySide::source, {library.rows(LibrarySide::source).front().id()});
    library.setBank(LibrarySide::source, 17);
    navigation.showSection(WorkspaceSection::combis);
    EXPECT_EQ(library.libraryKind(), PCGObjectKind::combi);
    EXPECT_EQ(library.bank(LibrarySide::source), -1);
    EXPECT_TRUE(library.selection(LibrarySide::source).empty());
    EXPECT_EQ(library.model(LibrarySide::source).rowCount(), 0);
    // The file has no combis, but a source is loaded now, so the text differs from the one shown
    // before any source was open.
    EXPECT_EQ(library.emptyText(LibrarySide::source), QStringLiteral("Keine passenden Einträge."));
}

// Emptying a selection leaves the focus where it was; only selecting something on the other side
// moves it.
TEST_F(LibraryControllerTest, SelectingMovesTheFocusAndEmptyingKeepsIt) {
    library.setSelection(LibrarySide::target, {"a"});
    EXPECT_TRUE(library.libraryFocusTarget());
    library.setSelection(LibrarySide::target, {});
    EXPECT_TRUE(library.libraryFocusTarget());
    library.setSelection(LibrarySide::source, {"b"});
    EXPECT_FALSE(library.libraryFocusTarget());
}

} // namespace
} // namespace tessaro::app
