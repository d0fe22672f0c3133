#pragma once

#include "PCG/PCGObjectAddress.h"
#include "Support/Bytes.h"

#include <optional>

namespace tessaro {

// What a set-list slot record of a draft slot plays.
namespace SlotSelection {

// The program or combi a 542-byte slot record selects: object type 0 (byte 24, bits 0–1) a combi, 1 a
// program, bank id from bits 0–4 of byte 25, index from byte 26. Absent for a record of another length
// and for the types 2 and 3, which play no program or combi. The address is not range-checked.
std::optional<PCGObjectAddress> selectedObject(ByteView rawSlot) noexcept;

// Whether a 542-byte slot record plays a song (object type 2): no program or combi a PCG's banks hold, so
// no export can carry it. False for a record of another length.
bool playsSong(ByteView rawSlot) noexcept;

// Whether two slot records hold the same object bytes: type (byte 24, bits 0–1), bank id (byte 25, bits
// 0–4) and index (byte 26), whatever the object type. False when either record is shorter than these.
bool sameObjectBytes(ByteView rawSlot, ByteView otherRawSlot) noexcept;

} // namespace SlotSelection

} // namespace tessaro
