#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace tessaro::app {

// The questions of the sound and combi editors, asked window-modally by the window and answered later on
// the interface thread. Texts are German and translated by the dialogs; a question closed in any other
// way than by its confirming button answers none or false.
class SoundEditorPrompts {
public:
    virtual ~SoundEditorPrompts() = default;
    // `title` ("Program umbenennen" or "Combi umbenennen") over "Bis zu 24 Zeichen, wie am Kronos." and a
    // text field holding `currentName`; the text exactly as typed for "Speichern", none for "Abbrechen".
    virtual void askSoundName(const QString& title, const QString& currentName,
                              std::function<void(std::optional<QString>)> answered) = 0;
    // "Output-Zuordnung ändern?" with `message`; true for "Ausgang ändern", false for "Abbrechen".
    virtual void confirmCombiOutput(const QString& message, std::function<void(bool)> answered) = 0;
};

} // namespace tessaro::app
