/*
 * Derives the texts and colour number shown for a set-list slot, reading its raw record directly
 * or through DraftSlotEditor. The direct readers check the record's length before they index into
 * it, and an unusable record yields a neutral value instead of an error.
 */
#include "Tessaro/Common/SlotLabels.h"

#include "Document/DraftSlotEditor.h"
#include "PCG/PCGBankLabels.h"
#include "PCG/PCGSetListLayout.h"
#include "Support/Error.h"
#include "Support/Latin1.h"

#include <array>
#include <fmt/format.h>

namespace tessaro::app {

QString slotKind(const DraftSlot& slot) {
    using namespace PCGSetListLayout;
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

int slotColor(const DraftSlot& slot) {
    try {
        return DraftSlotEditor::settings(slot).colorIndex;
    } catch (const Error&) {
        return 0;
    }
}

QString paddedNumber(std::int64_t value, int digits) {
    // The longest 64-bit value takes 20 characters with its sign, so 24 hold any number;
    // format_to_n cuts wider padding off at the buffer's end.
    std::array<char, 24> text{};
    const char* const end = fmt::format_to_n(text.data(), text.size(), "{:0{}}", value, digits).out;
    // No terminating zero is written, so the length comes from the end pointer.
    return QString::fromLatin1(text.data(), end - text.data());
}

QString bankLabel(std::int64_t bankID, PCGObjectKind kind) {
    return QString::fromStdString(PCGBankLabels::objectBankLabel(kind, bankID));
}

QString slotComment(const DraftSlot& slot) {
    using namespace PCGSetListLayout;
    if (slot.rawSlot.size() != kSlotRecordBytes) {
        return {};
    }
    const ByteView field = ByteView(slot.rawSlot).subspan(kSlotCommentOffset, kSlotCommentBytes);
    return QString::fromStdString(Latin1::decodeField(field));
}

} // namespace tessaro::app
