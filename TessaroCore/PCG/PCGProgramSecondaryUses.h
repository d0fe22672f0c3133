#pragma once

#include "PCG/PCGObjectAddress.h"
#include "PCG/PCGSecondaryAddress.h"
#include "Support/Bytes.h"

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

namespace tessaro {

// One wave-sequence or drum-kit reference of an HD-1 program record: the object as numbered in the
// program's own source, and where its number lies.
struct PCGSecondaryUse {
    PCGSecondaryAddress address;
    std::size_t offset = 0; // record offset of the 16-bit little-endian flat number's low byte

    bool operator==(const PCGSecondaryUse&) const = default;
};

// The target library's reading of program records. The library editor's other operations join this
// namespace in the library's own folder; the decoder lives here because the project document and the
// transfer planning need it too.
namespace SecondaryLibraryEditor {

// The wave sequences (zone modes 0 and 1: zones whose source type is 2) and drum kits (drum modes 2 and
// 5: the first zone of each oscillator, whatever its type byte) a 4,960-byte HD-1 program record refers
// to, oscillator 0 first, zones ascending. Throws SampleReadError: unsupportedLayout for a record of
// another length or an oscillator mode other than 0, 1, 2 or 5; invalidReference for a number at or
// above its kind's total (598, 264). Any failure returns nothing.
std::vector<PCGSecondaryUse> programUses(ByteView record);

// Where a use of programUses sits, as the views name it from the offset of its number's low byte:
// "OSC 1 · Zone 3" (oscillators and zones counted from 1).
std::string zoneLabel(std::size_t numberOffset);

// The record that clears a wave-sequence or drum-kit place the library left: named "Init WaveSequence"
// or "Init Drumkit", every sample reference switched off and zeroed (a wave sequence counts one step, all
// 64 steps without multisample; a drum kit has no slot in use), every other byte kept. Expects a whole
// record (2,216 or 38,424 bytes) as the secondary record reader returns; a shorter one is changed only as
// far as it reaches. Never fails.
Bytes empty(ByteView record, PCGSecondaryKind kind);

} // namespace SecondaryLibraryEditor

// The whole-set merge's reading of program references. The merge plan itself lives with the whole-set
// export; this list is a pure reading of a file, which the inspection snapshot offers too.
namespace WholeSetMergePlan {

// The wave sequences and drum kits that the programs `programs` of the PCG file `data` refer to through
// their zones, as the records stand in the file (no edits, no library places, no Tone Adjust switching).
// EXi programs refer to none. The chunk tree's PCGReadError, the SampleReadError of reading a program
// (an address that is no readable program, a missing or malformed bank) and those of
// SecondaryLibraryEditor::programUses (an oscillator mode it does not know, a number out of range) end the
// call; no partial set is returned.
std::unordered_set<PCGSecondaryAddress> secondaryReferences(const std::vector<PCGObjectAddress>& programs,
                                                            ByteView data);

} // namespace WholeSetMergePlan

} // namespace tessaro
