#include "Document/PCGProjectWriteError.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace tessaro {

namespace {

std::string sentence(PCGProjectWriteError::Case errorCase, const std::vector<std::string>& reasons) {
    using Case = PCGProjectWriteError::Case;
    switch (errorCase) {
    case Case::blocked:
        return fmt::format("PCG-Schreibplan gesperrt: {}", fmt::join(reasons, "; "));
    case Case::stalePlan:
        return "Projekt, Quelle oder Ziel wurde seit der Vorbereitung verändert. Bitte neu planen.";
    case Case::invalidSnapshot:
        return "Quell- oder Zielbytes passen nicht zum vorbereiteten PCG-Schreibplan.";
    case Case::invalidOutput:
        return "Die PCG-Ausgabe hat die Rückleseprüfung nicht bestanden.";
    case Case::unsafeDestination:
        return "Die Ausgabe muss außerhalb aller Quellordner liegen.";
    case Case::destinationExists:
        return "Die Zieldatei existiert bereits.";
    }
    return genericErrorDescription("PCGProjectWriteError", static_cast<int>(errorCase));
}

} // namespace

PCGProjectWriteError PCGProjectWriteError::blocked(std::vector<std::string> reasons) {
    return PCGProjectWriteError(Case::blocked, std::move(reasons));
}

PCGProjectWriteError::PCGProjectWriteError(Case errorCase, std::vector<std::string> reasons)
    : Error(sentence(errorCase, reasons)), case_(errorCase), reasons_(std::move(reasons)) {}

} // namespace tessaro
