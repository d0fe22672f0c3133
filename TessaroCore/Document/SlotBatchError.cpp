/*
 * Turns the error's case into its German message once, at construction, and keeps the case for
 * comparison.
 */
#include "Document/SlotBatchError.h"

namespace tessaro {

namespace {

std::string sentence(SlotBatchError::Case errorCase) {
    switch (errorCase) {
    case SlotBatchError::Case::emptySelection:
        return "Wähle mindestens einen Slot aus.";
    case SlotBatchError::Case::staleProject:
        return "Das Projekt wurde inzwischen geändert. Bitte erneut prüfen.";
    }
    // Reached only by a value that is none of the enumerators.
    return genericErrorDescription("SlotBatchError", static_cast<int>(errorCase));
}

} // namespace

SlotBatchError::SlotBatchError(Case errorCase) : Error(sentence(errorCase)), case_(errorCase) {}

} // namespace tessaro
