/*
 * Gives sample packaging failures one exception type: throwers pick a named static function, and
 * handlers branch on errorCase().
 */
#pragma once

#include "Support/Error.h"

namespace tessaro {

// A source's local sample bank cannot be packaged, or a package cannot be written as prepared. Equal by
// case.
class SamplePackageError : public Error {
public:
    // A new case also needs its static function here and its sentence in the switch that builds
    // the message.
    enum class Case {
        invalidPath,
        incompleteBank,
        ambiguousSharedAudio,
        identityCollision,
        // The inventory cache throws this too, when the stamps before and after measuring differ.
        changedFile,
        destinationExists,
    };

    static SamplePackageError invalidPath() { return SamplePackageError(Case::invalidPath); }
    static SamplePackageError incompleteBank() { return SamplePackageError(Case::incompleteBank); }
    static SamplePackageError ambiguousSharedAudio() {
        return SamplePackageError(Case::ambiguousSharedAudio);
    }
    static SamplePackageError identityCollision() { return SamplePackageError(Case::identityCollision); }
    static SamplePackageError changedFile() { return SamplePackageError(Case::changedFile); }
    static SamplePackageError destinationExists() { return SamplePackageError(Case::destinationExists); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const SamplePackageError& other) const noexcept { return case_ == other.case_; }

private:
    // Private, so outside code obtains a fresh error only through the named functions.
    explicit SamplePackageError(Case errorCase);

    Case case_;
};

} // namespace tessaro
