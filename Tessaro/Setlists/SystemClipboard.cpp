/*
 * Reads and writes the desktop clipboard as text; without a clipboard, reading gives no value and
 * writing does nothing.
 */
#include "Tessaro/Setlists/SystemClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tessaro::app {

std::optional<QString> SystemClipboard::text() const {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        return std::nullopt;
    }
    const QString text = clipboard->text();
    // A null string becomes no value, while an empty non-null string is still returned.
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}

void SystemClipboard::setText(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(text);
    }
}

} // namespace tessaro::app
