#pragma once

#include "Support/Error.h"

namespace tessaro {

// Why a slot drag text was refused, one case per rule of the drag-text grammar. The window never shows it
// (the drag is simply refused), so it carries the generic sentence. Equal by case.
class SlotDragPayloadError : public Error {
public:
    enum class Case {
        tooLong,             // more than 6,000 bytes
        wrongFieldCount,     // not exactly four ":"-separated fields
        invalidIdentifier,   // field 2 is no UUID
        wrongItemCount,      // not 1–128 ","-separated items in field 4
        unknownKind,         // field 1 is none of the three kind words, letter case included
        invalidSetlist,      // "kronos-sources": field 3 is no number in 0–127
        invalidSlotNumber,   // "kronos-sources": an item is no number
        slotOutOfRange,      // "kronos-sources": an item lies outside 0–127
        invalidSetlistID,    // "kronos-drafts", "kronos-draft-grid": field 3 is no UUID
        invalidGridItem,     // "kronos-draft-grid": an item is not "<position>=<slot>"
        invalidPosition,     // "kronos-draft-grid": a position is no number in 0–127
        invalidExpectedSlot, // "kronos-draft-grid": after "=" neither "-" nor a UUID
        descendingPositions, // "kronos-draft-grid": positions not written in ascending order
        invalidSlotID,       // "kronos-drafts": an item is no UUID
        repeatedItem,        // a slot number, position or slot id given twice
    };

    explicit SlotDragPayloadError(Case errorCase);

    Case errorCase() const noexcept { return case_; }
    bool operator==(const SlotDragPayloadError& other) const noexcept { return case_ == other.case_; }

private:
    Case case_;
};

} // namespace tessaro
