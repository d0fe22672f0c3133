/*
 * Turns each whole-set export failure into the German sentence shown for it, which the constructor
 * hands to the Error base while keeping the case for comparison.
 */
#include "Document/WholeSetExportError.h"

namespace tessaro {

namespace {

std::string sentence(WholeSetExportError::Case errorCase) {
    switch (errorCase) {
    case WholeSetExportError::Case::missingBase:
        return "Der vollständige ursprüngliche Zielbestand fehlt.";
    case WholeSetExportError::Case::additionsNeedMerge:
        return "Das Zielset enthält Ergänzungen aus anderen Quellen. Ihr vollständiger Merge-Export ist noch "
               "nicht freigegeben; ein Export nur des bisherigen Bestands würde diese Klänge verlieren.";
    case WholeSetExportError::Case::invalidOutput:
        return "Die Rückleseprüfung des vollständigen Zielsets ist fehlgeschlagen.";
    }
    // Reached only by a value outside the enumerators, since every case above returns.
    return genericErrorDescription("WholeSetExportError", static_cast<int>(errorCase));
}

} // namespace

WholeSetExportError::WholeSetExportError(Case errorCase) : Error(sentence(errorCase)), case_(errorCase) {}

} // namespace tessaro
