/*
 * Turns each failure case of slot editing into its German message, which the constructor hands to
 * the Error base while keeping the case itself for comparison.
 */
#include "Document/DraftSlotEditError.h"

namespace tessaro {

namespace {

std::string sentence(DraftSlotEditError::Case errorCase) {
    switch (errorCase) {
    case DraftSlotEditError::Case::invalidSlot:
        return "Die Slot-Daten entsprechen nicht dem unterstützten Kronos-Format.";
    case DraftSlotEditError::Case::outOfRange:
        // Serves numbers and texts alike, hence the text limits in the message. They are typed out
        // here, so a change of the field widths used by the slot editor must be repeated by hand.
        return "Der Wert liegt außerhalb des zulässigen Bereichs. Textgrenzen: 24 Zeichen für Slotnamen, 512 "
               "für Kommentare.";
    case DraftSlotEditError::Case::textNotRepresentable:
        return "Der Text enthält Zeichen, die der Kronos-Zeichensatz nicht unterstützt.";
    case DraftSlotEditError::Case::unknownCommentTail:
        return "Der Kommentar enthält nicht ausgewertete Zusatzdaten und kann nicht sicher ersetzt werden.";
    }
    return genericErrorDescription("DraftSlotEditError", static_cast<int>(errorCase));
}

} // namespace

DraftSlotEditError::DraftSlotEditError(Case errorCase) : Error(sentence(errorCase)), case_(errorCase) {}

} // namespace tessaro
