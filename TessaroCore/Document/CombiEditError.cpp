/*
 * Turns each failure case of the combi editors into its German message, which the constructor
 * hands to the Error base while keeping the case itself for comparison.
 */
#include "Document/CombiEditError.h"

namespace tessaro {

namespace {

std::string sentence(CombiEditError::Case errorCase) {
    switch (errorCase) {
    case CombiEditError::Case::invalidEdit:
        return "Die Combi-Änderung liegt außerhalb der unterstützten Timbre-Felder oder Wertebereiche.";
    case CombiEditError::Case::changedSource:
        return "Die ursprünglichen Combi-Daten stimmen nicht mehr mit der Änderung überein.";
    case CombiEditError::Case::changedProject:
        return "Diese Combi wurde inzwischen geändert. Bitte die gespeicherte Fassung neu laden.";
    }
    // Reached only by a value outside the enumerators, since each case above returns its own
    // sentence.
    return genericErrorDescription("CombiEditError", static_cast<int>(errorCase));
}

} // namespace

CombiEditError::CombiEditError(Case errorCase) : Error(sentence(errorCase)), case_(errorCase) {}

} // namespace tessaro
