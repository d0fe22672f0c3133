#pragma once

#include "Support/Error.h"

namespace tessaro {

// A source's files cannot be fingerprinted, or a source changed after it was opened. Equal by case.
class FingerprintError : public Error {
public:
    enum class Case { unsupportedInput, sourceChanged };

    static FingerprintError unsupportedInput() { return FingerprintError(Case::unsupportedInput); }
    static FingerprintError sourceChanged() { return FingerprintError(Case::sourceChanged); }
    // sourceChanged for the target set an export writes into: the user opened it as the target, so the
    // sentence calls it the target.
    static FingerprintError targetChanged();

    Case errorCase() const noexcept { return case_; }
    bool operator==(const FingerprintError& other) const noexcept { return case_ == other.case_; }

private:
    explicit FingerprintError(Case errorCase);
    FingerprintError(Case errorCase, std::string description);

    Case case_;
};

} // namespace tessaro
