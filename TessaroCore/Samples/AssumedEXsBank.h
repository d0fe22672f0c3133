#pragma once

#include "Support/UUID.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// What one load-script line proves about a bank: a bank line ("#>uuid:") gives the bank and its EXs
// library, a sample line ("#>>uuid:") the bank, the drum flag and the sample number.
struct AssumedEXsEvidence {
    std::string bankUUID; // canonical: 32 lower-case digits, stereo bit clear
    std::optional<std::int64_t> libraryNumber;
    std::optional<bool> isDrum;
    std::optional<std::int64_t> number;

    bool operator==(const AssumedEXsEvidence&) const = default;
};

// A sample bank that an export does not carry because it assumes the bank installed on the instrument as
// an EXs library. The bank's needs are then left to the instrument instead of being resolved from the
// sources' local banks.
struct AssumedEXsBank {
    UUID sourceID;                          // the source whose load scripts name the bank
    std::string sourceFingerprint;          // that source's metadata fingerprint when the bank was found
    std::string bankUUID;                   // the bank id, canonical: 32 lower-case digits, stereo bit clear
    std::int64_t libraryNumber = 0;         // the EXs library, 1–9999
    std::vector<std::string> evidenceLines; // the source's KSC lines that name the bank and its samples

    // The evidence of one line, or absent when the line is no usable evidence: a bank line whose counts
    // are not 0–65535 or whose name does not begin with "EXs" (any case), blanks and one to four digits
    // naming library 1–9999; a sample line that is not "<bank>.MS<n>.1.0.<name>" or "DS" with n 0–16382;
    // a bank that is not a user bank or has its stereo bit set. Lines are not trimmed. Never throws.
    static std::optional<AssumedEXsEvidence> parsed(std::string_view line);

    // Whether `records` prove the sample (bank, drum flag, number): one of them is for the bank and holds
    // a sample line with that drum flag and number.
    static bool covers(const std::vector<AssumedEXsBank>& records, std::string_view bankUUID, bool isDrum,
                       std::int64_t number);

    // Checks the record on its own: a canonical user bank id, a 64-digit fingerprint, evidence lines
    // sorted without repeats and without line breaks, every one naming the bank, its bank lines naming
    // exactly `libraryNumber`, and at least one sample line. CompactExportError invalidOutput for every
    // broken rule. `sourceID` is not checked.
    void validate() const;

    bool operator==(const AssumedEXsBank&) const = default;
};

// JSON form keyed by the five field names, all required on reading; nothing is checked while decoding.
void to_json(nlohmann::json& json, const AssumedEXsBank& bank);
void from_json(const nlohmann::json& json, AssumedEXsBank& bank);

} // namespace tessaro
