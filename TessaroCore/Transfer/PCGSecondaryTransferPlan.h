#pragma once

#include "Document/ExportRequirement.h"
#include "PCG/PCGDrumPattern.h"
#include "PCG/PCGObjectAddress.h"
#include "PCG/PCGSecondaryAddress.h"
#include "Samples/PCGSampleRequirement.h"
#include "Support/Bytes.h"
#include "Support/UUID.h"
#include "Transfer/PCGSamplingRAMMapping.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tessaro {

// One wave sequence or drum kit given a place in the target: where it comes from, where it goes, and the
// bytes the plan was made against on both sides.
struct PCGSecondaryCopy {
    UUID sourceID;              // the source version it comes from
    PCGSecondaryAddress source; // its address there
    PCGSecondaryAddress target; // the address it takes in the target PCG
    Bytes expectedSource;       // its record as read from the source (2,216 or 38,424 bytes)
    Bytes expectedTarget;       // the record at `target` when the plan was made
    Bytes preparedSource;       // the record to write: expectedSource with its sample banks relocated

    // True when the prepared record differs from what the target holds, byte for byte. A copy that needs
    // no write still belongs to the plan.
    bool requiresWrite() const { return preparedSource != expectedTarget; }

    bool operator==(const PCGSecondaryCopy&) const = default;
};

// The secondary part of a placement: the wave sequences, drum kits and user drum patterns that placed
// sounds take along, the finished program records, the samples they need and every finding as an export
// requirement. A value made once by the transfer planning and only read afterwards; never stored.
struct PCGSecondaryTransferPlan {
    std::vector<PCGSecondaryCopy>
        copies; // in planning order; a shared target gives one entry per source object
    // Object snapshot (placement resource) id → the finished 4,960-byte program record; combis have none.
    std::map<UUID, Bytes> preparedPrograms;
    std::vector<PCGSampleRequirement> samples;   // in the order found, duplicates kept
    std::vector<ExportRequirement> requirements; // evidence and blockers; ids unique within the list
    std::vector<PCGDrumPatternCopy> drumPatterns;
    std::map<UUID, std::int64_t> patternTargets; // object snapshot id → target user drum pattern
    // Source version id → every KARMA GE number (preset and user) its placed sounds refer to.
    std::map<UUID, std::set<std::int64_t>> karmaReferences;
    std::vector<PCGSamplingRAMMapping> samplingRAMMappings; // ordered by the source id's text

    // The requirements whose `verified` flag is false, in the order of `requirements`.
    std::vector<ExportRequirement> blockers() const;

    bool operator==(const PCGSecondaryTransferPlan&) const = default;
};

// The owner texts of sample requirements: "program/<bank>/<index>" or "combi/<bank>/<index>" for a placed
// sound (its source address, decimal, no leading zeros), which is also the object path used in
// requirement addresses; "waveSequence/<n>" or "drumKit/<n>" for a wave sequence or drum kit, n being its
// flat number (meaningful only for a valid address).
std::string sampleOwner(const PCGObjectAddress& address);
std::string sampleOwner(const PCGSecondaryAddress& address);

} // namespace tessaro
