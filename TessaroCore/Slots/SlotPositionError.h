#pragma once

#include "Support/Error.h"

namespace tessaro {

// Slots would land on positions of a draft set list that other slots hold. Says nothing about which
// positions; a range outside 0–127 is a different error. All values are equal.
class SlotPositionError : public Error {
public:
    enum class Case { occupied };

    static SlotPositionError occupied() { return SlotPositionError(Case::occupied); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const SlotPositionError& other) const noexcept { return case_ == other.case_; }

private:
    explicit SlotPositionError(Case errorCase);

    Case case_;
};

} // namespace tessaro
