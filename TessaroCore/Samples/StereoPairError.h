#pragma once

#include "Support/Error.h"

namespace tessaro {

// Two mono multisamples of a bank do not make a stereo pair for audition. Equal by case.
// mismatchedMultisamples: the two numbers are equal, or the two multisamples are not a "-L"/"-R" pair of
// one name with the same zones; mismatchedSamples: a zone's two samples are not such a pair at one rate,
// or no zone gives a pair.
class StereoPairError : public Error {
public:
    enum class Case { mismatchedMultisamples, mismatchedSamples };

    static StereoPairError mismatchedMultisamples() { return StereoPairError(Case::mismatchedMultisamples); }
    static StereoPairError mismatchedSamples() { return StereoPairError(Case::mismatchedSamples); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const StereoPairError& other) const noexcept { return case_ == other.case_; }

private:
    explicit StereoPairError(Case errorCase);

    Case case_;
};

} // namespace tessaro
