#pragma once

#include "Support/Error.h"

namespace tessaro {

// The error of the archived copies of source PCGs inside a project. Equal by case.
// unsafePath: a stored path is absolute, climbs out of its folder or passes through a symbolic link;
// changed: an archived file or the source no longer matches what was recorded; invalidManifest: an
// archive's "Archive.json" breaks the format or does not match its folder or source; destinationExists:
// another archive already lies where a new one is to be made.
class SourceArchiveError : public Error {
public:
    enum class Case { unsafePath, changed, invalidManifest, destinationExists };

    static SourceArchiveError unsafePath() { return SourceArchiveError(Case::unsafePath); }
    static SourceArchiveError changed() { return SourceArchiveError(Case::changed); }
    static SourceArchiveError invalidManifest() { return SourceArchiveError(Case::invalidManifest); }
    static SourceArchiveError destinationExists() { return SourceArchiveError(Case::destinationExists); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const SourceArchiveError& other) const noexcept { return case_ == other.case_; }

private:
    explicit SourceArchiveError(Case errorCase);

    Case case_;
};

} // namespace tessaro
