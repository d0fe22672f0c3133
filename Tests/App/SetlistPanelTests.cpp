/*
 * Drives a real workspace window with simulated clicks, keys, menu actions and drags, then checks
 * what the source panel, the target panel and the project hold afterwards. Most tests follow one
 * path: show the window, open a small fixture file as the source, select slots, take them over
 * into the target set list, and read tiles, status text and selection back. Taking over, undo and
 * moves finish later, so the tests wait for idle before they look at results. The window and its
 * project document come from the shared fixture class, while the two pager tests at the end build
 * a bare control and turn its time by hand.
 */
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Project/ProjectWorkspaceEditor.h"
#include "Support/Files.h"
#include "Tessaro/Common/PanelMenuButton.h"
#include "Tessaro/Common/PanelMenuLabel.h"
#include "Tessaro/Common/SelectionMenu.h"
#include "Tessaro/Common/StudioPopover.h"
#include "Tessaro/Editors/SlotInspectorPanel.h"
#include "Tessaro/Editors/SoundDetailPage.h"
#include "Tessaro/Session/SourceMenu.h"
#include "Tessaro/Setlists/BatchSlotInspector.h"
#include "Tessaro/Setlists/DraftSlotEditorView.h"
#include "Tessaro/Setlists/PageRangeControl.h"
#include "Tessaro/Setlists/SetlistChooser.h"
#include "Tessaro/Setlists/SetlistChooserTable.h"
#include "Tessaro/Setlists/SlotTileGrid.h"
#include "Tessaro/Setlists/SoundTile.h"
#include "Tessaro/Setlists/SourceSetlistPanel.h"
#include "Tessaro/Setlists/TargetSelectionToolbar.h"
#include "Tessaro/Setlists/TargetSetlistPanel.h"
#include "Tessaro/Shell/WorkspaceStatusBar.h"
#include "Tessaro/Shell/WorkspaceToolbar.h"
#include "Tessaro/Shell/WorkspaceWindow.h"
#include "Tests/App/WindowTestSupport.h"
#include "Tests/Support/PCGFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;
using tessaro::test::PCGFixture;
using test::waitFor;

// Set list 0: "Warm Pad" (program, colour 3), "Lead 3" (combi "Pad Layer"), "Bass" (program), a song slot
// "Click" and "Strings" (program) at slots 0–4.
PCGFixture panelSource() {
    // Slot 1 points at combi 5 of bank 0, so that bank is added before the combi gets its name.
    // The slot name "Lead 3" and the combi name "Pad Layer" differ on purpose: tests can tell
    // which of the two a view shows or searches.
    PCGFixture fixture = PCGFixture::minimal();
    fixture.addCombiBank(0).setCombiName(0, 5, "Pad Layer");
    fixture.setSetlistName(0, "Abend");
    // The place in this list is the slot number, so reordering or inserting entries shifts the
    // positions that the tests click on and expect.
    const std::vector<std::pair<std::string, tessaro::test::FixtureSlotControl>> slots = {
        {"Warm Pad", {.kind = 1, .index = 1, .colorIndex = 3}},
        {"Lead 3", {.kind = 0, .index = 5}},
        {"Bass", {.kind = 1, .index = 2}},
        {"Click", {.kind = 2}},
        {"Strings", {.kind = 1, .index = 4}},
    };
    // Name and control data are written separately for the same slot; slots after the fifth keep
    // what the minimal fixture gave them.
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
        fixture.setSlotName(0, static_cast<int>(slot), slots[slot].first);
        fixture.setSlotControl(0, static_cast<int>(slot), slots[slot].second.bytes());
    }
    return fixture;
}

// A window on its own working project "Sommerfest" (set lists "Mein Set" and 127 "Init Set List").
class SetlistPanelTest : public test::ProjectWindowTest {
protected:

    SourceSetlistPanel& sourcePanel() const { return window->sourcePanel(); }
    TargetSetlistPanel& targetPanel() const { return window->targetPanel(); }

    // Writes the fixture into the test's data directory and opens it from there. The tests call it
    // after showAndLoad(), and the file name "Abend.PCG" is what the source menu later shows.
    void openPanelSource() { openSource(panelSource().write(data.path(), "Abend.PCG")); }
};

TEST_F(SetlistPanelTest, WithoutASourceTheSourceTilesRestAndTheTargetShowsFreePlaces) {
    showAndLoad();
    EXPECT_EQ(sourcePanel().sourceTitle().text(), QStringLiteral("Keine Quelle geöffnet"));
    EXPECT_EQ(sourcePanel().footer().text(), QStringLiteral("Keine Quelle geöffnet"));
    EXPECT_FALSE(sourcePanel().takeOverButton().isEnabled());
    EXPECT_EQ(sourcePanel().takeOverButton().text(), QStringLiteral("Übernehmen"));
    EXPECT_EQ(sourcePanel().searchField().placeholderText(), QStringLiteral("Sounds suchen …"));
    EXPECT_EQ(sourcePanel().selectionMenu().button().toolTip(),
              QStringLiteral("Auswahl: Strg-Klick oder Umschalt-Klick"));
    // The click comes before the two checks so that they prove a tile at rest ignores it: no slot
    // may be selected afterwards.
    QTest::mouseClick(&sourcePanel().tile(0), Qt::LeftButton);
    EXPECT_FALSE(sourcePanel().tile(0).interactive());
    EXPECT_FALSE(window->source().selectedSlot());

    EXPECT_EQ(targetPanel().targetTitle().text(), QStringLiteral("Sommerfest"));
    EXPECT_EQ(targetPanel().chooser().button().title(), QStringLiteral("000 \u00B7 Mein Set"));
    EXPECT_EQ(targetPanel().searchField().placeholderText(), QStringLiteral("Im Ziel suchen …"));
    // A page has sixteen tiles. In the empty set list position 0 is marked although nothing is
    // stored there, because that is where the next slot would go.
    for (int index = 0; index < 16; ++index) {
        const SoundTile& tile = targetPanel().tile(index);
        EXPECT_TRUE(tile.content().empty);
        EXPECT_EQ(tile.nameText(), QStringLiteral("Freier Platz"));
        EXPECT_EQ(tile.content().selected, index == 0) << "the insertion position shows as selected";
    }
}

TEST_F(SetlistPanelTest, ClicksSelectSourceTilesAndUebernehmenFillsTheTarget) {
    showAndLoad();
    openPanelSource();
    SourceSetlistPanel& panel = sourcePanel();
    EXPECT_EQ(panel.sourceTitle().text(), QStringLiteral("Abend"));
    EXPECT_EQ(panel.setlistPicker().itemText(0), QStringLiteral("000 \u00B7 Abend"));
    EXPECT_EQ(panel.tile(1).kindText(), QStringLiteral("COMBI"));
    EXPECT_EQ(panel.tile(3).kindText(), QStringLiteral("SONG"));
    EXPECT_EQ(panel.tile(0).content().color, 3);

    // Click 4 gives {4}; the Ctrl-click adds 0 and moves the anchor there, giving {0, 4}; the
    // Shift-click on 2 replaces the selection with 0–2, so 4 drops out.
    QTest::mouseClick(&panel.tile(4), Qt::LeftButton);
    QTest::mouseClick(&panel.tile(0), Qt::LeftButton, Qt::ControlModifier);
    QTest::mouseClick(&panel.tile(2), Qt::LeftButton, Qt::ShiftModifier); // range 0–2 from the anchor 0
    EXPECT_EQ(window->source().selectedSourceSlots(), (std::set<int>{0, 1, 2}));
    EXPECT_TRUE(panel.tile(1).content().selected);
    EXPECT_FALSE(panel.tile(4).content().selected);
    EXPECT_EQ(panel.footer().text(), QStringLiteral("3 Slots ausgewählt"));

    // The search ignores case and looks beyond the slot name: tile 0 matches through "Warm Pad",
    // tile 1 is named "Lead 3" and matches through its combi "Pad Layer", and "Bass" matches
    // neither way.
    panel.searchField().setText(QStringLiteral("pad"));
    EXPECT_FALSE(panel.tile(0).content().dimmed);
    EXPECT_FALSE(panel.tile(1).content().dimmed);
    EXPECT_TRUE(panel.tile(2).content().dimmed);
    EXPECT_TRUE(panel.tile(2).interactive()); // dimmed tiles still select

    ASSERT_TRUE(panel.takeOverButton().isEnabled());
    QTest::mouseClick(&panel.takeOverButton(), Qt::LeftButton);
    // These two checks must stay ahead of idle(): they catch the moment when the take-over is
    // still running and the panel blocks both a second take-over and changes to the selection.
    EXPECT_FALSE(panel.takeOverButton().isEnabled());
    EXPECT_FALSE(panel.tile(0).interactive());
    ASSERT_TRUE(idle());
    EXPECT_EQ(status(), QStringLiteral("3 Slots und Quellversion gesichert. Klangabhängigkeiten werden beim "
                                       "Export geprüft."));
    TargetSetlistPanel& target = targetPanel();
    EXPECT_EQ(target.tile(0).nameText(), QStringLiteral("Warm Pad"));
    EXPECT_EQ(target.tile(1).nameText(), QStringLiteral("Lead 3"));
    EXPECT_EQ(target.tile(1).kindText(), QStringLiteral("COMBI"));
    EXPECT_EQ(target.tile(2).kindText(), QStringLiteral("PROG"));
    EXPECT_EQ(target.tile(0).content().color, 3);
    // The freshly filled positions 0–2 become the target selection, replacing the mark on the
    // insertion position; position 3 stays free and unselected.
    for (int index = 0; index < 3; ++index) {
        EXPECT_TRUE(target.tile(index).content().selected);
    }
    EXPECT_TRUE(target.tile(3).content().empty);
    EXPECT_FALSE(target.tile(3).content().selected);

    // The selection menu.
    const QList<QAction*> entries = panel.selectionMenu().menu().actions();
    QStringList titles;
    for (const QAction* entry : entries) {
        titles << entry->text();
    }
    EXPECT_EQ(titles, (QStringList{"Mehrfachauswahl", "Seite auswählen", "Alle 128 Slots auswählen",
                                   "Auswahl aufheben"}));
    // The entries are triggered by index, which is sound only because the titles were compared in
    // order just above: 2 selects the 128 slots, 3 clears them.
    entries[2]->trigger();
    EXPECT_EQ(window->source().selectedSourceSlots().size(), 128u);
    entries[3]->trigger();
    EXPECT_TRUE(window->source().selectedSourceSlots().empty());
    EXPECT_FALSE(panel.takeOverButton().isEnabled());

    // A tile's "In Mein Set übernehmen" takes that slot alone.
    QMenu& menu = panel.tileMenu(4);
    // The size is asserted, not just expected, because the lines below index into the list and
    // would read past its end.
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("In Mein Set übernehmen"));
    EXPECT_EQ(menu.actions()[1]->text(), QStringLiteral("Klangdetails öffnen"));
    EXPECT_EQ(menu.actions()[2]->text(), QStringLiteral("Abhängigkeiten prüfen"));
    // The selection was cleared before, so the action has to supply slot 4 itself. The sound lands
    // on position 3, right behind the three taken over earlier.
    menu.actions()[0]->trigger();
    ASSERT_TRUE(idle());
    EXPECT_EQ(window->source().selectedSourceSlots(), std::set<int>{4});
    EXPECT_EQ(target.tile(3).nameText(), QStringLiteral("Strings"));
}

TEST_F(SetlistPanelTest, TargetTilesSelectSearchAndFollowTheChosenSetList) {
    showAndLoad();
    openPanelSource();
    // Selects through the source model instead of the tiles, since clicking is covered elsewhere.
    // The range 0–4 fills target positions 0–4 in source order, which puts "Bass" on tile 2.
    window->source().selectSource(0, Qt::NoModifier);
    window->source().selectSource(4, Qt::ShiftModifier);
    window->setlists().addSelectedSlot();
    ASSERT_TRUE(idle());
    TargetSetlistPanel& target = targetPanel();

    // Positions 5 and 6 hold nothing, yet the range from 1 to 6 includes them: a target selection
    // is made of positions, not just of filled slots.
    QTest::mouseClick(&target.tile(1), Qt::LeftButton);
    QTest::mouseClick(&target.tile(6), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(window->setlists().activeTargetPositions(), (std::set<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(target.tile(6).content().selected); // a free position
    EXPECT_FALSE(target.tile(0).content().selected);

    // Upper case still finds "Bass" on tile 2. Tile 1 holds a sound that doesn't match and is
    // dimmed.
    target.searchField().setText(QStringLiteral("BASS"));
    EXPECT_FALSE(target.tile(2).content().dimmed);
    EXPECT_TRUE(target.tile(1).content().dimmed);
    EXPECT_FALSE(target.tile(9).content().dimmed); // free positions stay

    // The second button found in the pager is the one that turns forward. On page 1 the first tile
    // stands for position 1 × 16 + 0 = 16, hence "016".
    QTest::mouseClick(target.pager().findChildren<QAbstractButton*>()[1], Qt::LeftButton);
    EXPECT_EQ(window->setlists().targetPage(), 1);
    EXPECT_EQ(target.tile(0).numberText(), QStringLiteral("016"));

    SetlistChooser& chooser = target.chooser();
    QTest::mouseClick(&chooser.button(), Qt::LeftButton);
    ASSERT_NE(chooser.popover(), nullptr);
    SetlistChooserTable* table = chooser.table();
    ASSERT_EQ(table->rows().rowCount(), 128);
    EXPECT_EQ(table->rows().index(0, 0).data().toString(), QStringLiteral("000 \u00B7 Mein Set"));
    EXPECT_EQ(table->rows().index(127, 0).data().toString(), QStringLiteral("127 \u00B7 Init Set List"));
    // The table opens with the set list currently shown as its selected row, here row 0.
    EXPECT_EQ(table->selectionModel()->selectedRows().value(0).row(), 0);
    // Choosing row 2 happens while page 1 is showing; the page must fall back to 0, so that the
    // new set list is seen from its start.
    table->selectRow(2);
    EXPECT_EQ(chooser.button().title(), QStringLiteral("002 \u00B7 Init Set List"));
    EXPECT_EQ(window->setlists().targetPage(), 0);
    EXPECT_TRUE(target.tile(0).content().empty);
    chooser.closePopover();
    EXPECT_EQ(chooser.popover(), nullptr);
}

TEST_F(SetlistPanelTest, TheSourceMenuListsSourcesAndForgetsOneOnRequest) {
    showAndLoad();
    SourceMenu& menu = sourcePanel().sourceMenu();
    EXPECT_EQ(menu.button().title(), QStringLiteral("Quelle"));
    EXPECT_EQ(menu.button().accessibleName(), QStringLiteral("Quelle: öffnen und wechseln"));
    menu.showPopover();
    ASSERT_NE(menu.popover(), nullptr);
    EXPECT_TRUE(menu.rows().isEmpty());
    const auto labels = menu.popover()->findChildren<QLabel*>();
    // Looks for a label that is shown within the popover, not merely present: isVisibleTo() leaves
    // out one that was hidden explicitly, even if its text matches.
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QLabel* label) {
        return label->isVisibleTo(label->window()) &&
               label->text() == QStringLiteral("Keine Quellen in der Auswahl");
    }));
    menu.closePopover();

    openPanelSource();
    // The popover is opened again after the source was loaded, and its single row carries a check
    // mark for the source in use.
    menu.showPopover();
    ASSERT_EQ(menu.rows().size(), 1);
    BrowserSourceRow* row = menu.rows()[0];
    EXPECT_EQ(row->title(), QStringLiteral("Abend.PCG \u2713"));
    EXPECT_EQ(row->toolTip(), QString::fromStdString((data / "Abend.PCG").string()));
    // Emitting the signal stands in for the row's own control. The list empties with a delay, so
    // the test waits for it instead of checking at once.
    Q_EMIT row->removeSource();
    ASSERT_TRUE(waitFor([&] { return menu.rows().isEmpty(); }));
    EXPECT_NE(menu.popover(), nullptr); // stays open
    EXPECT_EQ(
        status(),
        QStringLiteral("Quelle aus der Auswahl entfernt. Dateien und übernommene Klänge bleiben erhalten."));
    menu.closePopover();
}

TEST_F(SetlistPanelTest, UndoAndRedoFromTheToolbarAndTheKeysOutsideTextFields) {
    showAndLoad();
    WorkspaceToolbar& toolbar = window->toolbar();
    EXPECT_FALSE(toolbar.undoButton().isEnabled());
    EXPECT_FALSE(toolbar.redoButton().isEnabled());
    EXPECT_EQ(toolbar.undoButton().toolTip(),
              QStringLiteral("Letzte Projektänderung rückgängig \u00B7 Strg+Z"));
    // The document's bytes are kept from before the take-over, so that undo can be held to the
    // file itself and not only to what the window shows.
    const Bytes before = readWholeFile(document, std::size_t{1} << 26);
    openPanelSource();
    window->source().selectSource(0, Qt::NoModifier);
    window->setlists().addSelectedSlot();
    ASSERT_TRUE(idle());
    ASSERT_TRUE(toolbar.undoButton().isEnabled());

    QTest::mouseClick(&toolbar.undoButton(), Qt::LeftButton);
    ASSERT_TRUE(idle());
    EXPECT_EQ(status(), QStringLiteral("Projektänderung rückgängig gemacht."));
    // Undo has to bring back the identical bytes. A project that merely loads as equal but is
    // written differently would fail here.
    EXPECT_EQ(readWholeFile(document, std::size_t{1} << 26), before);
    EXPECT_TRUE(targetPanel().tile(0).content().empty);
    EXPECT_FALSE(toolbar.undoButton().isEnabled());
    ASSERT_TRUE(toolbar.redoButton().isEnabled());

    // Qt delivers shortcuts in the active window, so the key tests below depend on activation
    // having arrived first.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // In the search field the keys belong to the text.
    targetPanel().searchField().setFocus();
    // A redo is available at this point. If the key reached the project despite the focus in the
    // text field, the redo button would be disabled afterwards.
    QTest::keyClick(&targetPanel().searchField(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(toolbar.redoButton().isEnabled());

    // The picker takes focus but is no text field, so the same key combination now acts on the
    // project and repeats the take-over.
    sourcePanel().setlistPicker().setFocus();
    QTest::keyClick(&sourcePanel().setlistPicker(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(idle());
    EXPECT_EQ(status(), QStringLiteral("Projektänderung wiederholt."));
    EXPECT_EQ(targetPanel().tile(0).nameText(), QStringLiteral("Warm Pad"));
    QTest::keyClick(&sourcePanel().setlistPicker(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(idle());
    EXPECT_EQ(status(), QStringLiteral("Projektänderung rückgängig gemacht."));
}

TEST_F(SetlistPanelTest, ActivatingAnyWindowTakesOverAProjectChangedElsewhere) {
    showAndLoad();
    // Works on a copy, so the window keeps the old state in memory while the document on disk gets
    // the new name.
    KronosProject outside = *window->project().project();
    outside.draftSetlists[0].name = "Von draußen";
    ProjectRepository::replace(outside, document, *window->project().project());

    // The window activated here is a plain unrelated widget. Switching to it is enough to make the
    // workspace compare and load the changed document, so the workspace window itself need not
    // come to the front.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_TRUE(waitFor([&] { return window->project().project() == outside; }));
    EXPECT_EQ(status(), QStringLiteral("Änderungen aus einem anderen Fenster geladen."));
    EXPECT_EQ(targetPanel().chooser().button().title(), QStringLiteral("000 \u00B7 Von draußen"));
    // The project loaded from outside replaces the current one without becoming an undo step.
    EXPECT_FALSE(window->toolbar().undoButton().isEnabled());
}

TEST_F(SetlistPanelTest, StrgZWithUnsavedValuesAsksFirst) {
    showAndLoad();
    openPanelSource();
    window->source().selectSource(0, Qt::NoModifier);
    window->setlists().addSelectedSlot();
    ASSERT_TRUE(idle());
    bool dirty = true;
    window->guard().registerEditor(EditorRole::soundEditor,
                                   {[&dirty] { return dirty; },
                                    [](std::function<void()> afterSave) { afterSave(); },
                                    [&dirty] { dirty = false; }});
    QSignalSpy questions(&window->guard(), &WorkspaceGuard::unsavedChangesQuestion);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    sourcePanel().setlistPicker().setFocus();
    // Two key presses in a row must lead to one question, and the undo step must still be there
    // while the question is open.
    QTest::keyClick(&sourcePanel().setlistPicker(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&sourcePanel().setlistPicker(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(window->project().undoProjects().size(), 1u);
    // Discarding clears the flag and lets the held undo run. The undo list then goes from one
    // entry to none.
    window->guard().answer(WorkspaceGuard::Answer::discard);
    ASSERT_TRUE(idle());
    EXPECT_EQ(status(), QStringLiteral("Projektänderung rückgängig gemacht."));
    EXPECT_TRUE(window->project().undoProjects().empty());
}

// Hands `text` to `tile` as a drag entering it, then (when `release`) as the drop.
bool dragOnto(SoundTile& tile, const QString& text, bool release) {
    // The events are sent straight to the tile, with no real drag and no mouse movement.
    // sendEvent() returns after the tile has handled the event, so its acceptance can be read
    // right away.
    QMimeData data;
    data.setText(text);
    const QPoint middle = tile.rect().center();
    QDragEnterEvent enter(middle, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&tile, &enter);
    // Without a release the tile stays in the state of a drag above it, which lets the caller
    // check the drop mark and send the leave event itself.
    if (!release) {
        return enter.isAccepted();
    }
    // The drop is sent even if the entering drag was refused, so the result tells how the tile
    // judges the drop on its own.
    QDropEvent drop(QPointF(middle), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&tile, &drop);
    return drop.isAccepted();
}

TEST_F(SetlistPanelTest, TargetTilesMarkAndTakeTheDropsTheyWouldAccept) {
    showAndLoad();
    openPanelSource();
    // The text comes from a real source tile, so the test uses whatever the panel would put into a
    // drag of slot 0.
    const QString dragged = sourcePanel().tile(0).dragText();
    EXPECT_TRUE(dragged.startsWith(QStringLiteral("kronos-sources:")));

    EXPECT_TRUE(dragOnto(targetPanel().tile(3), dragged, false));
    EXPECT_TRUE(targetPanel().tile(3).showsDropMark());
    // Leaving without a drop has to take the mark away, otherwise the tile would go on looking
    // like a target.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&targetPanel().tile(3), &leave);
    EXPECT_FALSE(targetPanel().tile(3).showsDropMark());
    // The right prefix alone isn't enough: a text naming an unknown source is refused, and the
    // tile shows no mark.
    EXPECT_FALSE(dragOnto(targetPanel().tile(4), QStringLiteral("kronos-sources:x:0:0"), false));
    EXPECT_FALSE(targetPanel().tile(4).showsDropMark());

    // Position 3 is hit although 0–2 are free, so a drop goes to the tile under it and not to the
    // insertion position.
    EXPECT_TRUE(dragOnto(targetPanel().tile(3), dragged, true));
    ASSERT_TRUE(idle());
    EXPECT_FALSE(targetPanel().tile(3).showsDropMark());
    EXPECT_EQ(targetPanel().tile(3).content().name, QStringLiteral("Warm Pad"));
    // A filled target tile offers its own kind of drag text, with a prefix other than that of
    // source tiles; this keeps moving within the grid apart from taking over.
    EXPECT_TRUE(targetPanel().tile(3).dragText().startsWith(QStringLiteral("kronos-draft-grid:")));
}

TEST_F(SetlistPanelTest, ADoubleClickedTileOpensTheDetailPageUntilBack) {
    showAndLoad();
    openPanelSource();
    // The double click also selects its slot, so slot 1 is the sole selected source slot once the
    // page is open.
    QTest::mouseDClick(&sourcePanel().tile(1), Qt::LeftButton);
    ASSERT_TRUE(idle());
    ASSERT_TRUE(window->soundDetails().detail());
    EXPECT_TRUE(window->detailPage().isVisible());
    // The page names the sound itself, "Pad Layer", and not the slot "Lead 3" that was clicked.
    // The label below gives its place, bank I-A and number 005, matching bank 0 and index 5 in the
    // fixture.
    EXPECT_EQ(window->detailPage().nameLabel().text(), QStringLiteral("Pad Layer"));
    EXPECT_EQ(window->detailPage().slotLabel().text(), QStringLiteral("I-A 005"));
    EXPECT_TRUE(window->detailPage().breadcrumb().text().startsWith(window->source().sourceName()));
    EXPECT_EQ(window->detailPage().timbres().count(), 16);
    EXPECT_EQ(window->source().selectedSourceSlots(), (std::set<int>{1}));

    // Going back drops the loaded detail as well as hiding the page, and the target panel is
    // visible again.
    QTest::mouseClick(&window->detailPage().backButton(), Qt::LeftButton);
    EXPECT_FALSE(window->soundDetails().detail());
    EXPECT_FALSE(window->detailPage().isVisible());
    EXPECT_TRUE(targetPanel().isVisible());
}

// Takes source slots 0 and 2 over and selects both target slots.
void takeOverTwo(WorkspaceWindow& window) {
    // The helper returns void because the ASSERT macros need that. Sources 0 and 2 end up on
    // target positions 0 and 1, which are then the two selected slots.
    window.source().selectSource(0, Qt::NoModifier);
    window.source().selectSource(2, Qt::ControlModifier);
    window.setlists().addSelectedSlot();
    ASSERT_TRUE(waitFor([&window] { return !window.tasks().loading(); }));
    ASSERT_EQ(window.setlists().activeTargetIDs().size(), 2u);
}

TEST_F(SetlistPanelTest, TheSelectionToolbarCountsAndOffersWhatTheSelectionAllows) {
    showAndLoad();
    TargetSelectionToolbar& toolbar = targetPanel().selectionToolbar();
    EXPECT_EQ(toolbar.selectionText().text(),
              QStringLiteral("Strg-Klick: mehrere · Umschalt-Klick: Bereich"));
    EXPECT_EQ(toolbar.countText().text(), QStringLiteral("0 / 128 Slots"));
    // Position 0 is marked for insertion at this time, but it holds no slot: the toolbar counts
    // none and offers no action.
    for (QToolButton* button : {&toolbar.cutButton(), &toolbar.copyButton(), &toolbar.pasteButton(),
                                &toolbar.moveButton(), &toolbar.removeButton()}) {
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    }
    openPanelSource();
    takeOverTwo(*window);
    EXPECT_EQ(toolbar.selectionText().text(), QStringLiteral("2 ausgewählt"));
    EXPECT_EQ(toolbar.countText().text(), QStringLiteral("2 / 128 Slots"));
    EXPECT_TRUE(toolbar.copyButton().isEnabled());
    EXPECT_TRUE(toolbar.removeButton().isEnabled());
    // Pasting depends on copied slots, not on the selection, so it stays off until the copy button
    // has been pressed.
    EXPECT_FALSE(toolbar.pasteButton().isEnabled());

    QTest::mouseClick(&toolbar.copyButton(), Qt::LeftButton);
    EXPECT_EQ(status(), QStringLiteral("2 Slots kopiert. Zielplatz wählen und einfügen (Strg+V)."));
    EXPECT_TRUE(toolbar.pasteButton().isEnabled());

    // Page submenus, each position enabled only where the two fit; then the other set lists.
    QMenu& menu = toolbar.moveMenu();
    // The order is fixed: 0–7 are the eight pages of sixteen positions, 8 is the separator and
    // 9–16 are eight groups of set lists, seventeen entries in all.
    const QList<QAction*> entries = menu.actions();
    ASSERT_GE(entries.size(), 9);
    EXPECT_EQ(entries[1]->text(), QStringLiteral("Seite 16–31"));
    EXPECT_TRUE(entries[8]->isSeparator());
    // The last page covers 112–127. Two slots starting at 126 fill 126 and 127; starting at 127
    // the second would need position 128, which doesn't exist, so that entry is disabled.
    const QList<QAction*> lastPage = entries[7]->menu()->actions();
    ASSERT_EQ(lastPage.size(), 16);
    EXPECT_EQ(lastPage[14]->text(), QStringLiteral("126"));
    EXPECT_TRUE(lastPage[14]->isEnabled());
    EXPECT_FALSE(lastPage[15]->isEnabled());
    // The 127 other set lists by number, sixteen to a submenu, so that the menu keeps within the screen.
    ASSERT_EQ(entries.size(), 17);
    EXPECT_EQ(entries[9]->text(), QStringLiteral("Setlists 000–015"));
    EXPECT_EQ(entries[16]->text(), QStringLiteral("Setlists 112–127"));
    const QList<QAction*> firstGroup = entries[9]->menu()->actions();
    ASSERT_EQ(firstGroup.size(), 15); // without the set list shown
    EXPECT_EQ(firstGroup[0]->text(), QStringLiteral("001 · Init Set List · erster freier Bereich"));
    EXPECT_TRUE(firstGroup[0]->isEnabled());
    EXPECT_EQ(entries[16]->menu()->actions().size(), 16);
    const QRect screen = menu.screen()->availableGeometry();
    // Limiting the width to half the screen leaves room for a submenu to open beside its menu.
    for (QMenu* shown : {&menu, entries[9]->menu(), entries[7]->menu()}) {
        EXPECT_LE(shown->sizeHint().height(), screen.height());
        EXPECT_LE(shown->sizeHint().width(), screen.width() / 2);
    }

    // The move keeps the two slots selected at their new positions and turns to the page that
    // shows them: 126 / 16 = 7.
    lastPage[14]->trigger();
    ASSERT_TRUE(idle());
    EXPECT_EQ(status(), QStringLiteral("2 Slots auf feste Zielplätze verschoben."));
    EXPECT_EQ(window->setlists().activeTargetPositions(), (std::set<int>{126, 127}));
    EXPECT_EQ(targetPanel().pager().page(), 7);
}

TEST_F(SetlistPanelTest, TheBatchEditorShowsForTwoSlotsAndWritesOnlyWhatIsSwitchedOn) {
    showAndLoad();
    openPanelSource();
    takeOverTwo(*window);
    SlotInspectorPanel& panel = window->inspectorPanel();
    BatchSlotInspector& batch = panel.batchEditor();
    // With two target slots selected the inspector switches from its single slot view to the batch
    // editor.
    ASSERT_EQ(panel.currentBody(), &batch);
    EXPECT_EQ(batch.title().text(), QStringLiteral("2 Slots gemeinsam bearbeiten"));
    EXPECT_EQ(batch.swatch(5).toolTip(), QStringLiteral("Olive"));
    EXPECT_EQ(batch.swatch(15).accessibleName(), QStringLiteral("Slate"));
    // Nothing is switched on yet, so there is nothing to apply and the colour swatches can't be
    // chosen.
    EXPECT_FALSE(batch.applyButton().isEnabled());
    EXPECT_FALSE(batch.swatch(5).isEnabled());

    // Switching colour on releases the swatches. Choosing one only records the choice; writing is
    // left to the apply button.
    batch.colorSwitch().click();
    ASSERT_TRUE(batch.swatch(5).isEnabled());
    QTest::mouseClick(&batch.swatch(5), Qt::LeftButton);
    EXPECT_TRUE(batch.swatch(5).chosen());
    EXPECT_FALSE(batch.swatch(3).chosen());
    EXPECT_EQ(window->project().project(), ProjectStore::load(document)); // a swatch writes nothing
    ASSERT_TRUE(batch.applyButton().isEnabled());

    QTest::mouseClick(&batch.applyButton(), Qt::LeftButton);
    ASSERT_TRUE(idle());
    EXPECT_EQ(status(), QStringLiteral("Gewählte Einstellungen für 2 Slots gespeichert."));
    // Tile 0 came with colour 3 from the fixture, and both tiles must now show 5.
    for (int index : {0, 1}) {
        EXPECT_EQ(targetPanel().tile(index).content().color, 5);
    }

    // Clearing the selection also takes the batch editor away, since it is tied to several
    // selected slots.
    QTest::mouseClick(&batch.clearButton(), Qt::LeftButton);
    EXPECT_TRUE(window->setlists().activeTargetIDs().empty());
    EXPECT_NE(panel.currentBody(), &batch);
}

TEST_F(SetlistPanelTest, StrgCCopiesSlotsOutsideTextFieldsAndStrgVIsSwallowedInSamples) {
    showAndLoad();
    openPanelSource();
    takeOverTwo(*window);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QLineEdit& search = targetPanel().searchField();
    // Text is selected so that Ctrl+C has something to copy in the field; the slot clipboard must
    // stay empty even though two slots are selected.
    search.setText(QStringLiteral("Pad"));
    search.selectAll();
    search.setFocus();
    QTest::keyClick(&search, Qt::Key_C, Qt::ControlModifier);
    EXPECT_FALSE(window->setlists().slotClipboard()); // the text field copied its text

    // With the focus on the grid, the same keys copy the two slots.
    targetPanel().tileGrid().setFocus();
    QTest::keyClick(&targetPanel().tileGrid(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(window->setlists().slotClipboard());
    EXPECT_EQ(status(), QStringLiteral("2 Slots kopiert. Zielplatz wählen und einfügen (Strg+V)."));

    // The slot clipboard is filled now, so a paste could change the project. In the samples
    // section the key must leave it as it was, which the copy taken beforehand proves.
    window->navigation().selectSection(WorkspaceSection::samples);
    const KronosProject before = *window->project().project();
    QTest::keyClick(window.get(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(idle());
    EXPECT_EQ(window->project().project(), before);
}

// A drag held over the pager, on a clock the test turns.
TEST(PageRangeControlDrag, TurnsThePageAfterAHoldInAnEdgeZone) {
    test::ManualRefreshClock clock;
    PageRangeControl pager;
    pager.enableDragPageTurning(&clock);
    // The fixed width gives the x values below their meaning: 190 and 191 lie in the right edge
    // zone, 10 in the left one and 100 between them.
    pager.setFixedSize(200, 24);
    // The pager only requests a page and leaves the change to its owner. This connection plays the
    // owner; without it page() would stay at 0.
    QObject::connect(&pager, &PageRangeControl::pageRequested, &pager, &PageRangeControl::setPage);
    pager.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pager));
    EXPECT_EQ(pager.toolTip(),
              QStringLiteral("Beim Ziehen kurz über einem Seitenpfeil halten, um die Seite zu "
                             "wechseln. Alternativ Ausschneiden und auf der Zielseite einfügen."));
    QMimeData data;
    data.setText(QStringLiteral("kronos-draft-grid:x"));
    const auto move = [&](QPoint at) {
        QDragMoveEvent event(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&pager, &event);
        return event.isAccepted();
    };
    QDragEnterEvent enter(QPoint(100, 12), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&pager, &enter);
    // Entering is accepted so that the pager goes on receiving the drag's movements, while the
    // movements themselves are refused.
    ASSERT_TRUE(enter.isAccepted());

    EXPECT_FALSE(move({190, 12})); // nothing is ever dropped here
    // 600 ms is short of the 700 ms hold. After the move to the middle another 600 ms pass, 1200
    // ms in total, and still no page turns: leaving the zone ends the hold.
    clock.advance(std::chrono::milliseconds(600));
    EXPECT_EQ(pager.page(), 0);
    move({100, 12}); // leaving the zone before 0.7 s turns nothing
    clock.advance(std::chrono::milliseconds(600));
    EXPECT_EQ(pager.page(), 0);

    // Back in the zone the hold starts from zero, and the page turns at exactly 700 ms.
    move({190, 12});
    clock.advance(std::chrono::milliseconds(700));
    EXPECT_EQ(pager.page(), 1);
    clock.advance(std::chrono::milliseconds(1400)); // held still: one page only
    EXPECT_EQ(pager.page(), 1);
    move({191, 12}); // each further movement turns again after the hold
    clock.advance(std::chrono::milliseconds(700));
    EXPECT_EQ(pager.page(), 2);

    // Moving into the left zone starts a hold towards page 1, but the drag leaves before it is
    // over, so page 2 stays.
    move({10, 12});
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&pager, &leave);
    clock.advance(std::chrono::milliseconds(700));
    EXPECT_EQ(pager.page(), 2);
    QDragEnterEvent back(QPoint(10, 12), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&pager, &back); // entering in the left zone turns back after the hold
    clock.advance(std::chrono::milliseconds(700));
    EXPECT_EQ(pager.page(), 1);
}

// Mirrored for a right-to-left language, the way back lies on the right: each arrow points away from the
// range, towards the pages it turns to, and a drag held at the right end turns back.
TEST(PageRangeControlDrag, AMirroredPagerPointsOutwardsAndTurnsBackAtItsRightEnd) {
    // Arrows are compared as rendered images, since an icon offers no direction to ask for.
    const auto arrow = [](const QAbstractButton& button) { return button.icon().pixmap(16).toImage(); };
    // An unmirrored pager supplies the reference images. They must differ from each other, or the
    // comparisons below would hold for any arrow.
    PageRangeControl plain;
    const auto plainButtons = plain.findChildren<QAbstractButton*>();
    ASSERT_EQ(plainButtons.size(), 2);
    ASSERT_NE(arrow(*plainButtons[0]), arrow(*plainButtons[1]));

    test::ManualRefreshClock clock;
    QWidget window;
    // The direction is set on the parent, and the pager inherits it, as it would in a mirrored
    // window.
    window.setLayoutDirection(Qt::RightToLeft);
    auto* pager = new PageRangeControl(&window);
    pager->enableDragPageTurning(&clock);
    pager->setFixedSize(200, 24);
    QObject::connect(pager, &PageRangeControl::pageRequested, pager, &PageRangeControl::setPage);
    const auto buttons = pager->findChildren<QAbstractButton*>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(arrow(*buttons[0]), arrow(*plainButtons[1])) << "back points right";
    EXPECT_EQ(arrow(*buttons[1]), arrow(*plainButtons[0])) << "forward points left";
    // The direction is changed while the pager exists, so the arrows have to follow at run time
    // and not only when the control is built. Afterwards it is mirrored again for the drag part.
    window.setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(arrow(*buttons[0]), arrow(*plainButtons[0])) << "turned back with the window";
    window.setLayoutDirection(Qt::RightToLeft);

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Starting on page 3 leaves room in both directions, so neither turn can be hidden by the
    // first or last page.
    pager->setPage(3);
    QMimeData data;
    data.setText(QStringLiteral("kronos-draft-grid:x"));
    // Entering directly at the left end starts the hold without any movement, and mirrored this
    // end leads from page 3 to 4.
    QDragEnterEvent enter(QPoint(10, 12), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pager, &enter);
    clock.advance(std::chrono::milliseconds(700));
    EXPECT_EQ(pager->page(), 4) << "the left end turns forward";
    // Moving to the other end starts a new hold, which brings the page from 4 back to 3.
    QDragMoveEvent back(QPoint(190, 12), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pager, &back);
    clock.advance(std::chrono::milliseconds(700));
    EXPECT_EQ(pager->page(), 3) << "the right end turns back";
}

} // namespace
} // namespace tessaro::app
