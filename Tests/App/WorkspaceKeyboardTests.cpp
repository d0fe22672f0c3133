/*
 * Checks how Strg key presses are routed to the workspace window and which keys each section hands
 * to that routing. The first test feeds single presses through WorkspaceKeyboard::route together
 * with a key set from handledKeys; the second pins those sets section by section. An empty result
 * means that the press is left to whatever has the focus.
 */
#include "Tessaro/Shell/WorkspaceKeyboard.h"
#include "Tests/App/AppTestSupport.h"

#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

TEST(WorkspaceKeyboard, RoutesStrgKeysOfTheWindowAndLetsEverythingElsePass) {
    const std::set<QString> all = WorkspaceKeyboard::handledKeys(WorkspaceSection::setlists);
    const std::set<QString> undoOnly = WorkspaceKeyboard::handledKeys(WorkspaceSection::programs);
    const Qt::KeyboardModifiers strg = Qt::ControlModifier;
    // `handled` is a reference, so `all` and `undoOnly` have to be declared before the table and
    // outlive it.
    struct Case {
        const char* name;
        bool inWindow;
        bool textFocus;
        Qt::KeyboardModifiers modifiers;
        QString key;
        const std::set<QString>& handled;
        std::optional<QString> expected;
    };
    // Letter case is ignored: "X" comes back as "x". Umschalt turns "z" into "redo" but leaves "c"
    // as it is, and the keypad flag changes nothing, while Alt or Meta beside Strg blocks the
    // route. The same "c" passes with `all` and is refused with `undoOnly`, so the section's set
    // decides.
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
        // EXPECT lets the remaining rows run after a failure, and the row's name tells which one
        // failed.
        EXPECT_EQ(
            WorkspaceKeyboard::route(item.inWindow, item.textFocus, item.modifiers, item.key, item.handled),
            item.expected)
            << item.name;
    }
}

TEST(WorkspaceKeyboard, TakesEachSectionsKeys) {
    // The names are lower case, as route returns them. Redo has no entry of its own, since it is
    // reached through "z" with Umschalt.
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

} // namespace
} // namespace tessaro::app
