/*
 * Pairs each error case with a fixed German message, chosen once at construction and handed to the
 * Error base.
 */
#include "Project/PortableProjectError.h"

namespace tessaro {

namespace {

std::string sentence(PortableProjectError::Case errorCase) {
    switch (errorCase) {
    case PortableProjectError::Case::missingProject:
        return "Dieses Exportpaket enthält keinen vollständig wiederaufnehmbaren Projektstand.";
    case PortableProjectError::Case::invalidPackage:
        return "Projektpaket oder Quellenzuordnungen sind ungültig.";
    case PortableProjectError::Case::changedFile:
        return "Eine Paketdatei fehlt oder stimmt nicht mit ihrer Prüfsumme überein.";
    case PortableProjectError::Case::destinationExists:
        return "Für die Wiederaufnahme wird ein neuer, noch nicht vorhandener Projektordner benötigt.";
    }
    // The switch has no default label, so a compiler can warn about a case without a message; only
    // a value outside the enumeration gets here.
    return genericErrorDescription("PortableProjectError", static_cast<int>(errorCase));
}

} // namespace

PortableProjectError::PortableProjectError(Case errorCase) : Error(sentence(errorCase)), case_(errorCase) {}

} // namespace tessaro
