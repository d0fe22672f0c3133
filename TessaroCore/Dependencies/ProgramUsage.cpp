/*
 * Tells which programs are played directly from slots, for two kinds of data: the parsed slot
 * table of a written PCG and the raw slot records of a project. The project side is answered by
 * PerformanceIndex, and hasPerformance builds a whole index for its one question, so repeated
 * questions should share an index.
 */
#include "Dependencies/ProgramUsage.h"

#include "Document/SlotSelection.h"

namespace tessaro::ProgramUsage {

std::unordered_set<PCGObjectAddress> performanceTargets(std::span<const PCGSlotSummary> slots,
                                                        std::span<const CompactSlotMapping> positions) {
    constexpr std::int64_t kPositions = 128;
    std::unordered_set<PCGObjectAddress> programs;
    for (const CompactSlotMapping& position : positions) {
        if (position.setlist < 0 || position.setlist >= kPositions || position.slot < 0 ||
            position.slot >= kPositions) {
            continue;
        }
        // Set list 1, slot 3 is entry 1 × 128 + 3 = 131. Without the range check above, set list
        // 0, slot 130 would silently read set list 1, slot 2.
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
    return PerformanceIndex(project).contains(program, source);
}

PerformanceIndex::PerformanceIndex(const KronosProject& project)
    : wholeSetBase_(project.fullSetBaseSourceID) {
    const auto add = [this](const DraftSlot& slot) {
        const std::optional<PCGObjectAddress> selected = SlotSelection::selectedObject(slot.rawSlot);
        if (selected && selected->kind == PCGObjectKind::program) {
            // The source is part of the key, since two sources can hold different programs at the
            // same bank and index.
            played_.insert(LibraryObjectID{slot.sourceID, *selected});
        }
    };
    // The analysis set lists walked in place: the draft set lists, then the library's made-up one.
    for (const DraftSetlist& setlist : project.draftSetlists) {
        for (const DraftSlot& slot : setlist.slots) {
            add(slot);
        }
    }
    for (const LibraryEntry& entry : project.libraryEntries) {
        add(entry.slot);
    }
}

bool PerformanceIndex::contains(const PCGObjectAddress& program, const UUID& source) const {
    // An empty base equals no source, so without a base the slots alone decide.
    if (wholeSetBase_ == source) {
        return true;
    }
    // Only bank and index are compared, whatever kind the caller names.
    return played_.contains(LibraryObjectID{source, {PCGObjectKind::program, program.bankID, program.index}});
}

} // namespace tessaro::ProgramUsage
