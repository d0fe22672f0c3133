/*
 * Supplies the German messages of the export errors. Four cases have a fixed sentence looked up
 * from the case alone; the two that concern a file in the way are built by factories, which format
 * its path into the text and pass that on with the case.
 */
#include "Project/ProjectExportError.h"

#include <fmt/format.h>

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
    case ProjectExportError::Case::destinationIsFile:
    case ProjectExportError::Case::parentIsFile:
        break; // told with the file
    }
    // The two file cases end here too, so building one of them through the one-argument
    // constructor would lose the path and give only this generic text.
    return genericErrorDescription("ProjectExportError", static_cast<int>(errorCase));
}

} // namespace

ProjectExportError::ProjectExportError(Case errorCase) : Error(sentence(errorCase)), case_(errorCase) {}

ProjectExportError::ProjectExportError(Case errorCase, std::string description)
    : Error(std::move(description)), case_(errorCase) {}

ProjectExportError ProjectExportError::destinationIsFile(const std::filesystem::path& file) {
    // The two-argument constructor is not explicit, which is what allows this braced return. The
    // path is kept only in the message, so errors about different files still compare equal.
    return {Case::destinationIsFile,
            fmt::format("An der Stelle des Ausgabeordners liegt bereits die Datei „{}“. Bitte einen anderen "
                        "Namen wählen.",
                        file.string())};
}

ProjectExportError ProjectExportError::parentIsFile(const std::filesystem::path& file) {
    return {Case::parentIsFile,
            fmt::format("„{}“ ist eine Datei und kein Ordner; darin kann kein Ausgabeordner angelegt werden.",
                        file.string())};
}

} // namespace tessaro
