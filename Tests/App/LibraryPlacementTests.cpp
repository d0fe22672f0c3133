/*
 * Drives library sounds into a set list and set lists out of a PCG file through the real dialogs.
 * The window tests start a placement or an import by controller call, click or simulated drag,
 * wait until the background work is done, and then compare the dialog, the project in memory and,
 * for refusals, the bytes of the stored document. The import sheet is also opened on a bare
 * dialog, with a callback that records what a confirm hands over. The rule for the preselected
 * list is checked last on plain values, without any window.
 */
#include "Project/ProjectStore.h"
#include "Project/ProjectWorkspaceEditor.h"
#include "Tessaro/Views/LibrarySetlistView.h"
#include "Tessaro/Views/PCGWorkingImportSheet.h"
#include "Tessaro/Views/SoundTile.h"
#include "Tessaro/Views/TargetSetlistPanel.h"
#include "Tessaro/Views/WorkspaceSheets.h"
#include "Tessaro/Views/WorkspaceWindow.h"
#include "Tests/App/WindowTestSupport.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"

#include <QCheckBox>
#include <QDialog>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>
#include <fstream>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;
using tessaro::test::PCGFixture;
using test::waitFor;

// Compared word for word with the controller's error and the dialog's label. Other refusals are
// recognised by differing from this text.
const QString kStale = QStringLiteral("Das Projekt wurde inzwischen geändert. Bitte erneut prüfen.");

// A source with the programs U-A 005 "Piano" and U-A 006 "Organ", each its own drum-track program (so
// that they need nothing the file lacks).
PCGFixture librarySource() {
    PCGFixture fixture = PCGFixture::minimal();
    // The dialog labels program bank 17 "U-A", so index 5 appears there as "U-A 005".
    fixture.addProgramBank(17).addCombiBank(7).setProgramName(17, 5, "Piano").setProgramName(17, 6, "Organ");
    for (const int index : {5, 6}) {
        tessaro::test::PCGRecordFixture::setDrumTrackProgram(fixture.programRecord(17, index), 17, index);
    }
    return fixture;
}

// Drags `text` onto `tile` and drops it there; true when the tile took it. The drop goes where the drag
// entered last, so it enters first.
bool dropText(SoundTile& tile, const QString& text) {
    // Both events only point at this data, so it has to outlive the two sends.
    QMimeData data;
    data.setText(text);
    const QPoint middle = tile.rect().center();
    QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&tile, &enter);
    // Qt drops nothing on a widget that refused the drag, so no drop is sent after a refusal.
    // False can therefore come from either stage.
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(QPointF(middle), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&tile, &drop);
    // An accepted drop says only that the text was taken. The placement it starts still runs, so
    // callers wait for idle() before they look at the project.
    return drop.isAccepted();
}

// The window on a new set "Mein Set" with the library source open.
class LibraryPlacementTest : public test::ProjectWindowTest {
protected:
    void SetUp() override {
        showAndLoad();
        // The file goes into the test's own folder. Its library may still be loading when the test
        // body begins, which is why dialog() and sourceRow() wait for their rows.
        openSource(librarySource().write(data.path(), "Abend.PCG"));
    }

    SetlistController& setlists() const { return window->setlists(); }
    // Looked up anew on each call, because a commit or an undo changes the project. It needs a
    // loaded project with at least one set list; callers copy out what they want to keep, such as
    // the id.
    const DraftSetlist& setlist() const { return window->project().project()->draftSetlists.front(); }

    // The dialog shown for the current request, once its rows are read.
    LibrarySetlistView* dialog() const {
        // The poll writes this pointer, so after a success it holds the view that met the
        // condition.
        LibrarySetlistView* view = nullptr;
        const bool shown = waitFor([&] {
            QDialog* open = window->sheets().openDialog();
            view = open != nullptr ? open->findChild<LibrarySetlistView*>() : nullptr;
            return view != nullptr && view->state().has_value();
        });
        // After a timeout `view` may point at a dialog whose state is not there yet, so the caller
        // gets null instead and asserts on it.
        return shown ? view : nullptr;
    }

    // The source row named `name` as the library lists it.
    SoundBrowserRow sourceRow(const std::string& name) const {
        const LibraryController& library = window->library();
        // A library that is not loading can still be empty, so both conditions are awaited. EXPECT
        // stands here because the fatal ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(waitFor([&] {
            return !library.loading(LibrarySide::source) && !library.rows(LibrarySide::source).empty();
        }));
        const std::vector<SoundBrowserRow>& rows = library.rows(LibrarySide::source);
        const auto found = std::find_if(rows.begin(), rows.end(),
                                        [&](const SoundBrowserRow& row) { return row.entry.name == name; });
        // A missing name marks the test as failed and yields a blank row, so the test runs on and
        // does not dereference end().
        if (found == rows.end()) {
            ADD_FAILURE() << name;
            return {};
        }
        return *found;
    }

    static QTreeWidgetItem* listed(const LibrarySetlistView& view, const QString& name) {
        // Column 1 holds the sound's name, column 0 its address label. With several sounds of the
        // same name the first one listed is returned, with none a null pointer.
        const QList<QTreeWidgetItem*> items = view.soundList().findItems(name, Qt::MatchExactly, 1);
        return items.isEmpty() ? nullptr : items.front();
    }
};

TEST_F(LibraryPlacementTest, ATilePlacesByDragAndReplacesByConfirmThenUndoRestores) {
    setlists().setTargetPage(2);
    // A page holds 16 tiles, so page 2 begins at position 32 and its tile 5 is position 2 * 16 + 5
    // = 37.
    setlists().selectTargetPosition(37, Qt::NoModifier);
    // A free tile offers only the new entry.
    QMenu& menu = window->targetPanel().tileMenu(5);
    // Actions that do not apply stay in the menu but hidden, so only the visible ones are counted.
    QList<QAction*> shown;
    for (QAction* action : menu.actions()) {
        if (action->isVisible()) {
            shown << action;
        }
    }
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0]->text(), QStringLiteral("Setlisteintrag erstellen aus …"));
    shown[0]->trigger();

    ASSERT_TRUE(setlists().librarySetlistRequest());
    EXPECT_EQ(setlists().librarySetlistRequest()->position, 37);
    EXPECT_FALSE(setlists().librarySetlistRequest()->initialSound);
    LibrarySetlistView* view = dialog();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->state()->page(), 2);
    EXPECT_FALSE(view->state()->targetSounds()); // the new set's library is empty
    EXPECT_TRUE(view->cell(5).content().selected);
    EXPECT_FALSE(view->warning().isVisible());
    EXPECT_EQ(view->confirmButton().text(), QStringLiteral("Übernehmen"));
    // No sound is chosen yet, so there is nothing to confirm, although a position is already set.
    EXPECT_FALSE(view->confirmButton().isEnabled());
    EXPECT_EQ(view->setlistMenu().currentText(), QStringLiteral("000 · Mein Set"));

    // The dialog's state refuses a drop while the window is busy, so the drags below have to wait
    // for this.
    ASSERT_TRUE(idle()); // the window's own refreshes after opening the source
    // A row dragged out of the list carries the request's drag value; a cell takes it and places at once.
    QTreeWidgetItem* piano = listed(*view, QStringLiteral("Piano"));
    ASSERT_NE(piano, nullptr);
    EXPECT_EQ(piano->text(0), QStringLiteral("U-A 005"));
    const QModelIndex index = view->soundList().indexFromItem(piano);
    // mimeData() is what a list view asks its model for when a drag starts. It returns a new
    // object that the caller owns, hence the unique_ptr.
    std::unique_ptr<QMimeData> dragged(view->soundList().model()->mimeData({index}));
    ASSERT_TRUE(dragged);
    const QString value = dragged->text();
    EXPECT_TRUE(value.startsWith(QStringLiteral("setlist-dialog/"))) << value.toStdString();
    // One extra character and the value no longer names a row of this request. The count of one
    // slot further down also proves that nothing landed at position 36.
    EXPECT_FALSE(dropText(view->cell(4), value + QStringLiteral("x")));
    ASSERT_TRUE(dropText(view->cell(5), value));
    ASSERT_TRUE(idle());
    ASSERT_TRUE(setlist().slot(37));
    EXPECT_EQ(setlist().slot(37)->name, "Piano");
    // The dialog stays open and shows the placed sound; the selected tile now holds it.
    ASSERT_TRUE(waitFor([&] { return view->cell(5).content().name == QStringLiteral("Piano"); }));
    // The tile was selected while it was free. Now that position 37 is filled, the same selection
    // yields the new slot's id.
    EXPECT_EQ(setlists().selectedDraftSlot(), setlist().slot(37)->id);
    EXPECT_EQ(setlists().selectedTargetPositions(), std::set<int>{37});

    // Onto the occupied slot: the warning, "Ersetzen", and the sound is replaced.
    view->soundList().setCurrentItem(listed(*view, QStringLiteral("Organ")));
    EXPECT_EQ(view->state()->sound()->name(), "Organ");
    EXPECT_TRUE(view->warning().isVisible());
    EXPECT_EQ(view->warning().text(), QStringLiteral("Dieser Setlist-Slot ist belegt und wird ersetzt. Der "
                                                     "bisherige Klang bleibt in der Bibliothek."));
    EXPECT_EQ(view->confirmButton().text(), QStringLiteral("Ersetzen"));
    ASSERT_TRUE(view->confirmButton().isEnabled());
    view->confirmButton().click();
    ASSERT_TRUE(idle());
    EXPECT_EQ(setlist().slot(37)->name, "Organ");
    // Still one slot: the old entry was exchanged, and no second one was added at the same
    // position.
    EXPECT_EQ(setlist().slots.size(), 1u);
    EXPECT_TRUE(setlists().librarySetlistRequest());
    EXPECT_FALSE(setlists().librarySetlistError());

    // Each placement is its own history step. One undo takes back "Organ" and leaves "Piano" in
    // place, not an empty slot.
    window->restoreHistory(HistoryStep::undo);
    ASSERT_TRUE(idle());
    EXPECT_EQ(setlist().slot(37)->name, "Piano");
}

TEST_F(LibraryPlacementTest, AReplacedRequestIsRefusedAndAPlacementOutlivingItsDialogIsStillTaken) {
    const SoundBrowserRow piano = sourceRow("Piano");
    const UUID list = setlist().id;
    setlists().beginLibrarySetlist(piano, std::nullopt);
    // Taken as a copy, because the next beginLibrarySetlist() replaces the request that the
    // controller holds.
    const LibrarySetlistRequest first = *setlists().librarySetlistRequest();
    // A request begun without a position stands at 0.
    EXPECT_EQ(first.position, 0);
    setlists().beginLibrarySetlist(std::nullopt, 9);
    const LibrarySetlistRequest second = *setlists().librarySetlistRequest();
    ASSERT_NE(first.id, second.id);

    // The stored bytes are kept so that each refusal below can be shown to have written nothing.
    const Bytes before = test::stored(document);
    // The outdated request is turned away within the call itself. No task starts, so the error can
    // be read without waiting for idle().
    setlists().applyLibrarySetlist(piano, list, 0, first);
    EXPECT_FALSE(window->tasks().loading());
    EXPECT_EQ(setlists().librarySetlistError(), kStale);
    EXPECT_EQ(test::stored(document), before);
    LibrarySetlistView* view = dialog();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->errorLabel().text(), kStale);

    // A core refusal arrives as the dialog's error and changes nothing.
    SoundBrowserRow stranger = piano;
    // The request is current, so it gets past the stale check. The row's random source id belongs
    // to no source of the project, and that refusal arrives only once the task has run.
    stranger.sourceID = UUID::random();
    setlists().applyLibrarySetlist(stranger, list, 0, second);
    ASSERT_TRUE(idle());
    ASSERT_TRUE(setlists().librarySetlistError());
    EXPECT_NE(*setlists().librarySetlistError(), kStale);
    EXPECT_EQ(test::stored(document), before);

    // The dialog goes away while its placement runs: the committed project is still the window's, so
    // the next change starts from what the file holds.
    setlists().applyLibrarySetlist(piano, list, 9, second);
    // Closing has to come before idle(): the placement has been started but not waited for, which
    // is the case under test. The other way round this would be an ordinary placement.
    setlists().closeLibrarySetlist();
    ASSERT_TRUE(idle());
    ASSERT_TRUE(setlist().slot(9));
    EXPECT_EQ(setlist().slot(9)->name, "Piano");
    // Memory and file have to agree, although no dialog was left to receive the result.
    EXPECT_EQ(*window->project().project(), ProjectStore::load(document));
    EXPECT_FALSE(setlists().librarySetlistError());
    EXPECT_FALSE(window->presenter().isRequested(WorkspaceSheet::librarySetlist));

    setlists().beginLibrarySetlist(sourceRow("Organ"), std::nullopt);
    EXPECT_EQ(setlists().librarySetlistRequest()->position, 0);
    setlists().applyLibrarySetlist(sourceRow("Organ"), list, 0, *setlists().librarySetlistRequest());
    ASSERT_TRUE(idle());
    EXPECT_FALSE(setlists().librarySetlistError());
    // "Piano" at 9 and "Organ" at 0. Had the window kept the project from before the first
    // placement, the second one could not have ended with both slots.
    EXPECT_EQ(setlist().slots.size(), 2u);
}

// Set lists 0–2 "Init Set List" / "INIT LIVE" with named slots, 3 "Live" with one named slot.
fs::path importSource(const fs::path& folder) {
    PCGFixture fixture = PCGFixture::minimal();
    // Lists 0 to 2 have named slots too, so only their names keep them from being preselected. The
    // capitals of list 1 show that case does not matter.
    fixture.setSetlistName(0, "Init Set List").setSlotName(0, 0, "A").setSlotName(0, 1, "B");
    fixture.setSetlistName(1, "INIT LIVE").setSlotName(1, 0, "C");
    fixture.setSetlistName(2, "Init Set List").setSlotName(2, 3, "D");
    fixture.setSetlistName(3, "Live").setSlotName(3, 7, "Piano");
    return fixture.write(folder, "Live.PCG");
}

TEST_F(LibraryPlacementTest, TheImportSheetPreselectsTheFirstOwnSetListAndImportsTheTickedOnes) {
    const fs::path pcg = importSource(data.path());
    // The file to read, then the new project's folder.
    window->workingSets().setPanelChooser(
        [this, pcg](const WorkingSetPanel& panel, std::function<void(std::optional<fs::path>)> chosen) {
            // The chooser is asked twice: the file panel gets the PCG, the panel after it the
            // folder for the new project.
            chosen(panel.kind == WorkingSetPanel::Kind::file ? pcg : data / "Live – Bearbeitung");
        });
    window->workingSets().choosePCGSetlistImport();
    PCGWorkingImportSheet* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] {
        QDialog* open = window->sheets().openDialog();
        sheet = open != nullptr ? open->findChild<PCGWorkingImportSheet*>() : nullptr;
        return sheet != nullptr && !sheet->lists().empty();
    }));
    // All 128 lists are offered, also the ones the fixture never named; only the preselection is
    // narrow.
    EXPECT_EQ(sheet->lists().size(), 128u);
    EXPECT_EQ(sheet->selected(), std::set<int>{3});
    ASSERT_NE(sheet->row(3), nullptr);
    EXPECT_EQ(sheet->row(3)->text(), QStringLiteral("003 · Live"));
    EXPECT_TRUE(sheet->row(3)->isChecked());
    EXPECT_EQ(sheet->rowCount(3)->text(), QStringLiteral("1 benannte Kachel"));
    EXPECT_EQ(sheet->row(1)->text(), QStringLiteral("001 · INIT LIVE"));
    EXPECT_EQ(sheet->selectionCount().text(), QStringLiteral("1 Setlist ausgewählt"));
    EXPECT_TRUE(sheet->confirmButton().isEnabled());

    sheet->confirmButton().click();
    EXPECT_FALSE(window->presenter().workingImportPCG());
    // Not loading is also true before the import has begun, so the wait needs the change of
    // project path as well.
    ASSERT_TRUE(waitFor([this] {
        return !window->tasks().loading() && window->project().projectURL() != document;
    }));
    EXPECT_EQ(window->tasks().status(),
              QStringLiteral("1 Setlists als bearbeitbares Zielset importiert. Weitere Quellsets lassen sich "
                             "links öffnen und ergänzen."));
    // The single draft set list shows that the lists left unticked were not imported.
    ASSERT_EQ(window->project().project()->draftSetlists.size(), 1u);
    EXPECT_EQ(window->project().project()->draftSetlists[0].name, "Live");
}

// The sheet alone, on its own dialog.
class ImportSheetTest : public ::testing::Test {
protected:
    tessaro::test::TemporaryDirectory folder;
    // Members are destroyed in reverse order, so the dialog with its sheet goes before the runner
    // that the sheet was given.
    TaskRunner tasks{QStringLiteral("Bereit.")};
    QDialog dialog;
    // One entry per confirm: the ticked list numbers and the state of the omit box. Its size tells
    // how often the callback ran.
    std::vector<std::pair<std::set<int>, bool>> confirmed;

    PCGWorkingImportSheet& open(const fs::path& pcg) {
        PCGWorkingImportSheet* sheet = PCGWorkingImportSheet::fill(
            dialog, pcg, tasks, [this](const std::set<int>& lists, bool omit) { confirmed.emplace_back(lists, omit); });
        // Reading ends either in lists or in an issue. Waiting for lists alone would run into the
        // timeout with an unreadable file.
        EXPECT_TRUE(waitFor([sheet] { return !sheet->lists().empty() || sheet->issue(); }));
        return *sheet;
    }
};

TEST_F(ImportSheetTest, RowsTicksAndTheOmitNoteFollowTheUser) {
    PCGWorkingImportSheet& sheet = open(importSource(folder.path()));
    EXPECT_EQ(sheet.row(4)->text(), QStringLiteral("004 · Ohne Namen"));
    EXPECT_EQ(sheet.rowCount(4)->text(), QStringLiteral("0 benannte Kacheln"));

    const QString kept = sheet.note().text();
    EXPECT_TRUE(kept.startsWith(QStringLiteral("Alle 128 Kacheln"))) << kept.toStdString();
    sheet.omitUnnamedBox().setChecked(true);
    EXPECT_TRUE(sheet.note().text().startsWith(QStringLiteral("Auch eine unbenannte Kachel")));

    // List 3 was the only preselected one, so unticking it leaves nothing to import.
    sheet.row(3)->setChecked(false);
    EXPECT_EQ(sheet.selectionCount().text(), QStringLiteral("0 Setlists ausgewählt"));
    EXPECT_FALSE(sheet.confirmButton().isEnabled());
    // The preselection is only a default: list 5 without a named slot and the "Init" list 0 can
    // both be ticked. The order of ticking is lost, as the result is a sorted set.
    sheet.row(5)->setChecked(true);
    sheet.row(0)->setChecked(true);
    sheet.confirmButton().click();
    ASSERT_EQ(confirmed.size(), 1u);
    EXPECT_EQ(confirmed[0].first, (std::set<int>{0, 5}));
    EXPECT_TRUE(confirmed[0].second);
}

TEST_F(ImportSheetTest, AFileThatIsNoPCGShowsOnlyWhyAndCannotBeConfirmed) {
    // The temporary stream is destroyed at the end of this statement, so the text is on disk
    // before the sheet reads the file.
    std::ofstream(folder / "Notizen.PCG") << "kein PCG";
    PCGWorkingImportSheet& sheet = open(folder / "Notizen.PCG");
    ASSERT_TRUE(sheet.issue());
    EXPECT_TRUE(sheet.issueLabel().text().startsWith(
        QStringLiteral("Diese Datei enthält keine lesbaren Kronos-Setlists: ")))
        << sheet.issueLabel().text().toStdString();
    // The fixed opening is 52 characters long, so a longer text proves that a reason follows it.
    EXPECT_GT(sheet.issueLabel().text().size(), 52);
    EXPECT_EQ(sheet.row(0), nullptr);
    EXPECT_FALSE(sheet.confirmButton().isEnabled());
}

TEST(ImportSheetSelection, TheFirstSetListWithNamedSlotsNotCalledInitElseTheFirst) {
    const struct {
        std::vector<PCGImportSetlist> lists;
        std::set<int> selected;
    } cases[] = {
        {{{0, "Init Set List", 4}, {1, "iNiT", 1}, {2, "Bühne", 0}, {3, "Live", 1}, {4, "Rock", 2}}, {3}},
        {{{0, "Init Set List", 0}, {1, "Live", 0}}, {0}},
        {{{0, "Initiale", 2}}, {0}},
        {{}, {}},
    };
    // In the first case lists 0 and 1 fall out by name and list 2 for having no named slot, so 3
    // is chosen and 4 comes too late. In the second no list has named slots, so the first one is
    // taken. Without any lists nothing is selected.
    for (const auto& entry : cases) {
        EXPECT_EQ(PCGWorkingImportSheet::initialSelection(entry.lists), entry.selected);
    }
}

} // namespace
} // namespace tessaro::app
