// Full validation of an edited PCG file, its slot summaries, draft slots and set-list settings tails.
#include "Document/PCGDraftSlotReader.h"
#include "Fuzz/FuzzTarget.h"
#include "Fuzz/PCGEdits.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListReader.h"
#include "PCG/PCGSetlistSettings.h"

using namespace tessaro;

// Reads one chunk tree from the edited bytes, then runs the settings, validation and slot readers
// on it in turn. The settings tails come before the validation, so they are exercised even on
// files it refuses; the slot list is read only after the validation passes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::PCGEditedFile file({data, size});
    return fuzz::expectingTypedErrors([&] {
        const ByteView bytes = file.bytes();
        const PCGChunk root = PCGChunkReader::read(bytes);
        for (int setlist : {0, 1, 127}) {
            fuzz::expectingTypedErrors(
                [&] { PCGSetlistSettings::read(PCGSetlistSettingsReader::rawTail(bytes, root, setlist)); });
        }
        PCGSetListReader::validate(root, bytes);
        const std::vector<PCGSlotSummary> slots = PCGSetListReader::read(root, bytes);
        const UUID source = UUID::random();
        for (std::size_t slot = 0; slot < slots.size() && slot < 4; ++slot) {
            // A refused draft leaves the remaining slots, four at most, still to be tried.
            fuzz::expectingTypedErrors([&] { PCGSetListReader::draftSlot(slots[slot], source, bytes); });
        }
    });
}
