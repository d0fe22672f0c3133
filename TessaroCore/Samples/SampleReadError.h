#pragma once

#include "Support/Error.h"

namespace tessaro {

// A sample file, a load script or a sample reference departs from its layout or points at nothing valid.
// Equal by case; carries no sentence of its own, so callers that show it word their own message and
// the generic sentence is only the fallback.
class SampleReadError : public Error {
public:
    enum class Case { unsupportedLayout, invalidReference };

    static SampleReadError unsupportedLayout() { return SampleReadError(Case::unsupportedLayout); }
    static SampleReadError invalidReference() { return SampleReadError(Case::invalidReference); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const SampleReadError& other) const noexcept { return case_ == other.case_; }

private:
    explicit SampleReadError(Case errorCase);

    Case case_;
};

} // namespace tessaro
