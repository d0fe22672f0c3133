/*
 * Pairs each fingerprint failure with its German sentence, which the constructors hand to the
 * Error base.
 */
#include "Samples/FingerprintError.h"

namespace tessaro {

namespace {

std::string sentence(FingerprintError::Case errorCase) {
    switch (errorCase) {
    case FingerprintError::Case::unsupportedInput:
        return "Metadatendateien dieser Quelle sind nicht lesbar.";
    case FingerprintError::Case::sourceChanged:
        return "Die Quelle hat sich seit dem Öffnen geändert. Bitte PCG erneut öffnen.";
    }
    return genericErrorDescription("FingerprintError", static_cast<int>(errorCase));
}

} // namespace

FingerprintError::FingerprintError(Case errorCase) : Error(sentence(errorCase)), case_(errorCase) {}

// Takes a ready sentence, so that one case can be worded differently for a different file.
FingerprintError::FingerprintError(Case errorCase, std::string description)
    : Error(std::move(description)), case_(errorCase) {}

// Compares equal to sourceChanged(), because equality looks at the case and not at the sentence.
FingerprintError FingerprintError::targetChanged() {
    return {Case::sourceChanged, "Die Ziel-PCG hat sich seit der Vorbereitung geändert."};
}

} // namespace tessaro
