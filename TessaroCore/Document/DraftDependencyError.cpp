/*
 * Turns each reason why a draft slot cannot be checked against its source into a German message,
 * which the constructor hands to the Error base while keeping the case itself for comparison.
 */
#include "Document/DraftDependencyError.h"

namespace tessaro {

namespace {

std::string sentence(DraftDependencyError::Case errorCase) {
    using Case = DraftDependencyError::Case;
    switch (errorCase) {
    case Case::missingSource:
        return "Die Quellversion des Entwurfs fehlt im Projekt.";
    case Case::missingPCGPath:
        return "Der PCG-Pfad dieser Quelle ist nicht gespeichert. Quelle erneut öffnen.";
    case Case::changedReference:
        return "Der Entwurfs-Slot verweist nicht mehr auf das ursprüngliche Program oder die Combi.";
    case Case::invalidDraftAddress:
        return "Die ursprüngliche Slot-Adresse ist ungültig.";
    }
    // Not reached by the four enumerators; it gives any other value a generic text built from its
    // number.
    return genericErrorDescription("DraftDependencyError", static_cast<int>(errorCase));
}

} // namespace

DraftDependencyError::DraftDependencyError(Case errorCase) : Error(sentence(errorCase)), case_(errorCase) {}

} // namespace tessaro
