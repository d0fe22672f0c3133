#include "PCG/SoundEditError.h"

namespace tessaro {

namespace {

std::string sentence(SoundEditError::Case errorCase) {
    switch (errorCase) {
    case SoundEditError::Case::invalidSettings:
        return "Diese Klangparameter liegen außerhalb des unterstützten Formats oder Wertebereichs.";
    case SoundEditError::Case::changedSource:
        return "Die Klangquelle stimmt nicht mehr mit dem gespeicherten Ausgangsstand überein.";
    case SoundEditError::Case::changedProject:
        return "Die Klangeinstellungen wurden inzwischen geändert. Bitte neu laden.";
    }
    return genericErrorDescription("SoundEditError", static_cast<int>(errorCase));
}

} // namespace

SoundEditError::SoundEditError(Case errorCase) : Error(sentence(errorCase)), case_(errorCase) {}

} // namespace tessaro
