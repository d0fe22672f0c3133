/*
 * Writes a mapping as JSON and reads it back; reading assigns the source id first, so a failure on
 * targetBankUUID leaves sourceID already replaced.
 */
#include "Transfer/PCGSamplingRAMMapping.h"

#include "Support/JSONCoding.h"

#include <nlohmann/json.hpp>

namespace tessaro {

void to_json(nlohmann::json& json, const PCGSamplingRAMMapping& mapping) {
    json = nlohmann::json{{"sourceID", mapping.sourceID}, {"targetBankUUID", mapping.targetBankUUID}};
}

void from_json(const nlohmann::json& json, PCGSamplingRAMMapping& mapping) {
    mapping.sourceID = JSONCoding::requiredValue<UUID>(json, "sourceID");
    mapping.targetBankUUID = JSONCoding::requiredValue<std::string>(json, "targetBankUUID");
}

} // namespace tessaro
