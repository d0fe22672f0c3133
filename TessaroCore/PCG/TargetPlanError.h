/*
 * Describes why a target plan could not be made, as a case for code and a sentence for the user.
 * Errors are made through the static factories, which reach the private constructor and so decide
 * which case may carry a kind. The constructor derives the sentence from both values.
 */
#pragma once

#include "PCG/PCGObjectAddress.h"
#include "Support/Error.h"

#include <optional>

namespace tessaro {

// Target planning met addresses it cannot serve. Equal by case and, for insufficientCapacity, by kind;
// several cases share one sentence.
class TargetPlanError : public Error {
public:
    // A new case needs a factory here and a branch in the sentence switch of the source file;
    // without the branch it gets the generic description with its number.
    enum class Case {
        invalidSourceAddress,
        duplicateDemand,
        duplicateSourceIdentity,
        invalidPinnedAddress,
        conflictingRepeatedDemand,
        sourceEngineMismatch,
        invalidAvailableAddress,
        insufficientCapacity,
        duplicateAvailableAddress,
        pinnedAddressUnavailable,
        pinnedAddressConflict,
        pinnedAddressIncompatible,
        missingSourcePCG,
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
    // No compatible free slot is left for a demand of `kind`; the sentence names programs or combis.
    static TargetPlanError insufficientCapacity(PCGObjectKind kind) {
        // This factory alone passes a kind; the others leave it at nullopt.
        return TargetPlanError(Case::insufficientCapacity, kind);
    }
    static TargetPlanError duplicateAvailableAddress() {
        return TargetPlanError(Case::duplicateAvailableAddress);
    }
    static TargetPlanError pinnedAddressUnavailable() {
        return TargetPlanError(Case::pinnedAddressUnavailable);
    }
    static TargetPlanError pinnedAddressConflict() { return TargetPlanError(Case::pinnedAddressConflict); }
    static TargetPlanError pinnedAddressIncompatible() {
        return TargetPlanError(Case::pinnedAddressIncompatible);
    }
    static TargetPlanError missingSourcePCG() { return TargetPlanError(Case::missingSourcePCG); }

    Case errorCase() const noexcept { return case_; }
    // The kind of an insufficientCapacity error; absent for every other case.
    std::optional<PCGObjectKind> kind() const noexcept { return kind_; }
    // The sentence is not compared. Two capacity errors, one for combi and one for another kind,
    // are unequal, while two duplicateDemand errors are equal.
    bool operator==(const TargetPlanError& other) const noexcept {
        return case_ == other.case_ && kind_ == other.kind_;
    }

private:
    // Private, so that callers cannot attach a kind to a case that should have none.
    explicit TargetPlanError(Case errorCase, std::optional<PCGObjectKind> kind = std::nullopt);

    Case case_;
    std::optional<PCGObjectKind> kind_;
};

} // namespace tessaro
