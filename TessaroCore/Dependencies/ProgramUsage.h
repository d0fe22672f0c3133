#pragma once

#include "Document/KronosProject.h"
#include "Document/LibraryRecords.h"
#include "PCG/CompactSlotMapping.h"
#include "PCG/PCGObjectAddress.h"
#include "PCG/PCGSetListReader.h"
#include "Support/UUID.h"

#include <optional>
#include <span>
#include <unordered_set>

namespace tessaro {

// Where a program is played directly from a set-list slot, not only inside combi timbres: only there do
// its own performance settings (drum track, KARMA, tone adjustments) count.
namespace ProgramUsage {

// The programs that the slots at `positions` of a written PCG select directly, each once, all of kind
// program. `slots` is the file's whole set-list table in set-list-major order (set list s, slot n at
// s × 128 + n), as PCGSetListReader::read gives it. A position outside 0–127 or beyond a shorter table,
// and a slot playing a combi, a song or nothing, add nothing. Never throws beyond allocation.
std::unordered_set<PCGObjectAddress> performanceTargets(std::span<const PCGSlotSummary> slots,
                                                        std::span<const CompactSlotMapping> positions);

// True when `source` is the project's whole-set base (every program of a whole base set may be played
// directly), or when a slot of the project's analysis set lists (draft set lists, then the library
// entries' slots) of that source selects program bank `program.bankID`, index `program.index` through
// its 542-byte record. The kind of `program` is not looked at. Reads no file, never throws.
bool hasPerformance(const PCGObjectAddress& program, const UUID& source, const KronosProject& project);

// hasPerformance for many programs of one project: the slots are walked once when the index is made, and
// each question then costs constant time on average. Copies what it needs; `project` may change later
// without changing the answers.
class PerformanceIndex {
public:
    explicit PerformanceIndex(const KronosProject& project);

    // The answer hasPerformance gives for the project the index was made from.
    bool contains(const PCGObjectAddress& program, const UUID& source) const;

private:
    std::optional<UUID> wholeSetBase_;
    std::unordered_set<LibraryObjectID> played_; // source and program (bank, index) of program slots
};

} // namespace ProgramUsage

} // namespace tessaro
