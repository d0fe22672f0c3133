#pragma once

#include "Support/Error.h"

namespace tessaro {

// The error of changing draft slots: emptySelection when an operation is given no slots, staleProject
// when the project or the slots found no longer are the ones the user saw. Equal by case.
class SlotBatchError : public Error {
public:
    enum class Case { emptySelection, staleProject };

    static SlotBatchError emptySelection() { return SlotBatchError(Case::emptySelection); }
    static SlotBatchError staleProject() { return SlotBatchError(Case::staleProject); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const SlotBatchError& other) const noexcept { return case_ == other.case_; }

private:
    explicit SlotBatchError(Case errorCase);

    Case case_;
};

} // namespace tessaro
