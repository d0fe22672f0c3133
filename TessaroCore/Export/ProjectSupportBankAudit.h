#pragma once

#include "Document/ExportRequirement.h"
#include "Document/KronosProject.h"
#include "Support/Bytes.h"
#include "Support/UUID.h"

#include <filesystem>
#include <optional>
#include <set>
#include <vector>

namespace tessaro {

// Whether the support data of each source that provides placed sounds (its whole drum-kit, wave-sequence
// and drum-pattern database and its KARMA GE file) is byte for byte what the export keeps. A coarse
// check beside the per-entry transfer plan: a difference is reported, never repaired. Reads only.
namespace ProjectSupportBankAudit {

// Four requirements per source of `project.sources` whose id is in `sourceIDs`, in source order:
// "DKT1-retained" (drumKit), "WSQ1-retained" (waveSequence), "DPI1-retained" (drumTrack), each verified
// when the first such chunk of the source's root equals the target's, header included (a chunk missing on
// either side differs); "KGE-retained" (karma), verified when the source's "<stem>.KGE" is a valid KGE
// file equal to `retainedKGE`. The target is read even when no source is examined.
//
// Throws the read and parse errors of the target or a source PCG, DraftDependencyError::missingPCGPath
// for an examined source without a PCG path, FingerprintError::sourceChanged when a source's files differ
// from its fingerprint before or after the comparison, and tessaro::Cancelled before each source. A
// missing, unreadable or invalid source KGE is no error: its requirement stays unverified.
std::vector<ExportRequirement> inspect(const KronosProject& project, const std::set<UUID>& sourceIDs,
                                       const std::filesystem::path& targetURL,
                                       const std::optional<Bytes>& retainedKGE);

} // namespace ProjectSupportBankAudit

} // namespace tessaro
