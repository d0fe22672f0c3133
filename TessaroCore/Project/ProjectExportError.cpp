#include "Project/ProjectExportError.h"

namespace tessaro {

namespace {

std::string sentence(ProjectExportError::Case errorCase) {
    switch (errorCase) {
    case ProjectExportError::Case::unresolvedDependencies:
        return "Ein eigenständiges Set ist wegen offener Klangabhängigkeiten noch gesperrt. Der Bericht "
               "nennt "
               "die Hindernisse.";
    case ProjectExportError::Case::noPCGPlan:
        return "Auch der PCG-Anteil ist noch nicht vollständig schreibbar. Bitte zuerst die Zielbelegung "
               "korrigieren.";
    case ProjectExportError::Case::unsafeDestination:
        return "Der Ausgabeordner muss außerhalb des Arbeitsprojekts und aller Quellordner liegen.";
    case ProjectExportError::Case::destinationExists:
        return "Der Ausgabeordner existiert bereits.";
    }
    return genericErrorDescription("ProjectExportError", static_cast<int>(errorCase));
}

} // namespace

ProjectExportError::ProjectExportError(Case errorCase) : Error(sentence(errorCase)), case_(errorCase) {}

} // namespace tessaro
