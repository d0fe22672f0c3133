#include "Tessaro/Setlists/DragPageTurnPolicy.h"
#include "Tessaro/Shell/WorkspaceKeyboard.h"
#include "Tests/App/AppTestSupport.h"

#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

TEST(WorkspaceKeyboard, RoutesStrgKeysOfTheWindowAndLetsEverythingElsePass) {
    const std::set<QString> all = WorkspaceKeyboard::handledKeys(WorkspaceSection::setlists);
    const std::set<QString> undoOnly = WorkspaceKeyboard::handledKeys(WorkspaceSection::programs);
    const Qt::KeyboardModifiers strg = Qt::ControlModifier;
    struct Case {
        const char* name;
        bool inWindow;
        bool textFocus;
        Qt::KeyboardModifiers modifiers;
        QString key;
        const std::set<QString>& handled;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases = {
        {"copy", true, false, strg, QStringLiteral("c"), all, QStringLiteral("c")},
        {"cut", true, false, strg, QStringLiteral("X"), all, QStringLiteral("x")},
        {"paste", true, false, strg, QStringLiteral("v"), all, QStringLiteral("v")},
        {"undo", true, false, strg, QStringLiteral("z"), all, QStringLiteral("z")},
        {"redo", true, false, strg | Qt::ShiftModifier, QStringLiteral("z"), all, QStringLiteral("redo")},
        {"Umschalt copies too", true, false, strg | Qt::ShiftModifier, QStringLiteral("c"), all,
         QStringLiteral("c")},
        {"keypad makes no difference", true, false, strg | Qt::KeypadModifier, QStringLiteral("v"), all,
         QStringLiteral("v")},
        {"text field keeps its keys", true, true, strg, QStringLiteral("c"), all, std::nullopt},
        {"another window", false, false, strg, QStringLiteral("z"), all, std::nullopt},
        {"Alt+Strg+Z", true, false, strg | Qt::AltModifier, QStringLiteral("z"), all, std::nullopt},
        {"Meta+Strg+Z", true, false, strg | Qt::MetaModifier, QStringLiteral("z"), all, std::nullopt},
        {"no Strg", true, false, Qt::NoModifier, QStringLiteral("c"), all, std::nullopt},
        {"unhandled key", true, false, strg, QStringLiteral("a"), all, std::nullopt},
        {"no key", true, false, strg, QString(), all, std::nullopt},
        {"programs copy themselves", true, false, strg, QStringLiteral("c"), undoOnly, std::nullopt},
        {"programs undo here", true, false, strg, QStringLiteral("z"), undoOnly, QStringLiteral("z")},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(
            WorkspaceKeyboard::route(item.inWindow, item.textFocus, item.modifiers, item.key, item.handled),
            item.expected)
            << item.name;
    }
}

TEST(WorkspaceKeyboard, TakesEachSectionsKeys) {
    const std::set<QString> four = {QStringLiteral("x"), QStringLiteral("c"), QStringLiteral("v"),
                                    QStringLiteral("z")};
    const std::set<QString> undo = {QStringLiteral("z")};
    // The samples and settings swallow the clipboard keys, the drum kits and wave sequences take them
    // through the window; the program and combi library copies and pastes in its own views.
    for (const WorkspaceSection section :
         {WorkspaceSection::setlists, WorkspaceSection::drumkits, WorkspaceSection::waveSequences,
          WorkspaceSection::samples, WorkspaceSection::settings}) {
        EXPECT_EQ(WorkspaceKeyboard::handledKeys(section), four) << toString(section);
    }
    for (const WorkspaceSection section : {WorkspaceSection::programs, WorkspaceSection::combis}) {
        EXPECT_EQ(WorkspaceKeyboard::handledKeys(section), undo) << toString(section);
    }
}

TEST(DragPageTurnPolicy, TurnsInTheEdgeZonesWithinThePages) {
    const DragArea wide{0, 0, 200, 24};
    const DragArea narrow{0, 0, 40, 24};
    struct Case {
        const char* name;
        DragPoint point;
        DragArea bounds;
        DragArea visible;
        int page;
        int expected;
    };
    const std::vector<Case> cases = {
        {"page 0, left zone", {10, 12}, wide, wide, 0, 0},
        {"page 0, right zone", {190, 12}, wide, wide, 0, 1},
        {"page 0, middle", {100, 12}, wide, wide, 0, 0},
        {"page 3, left zone", {10, 12}, wide, wide, 3, -1},
        {"page 3, just past the left zone", {30, 12}, wide, wide, 3, 0},
        {"page 7, right zone", {190, 12}, wide, wide, 7, 0},
        {"page 7, left zone", {10, 12}, wide, wide, 7, -1},
        {"narrow: 20-pixel zones, left", {19, 12}, narrow, narrow, 3, -1},
        {"narrow: 20-pixel zones, right", {21, 12}, narrow, narrow, 3, 1},
        {"page 8", {190, 12}, wide, wide, 8, 0},
        {"page -1", {190, 12}, wide, wide, -1, 0},
        {"no width", {0, 12}, DragArea{0, 0, 0, 24}, DragArea{0, 0, 0, 24}, 3, 0},
        {"no height", {10, 0}, DragArea{0, 0, 200, 0}, DragArea{0, 0, 200, 0}, 3, 0},
        {"outside the bounds", {210, 12}, wide, wide, 3, 0},
        {"outside the visible part", {190, 12}, wide, DragArea{0, 0, 150, 24}, 3, 0},
        {"on the far edge of an offset area", {250, 30}, DragArea{50, 6, 200, 24}, DragArea{50, 6, 200, 24}, 3, 1},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(DragPageTurnPolicy::direction(item.point, item.bounds, item.visible, item.page), item.expected)
            << item.name;
    }
}

} // namespace
} // namespace tessaro::app
