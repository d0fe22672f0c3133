#pragma once

#include "Tessaro/Session/WorkspaceSection.h"

#include <QString>
#include <Qt>
#include <optional>
#include <set>

namespace tessaro::app {

// The workspace's own cut, copy, paste, undo and redo keys. One filter per window turns a key press into
// one of the key names "x", "c", "v", "z" and "redo" (Umschalt+Strg+Z), which the window routes to the
// section shown; everything else passes on to the window's widgets.
namespace WorkspaceKeyboard {

// The keys the workspace takes in `section`: only undo and redo where the section's own views copy and
// paste, all four elsewhere.
std::set<QString> handledKeys(WorkspaceSection section);

// The key name a key press asks for, or none to let it pass: it passes when it belongs to another window
// (a dialog of this one included), while a text field has the focus, when Alt or Meta is held or Strg is
// not, and for a key outside `handled`. Umschalt and the keypad make no difference, except that
// Umschalt+Strg+Z is "redo". `key` is the pressed key's character in any case.
std::optional<QString> route(bool inWindow, bool textFocus, Qt::KeyboardModifiers modifiers,
                             const QString& key, const std::set<QString>& handled);

} // namespace WorkspaceKeyboard

} // namespace tessaro::app
