#pragma once

#include "Document/ProjectRecords.h"
#include "PCG/PCGObjectAddress.h"

#include <QString>
#include <cstdint>

namespace tessaro::app {

// The kind word a target tile shows for what its slot plays, read from the slot record's type bits:
// "COMBI", "PROG", "SONG" or "?" (type 3, or a record that is not 542 bytes).
QString slotKind(const DraftSlot& slot);

// The slot's colour number 0–15 as its record stores it; 0 (the first colour) for a record that does not
// decode as a slot record.
int slotColor(const DraftSlot& slot);

// The instrument's name of bank `bankID` of programs or combis: "I-A" … and "U-A" … for its internal
// and user banks, "Bank <n>" for any other.
QString bankLabel(std::int64_t bankID, PCGObjectKind kind);

// `value` padded with zeros to `digits` characters, the sign in front, as QString::arg(value, digits, 10,
// '0') pads it ("005", "-03", "1000"). Formatted by fmt: lists of thousands of rows show such numbers, and
// parsing a "%1" pattern for each cost more than the rest of a row's texts.
QString paddedNumber(std::int64_t value, int digits);

// The slot's comment as the record stores it: its comment field up to the first zero byte (the whole
// field when it has none), as ISO Latin-1. Empty for a record that is not 542 bytes. The inspector fills
// and compares its comment through this, so stored extra data after the zero byte never counts as edited.
QString slotComment(const DraftSlot& slot);

} // namespace tessaro::app
