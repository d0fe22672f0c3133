#pragma once

#include "Support/UUID.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessaro {

// A sample bank that an export does not carry because it assumes the bank installed on the instrument as
// an EXs library. The bank's needs are then left to the instrument instead of being resolved from the
// sources' local banks.
struct AssumedEXsBank {
    UUID sourceID;                          // the source whose load scripts name the bank
    std::string sourceFingerprint;          // that source's metadata fingerprint when the bank was found
    std::string bankUUID;                   // the bank id, canonical: 32 lower-case digits, stereo bit clear
    std::int64_t libraryNumber = 0;         // the EXs library, 1–9999
    std::vector<std::string> evidenceLines; // the source's KSC lines that name the bank and its samples

    bool operator==(const AssumedEXsBank&) const = default;
};

} // namespace tessaro
