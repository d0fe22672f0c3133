/*
 * Drives four widgets on their own: the set list table, the menu label, the EQ tab and the target
 * toolbar. The table's fixture puts recorders in place of its callbacks, so a test sees what a
 * user's action sends on and that a refresh by code sends nothing. The EQ tab and the toolbar run
 * on the controllers of test::WindowControllers; after a control is moved, the tests compare the
 * shown text with the editor's working buffer. Expected texts are the German ones the widgets
 * show.
 */
#include "Tessaro/Controllers/SetlistSettingsEditor.h"
#include "Tessaro/Views/PanelMenuLabel.h"
#include "Tessaro/Views/SetlistChooserTable.h"
#include "Tessaro/Views/SetlistEQEditor.h"
#include "Tessaro/Views/TargetSelectionToolbar.h"
#include "Tests/App/AppTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

// Each list gets a random id, so tests name a list by `lists[n].id`. The name carries the bare
// index, the table adds its own padded number: index 0 is "Liste 0" here and "000 · Liste 0" in
// the table.
std::vector<DraftSetlist> numberedLists(int count) {
    std::vector<DraftSetlist> lists;
    for (int index = 0; index < count; ++index) {
        DraftSetlist list;
        list.id = UUID::random();
        list.name = "Liste " + std::to_string(index);
        lists.push_back(list);
    }
    return lists;
}

// The table with what its callbacks were called with.
class SetlistChooserTableTest : public ::testing::Test {
protected:
    SetlistChooserTable table;
    // With 128 lists the valid rows are 0 to 127. Row 128 therefore has no menu, yet it is a valid
    // drop position, the one after the last row.
    std::vector<DraftSetlist> lists = numberedLists(128);
    UUID project = UUID::random();
    std::vector<UUID> chosen;
    std::vector<std::pair<UUID, SetlistMenuAction>> actions;
    std::vector<std::pair<UUID, int>> moves;

    void SetUp() override {
        // The recorders are set before the first showLists, so a callback fired by that first fill
        // would be caught by the later check that `chosen` is empty.
        table.choose = [this](const UUID& id) { chosen.push_back(id); };
        table.action = [this](const UUID& id, SetlistMenuAction action) { actions.emplace_back(id, action); };
        table.move = [this](const UUID& id, int before) { moves.emplace_back(id, before); };
        // 350 pixels cannot hold 128 rows, so row 100 starts out of view and the visibility check
        // has something to prove.
        table.resize(400, 350);
        table.showLists(lists, project, lists[0].id, false);
    }

    // Gives -1 both for no selection and for several rows, so a comparison with a row number also
    // proves that exactly one row is selected.
    int selectedRow() const {
        const QModelIndexList rows = table.selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.front().row() : -1;
    }
    std::unique_ptr<QMimeData> dragOf(const QString& text) const {
        auto data = std::make_unique<QMimeData>();
        data->setData(SetlistChooserTable::dragType(), text.toUtf8());
        return data;
    }
    // Builds the payload a row drag carries: project id, colon, list id. The row must lie in 0 to
    // 127, because the index is not checked.
    QString dragText(int row) const {
        return QString::fromStdString(project.toString() + ":" +
                                      lists[static_cast<std::size_t>(row)].id.toString());
    }
};

TEST_F(SetlistChooserTableTest, ShowsEveryRowNumberedAndMovesTheSelectionWithoutCallingBack) {
    ASSERT_EQ(table.rows().rowCount(), 128);
    EXPECT_EQ(table.rows().index(0, 0).data().toString(), QStringLiteral("000 \u00B7 Liste 0"));
    EXPECT_EQ(table.rows().index(127, 0).data().toString(), QStringLiteral("127 \u00B7 Liste 127"));
    EXPECT_EQ(selectedRow(), 0);

    // The spy starts after the fill in SetUp and so counts later resets: none for equal lists, one
    // for the renamed list.
    QSignalSpy resets(&table.rows(), &QAbstractItemModel::modelReset);
    table.showLists(lists, project, lists[100].id, false);
    EXPECT_EQ(selectedRow(), 100);
    EXPECT_EQ(resets.size(), 0); // equal lists keep their rows and scroll position
    EXPECT_TRUE(table.viewport()->rect().intersects(table.visualRect(table.rows().index(100, 0))));
    table.showLists(lists, project, UUID::random(), false); // names no row: the selection stays
    EXPECT_EQ(selectedRow(), 100);
    EXPECT_TRUE(chosen.empty());

    // Unlike showLists, selectRow reports through `choose`. As `chosen` was empty just before, the
    // single entry comes from this call.
    table.selectRow(5); // the user's choice
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], lists[5].id);

    // One changed name is enough to make the lists unequal, which rebuilds the model once.
    std::vector<DraftSetlist> renamed = lists;
    renamed[3].name = "Neu";
    table.showLists(renamed, project, lists[5].id, false);
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(table.rows().index(3, 0).data().toString(), QStringLiteral("003 \u00B7 Neu"));
}

TEST_F(SetlistChooserTableTest, OffersTheActionsOnTheClickedRowAndPasteOnlyWithAClipboard) {
    // menuForRow returns null on either side of the valid rows, so its callers have to check the
    // pointer.
    EXPECT_EQ(table.menuForRow(-1), nullptr);
    EXPECT_EQ(table.menuForRow(128), nullptr);
    for (const bool canPaste : {false, true}) {
        table.showLists(lists, project, lists[0].id, canPaste);
        // The caller owns the menu. A new one is built in each pass, so its entries reflect the
        // `canPaste` of the showLists call just before.
        std::unique_ptr<QMenu> menu(table.menuForRow(7));
        ASSERT_NE(menu, nullptr);
        QStringList titles;
        for (QAction* entry : menu->actions()) {
            titles << entry->text();
            // Without a clipboard the expected value is false for "Einfügen" and true for the
            // other entries; with one it is true for each entry.
            EXPECT_EQ(entry->isEnabled(), canPaste || entry->text() != QStringLiteral("Einfügen"))
                << canPaste;
        }
        EXPECT_EQ(titles,
                  (QStringList{QStringLiteral("Umbenennen \u2026"), QStringLiteral("Kopieren"),
                               QStringLiteral("Mit eigenen Combis kopieren"), QStringLiteral("Ausschneiden"),
                               QStringLiteral("Einfügen"), QStringLiteral("Löschen \u2026")}));
        // Entry 3 is "Ausschneiden" in the order just compared. It is triggered once per pass,
        // hence two recorded actions below.
        menu->actions()[3]->trigger();
    }
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0], std::make_pair(lists[7].id, SetlistMenuAction::cut));
    EXPECT_EQ(selectedRow(), 0); // the menu acts on its row without selecting it
}

TEST_F(SetlistChooserTableTest, TakesRowDragsOfItsOwnProjectBetweenRowsOnly) {
    const std::unique_ptr<QMimeData> own = dragOf(dragText(3));
    EXPECT_TRUE(table.acceptsDrop(&table, own.get()));
    // The drag must come from this very table. A second table is refused although it has the same
    // class, and so is a null source, which is what Qt gives for a drag from another application.
    SetlistChooserTable other;
    EXPECT_FALSE(table.acceptsDrop(&other, own.get()));
    EXPECT_FALSE(table.acceptsDrop(nullptr, own.get()));
    // The list id is one the table shows; the project id alone makes this drag foreign.
    const std::unique_ptr<QMimeData> foreign =
        dragOf(QString::fromStdString(UUID::random().toString() + ":" + lists[3].id.toString()));
    EXPECT_FALSE(table.acceptsDrop(&table, foreign.get()));

    // dropRowAt gives an insertion index, not the row under the pointer: 3 pixels into row 2 gives
    // 2, 3 pixels before its lower edge gives 3.
    const int top = table.rowViewportPosition(2);
    EXPECT_EQ(table.dropRowAt(top + 3), 2);                                   // upper half: above row 2
    EXPECT_EQ(table.dropRowAt(top + SetlistChooserTable::kRowHeight - 3), 3); // lower half: below it
    EXPECT_TRUE(table.acceptDrop(own.get(), 3));                              // right below itself
    EXPECT_TRUE(table.acceptDrop(own.get(), 128));                            // after the last row
    // A well-formed text with an unknown list id and a text without the two ids are both refused,
    // and neither reaches `move`, as the comparison of `moves` at the end shows.
    const std::unique_ptr<QMimeData> unknown =
        dragOf(QString::fromStdString(project.toString() + ":" + UUID::random().toString()));
    EXPECT_FALSE(table.acceptDrop(unknown.get(), 1));
    const std::unique_ptr<QMimeData> garbled = dragOf(QStringLiteral("kein Text"));
    EXPECT_FALSE(table.acceptDrop(garbled.get(), 1));
    EXPECT_EQ(moves, (std::vector<std::pair<UUID, int>>{{lists[3].id, 3}, {lists[3].id, 128}}));
}

// The title starts at 12 pixels and may shrink to 12 × 3/4 = 9. The label's size is fixed by the
// given width and never follows the text.
TEST(PanelMenuLabel, KeepsItsWidthAndShrinksALongTitleToThreeQuarters) {
    const PanelMenuLabel checklist(std::nullopt, PanelMenuLabel::checklistSymbol(),
                                   PanelMenuLabel::kChecklistWidth);
    EXPECT_EQ(checklist.size(), QSize(44, 24));
    EXPECT_TRUE(checklist.text().isEmpty());
    EXPECT_FALSE(PanelMenuLabel::checklistSymbol().pixmap(16, 16).isNull());

    const PanelMenuLabel fitting(QStringLiteral("Ziel"), PanelMenuLabel::checklistSymbol(), 100);
    EXPECT_EQ(fitting.titlePixelSize(), 12);
    // This title stops shrinking at 9 pixels, and the label stays 100 pixels wide instead of
    // growing.
    const PanelMenuLabel crowded(QStringLiteral("Ein sehr langer Menütitel, der nicht passt"),
                                 PanelMenuLabel::checklistSymbol(), 100);
    EXPECT_EQ(crowded.size(), QSize(100, 24));
    EXPECT_EQ(crowded.titlePixelSize(), 9);
}

// The EQ tab over the window's controllers.
class SetlistEQEditorTest : public ::testing::Test {
protected:
    // Has to stay the first member: the editor and the view are constructed from its controllers,
    // and members are built in order of declaration and destroyed in reverse.
    test::WindowControllers window;
    SetlistSettingsEditor editor{window.tasks, window.guard, window.project, window.source,
                                 window.exportWorkflow};
    SetlistEQEditor view{editor, window.exportWorkflow, window.tasks};
};

TEST_F(SetlistEQEditorTest, RestsWithoutASetlistAndEditsTheBufferThroughItsControls) {
    EXPECT_FALSE(view.isEnabled());
    EXPECT_EQ(view.setlistName().text(), QStringLiteral("Keine Setlist"));

    ASSERT_TRUE(window.loadProject());
    EXPECT_TRUE(view.isEnabled());
    EXPECT_EQ(view.setlistName().text(), QString::fromStdString(window.project.currentDraftSetlist()->name));
    if (editor.eqUsesOwnSettings()) { // a new project's set lists may start with stored settings
        EXPECT_TRUE(view.startOwnButton().isHidden());
        // Going back to the basis runs as a task, so the test waits for the runner. From here on
        // both starting states are the same: no own settings.
        view.basisButton().click();
        ASSERT_TRUE(test::waitFor([this] { return !window.tasks.loading(); }));
    }
    EXPECT_TRUE(view.ownSettings().isHidden());
    EXPECT_FALSE(view.keepBaseSwitch().isHidden());
    EXPECT_TRUE(view.readSourceButton().isHidden()); // no source open
    EXPECT_TRUE(view.readBaseButton().isHidden());   // no export base

    // Own settings begin in the working buffer; nothing is stored yet, so the state reads
    // "Ungespeichert" and saving is offered.
    view.startOwnButton().click();
    EXPECT_FALSE(view.ownSettings().isHidden());
    EXPECT_TRUE(view.startOwnButton().isHidden());
    EXPECT_EQ(view.stateText().text(), QStringLiteral("Ungespeichert"));
    EXPECT_TRUE(view.saveButton().isEnabled());
    EXPECT_TRUE(view.basisButton().isEnabled());
    EXPECT_EQ(view.trimLabel().text(), QStringLiteral("Input Trim"));
    EXPECT_EQ(view.trimStepper().value(), 99); // the value once, in its field

    // The slider counts half decibels: 3 × 0.5 gives the shown "+1.5".
    view.bandSlider(2).setValue(3);
    EXPECT_EQ(editor.eqWorkingSettings().bandHalfDB[2], 3);
    EXPECT_EQ(view.bandValue(2).text(), QStringLiteral("+1.5"));
    // -40 would mean -20 dB. The slider ends at -36, which shows as -18.0.
    view.bandSlider(8).setValue(-40); // the slider stops at its end
    EXPECT_EQ(view.bandValue(8).text(), QStringLiteral("-18.0"));
    EXPECT_EQ(view.bandFrequency(4).text(), QStringLiteral("1k"));
    EXPECT_EQ(view.bandSlider(4).accessibleName(), QStringLiteral("EQ 1000 Hz"));
    view.trimStepper().setValue(150);
    EXPECT_EQ(editor.eqWorkingSettings().inputTrim, 99);
    view.slotStylePicker().setCurrentIndex(1);
    EXPECT_EQ(editor.eqWorkingSettings().slotStyle, 1);

    view.flattenButton().click();
    EXPECT_EQ(editor.eqWorkingSettings().bandHalfDB, std::vector<std::int64_t>(9, 0));
    EXPECT_EQ(editor.eqWorkingSettings().slotStyle, 1); // the other fields stay

    // Nothing was saved, so discarding leads back to the state without own settings.
    view.discardButton().click();
    EXPECT_TRUE(view.ownSettings().isHidden());
    EXPECT_FALSE(editor.eqUsesOwnSettings());
}

TEST(TargetSelectionToolbar, ShowsSymbolsOnlyWhenItsRowIsNarrow) {
    test::WindowControllers window;
    TargetSelectionToolbar toolbar(window.project, window.setlists, window.tasks);
    toolbar.resize(900, 60);
    // Qt delays resize events for a hidden widget until it is shown, so the toolbar must be
    // visible for the resizes below to take effect at once.
    toolbar.show();
    EXPECT_FALSE(toolbar.compact());
    EXPECT_EQ(toolbar.cutButton().toolButtonStyle(), Qt::ToolButtonTextBesideIcon);

    // Symbols only (where the desktop has symbols); a button without one keeps its title rather than
    // showing nothing.
    toolbar.resize(toolbar.minimumWidth(), 60);
    // One symbol among these four buttons is enough to make the row compact. If the desktop has
    // none of them, the toolbar stays as it is even at its minimum width. The remove button is
    // left out of the condition, as its symbol is expected on any desktop.
    EXPECT_EQ(toolbar.compact(),
              !toolbar.cutButton().icon().isNull() || !toolbar.copyButton().icon().isNull() ||
                  !toolbar.pasteButton().icon().isNull() || !toolbar.moveButton().icon().isNull());
    for (QToolButton* button : {&toolbar.cutButton(), &toolbar.copyButton(), &toolbar.pasteButton(),
                                &toolbar.moveButton(), &toolbar.removeButton()}) {
        EXPECT_EQ(button->toolButtonStyle(),
                  button->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly)
            << button->text().toStdString();
        // A button reduced to its symbol has no words left, so the tooltip has to name it.
        EXPECT_FALSE(button->toolTip().isEmpty());
    }
    EXPECT_FALSE(toolbar.removeButton().icon().pixmap(16, 16).isNull());

    toolbar.resize(900, 60);
    EXPECT_FALSE(toolbar.compact());
}

} // namespace
} // namespace tessaro::app
