#pragma once

#include "Support/Error.h"

namespace tessaro {

// The error of a resumable project package inside an export folder, also raised by the proofs that check
// what an export recorded against what it wrote. Equal by case.
// missingProject: the folder holds no complete resumable project; invalidPackage: the package or its
// source assignments do not hold together (a recorded fact that the files contradict); changedFile: a
// package file is missing or differs from its checksum; destinationExists: reopening needs a new folder.
class PortableProjectError : public Error {
public:
    enum class Case { missingProject, invalidPackage, changedFile, destinationExists };

    static PortableProjectError missingProject() { return PortableProjectError(Case::missingProject); }
    static PortableProjectError invalidPackage() { return PortableProjectError(Case::invalidPackage); }
    static PortableProjectError changedFile() { return PortableProjectError(Case::changedFile); }
    static PortableProjectError destinationExists() { return PortableProjectError(Case::destinationExists); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const PortableProjectError& other) const noexcept { return case_ == other.case_; }

private:
    explicit PortableProjectError(Case errorCase);

    Case case_;
};

} // namespace tessaro
