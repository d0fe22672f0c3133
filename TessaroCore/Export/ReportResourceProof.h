#pragma once

#include "Document/KronosProject.h"
#include "PCG/PCGObjectAddress.h"
#include "SampleBanks/SampleBankRoute.h"
#include "Support/UUID.h"
#include "Transfer/PCGSamplingRAMMapping.h"

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace tessaro::ReportResourceProof {

// The two keys of "VerificationPlan.json" the proof reads; both may be absent (empty).
struct Plan {
    std::vector<SampleBankRoute> sampleBankRoutes;
    std::vector<PCGSamplingRAMMapping> samplingRAMBanks;
};

// The key of "ProjectSnapshot.json" the proof reads: whether the snapshot predates piano-type requirements.
struct SnapshotVersion {
    std::int64_t schemaVersion = 0;
};

// A program or combi of one source reached by the walk.
struct Node {
    UUID source;
    PCGObjectAddress address;

    bool operator==(const Node&) const = default;
};

// One requirement the report must hold: family "externalBank" or "sampleBank" and its address text.
struct Key {
    UUID source;
    std::string family;
    std::string address;

    bool operator==(const Key&) const = default;
};

void from_json(const nlohmann::json& json, Plan& plan);
void from_json(const nlohmann::json& json, SnapshotVersion& version);

// Works out afresh, from the snapshot's set lists and the (archived) source PCGs, which outside resources
// the exported sounds need: every slot's sound, the programs its combis play, the drum-track program of a
// program played on its own, and of each program the samples of its oscillators, wave sequences, drum kits
// and EXi instruments and its SGX-2 piano types. Each sample of an EXs library, each piano type and each
// stereo sample of a user or sampling bank must be in "ExportReport.json" exactly once, and verified in a
// complete set. A review package skips references it cannot read or does not support; a complete set
// refuses them. Reads "ExportReport.json", "VerificationPlan.json" and "ProjectSnapshot.json" of
// `directory` and each source PCG at most once; writes nothing.
//
// PortableProjectError invalidPackage for a compact set, a complete set whose assessment allows no
// standalone set, a missing or unmatched requirement, an unknown source or one without PCG path, doubled
// routes or mappings, a mapping that does not fit its source, a route to a stereo or non-user bank, and
// (complete set only) an unsupported reference; FingerprintError sourceChanged for a changed source;
// SoundEditError invalidSettings for two sound edits of one program, changedSource for one made against
// other bytes; reading, decoding, slot and record errors pass through; tessaro::Cancelled.
void verify(const KronosProject& project, const std::filesystem::path& directory);

} // namespace tessaro::ReportResourceProof
