/*
 * Supplies the German message for each failure case and passes it to the Error base, keeping the
 * case itself for comparison.
 */
#include "SampleBanks/SamplePackageError.h"

namespace tessaro {

namespace {

std::string sentence(SamplePackageError::Case errorCase) {
    using Case = SamplePackageError::Case;
    // There is no default label, so compiler switch warnings can point out a new case without a
    // sentence.
    switch (errorCase) {
    case Case::invalidPath:
        return "Ein Samplepfad liegt außerhalb seiner Quellbank oder enthält eine ungültige Dateireferenz.";
    case Case::incompleteBank:
        return "Die lokale Samplebank ist unvollständig oder verwendet nicht unterstützte KSC-Einträge.";
    case Case::ambiguousSharedAudio:
        return "Gemeinsame KSF-Audiodaten fehlen oder sind mehrdeutig.";
    case Case::identityCollision:
        return "Die benötigten Banken verwenden dieselbe UUID, unterscheiden sich aber in Dateien, Nummern "
               "oder "
               "Metadaten. Automatisches Zusammenführen ist gesperrt.";
    case Case::changedFile:
        return "Eine Sampledatei wurde seit der Vorbereitung verändert.";
    case Case::destinationExists:
        return "Der Sample-Zielordner existiert bereits.";
    }
    // Reached only by a value that is no enumerator, such as a cast integer.
    return genericErrorDescription("SamplePackageError", static_cast<int>(errorCase));
}

} // namespace

// The base is initialised before case_, so the sentence is chosen from the parameter.
SamplePackageError::SamplePackageError(Case errorCase) : Error(sentence(errorCase)), case_(errorCase) {}

} // namespace tessaro
