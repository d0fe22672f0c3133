/*
 * Builds the German message of a SourceArchiveError from its case and hands it to the Error base
 * class, while the case itself is kept for comparison.
 */
#include "Support/SourceArchiveError.h"

namespace tessaro {

namespace {

std::string sentence(SourceArchiveError::Case errorCase) {
    switch (errorCase) {
    case SourceArchiveError::Case::unsafePath:
        return "Der Quellenbestand enthält einen unsicheren Pfad oder Dateilink.";
    case SourceArchiveError::Case::changed:
        return "Die Quellversion oder eine gesicherte Datei hat sich verändert.";
    case SourceArchiveError::Case::invalidManifest:
        return "Der gesicherte Quellenbestand ist unvollständig oder ungültig.";
    case SourceArchiveError::Case::destinationExists:
        return "Am Ziel liegt bereits ein anderer Quellenbestand.";
    }
    // The switch has no default, so only a value outside the four enumerators gets here.
    return genericErrorDescription("SourceArchiveError", static_cast<int>(errorCase));
}

} // namespace

SourceArchiveError::SourceArchiveError(Case errorCase) : Error(sentence(errorCase)), case_(errorCase) {}

} // namespace tessaro
