/*
 * Drives the sound detail page and the settings page through their own buttons and labels, and
 * checks how stored sample memory figures are read. The fixtures build a page on the controllers
 * inherited from WindowControllers, so a click travels through the shared task pool, project and
 * presenter before a test looks at the result. Loading runs as a task: a test opens a sound, waits
 * for the pool to go idle and only then reads the page. PoolHold does the opposite and keeps the
 * pool busy for one scope, to show which controls rest meanwhile. The German texts are compared
 * literally, so a change of wording on a page has to be made here too.
 */
#include "Tessaro/Editors/SetlistSettingsEditor.h"
#include "Tessaro/Editors/SoundDetailPage.h"
#include "Tessaro/Library/LibraryController.h"
#include "Tessaro/Shell/ProjectActionsMenu.h"
#include "Tessaro/Shell/ProjectSourcesPanel.h"
#include "Tessaro/Shell/SettingsPage.h"
#include "Tessaro/Shell/WorkingSetController.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SoundRecordFixture.h"
#include "Tests/Support/WholeSetFixture.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;
namespace Fixture = tessaro::test::ProjectFixture;
using tessaro::test::PCGFixture;

// Where a page asked the file manager to go.
struct OpenedFolders {
    // Folders stay in call order with repeats, so comparing with a one-element vector also proves
    // that there was exactly one request.
    std::vector<fs::path> folders;
    FolderOpener opener() {
        // The function keeps a pointer to this object, which therefore must stay in place and
        // outlive the page that holds the opener.
        return [this](const fs::path& folder) { folders.push_back(folder); };
    }
};

// Members are built in the order they are declared and take references to earlier ones: refreshes
// needs clock, and library needs refreshes. Keep that order when adding a controller.
class PageTest : public ::testing::Test, protected test::WindowControllers {
protected:
    test::ManualRefreshClock clock;
    WindowRefreshes refreshes{tasks, project, source, presenter, exportWorkflow, clock};
    LibraryController library{tasks, project, source, navigation, details, exportWorkflow, refreshes};
    OpenedFolders opened;

    // ASSERT_TRUE leaves only this helper. After a timeout the test is marked as failed, but the
    // calling body runs on.
    void idle() { ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); })); }

    // Passes no source id; a test that needs one calls openProgram itself. The last check matters
    // because callers dereference details.detail() afterwards.
    void openDetail(const PCGObjectAddress& address, const fs::path& file) {
        details.openProgram(address, file, std::nullopt, std::nullopt);
        idle();
        ASSERT_TRUE(details.detail());
    }
};

class SoundDetailPageTest : public PageTest {
protected:
    // As a member of the derived fixture, the page is destroyed before the library and the opened
    // folders it refers to.
    SoundDetailPage page{details, library, project, tasks, exportWorkflow, presenter, guard};

    // Set before a test body runs, so folder clicks end up in opened.folders instead of a file
    // manager.
    SoundDetailPageTest() { page.setFolderOpener(opened.opener()); }

    // A file with the EXi program bank 1, the HD-1 bank 0 and combi bank 0 (see PCGFixture::full); the
    // programs 007 of both banks with settings that read.
    fs::path writeBank() {
        PCGFixture fixture = PCGFixture::full();
        for (const int bank : {0, 1}) {
            // The empty braces mean default settings; a test for unreadable ones overrides a
            // single field instead.
            tessaro::test::SoundRecordFixture::setCommonSettings(fixture.programRecord(bank, 7), {});
        }
        return fixture.write(folder.path(), "Bank.PCG");
    }
};

TEST_F(SoundDetailPageTest, AProgramOfAFileShowsItsReadOnlyOverviewAndOrigin) {
    const fs::path bank = writeBank();
    openDetail({PCGObjectKind::program, 1, 7}, bank);

    EXPECT_EQ(page.breadcrumb().text(), QStringLiteral("Bank.PCG  \u203A  Program  \u203A  P01:007"));
    EXPECT_EQ(page.nameLabel().text(), QStringLiteral("P01:007"));
    EXPECT_EQ(page.kindBadge().text(), QStringLiteral("PROG"));
    EXPECT_EQ(page.stateLabel().text(), QStringLiteral("Quellansicht · schreibgeschützt"));
    EXPECT_EQ(page.engineLabel().text(), QStringLiteral("EXi"));
    // Compares the two widgets with each other, so the link and the label may change their text
    // only together.
    EXPECT_EQ(page.slotLink().text(), page.slotLabel().text());
    EXPECT_EQ(page.fileLabel().text(), QStringLiteral("Bank.PCG"));
    EXPECT_TRUE(page.returnButton().isHidden());
    EXPECT_TRUE(page.plannedRow().isHidden()); // no project source, no planned address
    EXPECT_FALSE(page.programPanels().isHidden());
    EXPECT_TRUE(page.timbrePanel().isHidden());
    EXPECT_TRUE(page.helpLine().text().startsWith(QStringLiteral("Program-Lautstärke")));

    page.folderButton().click();
    // The opener receives the folder that holds the file, not the file itself.
    EXPECT_EQ(opened.folders, std::vector<fs::path>{folder.path()});

    // The same page is reused, so these steps also prove that a new sound replaces the engine,
    // badge and panels of the one before.
    openDetail({PCGObjectKind::program, 0, 7}, bank);
    EXPECT_EQ(page.engineLabel().text(), QStringLiteral("HD-1"));
    openDetail({PCGObjectKind::combi, 0, 3}, bank);
    EXPECT_EQ(page.kindBadge().text(), QStringLiteral("COMBI"));
    EXPECT_EQ(page.breadcrumb().text(), QStringLiteral("Bank.PCG  \u203A  Combi  \u203A  C00:003"));
    EXPECT_TRUE(page.programPanels().isHidden());
    EXPECT_FALSE(page.timbrePanel().isHidden());
    // The count is an int and size() is unsigned, hence the cast; the expected number comes from
    // the loaded detail, not from a constant.
    EXPECT_EQ(page.timbres().count(), static_cast<int>(details.detail()->timbres.size()));
}

// A program whose tempo lies outside what the instrument stores has no settings to show: the page says
// why, naming the setting and its value, instead of promising editable settings below.
TEST_F(SoundDetailPageTest, AProgramWhoseSettingsDoNotReadSaysWhy) {
    PCGFixture fixture = PCGFixture::full();
    // Tempo is stored in hundredths of a BPM: 0xFFFF is 65535, which the message shows as 655.35.
    // The other settings keep their defaults, so the tempo is the one value that can be named.
    tessaro::test::SoundRecordFixture::setCommonSettings(fixture.programRecord(1, 7), {.tempo = 0xFFFF});
    openDetail({PCGObjectKind::program, 1, 7}, fixture.write(folder.path(), "Bank.PCG"));

    EXPECT_EQ(page.stateLabel().text(), QStringLiteral("Klangeinstellungen nicht lesbar"));
    EXPECT_EQ(
        page.helpLine().text(),
        QStringLiteral("Die Einstellungen dieses Klangs lassen sich nicht lesen: Das gespeicherte Tempo 655.35 BPM "
                       "liegt außerhalb von 40.00–300.00 BPM."));
}

TEST_F(SoundDetailPageTest, ASoundOfAProjectSourceWithoutPlanIsNotYetAssigned) {
    PCGFixture fixture = tessaro::test::soundBankFixture({17}, {});
    // The emptied name is what makes the name label fall back to "Ohne Namen" at the end.
    fixture.setProgramName(17, 1, "");
    const fs::path pcg = fixture.write(folder.path(), "Live.PCG");
    KronosProject stored = Fixture::withSetlists({"Live"});
    stored.sources = {Fixture::pcgSource(pcg)};
    fs::create_directories(folder / "Project");
    ASSERT_TRUE(loadProject({"Tessaro", "--project", Fixture::writeDocument(stored, folder / "Project").string()}));
    openDetail({PCGObjectKind::program, 17, 1}, pcg);
    // openDetail handed over no source id, so the one found here was worked out from the file and
    // the loaded project. Without it the planned row would stay hidden, as for a plain file.
    ASSERT_TRUE(details.detail()->sourceID);

    EXPECT_FALSE(page.plannedRow().isHidden());
    EXPECT_EQ(page.plannedLabel().text(), QStringLiteral("Noch nicht zugeordnet"));
    EXPECT_EQ(page.nameLabel().text(), QStringLiteral("Ohne Namen"));
}

TEST_F(SoundDetailPageTest, BackWalksTheHistoryNewestFirstThenCloses) {
    const fs::path bank = writeBank();
    for (int index : {1, 2, 3}) {
        // Opening 1, 2 and 3 leaves 3 on show with 1 and 2 behind it, so going back shows 2, then
        // 1, and the third click has nothing left and closes the detail.
        openDetail({PCGObjectKind::program, 0, index}, bank);
    }
    for (const char* shown : {"P00:002", "P00:001"}) {
        page.backButton().click();
        ASSERT_TRUE(details.detail());
        EXPECT_EQ(page.nameLabel().text(), QString::fromLatin1(shown));
    }
    page.backButton().click();
    EXPECT_FALSE(details.detail());
}

TEST_F(SoundDetailPageTest, TheWayBackToTheExportTaskShowsOnlyWhileOneWaits) {
    const fs::path bank = writeBank();
    openDetail({PCGObjectKind::program, 0, 1}, bank);
    openDetail({PCGObjectKind::program, 0, 2}, bank);
    EXPECT_TRUE(page.returnButton().isHidden());

    // The id is set while the sound is already open, so the button has to appear without the sound
    // being opened again.
    exportWorkflow.setReturnIssueID("issue");
    EXPECT_FALSE(page.returnButton().isHidden());
    page.returnButton().click();
    EXPECT_FALSE(details.detail());
    // The first sound was still in the history. An empty history shows that this button drops it
    // all, where the back button would have returned to program 001.
    EXPECT_TRUE(details.detailHistory().empty());
    EXPECT_TRUE(presenter.showExport());
}

// "Verwendungen anzeigen" asks for the uses of a sound of the existing set at its place in the base; a
// sound of another file has no place there and no such button.
TEST_F(SoundDetailPageTest, ASoundOfTheWholeSetBaseShowsItsUses) {
    std::vector<PCGObjectAddress> inspected;
    // The callback refers to a local of this test while the page belongs to the fixture, so it
    // must not be called once the body has ended.
    page.setUsageInspector([&inspected](const PCGObjectAddress& address) { inspected.push_back(address); });
    const fs::path projectURL = tessaro::test::openWholeSet(folder.path(), tessaro::test::libraryBase());
    ASSERT_TRUE(loadProject({"Tessaro", "--project", projectURL.string()}));
    const KronosProject& shown = *project.project();
    const SourceVersion& base = shown.sources.front();
    ASSERT_EQ(shown.fullSetBaseSourceID, base.id);
    const PCGObjectAddress sound = tessaro::test::program(17, 5);
    // Called directly because the source id has to be given here; openDetail would pass none.
    details.openProgram(sound, *base.pcgLocationHint, base.id, std::nullopt);
    idle();
    ASSERT_TRUE(details.detail());
    ASSERT_FALSE(page.usesButton().isHidden());
    EXPECT_EQ(page.usesButton().text(), QStringLiteral("Verwendungen anzeigen"));
    {
        test::PoolHold hold(tasks);
        EXPECT_FALSE(page.usesButton().isEnabled());
    }
    // The hold ended with its scope, but the pool may still need a moment. A click on a disabled
    // button does nothing in Qt, so the button must be enabled again first.
    idle();
    page.usesButton().click();
    EXPECT_EQ(inspected, std::vector{sound});

    openDetail({PCGObjectKind::program, 0, 1}, writeBank());
    EXPECT_TRUE(page.usesButton().isHidden());
}

TEST_F(SoundDetailPageTest, WorkRunningRestsTheRevealButNotTheWayBack) {
    openDetail({PCGObjectKind::program, 0, 1}, writeBank());
    {
        test::PoolHold hold(tasks);
        EXPECT_FALSE(page.revealButton().isEnabled());
        EXPECT_FALSE(page.slotLink().isEnabled());
        page.backButton().click(); // does nothing while busy
        EXPECT_TRUE(details.detail());
    }
    idle();
    EXPECT_TRUE(page.revealButton().isEnabled());
}

class SettingsPageTest : public PageTest {
protected:
    // These controllers come before the page because its constructor takes references to both.
    // Whole sets are kept below the test's own folder.
    WorkingSetController workingSets{tasks,    guard,    project, source, navigation, presenter,
                                     settings, folder / "WholeSets"};
    SetlistSettingsEditor setlistSettings{tasks, guard, project, source, exportWorkflow};
    SettingsPage page{workingSets, project, source, checks, tasks, exportWorkflow, presenter, setlistSettings};

    SettingsPageTest() { page.setFolderOpener(opened.opener()); }
};

TEST_F(SettingsPageTest, WithoutProjectThePathSaysSoAndTheFolderButtonDoesNothing) {
    EXPECT_EQ(page.title().text(), QStringLiteral("Projekt & Einstellungen"));
    EXPECT_EQ(page.projectPath().text(), QStringLiteral("Kein Projekt geöffnet"));
    page.projectFolderButton().click();
    EXPECT_TRUE(opened.folders.empty());
    EXPECT_FALSE(page.sourcesPanel().header().isChecked()); // "Projektquellen" starts collapsed
}

TEST_F(SettingsPageTest, TheProjectPathIsShownAsStoredAndItsFolderOpens) {
    ASSERT_TRUE(loadProject());
    // Dereferencing relies on the load asserted above; without a project there may be no path.
    const fs::path file = *project.projectURL();
    EXPECT_EQ(page.projectPath().text(), QString::fromStdString(file.string()));
    page.projectFolderButton().click();
    EXPECT_EQ(opened.folders, std::vector<fs::path>{file.parent_path()});
}

TEST_F(SettingsPageTest, WorkRunningRestsTheProjectButtonsButNotTheInstalledEXs) {
    {
        test::PoolHold hold(tasks);
        // The list type is spelled out because the controls may differ in class, and a braced list
        // of different pointer types cannot be deduced.
        for (QWidget* control : std::initializer_list<QWidget*>{
                 &page.projectActions(), &page.openProjectButton(), &page.resumePackageButton(),
                 &page.projectFolderButton()}) {
            EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
        }
        EXPECT_TRUE(page.installedEXsButton().isEnabled());
        // Clicked while the pool is still held, so the switch to the hardware panel must not
        // depend on waiting for a task.
        page.installedEXsButton().click();
    }
    EXPECT_EQ(presenter.reviewPanel(), ExportReviewPanel::hardware);
    idle();
    EXPECT_TRUE(page.openProjectButton().isEnabled());
}

TEST(AppSettingsSampleMemory, StoredFiguresAreReadAndAnythingElseGivesTheDefaults) {
    test::CleanSettings clean;
    AppSettings settings;
    // An invalid QVariant stands for a key that is not stored. Text and numbers must both be read;
    // "viel" is no number and "inf" is not a finite one, so the last row falls back to 3 GB and 0
    // MB like the first.
    const struct {
        QVariant installed;
        QVariant reserved;
        std::int64_t installedGB;
        double reservedMB;
    } cases[] = {{{}, {}, 3, 0},
                 {QStringLiteral("8"), QStringLiteral("512.5"), 8, 512.5},
                 {8, 64.0, 8, 64},
                 {QStringLiteral("viel"), QStringLiteral("inf"), 3, 0}};
    for (const auto& stored : cases) {
        QSettings store(QStringLiteral("Tessaro"), QStringLiteral("Tessaro"));
        // Removes the previous row's values, so that a row without figures really finds no keys.
        store.clear();
        // One check covers both keys because a row leaves out either both or neither.
        if (stored.installed.isValid()) {
            store.setValue(QStringLiteral("sampleMemory.installedGB"), stored.installed);
            store.setValue(QStringLiteral("sampleMemory.reservedMB"), stored.reserved);
        }
        // Writes the values out before they are read through another object. That object was made
        // once, ahead of the loop, so it has to look the figures up at each call rather than
        // remember them.
        store.sync();
        EXPECT_EQ(settings.sampleMemoryInstalledGB(), stored.installedGB) << stored.installed.toString().toStdString();
        EXPECT_EQ(settings.sampleMemoryReservedMB(), stored.reservedMB) << stored.reserved.toString().toStdString();
    }
}

} // namespace
} // namespace tessaro::app
