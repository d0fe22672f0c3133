/*
 * Names what a slot plays by masking the type bits of its control byte, with "?" for whatever it
 * cannot classify.
 */
#include "Tessaro/Controllers/SlotLabels.h"

#include "PCG/PCGSetListLayout.h"

namespace tessaro::app {

QString slotKind(const DraftSlot& slot) {
    using namespace PCGSetListLayout;
    // Checked first, because the control byte is read at a fixed offset.
    if (slot.rawSlot.size() != kSlotRecordBytes) {
        return QStringLiteral("?");
    }
    switch (slot.rawSlot[kSlotControlOffset] & SlotControl::kKindMask) {
    case SlotControl::kCombiKind:
        return QStringLiteral("COMBI");
    case SlotControl::kProgramKind:
        return QStringLiteral("PROG");
    case SlotControl::kSongKind:
        return QStringLiteral("SONG");
    default:
        return QStringLiteral("?");
    }
}

} // namespace tessaro::app
