/*
 * Chooses the German sentence shown for each planning failure and passes it to the Error base
 * while a TargetPlanError is being constructed. The text is therefore fixed at construction, and
 * code that must tell failures apart has to ask errorCase(), because several cases give the same
 * words.
 */
#include "PCG/TargetPlanError.h"

namespace tessaro {

namespace {

// An absent kind compares unequal to combi, so it gets the program sentence.
std::string capacitySentence(std::optional<PCGObjectKind> kind) {
    if (kind == PCGObjectKind::combi) {
        return "Zu wenige Combi-Plätze freigegeben. Bitte weitere Zielplätze angeben.";
    }
    return "Zu wenige kompatible Programplätze freigegeben. Bitte HD-1-/EXi-Banktypen und Platzbedarf "
           "prüfen.";
}

std::string sentence(TargetPlanError::Case errorCase, std::optional<PCGObjectKind> kind) {
    // Without a default label, a compiler that checks enum switches can report a case added
    // without a sentence. The return after the switch still gives such a value some text.
    switch (errorCase) {
    case TargetPlanError::Case::invalidSourceAddress:
    case TargetPlanError::Case::duplicateDemand:
    case TargetPlanError::Case::duplicateSourceIdentity:
    case TargetPlanError::Case::invalidPinnedAddress:
    case TargetPlanError::Case::conflictingRepeatedDemand:
        return "Die Zielplanung enthält widersprüchliche oder nicht unterstützte Objektadressen. "
               "Bitte Quellen und Freigaben prüfen.";
    case TargetPlanError::Case::sourceEngineMismatch:
    case TargetPlanError::Case::pinnedAddressIncompatible:
        return "Die Program-Banktypen von Quelle und Ziel passen nicht zusammen.";
    case TargetPlanError::Case::invalidAvailableAddress:
    case TargetPlanError::Case::duplicateAvailableAddress:
        return "Die Zielfreigabe enthält ungültige oder doppelte Bankplätze.";
    case TargetPlanError::Case::insufficientCapacity:
        return capacitySentence(kind);
    case TargetPlanError::Case::pinnedAddressUnavailable:
    case TargetPlanError::Case::pinnedAddressConflict:
        return "Ein festgelegter Zielplatz ist nicht freigegeben oder mehrfach belegt.";
    case TargetPlanError::Case::missingSourcePCG:
        return "Eine benötigte Quell-PCG ist nicht verfügbar. Bitte die Quelle erneut öffnen.";
    }
    return genericErrorDescription("TargetPlanError", static_cast<int>(errorCase));
}

} // namespace

// The sentence is built from the parameters because the base class is initialised before case_ and
// kind_.
TargetPlanError::TargetPlanError(Case errorCase, std::optional<PCGObjectKind> kind)
    : Error(sentence(errorCase, kind)), case_(errorCase), kind_(kind) {}

} // namespace tessaro
