#pragma once

#include "Document/ProjectRecords.h"
#include "Support/Error.h"

namespace tessaro {

// Two slots are not versions of one slot, or the edited one changes what an edit may not. Equal by case;
// no sentence of its own.
class PCGSlotEditError : public Error {
public:
    enum class Case { invalidSlot, unsupportedEdit };

    static PCGSlotEditError invalidSlot() { return PCGSlotEditError(Case::invalidSlot); }
    static PCGSlotEditError unsupportedEdit() { return PCGSlotEditError(Case::unsupportedEdit); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const PCGSlotEditError& other) const noexcept { return case_ == other.case_; }

private:
    explicit PCGSlotEditError(Case errorCase);

    Case case_;
};

// The one rule of what an edited slot may differ in from the slot it was made from: its name, comment,
// colour, font, transpose, hold time and volume. The object kind, the bank and index of the program or
// combi it plays and the keyboard track stay as they are.
namespace PCGSlotEditValidator {

// Returns when `edited` is an allowed edit of `original`. PCGSlotEditError invalidSlot when the two are
// not versions of one valid slot (identity, source place or direct object differ, a record is not 542
// bytes or its control bytes do not decode, a name field does not agree with its slot's name);
// unsupportedEdit when a byte outside the editable fields differs or the comment is not stored the way
// the slot editor stores it (its Latin-1 bytes, then zero bytes). DraftSlotEditError unknownCommentTail
// when the comments differ while the original's comment field holds bytes after its terminating zero.
void validate(const DraftSlot& original, const DraftSlot& edited);

} // namespace PCGSlotEditValidator

} // namespace tessaro
