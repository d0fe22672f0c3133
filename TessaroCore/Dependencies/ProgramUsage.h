#pragma once

#include "Document/KronosProject.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/UUID.h"

namespace tessaro {

// Where a program is played directly from a set-list slot, not only inside combi timbres: only there do
// its own performance settings (drum track, KARMA, tone adjustments) count.
namespace ProgramUsage {

// True when `source` is the project's whole-set base (every program of a whole base set may be played
// directly), or when a slot of the project's analysis set lists (draft set lists, then the library
// entries' slots) of that source selects program bank `program.bankID`, index `program.index` through
// its 542-byte record. The kind of `program` is not looked at. Reads no file, never throws.
bool hasPerformance(const PCGObjectAddress& program, const UUID& source, const KronosProject& project);

} // namespace ProgramUsage

} // namespace tessaro
