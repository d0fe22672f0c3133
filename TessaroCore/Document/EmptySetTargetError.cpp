#include "Document/EmptySetTargetError.h"

namespace tessaro {

namespace {

std::string sentence(EmptySetTargetError::Case errorCase) {
    switch (errorCase) {
    case EmptySetTargetError::Case::missingSource:
        return "Für die leere OS3-Zielbasis bitte zuerst eine Kronos-Quelle öffnen. Eine bestehende Ziel-PCG "
               "ist nicht erforderlich.";
    case EmptySetTargetError::Case::unsupportedTemplate:
        return "Die Quellen enthalten noch keine geeigneten HD-1-/AL-1- und Ressourcen-Datensätze "
               "für die leere Zielbasis.";
    case EmptySetTargetError::Case::changedProject:
        return "Das Projekt wurde während der Erstellung der leeren Zielbasis geändert.";
    }
    return genericErrorDescription("EmptySetTargetError", static_cast<int>(errorCase));
}

} // namespace

EmptySetTargetError::EmptySetTargetError(Case errorCase) : Error(sentence(errorCase)), case_(errorCase) {}

} // namespace tessaro
