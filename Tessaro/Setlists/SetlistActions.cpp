/*
 * Translates between the set-list actions and their fixed German titles, with one switch as the
 * source for both directions.
 */
#include "Tessaro/Setlists/SetlistActions.h"

namespace tessaro::app {

QString toString(SetlistMenuAction action) {
    switch (action) {
    case SetlistMenuAction::rename:
        return QStringLiteral("Umbenennen \u2026");
    case SetlistMenuAction::copy:
        return QStringLiteral("Kopieren");
    case SetlistMenuAction::copyWithCombis:
        return QStringLiteral("Mit eigenen Combis kopieren");
    case SetlistMenuAction::cut:
        return QStringLiteral("Ausschneiden");
    case SetlistMenuAction::paste:
        return QStringLiteral("Einfügen");
    case SetlistMenuAction::clear:
        return QStringLiteral("Löschen \u2026");
    }
    return {};
}

// Searches by comparing with toString() of each action in menu order, so a translated title or one
// with three dots in place of the single ellipsis character finds nothing.
std::optional<SetlistMenuAction> setlistMenuActionFromString(const QString& title) {
    for (const SetlistMenuAction action : kSetlistMenuActions) {
        if (toString(action) == title) {
            return action;
        }
    }
    return std::nullopt;
}

} // namespace tessaro::app
