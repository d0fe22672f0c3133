/*
 * Declares the error for a draft slot that no longer fits its source, made through one static
 * function per case.
 */
#pragma once

#include "Support/Error.h"

namespace tessaro {

// A draft slot can no longer be checked against its source. Equal by case.
class DraftDependencyError : public Error {
public:
    // missingSource: the project lacks the source version; missingPCGPath: no path is stored for
    // it; changedReference: the slot names another program or combi than at first;
    // invalidDraftAddress: the original slot address is invalid.
    enum class Case { missingSource, missingPCGPath, changedReference, invalidDraftAddress };

    static DraftDependencyError missingSource() { return DraftDependencyError(Case::missingSource); }
    static DraftDependencyError missingPCGPath() { return DraftDependencyError(Case::missingPCGPath); }
    static DraftDependencyError changedReference() { return DraftDependencyError(Case::changedReference); }
    static DraftDependencyError invalidDraftAddress() { return DraftDependencyError(Case::invalidDraftAddress); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const DraftDependencyError& other) const noexcept { return case_ == other.case_; }

private:
    explicit DraftDependencyError(Case errorCase);

    Case case_;
};

} // namespace tessaro
