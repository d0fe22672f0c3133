/*
 * Words a sample read error in German, in two forms: the constructor picks a generic sentence for
 * the base class, and describeInFile says the same about a named file. Both test for an invalid
 * reference before the changed flag, so the two forms agree for one error.
 */
#include "Samples/SampleReadError.h"

#include <fmt/format.h>

namespace tessaro {

SampleReadError::SampleReadError(Case errorCase, bool changed)
    : FileContentError(errorCase == Case::invalidReference
                           ? "In der Sample-Datei lässt sich ein Verweis nicht auflösen: Ein Dateiname, eine "
                             "Nummer oder eine Kennung fehlt oder ist ungültig."
                       : changed
                           ? "Die Sample-Datei hat sich während des Lesens geändert."
                           : "Die Sample-Datei ist beschädigt oder hat einen nicht unterstützten Aufbau."),
      case_(errorCase), changed_(changed) {}

std::string SampleReadError::describeInFile(const std::string& fileName) const {
    if (case_ == Case::invalidReference) {
        return fmt::format("In „{}“ lässt sich ein Verweis nicht auflösen: Ein Dateiname, eine Nummer oder "
                           "eine Kennung fehlt oder ist ungültig.",
                           fileName);
    }
    // Only unsupportedLayout gets this far, the one case that the factories combine with a set
    // flag.
    if (changed_) {
        return fmt::format("„{}“ hat sich während des Lesens geändert.", fileName);
    }
    return fmt::format("„{}“ ist beschädigt oder hat einen nicht unterstützten Aufbau.", fileName);
}

} // namespace tessaro
