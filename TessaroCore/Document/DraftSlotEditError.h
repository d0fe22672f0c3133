#pragma once

#include "Support/Error.h"

namespace tessaro {

// The error of editing a draft slot's record; the sound-name encoder reports its text errors with the
// same two cases. Equal by case.
class DraftSlotEditError : public Error {
public:
    enum class Case { invalidSlot, outOfRange, textNotRepresentable, unknownCommentTail };

    static DraftSlotEditError invalidSlot() { return DraftSlotEditError(Case::invalidSlot); }
    static DraftSlotEditError outOfRange() { return DraftSlotEditError(Case::outOfRange); }
    static DraftSlotEditError textNotRepresentable() {
        return DraftSlotEditError(Case::textNotRepresentable);
    }
    static DraftSlotEditError unknownCommentTail() { return DraftSlotEditError(Case::unknownCommentTail); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const DraftSlotEditError& other) const noexcept { return case_ == other.case_; }

private:
    explicit DraftSlotEditError(Case errorCase);

    Case case_;
};

} // namespace tessaro
