#pragma once

#include "Document/ExportRequirement.h"
#include "Document/KronosProject.h"
#include "Support/Bytes.h"
#include "Support/UUID.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <vector>

namespace tessaro {

// One user GE taken over from a source into the KGE file an export carries.
struct KGERecordCopy {
    UUID sourceID;           // the source version whose record was written
    std::int64_t number = 0; // the user GE number, 2048–3583

    bool operator==(const KGERecordCopy&) const = default;
};

// Stored as {"number", "sourceID"}; both keys required.
void to_json(nlohmann::json& json, const KGERecordCopy& copy);
void from_json(const nlohmann::json& json, KGERecordCopy& copy);

// How the user KARMA GEs that exported sounds use reach the export's KGE file. A user GE keeps its number:
// a record that differs from the one the base holds there is written over it only where the user released
// that number. Plain value; the functions keep no state, read KGE files and write none.
struct KGETransferPlan {
    // One user GE as found in one KGE file. The planner compares GEs by name and data only.
    struct Record {
        Bytes name;                  // the 32-byte "GENM" record
        Bytes data;                  // the 2,512-byte "GEDT" record
        std::int64_t nameOffset = 0; // byte offsets of the two records in their file
        std::int64_t dataOffset = 0;

        bool operator==(const Record&) const = default;
    };

    // A KGE file's bytes and its user GE records by number.
    struct Split {
        Bytes bytes;
        std::map<std::int64_t, Record> records;
    };

    std::optional<Bytes> bytes;                  // the KGE file the export carries; absent when none
    std::vector<ExportRequirement> requirements; // one per referenced user GE, family "karma"
    std::vector<KGERecordCopy> copies;           // records written over the base's, in writing order

    bool operator==(const KGETransferPlan&) const = default;

    // Reads the file once, checks it with the KGE reader's rules and takes the 1,536 user GE records out of
    // the same bytes. KGEReadError::unsupportedLayout naming the file when the file breaks the layout or a
    // GE bank does not hold 128 records; FileError when it cannot be read; Cancelled.
    static Split records(const std::filesystem::path& file);

    // Plans the KGE of an export into the target PCG `targetURL` ("<stem>.KGE" beside it is the base; for
    // an empty target without one, the KGE of the first source in project order that references user GEs
    // and splits). `references` gives per source id the GE numbers its exported sounds use (numbers below
    // 2048 are ignored); `available` the user GE numbers released for this export.
    //
    // Throws SampleReadError::invalidReference, before any file is read, when `available` holds a number
    // outside 2048–3583, and DraftDependencyError::missingPCGPath for a source with referenced user GEs
    // but no PCG path; a missing or invalid KGE of the target or of a source is no error but shows in the
    // requirements. Cancelled passes through.
    static KGETransferPlan prepare(const KronosProject& project, const std::filesystem::path& targetURL,
                                   const std::map<UUID, std::set<std::int64_t>>& references,
                                   const std::set<std::int64_t>& available);
};

} // namespace tessaro
