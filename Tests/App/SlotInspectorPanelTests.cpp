/*
 * Tests the slot inspector inside a full project window, from mouse and keyboard input down to the
 * stored project. The fixture's start() loads the project, opens a source and places its slot 0 in
 * the first set list, so each window test begins with one focused slot. Input changes the
 * inspector's draft values first; the tile and the project follow once the slot is saved. The
 * dependency page's texts are tested through the window and, for their counting rules, by calling
 * dependencyBlock with reports made by hand.
 */
#include "Project/ProjectWorkspaceEditor.h"
#include "Tessaro/Views/DependencyInspectorView.h"
#include "Tessaro/Views/DraftSlotEditorView.h"
#include "Tessaro/Views/SlotInspectorPanel.h"
#include "Tessaro/Views/SoundTile.h"
#include "Tessaro/Views/SourceSetlistPanel.h"
#include "Tessaro/Views/WorkspaceWindow.h"
#include "Tests/App/WindowTestSupport.h"
#include "Tests/Support/PCGFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;
using tessaro::test::PCGFixture;

// A source whose slot 0 "Warm Pad" plays program 0/0 in colour 3.
PCGFixture inspectorSource() {
    // Colour 3, volume 100 and hold 6 are the values the tests expect to see in the editor before
    // anything is changed.
    PCGFixture fixture = PCGFixture::minimal();
    tessaro::test::FixtureSlotControl control;
    control.colorIndex = 3;
    control.volume = 100;
    control.holdSeconds = 6;
    fixture.setSlotControl(0, 0, control.bytes());
    fixture.setSlotName(0, 0, "Warm Pad");
    return fixture;
}

// A window on its own working project "Sommerfest" whose first set list holds "Warm Pad", focused.
class SlotInspectorPanelTest : public test::ProjectWindowTest {
protected:

    SlotInspectorPanel& panel() const { return window->inspectorPanel(); }
    DraftSlotEditorView& editor() const { return panel().editor(); }

    // The order matters: the placeholder is checked while no slot is focused, the source slot must
    // be selected before it can be added, and the wait lets the adding finish before the focused
    // draft slot is read.
    void start() {
        showAndLoad();
        openSource(inspectorSource().write(data.path(), "Abend.PCG"));
        ASSERT_TRUE(editor().showsPlaceholder());
        window->source().selectSource(0, Qt::NoModifier);
        window->setlists().addSelectedSlot();
        ASSERT_TRUE(idle());
        ASSERT_TRUE(window->setlists().selectedDraftSlot());
    }
};

TEST_F(SlotInspectorPanelTest, StepControlsTakeTypedValuesAndStopAtTheirEnds) {
    start();
    ASSERT_FALSE(editor().showsPlaceholder());
    EXPECT_TRUE(editor().editor().isEnabled());
    StepControl& volume = editor().volumeControl();
    EXPECT_EQ(volume.label().text(), QStringLiteral("Lautstärke"));
    EXPECT_EQ(volume.field().text(), QStringLiteral("100"));
    EXPECT_EQ(editor().holdControl().label().text(), QStringLiteral("Hold"));
    EXPECT_EQ(editor().holdControl().field().text(), QStringLiteral("6 s"));

    // Set one step below the end, so a single click reaches it: 126 + 1 = 127, and the up button
    // goes off. Transpose does the same downwards with -23 - 1 = -24.
    window->slotInspector().setDraftVolume(126);
    QTest::mouseClick(&volume.upButton(), Qt::LeftButton);
    EXPECT_EQ(window->slotInspector().draftVolume(), 127);
    EXPECT_FALSE(volume.upButton().isEnabled());
    window->slotInspector().setDraftTranspose(-23);
    QTest::mouseClick(&editor().transposeControl().downButton(), Qt::LeftButton);
    EXPECT_EQ(editor().transposeControl().field().text(), QStringLiteral("-24"));
    EXPECT_FALSE(editor().transposeControl().downButton().isEnabled());
    window->slotInspector().setDraftHold(0);
    EXPECT_FALSE(editor().holdControl().downButton().isEnabled());
    EXPECT_TRUE(editor().holdControl().upButton().isEnabled());
    // A value past the end is brought back to it: 61 is shown as "60 s".
    window->slotInspector().setDraftHold(61);
    EXPECT_EQ(editor().holdControl().field().text(), QStringLiteral("60 s"));

    // A typed value counts once it is complete (the field takes no digit that would leave the range).
    const struct {
        // `draft` reads the value from the inspector rather than from the field, so a row proves
        // that the typed number really arrived there.
        StepControl* control;
        const char* typed;
        std::function<int()> draft;
        int expected;
    } typed[] = {
        {&volume, "87", [this] { return window->slotInspector().draftVolume(); }, 87},
        {&editor().transposeControl(), "-12", [this] { return window->slotInspector().draftTranspose(); },
         -12},
        {&editor().holdControl(), "45", [this] { return window->slotInspector().draftHold(); }, 45},
    };
    // By now the drafts stand at 127, -24 and 60. Each differs from the number its row types,
    // otherwise the check before Return would prove nothing.
    for (const auto& row : typed) {
        QSpinBox& field = row.control->field();
        field.setFocus();
        // Selecting first makes the typed digits replace the old number. In a QSpinBox the
        // selection leaves out the suffix, so " s" of the hold field stays.
        field.selectAll();
        QTest::keyClicks(&field, QString::fromLatin1(row.typed));
        EXPECT_NE(row.draft(), row.expected) << row.typed << ": nothing counts while typing";
        // Return completes the input. The draft value and the control must then agree.
        QTest::keyClick(&field, Qt::Key_Return);
        EXPECT_EQ(row.draft(), row.expected) << row.typed;
        EXPECT_EQ(row.control->value(), row.expected) << row.typed;
    }
}

TEST_F(SlotInspectorPanelTest, TheChosenSwatchIsOutlinedAndTheTileKeepsTheStoredColourUntilSaved) {
    start();
    EXPECT_TRUE(editor().swatch(3).chosen());
    EXPECT_EQ(editor().swatch(3).outlineColor(), QColor(Qt::white));
    EXPECT_EQ(editor().swatch(5).outlineColor(), QColor(Qt::transparent));

    // A click on a swatch changes the draft alone: the outline moves to colour 5 while the tile
    // still shows the stored colour 3.
    QTest::mouseClick(&editor().swatch(5), Qt::LeftButton);
    EXPECT_TRUE(editor().swatch(5).chosen());
    EXPECT_FALSE(editor().swatch(3).chosen());
    EXPECT_EQ(editor().tile().content().color, 3);
    EXPECT_TRUE(window->slotInspector().hasUnsavedSlotEdits());

    // The typed text lands behind "Warm Pad". Saving trims the trailing space but keeps the inner
    // one, which gives "Warm Pad neu" in both the tile and the field.
    QTest::keyClicks(&editor().nameField(), QStringLiteral(" neu "));
    EXPECT_EQ(editor().tile().content().name, QStringLiteral("Warm Pad"));
    QTest::mouseClick(&editor().saveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([this] { return !window->slotInspector().hasUnsavedSlotEdits(); }));
    ASSERT_TRUE(idle());
    EXPECT_EQ(editor().tile().content().color, 5);
    EXPECT_EQ(editor().tile().content().name, QStringLiteral("Warm Pad neu"));
    EXPECT_EQ(editor().nameField().text(), QStringLiteral("Warm Pad neu"));
}

TEST_F(SlotInspectorPanelTest, TheDependencyTabOffersTheChecksOfTheFocusedSlots) {
    start();
    QTest::mouseClick(&panel().dependencyTab(), Qt::LeftButton);
    ASSERT_EQ(panel().currentBody(), &panel().dependencies());
    DependencyInspectorView& checks = panel().dependencies();
    EXPECT_TRUE(checks.sourceSlotButton().isEnabled());
    EXPECT_TRUE(checks.draftSlotButton().isEnabled());
    // Before a check has run, the summary holds a hint instead of counts.
    EXPECT_EQ(checks.summary().text(),
              QStringLiteral("Prüfe den gewählten Slot, um seine Klangressourcen und "
                             "offenen Voraussetzungen zu sehen."));
    QTest::mouseClick(&checks.usageButton(), Qt::LeftButton);
    ASSERT_TRUE(idle());
    // isVisibleTo asks whether the line would show if the page did, so the answer does not depend
    // on the state of the window around it.
    EXPECT_TRUE(checks.removalLine().isVisibleTo(&checks));
    EXPECT_EQ(checks.removalLine().text(), QStringLiteral("Nach Entfernen: 0 nur hier · 0 weiter verwendet"));
}

TEST_F(SlotInspectorPanelTest, ASourceTilesDependencyEntryChecksThatSlotAndShowsTheDependencyPage) {
    start();
    // Slot 1 is selected first so that the menu of tile 0 has to move the selection; otherwise the
    // final check for slot 0 would hold without it.
    window->source().selectSource(1, Qt::NoModifier);
    QMenu& menu = window->sourcePanel().tileMenu(0);
    ASSERT_EQ(menu.actions().size(), 3);
    // Entry 2 is the dependency check. It selects the tile's slot, runs the check and brings the
    // dependency page to the front in one go.
    menu.actions()[2]->trigger();
    ASSERT_TRUE(idle());
    EXPECT_EQ(window->source().selectedSlot(), 0);
    EXPECT_EQ(panel().currentBody(), &panel().dependencies());
    ASSERT_TRUE(window->checks().dependencyReport());
    EXPECT_FALSE(dependencyBlock(window->checks().shownReport(), std::nullopt).hint);
    EXPECT_TRUE(panel().dependencies().summary().text().contains(QStringLiteral("Fundstelle")));
}

TEST(DependencyBlock, CountsEveryOpenPointButListsTheFirstFifteen) {
    // Without a report the block is a hint.
    EXPECT_TRUE(dependencyBlock(nullptr, std::nullopt).hint);

    SlotDependencyReport report;
    report.findings.resize(12);
    for (int link = 0; link < 5; ++link) {
        report.links.push_back({{UUID::random(), "slot", std::to_string(link)},
                                {UUID::random(), "program", std::to_string(link)},
                                "plays"});
    }
    for (int blocker = 0; blocker < 20; ++blocker) {
        // 20 blockers exceed the 15 that are listed. The list ends with "Punkt 14", while the
        // summary still counts 20.
        report.blockers.push_back("Punkt " + std::to_string(blocker));
    }
    DraftRemovalPreview preview;
    // Three of the five entries become unreferenced, so the removal line reads 3 "nur hier" and 5
    // - 3 = 2 "weiter verwendet".
    preview.entries.resize(5);
    for (int entry = 0; entry < 3; ++entry) {
        preview.entries[static_cast<std::size_t>(entry)].becomesUnreferenced = true;
    }

    const DependencyBlock block = dependencyBlock(&report, preview);
    EXPECT_FALSE(block.hint);
    EXPECT_EQ(block.summary, QStringLiteral("12 Fundstellen · 5 Verweise · 20 offene Punkte"));
    ASSERT_EQ(block.blockers.size(), 15u);
    EXPECT_EQ(block.blockers.front(), QStringLiteral("Punkt 0"));
    EXPECT_EQ(block.blockers.back(), QStringLiteral("Punkt 14"));
    EXPECT_EQ(block.removal, QStringLiteral("Nach Entfernen: 3 nur hier · 2 weiter verwendet"));

    // An empty report differs from a missing one: it shows zeros and is no hint. Without a preview
    // the removal text stays empty.
    report = {};
    EXPECT_EQ(
        dependencyBlock(&report, std::nullopt),
        (DependencyBlock{QStringLiteral("0 Fundstellen · 0 Verweise · 0 offene Punkte"), false, {}, {}}));
}

} // namespace
} // namespace tessaro::app
