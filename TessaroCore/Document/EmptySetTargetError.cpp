/*
 * Supplies the German sentences for failures while making an empty target base. The case picks a
 * fixed sentence, except where the factory with place counts hands in its own text.
 */
#include "Document/EmptySetTargetError.h"

#include <fmt/format.h>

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
    // Each named case returns above, so this is reached only by a value outside the enumeration.
    // Without a default label, compilers can warn when a new case has no sentence.
    return genericErrorDescription("EmptySetTargetError", static_cast<int>(errorCase));
}

} // namespace

EmptySetTargetError::EmptySetTargetError(Case errorCase) : Error(sentence(errorCase)), case_(errorCase) {}

// Replaces only the text. Since equality looks at the case alone, such an error still equals a
// plain one of the same case.
EmptySetTargetError::EmptySetTargetError(Case errorCase, std::string description)
    : Error(std::move(description)), case_(errorCase) {}

// Counts go into the sentence unchanged, zeros included: 3, 0 and 5 give "3 HD-1-Programplätze, 0
// EXi-Programplätze und 5 Combi-Plätze".
EmptySetTargetError EmptySetTargetError::unsupportedTemplateWithWayOut(std::size_t hd1Programs,
                                                                       std::size_t exiPrograms,
                                                                       std::size_t combis) {
    return {
        Case::unsupportedTemplate,
        fmt::format("Die Quellen enthalten keine geeigneten HD-1-/AL-1- und Ressourcen-Datensätze für eine "
                    "leere Zielbasis. Ausweg: im Expert Mode „Vorhandene Ziel-PCG verwenden“ wählen, eine "
                    "bestehende Ziel-PCG auswählen und dort {} HD-1-Programplätze, {} EXi-Programplätze und "
                    "{} Combi-Plätze freigeben (dazu WaveSequence- und Drumkit-Plätze, falls Klänge sie "
                    "brauchen); danach löst der Easy Mode den Rest.",
                    hd1Programs, exiPrograms, combis)};
}

} // namespace tessaro
