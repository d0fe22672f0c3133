#pragma once

#include "Support/UUID.h"

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace tessaro {

// The bank id under which an export carries one bank that a source refers to: the same id, or a routing
// id when banks of different content share it. Both ids are canonical (32 lower-case digits) and are
// neither checked nor normalised here. Comparison is member-wise, for tests.
struct SampleBankRoute {
    UUID sourceID;
    std::string originalBankUUID; // the id the source's PCG and KSC files use
    std::string targetBankUUID;   // the id the export gives the bank

    bool operator==(const SampleBankRoute&) const = default;
};

// Stored as an object with exactly the keys "sourceID", "originalBankUUID" and "targetBankUUID"; reading
// requires all three with values of their type and fails with the JSON library's error otherwise.
void to_json(nlohmann::json& json, const SampleBankRoute& route);
void from_json(const nlohmann::json& json, SampleBankRoute& route);

} // namespace tessaro
