/*
 * Gives each broken rule of the drag-text grammar its own German sentence and hands that sentence
 * to the Error base when the exception is built, while the case itself is kept for comparison.
 */
#include "Browser/SlotDragPayloadError.h"

namespace tessaro {

namespace {

// Has a branch for each enumerator and no default, so a compiler with switch warnings can point
// out a case added without a sentence.
std::string payloadSentence(SlotDragPayloadError::Case errorCase) {
    using Case = SlotDragPayloadError::Case;
    switch (errorCase) {
    case Case::tooLong:
        return "Der gezogene Text ist zu lang.";
    case Case::wrongFieldCount:
        return "Der gezogene Text hat nicht die erwarteten vier Felder.";
    case Case::invalidIdentifier:
        return "Der gezogene Text nennt keine gültige Quellkennung.";
    case Case::wrongItemCount:
        return "Der gezogene Text nennt keinen oder mehr als 128 Slots.";
    case Case::unknownKind:
        return "Der gezogene Text ist keine Slot-Auswahl von Tessaro.";
    case Case::invalidSetlist:
        return "Der gezogene Text nennt keine Setlist zwischen 0 und 127.";
    case Case::invalidSlotNumber:
        return "Der gezogene Text enthält eine ungültige Slot-Nummer.";
    case Case::slotOutOfRange:
        return "Der gezogene Text nennt einen Slot außerhalb von 0 bis 127.";
    case Case::invalidSetlistID:
        return "Der gezogene Text nennt keine gültige Setlist-Kennung.";
    case Case::invalidGridItem:
        return "Ein Eintrag des gezogenen Textes hat nicht die Form „Position=Slot“.";
    case Case::invalidPosition:
        return "Der gezogene Text nennt eine Position außerhalb von 0 bis 127.";
    case Case::invalidExpectedSlot:
        return "Der gezogene Text nennt einen ungültigen erwarteten Slot.";
    case Case::descendingPositions:
        // Reported for distinct positions in the wrong order; repeated ones are caught earlier as
        // repeatedItem.
        return "Die Positionen im gezogenen Text sind nicht aufsteigend geordnet.";
    case Case::invalidSlotID:
        return "Der gezogene Text enthält eine ungültige Slot-Kennung.";
    case Case::repeatedItem:
        return "Der gezogene Text nennt einen Slot oder eine Position mehrfach.";
    }
    // Reached for a value that matches no branch, so the function returns a text in that event
    // too.
    return genericErrorDescription("SlotDragPayloadError", static_cast<int>(errorCase));
}

} // namespace

// The base is initialised before `case_`, so the sentence must be made from the parameter and not
// from the member.
SlotDragPayloadError::SlotDragPayloadError(Case errorCase)
    : Error(payloadSentence(errorCase)), case_(errorCase) {}

} // namespace tessaro
