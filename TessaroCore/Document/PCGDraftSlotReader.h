#pragma once

#include "Document/ProjectRecords.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "PCG/PCGSetListReader.h"
#include "Support/UUID.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

namespace tessaro::PCGSetListReader {

// A new draft slot (fresh random id, no direct object, no explicit position) carrying the 542 bytes of
// the slot `summary` describes, taken from the PCG file `from` as it is now. The file is read whole and
// fully validated again; FileError and PCGReadError pass through, and so does the PCGSetListError of a
// file that fails the validation. When the fresh read no longer holds an equal summary at the summary's
// set list and slot, or the record does not lie inside the file, the file changed since the summary was
// made: PCGSetListError unsupportedLayout.
DraftSlot draftSlot(const PCGSlotSummary& summary, const UUID& sourceID, const std::filesystem::path& from);

// Told after each draft slot is made, on the reading thread, with the slots made so far and the count
// asked for, so that a window can show how far a long take-over is; it may throw to end the read.
using DraftSlotObserver = std::function<void(std::size_t made, std::size_t total)>;

// The draft slots of several summaries, in their order, with the file read and validated once for all of
// them; each is checked and made as draftSlot above, with the same errors.
std::vector<DraftSlot> draftSlots(const std::vector<PCGSlotSummary>& summaries, const UUID& sourceID,
                                  const std::filesystem::path& from, const DraftSlotObserver& observer = {});

// The same, from a snapshot of the file already inspected (PCGInspectionCache), whose slot summaries the
// summaries are checked against; nothing is read.
std::vector<DraftSlot> draftSlots(const std::vector<PCGSlotSummary>& summaries, const UUID& sourceID,
                                  const PCGInspectionSnapshot& snapshot,
                                  const DraftSlotObserver& observer = {});

// The same draft slot from the bytes of a file already read, whose set lists gave `summary`; no read and
// no comparison. PCGSetListError unsupportedLayout when the record does not lie inside `data`.
DraftSlot draftSlot(const PCGSlotSummary& summary, const UUID& sourceID, ByteView data);

} // namespace tessaro::PCGSetListReader
