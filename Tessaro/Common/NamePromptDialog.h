#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace tessaro::app {

// What one name question shows: the dialog's and the field's object names, the German title (shown as the
// window title and leading the text) and the field's size. The hint below the title is the instrument's
// rule for names, "Bis zu 24 Zeichen, wie am Kronos.".
struct NamePrompt {
    QString objectName;
    QString fieldName;
    QString title;
    int fieldWidth = 0;
    int fieldHeight = 0;
};

// Asks for a name window-modally over `window`, in the interface language: the field holds `currentName`,
// selected and focused; "Speichern" answers the text exactly as typed (the core trims and checks it),
// "Abbrechen" or closing answers none.
void askName(QWidget& window, const NamePrompt& prompt, const QString& currentName,
             std::function<void(std::optional<QString>)> answered);

} // namespace tessaro::app
