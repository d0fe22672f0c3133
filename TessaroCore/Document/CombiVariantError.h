#pragma once

#include "Support/Error.h"

namespace tessaro {

// The error of own combi variants. Equal by case.
// invalidOrigin: a variant's origin does not fit its parent source; unsupportedSlot: the slot does not
// play a combi of a source; staleProject: the project changed since the caller saw it.
class CombiVariantError : public Error {
public:
    enum class Case { invalidOrigin, unsupportedSlot, staleProject };

    static CombiVariantError invalidOrigin() { return CombiVariantError(Case::invalidOrigin); }
    static CombiVariantError unsupportedSlot() { return CombiVariantError(Case::unsupportedSlot); }
    static CombiVariantError staleProject() { return CombiVariantError(Case::staleProject); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const CombiVariantError& other) const noexcept { return case_ == other.case_; }

private:
    explicit CombiVariantError(Case errorCase);

    Case case_;
};

} // namespace tessaro
