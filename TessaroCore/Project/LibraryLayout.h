#pragma once

#include "Document/KronosProject.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/Bytes.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace tessaro {

// The silent program record a target program place holds when it is to be empty.
namespace TargetProgramRemoval {

// `record` made the silent "Init Program" of `engine`: EmptySetTarget::quiet with that name, the drum
// track switched off (byte 1,295 bit 4), the oscillator mode single (bits 0–2 of byte 2,558: 0 for HD-1,
// 3 for EXi, the other bits kept); for HD-1 every zone of both oscillators off with its sample reference
// cleared (the first byte's two low bits and bytes 1–19 of each 22-byte entry from bytes 2,774 and
// 3,240), for EXi both instrument types 0 (bytes 2,857 and 3,909). A record that is not 4,960 bytes
// fails with quiet's SoundEditError invalidSettings.
Bytes emptyRecord(ByteView record, PCGProgramEngine engine);

} // namespace TargetProgramRemoval

// How the records of a whole-set base are laid out again in the target the project's library describes.
namespace LibraryLayout {

// Where a record names a program: the index and bank bytes of each combi timbre with status INT or BTH
// (muted ones too), or of a program's drum-track program whether the drum track is on or not. Positions
// the record is too short for are left out.
struct ProgramReferenceBytes {
    std::size_t indexByte = 0;
    std::size_t bankByte = 0;
};
std::vector<ProgramReferenceBytes> programReferences(ByteView record, PCGObjectKind kind);

// `record` (a base program or combi of kind `kind`) with its program references moved to where the
// library places the programs: each combi timbre that plays an internal program (status INT or BTH) and
// a program's drum-track program, resolved as base objects through libraryPhysical. A reference without a
// place keeps its bytes; a project without base returns the record unchanged. The resolution's
// TargetPlanError passes through.
Bytes references(ByteView record, PCGObjectKind kind, const KronosProject& project);

// The record that clears a target place: a combi made the silent "Init Combi", a program the silent Init
// program of `engine` (HD-1 when absent). The errors of the silencing pass through.
Bytes empty(ByteView record, PCGObjectKind kind, std::optional<PCGProgramEngine> engine);

} // namespace LibraryLayout

} // namespace tessaro
