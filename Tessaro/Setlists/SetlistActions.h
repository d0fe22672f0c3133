#pragma once

#include "Document/KronosProject.h"
#include "Slots/ProjectSetlistEditor.h"
#include "SoundEditing/SetlistCopyWithCombis.h"
#include "Support/UUID.h"

#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <variant>

namespace tessaro::app {

// An action on a whole set list of the working project, as the chooser's menus offer it. The German
// title is also the untranslated key a menu entry carries.
// `copyWithCombis` copies like `copy`; the pasted copy gets own combi variants.
enum class SetlistMenuAction { rename, copy, copyWithCombis, cut, paste, clear };

// Every action in menu order.
inline constexpr std::array kSetlistMenuActions = {
    SetlistMenuAction::rename, SetlistMenuAction::copy,  SetlistMenuAction::copyWithCombis,
    SetlistMenuAction::cut,    SetlistMenuAction::paste, SetlistMenuAction::clear};

// "Umbenennen …", "Kopieren", "Mit eigenen Combis kopieren", "Ausschneiden", "Einfügen", "Löschen …".
QString toString(SetlistMenuAction action);
// The action whose title is `title` exactly; none for any other text.
std::optional<SetlistMenuAction> setlistMenuActionFromString(const QString& title);

// A set list copied or cut in the window: kept in memory only, as the full set list it was then, so that
// a later change of it makes the clipboard unusable rather than wrong.
struct SetlistClipboard {
    UUID projectID;
    DraftSetlist list;
    bool cutting = false;
    bool ownCombis = false; // taken by "Mit eigenen Combis kopieren"

    bool operator==(const SetlistClipboard&) const = default;
};

// A change of a whole set list the window commits: the set-list editor's actions, and the copy that gives
// its combi slots own variants.
using SetlistChange =
    std::variant<ProjectSetlistEditor::Rename, ProjectSetlistEditor::Move, ProjectSetlistEditor::Copy,
                 ProjectSetlistEditor::CopyWithCombis, ProjectSetlistEditor::Clear>;

// A confirmation the window asks before a set list is replaced or emptied. Texts are German; the
// message and the informative text are composed with the names in them and translated whole. The
// confirming button is the first one: "Ersetzen" or "Setlist löschen"; the other is "Abbrechen".
struct SetlistConfirmation {
    enum class Kind { replace, clear };

    Kind kind = Kind::replace;
    QString message;
    QString informativeText;

    bool operator==(const SetlistConfirmation&) const = default;
};

// The window-modal questions of the set-list actions. Each answers later, on the interface thread; a
// question closed in any other way than by its confirming button answers no.
class SetlistPrompts {
public:
    virtual ~SetlistPrompts() = default;
    // "Setlist umbenennen" with a text field holding `currentName`; the text exactly as typed for
    // "Speichern", none for "Abbrechen".
    virtual void askSetlistName(const QString& currentName,
                                std::function<void(std::optional<QString>)> answered) = 0;
    virtual void confirmSetlistChange(const SetlistConfirmation& confirmation,
                                      std::function<void(bool)> answered) = 0;
};

} // namespace tessaro::app
