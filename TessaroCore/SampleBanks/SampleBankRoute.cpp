/*
 * Converts a bank route to and from JSON through two free functions that nlohmann::json finds by
 * argument-dependent lookup.
 */
#include "SampleBanks/SampleBankRoute.h"

#include "Support/JSONCoding.h"

#include <nlohmann/json.hpp>

namespace tessaro {

void to_json(nlohmann::json& json, const SampleBankRoute& route) {
    json = nlohmann::json{{"sourceID", route.sourceID},
                          {"originalBankUUID", route.originalBankUUID},
                          {"targetBankUUID", route.targetBankUUID}};
}

void from_json(const nlohmann::json& json, SampleBankRoute& route) {
    // The fields are assigned one after another, so an error at a later key leaves the earlier
    // ones already overwritten.
    route.sourceID = JSONCoding::requiredValue<UUID>(json, "sourceID");
    route.originalBankUUID = JSONCoding::requiredValue<std::string>(json, "originalBankUUID");
    route.targetBankUUID = JSONCoding::requiredValue<std::string>(json, "targetBankUUID");
}

} // namespace tessaro
