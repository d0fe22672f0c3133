#include "Dependencies/ProgramUsage.h"

#include "Document/SlotSelection.h"

namespace tessaro::ProgramUsage {

namespace {

bool playsProgram(const DraftSlot& slot, const PCGObjectAddress& program, const UUID& source) {
    if (slot.sourceID != source) {
        return false;
    }
    const std::optional<PCGObjectAddress> selected = SlotSelection::selectedObject(slot.rawSlot);
    return selected && selected->kind == PCGObjectKind::program && selected->bankID == program.bankID &&
           selected->index == program.index;
}

} // namespace

std::unordered_set<PCGObjectAddress> performanceTargets(std::span<const PCGSlotSummary> slots,
                                                        std::span<const CompactSlotMapping> positions) {
    constexpr std::int64_t kPositions = 128;
    std::unordered_set<PCGObjectAddress> programs;
    for (const CompactSlotMapping& position : positions) {
        if (position.setlist < 0 || position.setlist >= kPositions || position.slot < 0 ||
            position.slot >= kPositions) {
            continue;
        }
        const auto index = static_cast<std::size_t>(position.setlist * kPositions + position.slot);
        if (index >= slots.size()) {
            continue;
        }
        const std::optional<PCGObjectReference>& reference = slots[index].reference;
        if (reference && reference->kind == PCGObjectKind::program) {
            programs.insert(reference->address());
        }
    }
    return programs;
}

bool hasPerformance(const PCGObjectAddress& program, const UUID& source, const KronosProject& project) {
    if (project.fullSetBaseSourceID == source) {
        return true;
    }
    // The analysis set lists walked in place: the draft set lists, then the library's made-up one.
    for (const DraftSetlist& setlist : project.draftSetlists) {
        for (const DraftSlot& slot : setlist.slots) {
            if (playsProgram(slot, program, source)) {
                return true;
            }
        }
    }
    for (const LibraryEntry& entry : project.libraryEntries) {
        if (playsProgram(entry.slot, program, source)) {
            return true;
        }
    }
    return false;
}

} // namespace tessaro::ProgramUsage
