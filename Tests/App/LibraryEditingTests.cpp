/*
 * Runs LibraryEditing through its whole path on real controllers and project files: a selected row
 * becomes a request on the clipboard or in a drag text, a paste or drop prepares it, and it is
 * then committed, refused with a status or put to the user in a sheet. Commits are compared with
 * the stored project and the undo steps. The fixtures release target places, open a source and
 * settle the lists before a test begins, and the work runs as tasks, so tests wait for idle()
 * before they read results. Rows are replaced whenever the lists are rebuilt; values needed later
 * are copied first. The last tests fill the conflict and deletion sheets from previews built by
 * hand.
 */
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Tessaro/Library/LibraryConflictView.h"
#include "Tessaro/Library/LibraryController.h"
#include "Tessaro/Library/LibraryDeletionView.h"
#include "Tessaro/Library/LibraryEditing.h"
#include "Tessaro/Shell/WorkspaceStatusBar.h"
#include "Tessaro/Usage/TargetUsageController.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/App/ShownTexts.h"
#include "Tests/Support/EmptyTargetFixture.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/WholeSetFixture.h"
#include "Target/TargetInitSlots.h"
#include "Usage/TargetUsageInspector.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using tessaro::test::program;

// The status after a library edit was committed. It holds UTF-8 text, so the tests turn it into a
// QString with its length before comparing.
constexpr std::string_view kSaved = "Bibliothek gespeichert. Verwendungen folgen verschobenen Klängen; Kopien "
                                    "behalten eine eigene Identität. Rückgängig ist verfügbar.";

// A whole-set project over the target-library base, with "OTHER.PCG" open as the source: the library
// workspace's controllers as the window wires them.
class LibraryEditingTest : public ::testing::Test, protected test::WindowControllers {
protected:
    // The places are released in the stored project before loadProject() reads it, so the
    // controllers start with both of them free. The source is opened after the refreshes have
    // started, and settle() then brings the rows of both sides.
    void SetUp() override {
        projectURL = tessaro::test::openWholeSet(folder.path(), tessaro::test::libraryBase());
        // Two released places of the base take new sounds without a question.
        TargetUsageInspector::update({TargetUsageAddress::primary(program(17, 10)),
                                      TargetUsageAddress::primary(program(17, 11))},
                                     true, projectURL, ProjectStore::load(projectURL));
        ASSERT_TRUE(loadProject({"Tessaro", "--project", projectURL.string()})) << tasks.status().toStdString();
        refreshes.start();
        fs::create_directories(folder / "Other");
        const fs::path other =
            tessaro::test::soundBankFixture({17}, {7}).write(folder / "Other", "OTHER.PCG");
        source.open(other, std::nullopt);
        ASSERT_TRUE(test::waitFor([this, &other] { return !tasks.loading() && source.sourceURL() == other; }));
        settle();
    }

    // Lets the lists' wait pass and waits until both sides have their rows.
    void settle() {
        // One advance covers the waits of both sides; after it only the builds and running tasks
        // are awaited.
        clock.advance(milliseconds(700));
        ASSERT_TRUE(test::waitFor([this] {
            return !tasks.loading() && !library.loading(LibrarySide::source) && !library.loading(LibrarySide::target);
        }));
    }

    // Finds the row by its physical address. The reference points into the controller's rows and
    // holds only until the lists are rebuilt; a caller that edits in between copies what it needs.
    const SoundBrowserRow& targetRow(const PCGObjectAddress& at) const {
        const std::vector<SoundBrowserRow>& rows = library.rows(LibrarySide::target);
        const auto found = std::find_if(rows.begin(), rows.end(),
                                        [&at](const SoundBrowserRow& row) { return row.physicalAddress == at; });
        if (found == rows.end()) {
            ADD_FAILURE() << "no target row at " << at.bankID << ":" << at.index << " among " << rows.size();
            // Static, so the returned reference stays valid after the call. The test is marked as
            // failed but goes on with an empty row.
            static const SoundBrowserRow none;
            return none;
        }
        return *found;
    }
    // The first of the two places that SetUp releases, where a paste needs no question.
    const SoundBrowserRow* freeTargetRow() const { return &targetRow(program(17, 10)); }
    // The first program the source pane shows.
    const SoundBrowserRow& sourceRow() { return *library.model(LibrarySide::source).lines().at(0).row; }
    void select(LibrarySide side, std::set<std::string> ids) { library.setSelection(side, std::move(ids)); }
    // True once no task is running, false when the wait gives up. It says that the work has ended,
    // not that it succeeded; the status or the project tells that.
    bool idle() { return test::waitFor([this] { return !tasks.loading(); }); }

    fs::path projectURL;
    test::ManualRefreshClock clock;
    // From here on each member takes references to controllers of the base class or to members
    // above it, so the order of declaration is the order of construction and must be kept: editing
    // comes last because it needs library and usage.
    WindowRefreshes refreshes{tasks, project, source, presenter, exportWorkflow, clock};
    LibraryController library{tasks, project, source, navigation, details, exportWorkflow, refreshes};
    SlotInspector inspector{tasks, guard, project, setlists};
    DetailEditors editors{details, presenter};
    TargetUsageController usage{tasks, guard, project, presenter, {setlists, inspector, details, editors, navigation}};
    LibraryEditing editing{tasks,           guard,     project, source, library, setlists,
                           exportWorkflow, presenter, usage};
};

TEST_F(LibraryEditingTest, DragTextsCarryTheRowsRequestAndForeignTextsAreIgnored) {
    const SoundBrowserRow& placed = targetRow(program(17, 5));
    const QString moved = editing.libraryDragText(placed, true);
    ASSERT_TRUE(moved.startsWith(QStringLiteral("KRONOS-LIBRARY-1:")));
    // The prefix "KRONOS-LIBRARY-1:" is 17 characters long; what follows it is the JSON of the
    // request.
    const nlohmann::json move = nlohmann::json::parse(moved.mid(17).toStdString());
    EXPECT_EQ(move.at("mode"), "move");
    EXPECT_EQ(move.at("physicalSource").at("bankID"), 17);
    EXPECT_EQ(move.at("physicalSource").at("index"), 5);

    const SoundBrowserRow& shownSource = sourceRow();
    const nlohmann::json copy =
        nlohmann::json::parse(editing.libraryDragText(shownSource, false).mid(17).toStdString());
    EXPECT_EQ(copy.at("mode"), "copy");
    // Only a move names a physical source, the place it empties. A copy carries the edits of the
    // sound instead, as an array that is there even when it is empty.
    EXPECT_FALSE(copy.contains("physicalSource"));
    EXPECT_EQ(copy.at("copiedSoundEdits"), nlohmann::json::array());
    EXPECT_TRUE(copy.contains("copiedCombiEdits"));

    // Texts that are no library request of this program change nothing and say nothing.
    const QString status = tasks.status();
    const std::string body = moved.mid(17).toStdString();
    // Each text misses in one way: a prefix in lower case, a space before the prefix, JSON that
    // breaks off, and a valid body behind 300 × 1024 = 307,200 spaces. JSON allows leading spaces,
    // so the last one can be refused only for its size.
    for (const QString& text :
         {QStringLiteral("kronos-library-1:") + QString::fromStdString(body),
          QStringLiteral(" ") + moved, QStringLiteral("KRONOS-LIBRARY-1:{\"mode\":"),
          QStringLiteral("KRONOS-LIBRARY-1:") + QString(300 * 1024, QLatin1Char(' ')) + QString::fromStdString(body)}) {
        editing.acceptLibraryText(text, targetRow(program(17, 6)));
        // Checked without waiting: a refused text must not even start a task.
        EXPECT_FALSE(tasks.loading()) << text.left(40).toStdString();
        EXPECT_EQ(tasks.status(), status) << text.left(40).toStdString();
    }
}

TEST_F(LibraryEditingTest, CopyCutAndPasteRefuseWithTheirMessages) {
    // Two selected rows are one too many, as a request describes a single sound.
    select(LibrarySide::target, {targetRow(program(17, 5)).id(), targetRow(program(17, 6)).id()});
    editing.copyLibrary(false);
    EXPECT_EQ(tasks.status(), QStringLiteral("Für Kopieren oder Ausschneiden bitte genau einen Klang auswählen."));

    select(LibrarySide::target, {targetRow(program(17, 5)).id()});
    editing.copyLibrary(false);
    ASSERT_TRUE(editing.libraryClipboard());
    // True because the row comes from the project's own library; a copy from an opened file leaves
    // it false.
    EXPECT_TRUE(editing.libraryCopyProject());
    // A copy of the request, to show below that the refused cut leaves the clipboard as it was.
    const LibraryEditRequest copied = *editing.libraryClipboard();

    // Selecting on the source side also moves the focus there, so the cut that follows is asked of
    // the source.
    select(LibrarySide::source, {sourceRow().id()});
    editing.copyLibrary(true);
    EXPECT_EQ(tasks.status(), QStringLiteral("Ausschneiden ist nur im Ziel möglich."));
    EXPECT_EQ(editing.libraryClipboard(), copied);

    // Shares library and thereby its selection with the fixture's instance, but nothing has been
    // copied through this one. Its paste answers with the request for a target place.
    LibraryEditing fresh{tasks, guard, project, source, library, setlists, exportWorkflow, presenter, usage};
    fresh.pasteLibrary();
    EXPECT_EQ(tasks.status(), QStringLiteral("Bitte einen Zielplatz in der rechten Bibliothek auswählen."));
}

TEST_F(LibraryEditingTest, ACopyOntoAFreePlaceCommitsAtOnceAsOneUndoStep) {
    const SoundBrowserRow* free = freeTargetRow();
    ASSERT_NE(free, nullptr);
    // ID and address are taken before the paste, because the row behind the pointer is replaced
    // once the edit lands.
    const std::string freeID = free->id();
    const PCGObjectAddress place = *free->physicalAddress;
    select(LibrarySide::source, {sourceRow().id()});
    editing.copyLibrary(false);
    // The sound comes from the opened file, not from the project.
    EXPECT_FALSE(editing.libraryCopyProject());
    select(LibrarySide::target, {freeID});
    // The spies start after copying and selecting, so that they record only what the paste itself
    // reports and opens.
    QSignalSpy statuses(&tasks, &TaskRunner::statusChanged);
    QSignalSpy sheets(&presenter, &WorkspacePresenter::openSheetChanged);
    const std::size_t undoBefore = project.undoProjects().size();

    editing.pasteLibrary();
    ASSERT_TRUE(idle());
    const QStringList texts = test::statusTexts(statuses);
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.front(), QStringLiteral("Prüfe Bibliotheksplatz und Verwendungen …"));
    EXPECT_EQ(texts.back(), QString::fromUtf8(kSaved.data(), static_cast<qsizetype>(kSaved.size())));
    // A free place raises no question, so no sheet opens at any moment, not even briefly.
    EXPECT_EQ(sheets.count(), 0);
    // Counted against the state before, since loading and preparing the project may have left
    // steps of their own.
    EXPECT_EQ(project.undoProjects().size(), undoBefore + 1);
    const auto entry = std::find_if(project.project()->libraryEntries.begin(), project.project()->libraryEntries.end(),
                                    [&place](const LibraryEntry& stored) { return stored.target == place; });
    EXPECT_NE(entry, project.project()->libraryEntries.end());
    // The copy shows at its place at once, once.
    EXPECT_EQ(std::count_if(library.rows(LibrarySide::target).begin(), library.rows(LibrarySide::target).end(),
                            [&place](const SoundBrowserRow& row) { return row.physicalAddress == place; }),
              1);
    // A copy keeps the clipboard for further pastes.
    EXPECT_TRUE(editing.libraryClipboard());
}

// A sound a set list takes from another file has no place in the target until the export plans one: the
// footer does not count it, and nothing that needs a place (cut, paste onto it, delete) is offered for it,
// neither in the bar nor in the menu.
TEST_F(LibraryEditingTest, ARowWithoutAPlaceInTheTargetOffersNothingThatNeedsOne) {
    // Filling the clipboard first matters: an empty one could disable "Einfügen" as well, and the
    // test would not show that the missing place does it.
    select(LibrarySide::source, {sourceRow().id()});
    editing.copyLibrary(false);
    const SourceVersion other = tessaro::test::ProjectFixture::pcgSource(*source.sourceURL());
    // The changed project is built as a copy and goes through the repository and a reload, so that
    // memory and file agree before the lists are settled.
    KronosProject changed = *project.project();
    changed.sources.push_back(other);
    DraftSlot slot = tessaro::test::ProjectFixture::sourceSlot(other.id, "Fremd", 0, 0,
                                                               tessaro::test::ProjectFixture::playing(program(17, 7)));
    // In place of the base's last slot: a set list holds 128 at most.
    std::vector<DraftSlot>& slots = changed.draftSetlists.front().slots;
    // The new slot takes over the position of the one it replaces. Without a stored position the
    // index counts: the last of 128 slots has 127.
    slot.targetPosition = slots.back().targetPosition.value_or(static_cast<std::int64_t>(slots.size() - 1));
    slots.back() = slot;
    ProjectRepository::replace(changed, projectURL, *project.project());
    project.adoptReloadedProject(ProjectStore::load(projectURL));
    settle();
    const std::vector<SoundBrowserRow>& rows = library.rows(LibrarySide::target);
    // No other row carries the ID of this source, which the project has only just taken in, so the
    // ID alone finds the unplaced sound.
    const auto unplaced = std::find_if(rows.begin(), rows.end(),
                                       [&other](const SoundBrowserRow& row) { return row.sourceID == other.id; });
    ASSERT_NE(unplaced, rows.end());
    ASSERT_FALSE(editing.targetAddress(*unplaced));
    const std::string id = unplaced->id();

    select(LibrarySide::target, {id});
    const LibraryActionBar bar = editing.actionBar(LibrarySide::target);
    // One row is selected, yet the count is 0, because the bar counts places in the target.
    EXPECT_EQ(bar.selected, QStringLiteral("0 ausgewählt"));
    // Both groups of the bar are gathered into one list, so an enabled release action would fail
    // the comparison just like an enabled edit.
    QStringList enabled;
    for (const LibraryRowAction& action : bar.edits) {
        if (action.enabled) {
            enabled << action.title;
        }
    }
    for (const LibraryRowAction& action : bar.releases) {
        if (action.enabled) {
            enabled << action.title;
        }
    }
    EXPECT_EQ(enabled, QStringList{QStringLiteral("Kopieren")});
    for (const LibraryRowAction& entry : editing.contextMenu(LibrarySide::target, {id})) {
        if (entry.title == QStringLiteral("Ausschneiden") || entry.title == QStringLiteral("Einfügen") ||
            entry.title == QStringLiteral("Auswahl löschen …")) {
            EXPECT_FALSE(entry.enabled) << entry.title.toStdString();
        }
        EXPECT_NE(entry.title, QStringLiteral("Verwendungen anzeigen"));
    }
    // The command is called directly, past the disabled entry, and must still start no task and
    // leave no preview.
    editing.deleteCommand(LibrarySide::target);
    EXPECT_FALSE(tasks.loading());
    EXPECT_EQ(editing.libraryDeletionPreview(), nullptr);
}

TEST_F(LibraryEditingTest, AnEditCommittedWhileTheWindowMovesOnIsReadBackAndReportedAsSaved) {
    select(LibrarySide::source, {sourceRow().id()});
    editing.copyLibrary(false);
    // A taken place of the bank the released ones lie in: the edit asks first.
    const auto& lines = library.model(LibrarySide::target).lines();
    // Looks in the shown lines for a place in bank 17 other than 10 and 11, the two that SetUp
    // released; pasting there has to lead to the conflict sheet.
    const auto taken = std::find_if(lines.begin(), lines.end(), [](const auto& line) {
        const std::optional<PCGObjectAddress>& at = line.row->physicalAddress;
        return at && at->bankID == 17 && *at != program(17, 10) && *at != program(17, 11);
    });
    ASSERT_NE(taken, lines.end());
    const PCGObjectAddress place = *taken->row->physicalAddress;
    select(LibrarySide::target, {taken->row->id()});
    editing.pasteLibrary();
    ASSERT_TRUE(idle());
    const std::optional<SheetItem>& item = presenter.item(WorkspaceSheet::libraryConflict);
    ASSERT_TRUE(item);
    // A copy, because the sheet that holds the preview is closed while the commit is still
    // running.
    const LibraryEditPreview preview = std::get<LibraryEditPreview>(item->value);
    QSignalSpy statuses(&tasks, &TaskRunner::statusChanged);

    // The commit runs as a task, so the cancellation that follows reaches the window before the
    // result does. No idle() may come between the two calls, or the test would lose its point.
    editing.commitLibraryEdit(preview, LibraryConflictChoice::overwrite);
    // The user closes the sheet before the commit ends; the commit stands and is shown all the same.
    presenter.cancelLibraryEdit();
    ASSERT_TRUE(idle());
    const QStringList texts = test::statusTexts(statuses);
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.back(), QString::fromUtf8(kSaved.data(), static_cast<qsizetype>(kSaved.size())));
    const KronosProject stored = ProjectStore::load(projectURL);
    // The window must show the project as it is on disk, not the state from before the commit.
    EXPECT_EQ(project.project(), stored);
    EXPECT_TRUE(std::any_of(stored.libraryEntries.begin(), stored.libraryEntries.end(),
                            [&place](const LibraryEntry& entry) { return entry.target == place; }));
}

TEST_F(LibraryEditingTest, ARequestOfAnotherProjectOrFileIsRefusedBeforeAnythingIsRead) {
    const SoundBrowserRow* free = freeTargetRow();
    ASSERT_NE(free, nullptr);
    // A valid request is the start of each case, so the one field a case changes is the only
    // reason for its refusal.
    const LibraryEditRequest own = *editing.libraryRequest(sourceRow(), false, LibraryEditMode::copy);
    // The raw bytes of the project file; comparing them also catches a rewrite that would load as
    // an equal project.
    const Bytes before = test::stored(projectURL);

    struct Case {
        const char* name;
        std::function<void(LibraryEditRequest&)> change;
        QString status;
    };
    const std::vector<Case> cases = {
        {"another project", [](LibraryEditRequest& request) { request.projectID = UUID::random(); },
         QStringLiteral("Bibliotheksaktion nicht vorbereitet: Das Zielset hat sich seit der Prüfung geändert. "
                        "Bitte die Aktion mit dem aktuellen Stand erneut starten.")},
        {"a file the project does not know",
         [this](LibraryEditRequest& request) {
             // With the ID removed, the path is what names the source, and it points to a file the
             // project has no source for.
             request.sourceID.reset();
             request.sourcePath = (folder / "elsewhere.PCG").string();
         },
         QStringLiteral("Bibliotheksaktion nicht vorbereitet: ")},
    };
    for (const Case& tried : cases) {
        LibraryEditRequest request = own;
        tried.change(request);
        // The request travels as text, as it does in a drop, so the changed fields also have to
        // survive writing and reading.
        editing.acceptLibraryText(QString::fromStdString(request.dragText()), *free);
        ASSERT_TRUE(idle());
        // Compared from the start only: the first case gives the full message, the second just the
        // opening, leaving the reason after it open.
        EXPECT_TRUE(tasks.status().startsWith(tried.status)) << tried.name << ": " << tasks.status().toStdString();
        EXPECT_EQ(test::stored(projectURL), before) << tried.name;
    }
}

// A library edit the core refuses says so in an English window in English, its reason included.
TEST_F(LibraryEditingTest, AnEnglishStatusLineTellsOfARefusedEditWithoutAGermanWord) {
    // The language is set before the bar is built and holds until the end of the test, so both the
    // fixed text and the reason are formed in English.
    const test::ChosenLanguage english(AppLanguage::en);
    WorkspaceStatusBar bar(tasks);
    const SoundBrowserRow* free = freeTargetRow();
    ASSERT_NE(free, nullptr);
    LibraryEditRequest request = *editing.libraryRequest(sourceRow(), false, LibraryEditMode::copy);
    // A foreign project ID is enough for a refusal whose reason comes from the core and not from
    // the window.
    request.projectID = UUID::random();
    editing.acceptLibraryText(QString::fromStdString(request.dragText()), *free);
    ASSERT_TRUE(idle());
    EXPECT_EQ(bar.statusLine().text(), QStringLiteral("Library action not prepared: The target set has changed "
                                                      "since it was checked. Please start again with the current "
                                                      "state."));
    // The exact comparison above covers this one message; the check for German words also names
    // what was left untranslated should the wording change.
    EXPECT_TRUE(test::germanIn(bar.statusLine().text(), AppLanguage::en).empty());
}

TEST_F(LibraryEditingTest, DeletingThreeSoundsIsOneStepThatOneUndoRestores) {
    // The whole project as a value, so the comparison after the undo covers the uses in set lists
    // and combis as well as the library entries.
    const KronosProject before = *project.project();
    std::set<std::string> ids;
    for (const int index : {3, 5, 6}) {
        ids.insert(targetRow(program(17, index)).id());
    }
    select(LibrarySide::target, ids);
    editing.deleteSelectedLibrary();
    ASSERT_TRUE(idle());
    // Points at the preview held by editing. It is gone after the commit, as the check for null
    // below shows, so it must not be read after that.
    const LibraryDeletionPreview* preview = editing.libraryDeletionPreview();
    ASSERT_NE(preview, nullptr) << tasks.status().toStdString();
    EXPECT_EQ(preview->items.size(), 3u);
    EXPECT_TRUE(preview->issues.empty());

    editing.commitLibraryDeletion(*preview);
    ASSERT_TRUE(idle());
    EXPECT_EQ(tasks.status(), QStringLiteral("3 Klänge gelöscht und Plätze freigegeben. Verwendungen angepasst. "
                                             "Rückgängig mit Strg+Z."));
    EXPECT_EQ(editing.libraryDeletionPreview(), nullptr);
    EXPECT_NE(*project.project(), before);

    // A single undo has to bring back all three sounds and their uses; had each deletion been a
    // step of its own, two would still be missing here.
    project.restoreHistory(HistoryStep::undo);
    ASSERT_TRUE(idle());
    EXPECT_EQ(*project.project(), before);
    EXPECT_EQ(ProjectStore::load(projectURL), before);
}

TEST_F(LibraryEditingTest, ADeletionPreviewWithIssuesIsNotCommitted) {
    select(LibrarySide::target, {targetRow(program(17, 5)).id()});
    editing.deleteSelectedLibrary();
    ASSERT_TRUE(idle());
    ASSERT_NE(editing.libraryDeletionPreview(), nullptr);
    // A real preview of a deletable sound with one issue added, so the issue alone can be what
    // stops the commit.
    LibraryDeletionPreview withIssue = *editing.libraryDeletionPreview();
    withIssue.issues.push_back("Platz außerhalb der USER-Banken bleibt unverändert.");
    const Bytes before = test::stored(projectURL);
    editing.commitLibraryDeletion(withIssue);
    ASSERT_TRUE(idle());
    EXPECT_EQ(test::stored(projectURL), before);
}

TEST_F(LibraryEditingTest, ReleasingMarksOnlyTheReleasablePlacesAndReportsThem) {
    const std::vector<SoundBrowserRow>& rows = library.rows(LibrarySide::target);
    // A row outside the banks that can be edited, found by the physical address or, without one,
    // by the address of its entry. It is selected along with the others to show that the menu
    // leaves it out of its count.
    const auto internal = std::find_if(rows.begin(), rows.end(), [](const SoundBrowserRow& row) {
        return !row.physicalAddress.value_or(row.entry.address).isSupportedTarget();
    });
    const std::set<std::string> acted = {targetRow(program(17, 20)).id(), targetRow(program(17, 21)).id(),
                                         internal != rows.end() ? internal->id() : std::string()};
    const std::vector<LibraryRowAction> menu = editing.contextMenu(LibrarySide::target, acted);
    QStringList titles;
    for (const LibraryRowAction& entry : menu) {
        titles << entry.title;
    }
    // Fatal on purpose: the search for this title below is used without a further check of its
    // result.
    ASSERT_TRUE(titles.contains(QStringLiteral("2 Plätze als frei markieren"))) << titles.join('|').toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("Freigabe für 2 Plätze zurücknehmen")));
    EXPECT_FALSE(menu.at(1).enabled) << "Zur Setlist hinzufügen needs one row";

    // The base already has released places, so the expected set is built from the earlier one plus
    // the two new addresses. An equal set then shows that nothing else was released or taken back.
    const TargetUsageSet releasedBefore = TargetUsageInspector::released(*project.project());
    const std::size_t undoBefore = project.undoProjects().size();
    const auto release = std::find_if(menu.begin(), menu.end(), [](const LibraryRowAction& entry) {
        return entry.title == QStringLiteral("2 Plätze als frei markieren");
    });
    release->trigger();
    ASSERT_TRUE(idle());
    ASSERT_TRUE(usage.lastTargetUsageReport());
    // The number of blocked places is read from the report itself; what the test fixes is the
    // wording and the 2 places checked.
    EXPECT_EQ(tasks.status(), QStringLiteral("2 Plätze geprüft · %1 gesperrt. Details in der Prüfliste.")
                                  .arg(usage.lastTargetUsageReport()->blockedCount()));
    // Both places are released in one step, so one undo is enough to take them back.
    EXPECT_EQ(project.undoProjects().size(), undoBefore + 1);
    TargetUsageSet expected = releasedBefore;
    expected.insert(TargetUsageAddress::primary(program(17, 20)));
    expected.insert(TargetUsageAddress::primary(program(17, 21)));
    EXPECT_EQ(TargetUsageInspector::released(*project.project()), expected);
}

TEST_F(LibraryEditingTest, TheContextMenuOutsideTheProjectOffersOnlyOpenAddAndCopy) {
    const SoundBrowserRow& shownSource = sourceRow();
    QStringList titles;
    for (const LibraryRowAction& entry : editing.contextMenu(LibrarySide::source, {shownSource.id()})) {
        titles << entry.title;
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Klangdetails öffnen"), QStringLiteral("Zur Setlist hinzufügen …"),
                                   QStringLiteral("Kopieren")}));
    // An ID that belongs to no row gives an empty menu, not one full of disabled entries.
    EXPECT_TRUE(editing.contextMenu(LibrarySide::source, {"no such row"}).empty());
}

// "Umbenennen …" belongs to the project's target library: there it is offered for a sound the project can
// name and disabled, not hidden, where it cannot act; the source pane has no such entry.
TEST_F(LibraryEditingTest, RenamingIsOfferedInTheTargetLibraryAndDisabledWhereItCannotAct) {
    std::vector<std::string> renamed;
    // Takes the place of the rename dialog and notes the names it is called with, so triggering
    // the entry can be checked without a window.
    editing.setRenamer([&renamed](const SoundBrowserRow& row) { renamed.push_back(row.entry.name.str()); });
    // Tells two cases apart: no value means the menu has no such entry, a value with enabled ==
    // false means it is there but greyed out.
    const auto rename = [this](LibrarySide side, const std::set<std::string>& rows) -> std::optional<LibraryRowAction> {
        for (LibraryRowAction& entry : editing.contextMenu(side, rows)) {
            if (entry.title == QStringLiteral("Umbenennen …")) {
                return entry;
            }
        }
        return std::nullopt;
    };
    // A copy, because opening another source further down rebuilds the rows while this sound is
    // still compared.
    const SoundBrowserRow sound = targetRow(program(17, 5));
    ASSERT_TRUE(sound.sourceID);
    const std::optional<LibraryRowAction> one = rename(LibrarySide::target, {sound.id()});
    ASSERT_TRUE(one);
    EXPECT_TRUE(one->enabled);
    one->trigger();
    EXPECT_EQ(renamed, std::vector{sound.entry.name.str()});

    // One name cannot fit two sounds, so the entry stays in the menu but is disabled.
    const std::optional<LibraryRowAction> two =
        rename(LibrarySide::target, {sound.id(), targetRow(program(17, 6)).id()});
    ASSERT_TRUE(two);
    EXPECT_FALSE(two->enabled);
    {
        // Keeps a task running within this block. The same single row that could be renamed above
        // is now refused only because of that.
        test::PoolHold hold(tasks);
        const std::optional<LibraryRowAction> busy = rename(LibrarySide::target, {sound.id()});
        ASSERT_TRUE(busy);
        EXPECT_FALSE(busy->enabled);
    }
    ASSERT_TRUE(idle());

    // The base's own file opened as the source lists the same project sounds: no renaming from there.
    const fs::path basePCG = *project.project()->sources.front().pcgLocationHint;
    source.open(basePCG, std::nullopt);
    ASSERT_TRUE(test::waitFor([this, &basePCG] { return !tasks.loading() && source.sourceURL() == basePCG; }));
    settle();
    const SoundBrowserRow& base = sourceRow();
    // Makes sure that both rows come from the same project source. The missing entry is then due
    // to the pane and not to a sound the project cannot name.
    ASSERT_EQ(base.sourceID, sound.sourceID);
    EXPECT_FALSE(rename(LibrarySide::source, {base.id()}));
}

// The window's library controllers on a project whose target library takes pasted sounds, with
// "OTHER.PCG" open to take sounds from once SetUp has made the project.
class TargetLibraryPasteTest : public ::testing::Test, protected test::WindowControllers {
protected:
    // Kept apart from SetUp because the derived fixtures must first have a loaded project and
    // running refreshes.
    void openOther() {
        fs::create_directories(folder / "Other");
        open(tessaro::test::soundBankFixture({17}, {7}).write(folder / "Other", "OTHER.PCG"));
    }

    // Waits for the URL as well as for the task, so a file that failed to open is not taken for
    // the new source.
    void open(const fs::path& file) {
        source.open(file, std::nullopt);
        ASSERT_TRUE(test::waitFor([this, &file] { return !tasks.loading() && source.sourceURL() == file; }));
        settle();
    }

    void settle() {
        // Three rounds of 700 ms, 2100 ms in all: what one round delivers can start another wait,
        // and the next round lets that one end too.
        for (int round = 0; round < 3; ++round) {
            clock.advance(milliseconds(700));
            ASSERT_TRUE(test::waitFor([this] {
                return !tasks.loading() && !library.loading(LibrarySide::source) &&
                       !library.loading(LibrarySide::target);
            }));
        }
    }

    bool idle() { return test::waitFor([this] { return !tasks.loading(); }); }

    // Compares the address that editing works with. A row without a place in the target has no
    // address and so matches no place. The result is a copy and outlives a rebuild of the lists.
    std::optional<SoundBrowserRow> targetRowAt(const PCGObjectAddress& place) const {
        for (const SoundBrowserRow& row : library.rows(LibrarySide::target)) {
            if (editing.targetAddress(row) == place) {
                return row;
            }
        }
        return std::nullopt;
    }

    // Copies a sound of `from` (another one than the one at `place`) of the kind of `place`.
    void copySoundFor(const PCGObjectAddress& place, LibrarySide from) {
        // The panes list one kind at a time, so the section has to fit the place before rows are
        // read: combis for a combi place, programs for the rest.
        navigation.selectSection(place.kind == PCGObjectKind::combi ? WorkspaceSection::combis
                                                                    : WorkspaceSection::programs);
        const std::optional<SoundBrowserRow> there = targetRowAt(place);
        const std::vector<SoundBrowserRow>& offered = library.rows(from);
        // Skips empty rows and the sound already at the place. When no row is there, the last
        // condition holds for every row.
        const auto found = std::find_if(offered.begin(), offered.end(), [&](const SoundBrowserRow& row) {
            return row.entry.address.kind == place.kind && !row.isEmpty && (!there || row.id() != there->id());
        });
        ASSERT_NE(found, offered.end());
        copied = *found; // a copy: the rows are replaced once the paste lands
        // Both sides are cleared first and the focus is set explicitly at the end, so what an
        // earlier case left selected cannot decide which side is copied from.
        library.setSelection(LibrarySide::source, {});
        library.setSelection(LibrarySide::target, {});
        library.setSelection(from, {copied.id()});
        library.setLibraryFocusTarget(from == LibrarySide::target);
        editing.copyLibrary(false);
        ASSERT_TRUE(editing.libraryClipboard()) << tasks.status().toStdString();
    }

    // Pastes the clipboard onto the row at `place`.
    void pasteOnto(const PCGObjectAddress& place) {
        // Free places are rows too, so a missing row means that the place is not in the list, not
        // that it is empty.
        const std::optional<SoundBrowserRow> row = targetRowAt(place);
        ASSERT_TRUE(row);
        library.setSelection(LibrarySide::target, {row->id()});
        editing.pasteLibrary();
        // The end of the task says nothing about its outcome: the paste may have been committed,
        // refused or put to the user. Callers look at the status, the rows or the preview.
        ASSERT_TRUE(idle());
    }

    // A sound pasted into the free place `place` is an ordinary sound of the target library from then on:
    // every action the bar offers for the one selected row works on it.
    void pasteReplaceAndDelete(const PCGObjectAddress& place, LibrarySide from) {
        // A failed ASSERT in a helper ends only the helper. This wrapper ends the caller as well,
        // so later steps do not run without a clipboard or a row.
        ASSERT_NO_FATAL_FAILURE(copySoundFor(place, from));
        ASSERT_NO_FATAL_FAILURE(pasteOnto(place));
        settle();

        const std::optional<SoundBrowserRow> pasted = targetRowAt(place);
        ASSERT_TRUE(pasted) << tasks.status().toStdString();
        // The row alone proves little, since a free place has one too; the name shows that the
        // copied sound is there.
        ASSERT_EQ(pasted->entry.name, copied.entry.name) << tasks.status().toStdString();
        library.setSelection(LibrarySide::target, {pasted->id()});
        const LibraryActionBar bar = editing.actionBar(LibrarySide::target);
        // The clipboard is still filled from the copy, so "Einfügen" has to be enabled along with
        // the rest.
        for (const LibraryRowAction& action : bar.edits) {
            EXPECT_TRUE(action.enabled) << action.title.toStdString();
        }

        // Pasting again onto it asks how to replace it.
        editing.pasteLibrary();
        ASSERT_TRUE(idle());
        // The first paste went through without a question. Now that the place is taken, the same
        // clipboard leads to a preview, and closing its sheet leaves the pasted sound where it is.
        ASSERT_NE(editing.libraryEditPreview(), nullptr) << tasks.status().toStdString();
        EXPECT_EQ(editing.libraryEditPreview()->target, place);
        presenter.close(WorkspaceSheet::libraryConflict);

        // Deleting it is offered without issues and frees the place.
        editing.deleteSelectedLibrary();
        ASSERT_TRUE(idle());
        const LibraryDeletionPreview* deletion = editing.libraryDeletionPreview();
        ASSERT_NE(deletion, nullptr) << tasks.status().toStdString();
        ASSERT_TRUE(deletion->issues.empty()) << deletion->issues.front();
        // Takes the preview as it was prepared; the check for issues comes before it because a
        // preview with issues is not committed.
        editing.commitLibraryDeletion(*deletion);
        ASSERT_TRUE(idle());
        presenter.close(WorkspaceSheet::libraryDeletion);
        const std::vector<LibraryEntry>& entries = project.project()->libraryEntries;
        // The entry must be gone from the project itself; settle() then updates the lists, so that
        // a following case sees the place as free.
        EXPECT_TRUE(std::none_of(entries.begin(), entries.end(),
                                 [&place](const LibraryEntry& entry) { return entry.target == place; }))
            << tasks.status().toStdString();
        settle();
    }

    // The sound last copied, kept as a value so that its name can be compared after the lists were
    // rebuilt.
    SoundBrowserRow copied;
    test::ManualRefreshClock clock;
    // Built in the order of declaration, each from the controllers of the base class and the
    // members above it; editing has to stay last.
    WindowRefreshes refreshes{tasks, project, source, presenter, exportWorkflow, clock};
    LibraryController library{tasks, project, source, navigation, details, exportWorkflow, refreshes};
    SlotInspector inspector{tasks, guard, project, setlists};
    DetailEditors editors{details, presenter};
    TargetUsageController usage{tasks, guard, project, presenter, {setlists, inspector, details, editors, navigation}};
    LibraryEditing editing{tasks,           guard,     project, source, library, setlists,
                           exportWorkflow, presenter, usage};
};

// A new set: the project's empty target becomes the target library once a source is open, every place of
// it a free one.
class EmptyTargetLibraryTest : public TargetLibraryPasteTest {
protected:
    // The order matters: the project is loaded while still empty, and opening the first source
    // then gives it its base. Only after that is "OTHER.PCG" opened, which takes the donor's place
    // as the source.
    void SetUp() override {
        fs::create_directories(folder / "Sources");
        fs::create_directories(folder / "Project");
        ASSERT_TRUE(loadProject({"Tessaro", "--project",
                                 tessaro::test::writeEmptyTargetProject(folder / "Sources", folder / "Project").string()}));
        refreshes.start();
        open(tessaro::test::emptyTargetSource().write(folder.path(), "Donor.PCG"));
        // The base is set after the source has been opened, so the end of open() is not enough to
        // wait for. Without a base the target has no places to paste into.
        ASSERT_TRUE(test::waitFor([this] { return project.project()->fullSetBaseSourceID.has_value(); }));
        settle();
        openOther();
    }
};

TEST_F(EmptyTargetLibraryTest, ASoundPastedIntoAFreePlaceCanBeReplacedAndDeletedThere) {
    struct Case {
        PCGObjectAddress place;
        LibrarySide from;
    };
    // Covers both kinds and both origins: a combi and a program from the source, then a program
    // copied within the target. Each case has a place of its own.
    for (const Case& paste : {Case{tessaro::test::combi(7, 3), LibrarySide::source},
                              Case{program(17, 3), LibrarySide::source}, Case{program(17, 4), LibrarySide::target}}) {
        // Both traces last until the end of the round and are printed with each failure in it,
        // which tells the three cases apart.
        SCOPED_TRACE(paste.place.kind == PCGObjectKind::combi ? "combi" : "program");
        SCOPED_TRACE(paste.from == LibrarySide::target ? "from the target" : "from the source");
        ASSERT_NO_FATAL_FAILURE(pasteReplaceAndDelete(paste.place, paste.from));
    }
}

// A complete existing set opened as the working set, its Init programs released by the window's own scan.
class FullSetLibraryTest : public TargetLibraryPasteTest {
protected:
    void SetUp() override {
        const fs::path document = tessaro::test::openWholeSet(folder.path(), tessaro::test::existingFullSet());
        // The Init places are registered in the document before the window loads it. value()
        // throws if the scan left no export settings, which ends the test here.
        released = TargetInitSlots::registerSlots(document).exportSettings.value().availableAddresses;
        // The test takes the first of these addresses, and front() on an empty list would be
        // undefined.
        ASSERT_FALSE(released.empty());
        ASSERT_TRUE(loadProject({"Tessaro", "--project", document.string()})) << tasks.status().toStdString();
        refreshes.start();
        openOther();
    }

    // The places the scan released; a paste onto one of them needs no question.
    std::vector<PCGObjectAddress> released;
};

// The target library of a whole set lists its fixed banks too: a paste there is refused for what the
// place is, and a paste onto a released place is an ordinary sound that can be replaced and deleted.
TEST_F(FullSetLibraryTest, APasteIsRefusedOnAFixedBankAndAPastedSoundCanBeReplacedAndDeleted) {
    // Copying works for a fixed bank as for others, so the refusal that follows comes from the
    // place and not from the clipboard.
    ASSERT_NO_FATAL_FAILURE(copySoundFor(program(0, 0), LibrarySide::source));
    ASSERT_NO_FATAL_FAILURE(pasteOnto(program(0, 0)));
    EXPECT_EQ(tasks.status(), QStringLiteral("Bibliotheksaktion nicht vorbereitet: Dieser Platz liegt außerhalb der "
                                             "bearbeitbaren USER-Banken. Einfügen ist nur auf USER-Plätzen möglich."));
    // No entry at all may exist after the refusal; the later steps then start from a library
    // without edits.
    EXPECT_TRUE(project.project()->libraryEntries.empty());

    ASSERT_NO_FATAL_FAILURE(pasteReplaceAndDelete(released.front(), LibrarySide::source));
}

// The sheets, built from previews made by hand.
class LibrarySheetsTest : public LibraryEditingTest {
protected:
    // A use by a made-up combi. With a timbre it stands for that timbre, counted from 0; with
    // neither timbre nor slot it is shown as the drum track; with a slot it is shown as a place in
    // a set list.
    static LibraryReference use(std::optional<int> timbre, std::optional<ReviewSlotLink> slot = std::nullopt) {
        LibraryReference reference;
        reference.id = UUID::random();
        reference.owner = {UUID::random(), tessaro::test::combi(7, 0)};
        reference.name = "Stage";
        reference.timbre = timbre;
        reference.slot = std::move(slot);
        return reference;
    }

    LibraryConflictView* showConflict(const LibraryEditPreview& preview) {
        // The preview is not passed to fill(), which gets only the presenter, so the item has to
        // be presented before the view is built. The result can be null, which the tests check.
        presenter.present(WorkspaceSheet::libraryConflict,
                          SheetItem{QString::fromStdString(preview.id.toString()), preview});
        return LibraryConflictView::fill(dialog, editing, presenter, tasks);
    }

    // Marks disabled buttons with " (aus)", so one comparison covers the order, the wording and
    // the state of the choices.
    static QStringList titles(const std::vector<QPushButton*>& buttons) {
        QStringList texts;
        for (const QPushButton* button : buttons) {
            texts << button->text() + (button->isEnabled() ? QString() : QStringLiteral(" (aus)"));
        }
        return texts;
    }

    QDialog dialog;
};

TEST_F(LibrarySheetsTest, TheConflictSheetOffersTheChoicesTheEditAllows) {
    struct Case {
        const char* name;
        LibraryEditMode mode;
        bool compatible;
        std::optional<PCGObjectAddress> proposedFree;
        std::vector<LibraryReference> references;
        QStringList choices;
        bool warning;
    };
    // Without uses a deletion offers both ways; one use leaves only the one that disables it, and
    // a proposed free place is not offered for a deletion. A bank that does not fit keeps both
    // overwriting choices visible but disabled, and bank 17, index 5 appears as "Program U-A 005".
    const std::vector<Case> cases = {
        {"delete without uses", LibraryEditMode::remove, true, std::nullopt, {},
         {QStringLiteral("Löschen und freigeben"), QStringLiteral("Verwendungen deaktivieren und löschen")}, false},
        {"delete with uses", LibraryEditMode::remove, true, program(17, 5), {use(0)},
         {QStringLiteral("Verwendungen deaktivieren und löschen")}, false},
        {"unfitting bank with a free place", LibraryEditMode::copy, false, program(17, 5), {},
         {QStringLiteral("Überschreiben · Verwendungen behalten (aus)"),
          QStringLiteral("Verwendungen deaktivieren und überschreiben (aus)"),
          QStringLiteral("Stattdessen freien Platz Program U-A 005 verwenden")},
         true},
    };
    for (const Case& shown : cases) {
        LibraryEditPreview preview;
        preview.id = UUID::random();
        preview.request.mode = shown.mode;
        preview.target = program(18, 2);
        preview.compatible = shown.compatible;
        preview.proposedFree = shown.proposedFree;
        preview.references = shown.references;
        preview.sourceName = "Grand";
        // A dialog of its own for each case, so that buttons from the case before cannot be
        // counted.
        QDialog sheet;
        presenter.present(WorkspaceSheet::libraryConflict,
                          SheetItem{QString::fromStdString(preview.id.toString()), preview});
        LibraryConflictView* view = LibraryConflictView::fill(sheet, editing, presenter, tasks);
        ASSERT_NE(view, nullptr) << shown.name;
        EXPECT_EQ(titles(view->choiceButtons()), shown.choices) << shown.name;
        // The dialog is never shown, so plain isVisible() would be false for any widget.
        // isVisibleTo() asks whether the widget would be seen if the view were.
        EXPECT_EQ(view->warning().isVisibleTo(view), shown.warning) << shown.name;
        EXPECT_TRUE(view->subject().text().startsWith(QStringLiteral("Grand · Program U-B"))) << shown.name;
    }
}

// Replacing a taken place says which place and which sound there the edit replaces; a deletion names its
// sound in the subject and needs no such line.
TEST_F(LibrarySheetsTest, ACopyOntoATakenPlaceNamesThePlaceAndTheSoundItReplaces) {
    LibraryEditPreview preview;
    preview.id = UUID::random();
    preview.request.mode = LibraryEditMode::copy;
    preview.target = program(17, 5);
    // This flag and the replaced name are what the line about the taken place is made from.
    preview.occupied = true;
    preview.sourceName = "Grand";
    preview.replacedName = "Strings";
    LibraryConflictView* view = showConflict(preview);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->replaced().isVisibleTo(view));
    EXPECT_EQ(view->replaced().text(), QStringLiteral("Program U-A 005 ist belegt: „Grand“ ersetzt dort „Strings“."));

    // Only ID and mode change; the place stays occupied and the replaced name is still set. The
    // line is therefore hidden because of the deletion and not for lack of data.
    preview.id = UUID::random();
    preview.request.mode = LibraryEditMode::remove;
    QDialog deleting;
    presenter.present(WorkspaceSheet::libraryConflict,
                      SheetItem{QString::fromStdString(preview.id.toString()), preview});
    LibraryConflictView* deletion = LibraryConflictView::fill(deleting, editing, presenter, tasks);
    ASSERT_NE(deletion, nullptr);
    EXPECT_FALSE(deletion->replaced().isVisibleTo(deletion));
}

TEST_F(LibrarySheetsTest, UsesNameTheirTimbreFromOneAndTheirSlotAsStored) {
    LibraryEditPreview preview;
    preview.id = UUID::random();
    preview.request.mode = LibraryEditMode::copy;
    // Timbres are stored from 0 and shown from 1, so 0 becomes "Timbre 1". The slot number is
    // shown as stored: 37 stays 37.
    preview.references = {use(0), use(std::nullopt),
                          use(std::nullopt, ReviewSlotLink{UUID::random(), UUID::random(), "Live", 37, {}})};
    LibraryConflictView* view = showConflict(preview);
    ASSERT_NE(view, nullptr);
    QStringList details;
    for (const QLabel* label : view->useDetails()) {
        details << label->text();
    }
    EXPECT_EQ(details, (QStringList{QStringLiteral("Timbre 1"), QStringLiteral("Drum Track"),
                                    QStringLiteral("Live · Slot 37")}));
    EXPECT_TRUE(view->usesText().text().startsWith(QStringLiteral("3 Verwendungen gefunden.")));
}

TEST_F(LibrarySheetsTest, TheDeletionSheetNamesItsItemsAndUsesAndWithholdsConfirmationWhileIssuesAreListed) {
    LibraryDeletionPreview preview;
    preview.id = UUID::random();
    for (const int index : {3, 5, 6}) {
        // Each item has its place, its name and its reference; index 3 has to appear as "Program
        // U-A 003 · Sound 3".
        preview.items.push_back({program(17, index), "Sound " + std::to_string(index), {UUID::random(), program(17, index)}});
    }
    preview.references = {use(0), use(std::nullopt),
                          use(std::nullopt, ReviewSlotLink{UUID::random(), UUID::random(), "Live", 4, {}})};
    // The round without issues has to come first, because the issue added in the second stays in
    // the preview.
    for (const bool issues : {false, true}) {
        if (issues) {
            preview.issues = {"Program I-A 000 liegt außerhalb der USER-Banken."};
        }
        // A new item ID for each round, so the second sheet is not taken for the first one with
        // unchanged content.
        presenter.present(WorkspaceSheet::libraryDeletion,
                          SheetItem{QString::fromStdString(UUID::random().toString()), preview});
        QDialog sheet;
        LibraryDeletionView* view = LibraryDeletionView::fill(sheet, editing, presenter, tasks);
        ASSERT_NE(view, nullptr);
        // The wording does not depend on the issues; they only disable the button.
        EXPECT_EQ(view->applyButton().text(), QStringLiteral("Verwendungen anpassen und 3 Klänge löschen"));
        EXPECT_EQ(view->applyButton().isEnabled(), !issues);
        EXPECT_EQ(view->itemLines().front()->text(), QStringLiteral("Program U-A 003 · Sound 3"));
        QStringList details;
        for (const QLabel* label : view->useDetails()) {
            details << label->text();
        }
        // These lines tell what becomes of each use and not just where it is, so they differ from
        // those of the conflict sheet: a timbre goes to "Off", the drum track to "Aus".
        EXPECT_EQ(details, (QStringList{QStringLiteral("Timbre 1 → Off"), QStringLiteral("Drum Track → Aus"),
                                        QStringLiteral("Live · Platz 4")}));
        EXPECT_EQ(sheet.size(), QSize(LibraryDeletionView::kWidth, LibraryDeletionView::kHeight));
    }
    // Without uses there is nothing to adjust, and the button drops that part of its text. The
    // issues are cleared as well, which brings the preview back to the plain case.
    preview.references.clear();
    preview.issues.clear();
    presenter.present(WorkspaceSheet::libraryDeletion, SheetItem{QStringLiteral("plain"), preview});
    QDialog plain;
    EXPECT_EQ(LibraryDeletionView::fill(plain, editing, presenter, tasks)->applyButton().text(),
              QStringLiteral("3 Klänge löschen"));
}

} // namespace
} // namespace tessaro::app
