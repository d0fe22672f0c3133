#pragma once

#include "Document/ExportRequirement.h"
#include "Document/KronosProject.h"
#include "PCG/PCGDrumPattern.h"
#include "PCG/PCGObjectAddress.h"
#include "PCG/PCGSecondaryAddress.h"
#include "PCG/TargetDemand.h"
#include "SampleBanks/SampleBankRoute.h"
#include "Samples/PCGSampleRequirement.h"
#include "Support/Bytes.h"
#include "Support/UUID.h"
#include "Transfer/PCGSamplingRAMMapping.h"
#include "Transfer/ProjectObjectPreparation.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace tessaro {

// One wave sequence or drum kit given a place in the target: where it comes from, where it goes, and the
// bytes the plan was made against on both sides.
struct PCGSecondaryCopy {
    UUID sourceID;              // the source version it comes from
    PCGSecondaryAddress source; // its address there
    PCGSecondaryAddress target; // the address it takes in the target PCG
    Bytes expectedSource{};     // its record as read from the source (2,216 or 38,424 bytes)
    Bytes expectedTarget{};     // the record at `target` when the plan was made
    Bytes preparedSource{};     // the record to write: expectedSource with its sample banks relocated

    // True when the prepared record differs from what the target holds, byte for byte. A copy that needs
    // no write still belongs to the plan.
    bool requiresWrite() const { return preparedSource != expectedTarget; }

    bool operator==(const PCGSecondaryCopy&) const = default;
};

// The secondary part of a placement: the wave sequences, drum kits and user drum patterns that placed
// sounds take along, the finished program records, the samples they need and every finding as an export
// requirement. A value made once by the transfer planning and only read afterwards; never stored.
struct PCGSecondaryTransferPlan {
    // A wave sequence or drum kit of a source. Keys are planned in keyOrder.
    struct Key {
        UUID sourceID;
        PCGSecondaryAddress address;

        bool operator==(const Key&) const = default;
    };

    // One reference of a placed program to a key: the program's object snapshot id and the record offset
    // of the 16-bit little-endian flat number that is rewritten once the key has its target.
    struct Need {
        Key key;
        UUID programID;
        std::size_t numberOffset = 0;

        bool operator==(const Need&) const = default;
    };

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
    // Every reference of a placed program to a wave sequence or drum kit, in decoding order: which placed
    // sounds need each key.
    std::vector<Need> needs;

    // The requirements whose `verified` flag is false, in the order of `requirements`.
    std::vector<ExportRequirement> blockers() const;

    // Ascending source id (its upper-case text), then kind by stored name ("drumKit" first), then flat
    // number.
    static bool keyOrder(const Key& left, const Key& right) noexcept;

    // The key under which a program of `sourceID` refers to `address`: the end of the address's redirect
    // chain in the project's secondary library, the pair itself without a library. A chain that comes
    // back to an identity it met throws TargetPlanError invalidPinnedAddress.
    static Key resourceKey(const KronosProject& project, const UUID& sourceID,
                           const PCGSecondaryAddress& address);

    // Decodes every placed sound (the snapshots of `objects` in their order; its reference placements are
    // the objects already in the target library), gives the wave sequences, drum kits and user drum
    // patterns they and the project's secondary library need places in the target at `targetURL`, and
    // rewrites the references in the prepared program records. `available` and `availablePatterns` are
    // what the user released in the target; `bankRoutes` the sample-bank resolution's re-routings;
    // `targetFingerprint` only picks the external library profile's piano confirmations.
    //
    // Each source is fingerprinted and read once, on first use, and fingerprinted again at the end. What
    // cannot be settled becomes an unverified requirement of the plan (the first requirement recorded
    // under an id stays). Throws, ending without a plan: TargetPlanError invalidAvailableAddress for a
    // released address twice or outside the user banks or a pattern number twice or outside 0–999, before
    // anything is read; DraftDependencyError missingPCGPath for a source without a PCG path;
    // FingerprintError sourceChanged when a source's files changed; SampleReadError unsupportedLayout for a
    // prepared record of the wrong size, or a target without user drum patterns when patterns are needed;
    // TargetPlanError invalidPinnedAddress for a library redirect cycle or a library slot of the wrong
    // kind; Cancelled between objects; and the errors of the readers and editors it calls.
    static PCGSecondaryTransferPlan
    prepare(const ProjectObjectPreparation& objects, const KronosProject& project,
            const std::filesystem::path& targetURL, std::span<const PCGSecondaryAddress> available,
            std::span<const std::int64_t> availablePatterns, std::span<const SampleBankRoute> bankRoutes,
            const std::optional<std::string>& targetFingerprint);

    bool operator==(const PCGSecondaryTransferPlan&) const = default;
};

// The owner texts of sample requirements: "program/<bank>/<index>" or "combi/<bank>/<index>" for a placed
// sound (its source address, decimal, no leading zeros), which is also the object path used in
// requirement addresses; "waveSequence/<n>" or "drumKit/<n>" for a wave sequence or drum kit, n being its
// flat number (meaningful only for a valid address).
std::string sampleOwner(const PCGObjectAddress& address);
std::string sampleOwner(const PCGSecondaryAddress& address);

} // namespace tessaro
