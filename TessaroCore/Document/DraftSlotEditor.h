#pragma once

#include "Document/ProjectRecords.h"
#include "PCG/PCGSetListReader.h"

#include <cstdint>
#include <string_view>

namespace tessaro {

// The fields of a draft slot's 542-byte record that the working project edits: the name (bytes 0–23), the
// colour and font (byte 24 bits 2–7, byte 29 bit 4), the transpose (byte 25 bits 5–7 and byte 29 bits
// 5–7), the hold time (byte 27), the volume (byte 28) and the comment (bytes 30–541). The object the slot
// plays (byte 24 bits 0–1, byte 25 bits 0–4, byte 26) and the keyboard track (byte 29 bits 0–3) are never
// touched, nor any field of the slot but rawSlot (and name, which follows the name bytes).
//
// Every setter returns a changed copy and leaves the given slot alone. Its checks run in a fixed order,
// each with its own DraftSlotEditError: the value against its range (outOfRange; texts: not
// representable in ISO Latin-1 first, textNotRepresentable, then too long or holding U+0000, outOfRange),
// then the record's length of 542 bytes (invalidSlot). The setters look at nothing else of the record. Pure;
// safe from any thread.
namespace DraftSlotEditor {

// The decoded control bytes. DraftSlotEditError invalidSlot for a record that is not 542 bytes or whose
// control bytes do not decode (object type 3, hold time above 60, volume above 127, transpose below −24).
PCGSlotSettings settings(const DraftSlot& slot);

// True when the slot's name is exactly what its record's name bytes hold: ISO Latin-1 up to the first
// zero byte, blanks (tab, space, no-break space) trimmed at both ends. False for a record shorter than a
// name field.
bool nameMatchesRecord(const DraftSlot& slot);

// The name with blanks trimmed at both ends (line breaks are kept) into bytes 0–23, zero padded, and into
// the slot's name. At most 24 ISO Latin-1 characters.
DraftSlot name(std::string_view text, const DraftSlot& slot);

// The text as given into bytes 30–541, zero padded; at most 512 ISO Latin-1 characters. A stored comment
// field holding non-zero bytes after the zero that ends its text carries data nobody interprets: it is
// kept, and replacing it fails with DraftSlotEditError unknownCommentTail.
DraftSlot comment(std::string_view text, const DraftSlot& slot);

DraftSlot volume(std::int64_t value, const DraftSlot& slot);      // 0–127, byte 28
DraftSlot holdSeconds(std::int64_t value, const DraftSlot& slot); // 0–60, byte 27
DraftSlot color(std::int64_t value, const DraftSlot& slot);       // 0–15, byte 24 bits 2–5
// 0–3 into byte 24 bits 6–7 with byte 29 bit 4 cleared; 4 sets byte 29 bit 4 and clears bits 6–7.
DraftSlot font(std::int64_t value, const DraftSlot& slot);
// −24…+24 semitones as a 6-bit two's complement number: its bits 3–5 in byte 25 bits 5–7, its bits 0–2
// in byte 29 bits 5–7.
DraftSlot transpose(std::int64_t value, const DraftSlot& slot);

} // namespace DraftSlotEditor

} // namespace tessaro
