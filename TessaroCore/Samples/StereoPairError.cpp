/*
 * Gives each case its fixed German sentence, chosen once when the error is constructed and passed
 * to the base class; the stored case serves only queries and comparison.
 */
#include "Samples/StereoPairError.h"

#include <string>

namespace tessaro {

namespace {

std::string sentence(StereoPairError::Case errorCase) {
    switch (errorCase) {
    case StereoPairError::Case::mismatchedMultisamples:
        return "Die beiden Multisamples bilden kein Stereopaar. Nötig sind zwei verschiedene Multisamples "
               "gleichen Namens mit den Endungen -L und -R und gleichen Zonen.";
    case StereoPairError::Case::mismatchedSamples:
        return "Die Samples der beiden Multisamples bilden keine Stereopaare. Jede gespielte Zone braucht "
               "ein "
               "linkes und ein rechtes Sample gleichen Namens (-L und -R) mit gleicher Abtastrate.";
    }
    // Only a value outside the enumeration gets here.
    return {};
}

} // namespace

StereoPairError::StereoPairError(Case errorCase) : Error(sentence(errorCase)), case_(errorCase) {}

} // namespace tessaro
