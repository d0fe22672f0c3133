/*
 * Picks the German message for a planning failure from its case and hands it to the Error base at
 * construction, so message and case are fixed together.
 */
#include "Target/TargetPlanError.h"

namespace tessaro {

namespace {

std::string sentence(TargetPlanError::Case errorCase) {
    switch (errorCase) {
    case TargetPlanError::Case::invalidSourceAddress:
    case TargetPlanError::Case::duplicateDemand:
    case TargetPlanError::Case::duplicateSourceIdentity:
    case TargetPlanError::Case::invalidPinnedAddress:
    case TargetPlanError::Case::conflictingRepeatedDemand:
        return "Die Zielplanung enthält widersprüchliche oder nicht unterstützte Objektadressen. "
               "Bitte Quellen und Freigaben prüfen.";
    case TargetPlanError::Case::sourceEngineMismatch:
        return "Die Program-Banktypen von Quelle und Ziel passen nicht zusammen.";
    case TargetPlanError::Case::invalidAvailableAddress:
        return "Die Zielfreigabe enthält ungültige oder doppelte Bankplätze.";
    }
    // Reached only by a value outside the enumerators, since each of them returns above. Having no
    // default label lets a compiler warn when a new case lacks its sentence.
    return genericErrorDescription("TargetPlanError", static_cast<int>(errorCase));
}

} // namespace

TargetPlanError::TargetPlanError(Case errorCase) : Error(sentence(errorCase)), case_(errorCase) {}

} // namespace tessaro
