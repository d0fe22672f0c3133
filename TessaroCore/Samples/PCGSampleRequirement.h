#pragma once

#include "Samples/SampleBankIdentity.h"
#include "Support/UUID.h"

#include <cstdint>
#include <string>

namespace tessaro {

// One multisample or drum sample that an exported object needs. Lists of these keep the order they were
// found in and keep duplicates: one sample reached from two objects appears twice, with two owners.
struct PCGSampleRequirement {
    UUID sourceID; // the source version whose sample banks hold the sample
    // The object that refers to it: "program/<bank>/<index>" or "combi/<bank>/<index>" for a placed sound,
    // "waveSequence/<n>" or "drumKit/<n>" (flat number) for a wave sequence or drum kit.
    std::string owner;
    SampleBankIdentity bank; // after relocation of sampling-memory references
    std::int64_t number = 0; // multisample number, or sample number for drum-kit entries
    bool isDrum = false;     // true for references from drum kits

    bool operator==(const PCGSampleRequirement&) const = default;
};

} // namespace tessaro
