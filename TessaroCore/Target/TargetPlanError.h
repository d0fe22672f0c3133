/*
 * Defines the exception for failed target planning: the named factories go through one private
 * constructor that derives the message, so a handler can branch on the case and never has to
 * compare texts.
 */
#pragma once

#include "Support/Error.h"

namespace tessaro {

// Target planning met addresses it cannot serve. Equal by case; several cases share one sentence.
class TargetPlanError : public Error {
public:
    // A new enumerator needs its own sentence in the source file's switch; otherwise it ends in
    // the generic description, which is given only the enumerator's number.
    enum class Case {
        invalidSourceAddress,
        duplicateDemand,
        duplicateSourceIdentity,
        invalidPinnedAddress,
        conflictingRepeatedDemand,
        sourceEngineMismatch,
        invalidAvailableAddress,
    };

    static TargetPlanError invalidSourceAddress() { return TargetPlanError(Case::invalidSourceAddress); }
    static TargetPlanError duplicateDemand() { return TargetPlanError(Case::duplicateDemand); }
    static TargetPlanError duplicateSourceIdentity() {
        return TargetPlanError(Case::duplicateSourceIdentity);
    }
    static TargetPlanError invalidPinnedAddress() { return TargetPlanError(Case::invalidPinnedAddress); }
    static TargetPlanError conflictingRepeatedDemand() {
        return TargetPlanError(Case::conflictingRepeatedDemand);
    }
    static TargetPlanError sourceEngineMismatch() { return TargetPlanError(Case::sourceEngineMismatch); }
    static TargetPlanError invalidAvailableAddress() {
        return TargetPlanError(Case::invalidAvailableAddress);
    }

    Case errorCase() const noexcept { return case_; }
    // Messages play no part: duplicateDemand and invalidPinnedAddress read the same to the user
    // but compare unequal.
    bool operator==(const TargetPlanError& other) const noexcept { return case_ == other.case_; }

private:
    explicit TargetPlanError(Case errorCase);

    Case case_;
};

} // namespace tessaro
