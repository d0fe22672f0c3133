/*
 * Builds the German description of a merge failure from its case and text. The text plays a
 * different part per case: a place put into the sentence, a key that picks one, or the sentence
 * itself.
 */
#include "Document/WholeSetMergeError.h"

#include <fmt/format.h>

namespace tessaro {

namespace {

std::string sentence(WholeSetMergeError::Case errorCase, const std::string& text) {
    switch (errorCase) {
    case WholeSetMergeError::Case::protectedAddress:
        return fmt::format("{} wird im bestehenden Zielbestand noch verwendet oder bearbeitet und kann nicht "
                           "überschrieben werden.",
                           text);
    // The text must match the word capacity() stores: "Programs" picks the first sentence and
    // anything else falls through to the Combis one, so renaming it in the header alone would
    // describe missing program places as missing combi places.
    case WholeSetMergeError::Case::capacity:
        // One whole sentence per kind: a translation makes "neue" agree with the kind it names.
        if (text == "Programs") {
            return "Für neue Programs fehlen freie Zielplätze. Markiere rechts in der Bibliothek unbenutzte "
                   "USER-Plätze als frei. Passende vorhandene Programs werden automatisch wiederverwendet.";
        }
        return "Für neue Combis fehlen freie Zielplätze. Markiere rechts in der Bibliothek unbenutzte "
               "USER-Plätze als frei. Passende vorhandene Programs werden automatisch wiederverwendet.";
    case WholeSetMergeError::Case::blocked:
        return text;
    case WholeSetMergeError::Case::bankCollision:
        return "Eine zusätzliche Samplebank kollidiert mit einer vorhandenen Bankidentität. Es wird keine "
               "vorhandene Bank überschrieben.";
    case WholeSetMergeError::Case::stalePlan:
        return "Das Zielset hat sich seit der Prüfung geändert. Bitte die Aktion mit dem aktuellen Stand "
               "erneut "
               "starten.";
    }
    return genericErrorDescription("WholeSetMergeError", static_cast<int>(errorCase));
}

} // namespace

// The base is initialised before the members, so sentence() reads the text before it is moved into
// text_.
WholeSetMergeError::WholeSetMergeError(Case errorCase, std::string text)
    : Error(sentence(errorCase, text)), case_(errorCase), text_(std::move(text)) {}

} // namespace tessaro
