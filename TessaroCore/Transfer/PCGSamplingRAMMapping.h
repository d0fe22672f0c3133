#pragma once

#include "Support/UUID.h"

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace tessaro {

// The user sample bank that the sampling-RAM references of one source were bound to for an export. The
// transfer plan makes one per source that needed a binding; the export's verification document lists them.
struct PCGSamplingRAMMapping {
    UUID sourceID;              // the source version whose sampling-RAM references were bound
    std::string targetBankUUID; // the bank's canonical id: 32 lower-case hexadecimal digits, stereo bit clear

    bool operator==(const PCGSamplingRAMMapping&) const = default;
};

// JSON form {"sourceID": "<UUID>", "targetBankUUID": "<32 digits>"}; both keys required on reading.
void to_json(nlohmann::json& json, const PCGSamplingRAMMapping& mapping);
void from_json(const nlohmann::json& json, PCGSamplingRAMMapping& mapping);

} // namespace tessaro
