/*
 * Builds the export errors together with the German sentence that each one shows. The sentence is
 * composed once, in the constructor, and handed to the Error base, while the case and the reason
 * are kept beside it for comparison.
 */
#include "Samples/CompactExportError.h"

#include <fmt/format.h>

namespace tessaro {

namespace {

std::string sentence(CompactExportError::Case errorCase, const std::string& reason) {
    switch (errorCase) {
    case CompactExportError::Case::unresolved:
        return fmt::format("Kompaktexport gesperrt: {}", reason);
    case CompactExportError::Case::invalidOutput:
        return "Der kompakte Export hat seine vollständige Rückleseprüfung nicht bestanden.";
    case CompactExportError::Case::changedSource:
        return "Eine benötigte Quelle wurde während des Kompaktexports verändert.";
    }
    // Reached only by a value outside the enumeration, since each listed case returns above.
    return genericErrorDescription("CompactExportError", static_cast<int>(errorCase));
}

} // namespace

// The base is initialised first, so the sentence still reads `reason` before the move takes its
// text.
CompactExportError::CompactExportError(Case errorCase, std::string reason)
    : Error(sentence(errorCase, reason)), case_(errorCase), reason_(std::move(reason)) {}

CompactExportError CompactExportError::unresolved(std::string reason) {
    return CompactExportError(Case::unresolved, std::move(reason));
}

CompactExportError CompactExportError::invalidOutput() {
    return CompactExportError(Case::invalidOutput, {});
}

CompactExportError CompactExportError::changedSource() {
    return CompactExportError(Case::changedSource, {});
}

} // namespace tessaro
