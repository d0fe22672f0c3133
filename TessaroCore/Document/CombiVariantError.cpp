/*
 * Turns each failure case of the combi variants into its German message, which the constructor
 * hands to the Error base while keeping the case itself for comparison.
 */
#include "Document/CombiVariantError.h"

namespace tessaro {

namespace {

std::string sentence(CombiVariantError::Case errorCase) {
    switch (errorCase) {
    case CombiVariantError::Case::invalidOrigin:
        return "Die Herkunft der Combi-Variante ist ungültig oder passt nicht zur gesicherten Quelle.";
    case CombiVariantError::Case::unsupportedSlot:
        return "Eine eigene Variante kann nur für einen übernommenen Combi-Slot angelegt werden.";
    case CombiVariantError::Case::staleProject:
        return "Das Projekt wurde inzwischen geändert. Bitte die Combi erneut öffnen.";
    }
    // Not reached by the three enumerators; it gives any other value a generic text built from its
    // number.
    return genericErrorDescription("CombiVariantError", static_cast<int>(errorCase));
}

} // namespace

CombiVariantError::CombiVariantError(Case errorCase) : Error(sentence(errorCase)), case_(errorCase) {}

} // namespace tessaro
