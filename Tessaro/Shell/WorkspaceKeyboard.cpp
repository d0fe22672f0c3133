/*
 * Turns a key press into the name of an editing command, or none when the press is not to be
 * handled here; route checks the key against a set of letters such as handledKeys returns for a
 * section.
 */
#include "Tessaro/Shell/WorkspaceKeyboard.h"

namespace tessaro::app {

std::set<QString> WorkspaceKeyboard::handledKeys(WorkspaceSection section) {
    switch (section) {
    case WorkspaceSection::setlists:
    case WorkspaceSection::drumkits:
    case WorkspaceSection::waveSequences:
    case WorkspaceSection::samples:
    case WorkspaceSection::settings:
        return {QStringLiteral("x"), QStringLiteral("c"), QStringLiteral("v"), QStringLiteral("z")};
    case WorkspaceSection::programs:
    case WorkspaceSection::combis:
        break;
    }
    return {QStringLiteral("z")};
}

std::optional<QString> WorkspaceKeyboard::route(bool inWindow, bool textFocus,
                                                Qt::KeyboardModifiers modifiers, const QString& key,
                                                const std::set<QString>& handled) {
    if (!inWindow || textFocus) {
        return std::nullopt;
    }
    // Alt, Meta or the group switch held beside Control makes it a different shortcut, so such a
    // press is left alone.
    const Qt::KeyboardModifiers others = Qt::AltModifier | Qt::MetaModifier | Qt::GroupSwitchModifier;
    if ((modifiers & others) != Qt::NoModifier || !modifiers.testFlag(Qt::ControlModifier)) {
        return std::nullopt;
    }
    // Shift may deliver a capital: "Z" with Control and Shift becomes "z", passes the check and
    // ends as "redo". For "C" Shift makes no difference and the result is "c".
    const QString name = key.toLower();
    if (name.isEmpty() || !handled.contains(name)) {
        return std::nullopt;
    }
    if (name == QStringLiteral("z") && modifiers.testFlag(Qt::ShiftModifier)) {
        return QStringLiteral("redo");
    }
    return name;
}

} // namespace tessaro::app
