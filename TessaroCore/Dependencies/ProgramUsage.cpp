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
