/*
 * Writes and reads a variant's origin as a JSON object with two keys, which must be spelled alike
 * in both functions for stored origins to load again.
 */
#include "Document/CombiVariantOrigin.h"

#include "Support/JSONCoding.h"

#include <nlohmann/json.hpp>

namespace tessaro {

void to_json(nlohmann::json& json, const CombiVariantOrigin& origin) {
    json = nlohmann::json{{"parentSourceID", origin.parentSourceID}, {"address", origin.address}};
}

void from_json(const nlohmann::json& json, CombiVariantOrigin& origin) {
    origin.parentSourceID = JSONCoding::requiredValue<UUID>(json, "parentSourceID");
    origin.address = JSONCoding::requiredValue<PCGObjectAddress>(json, "address");
}

} // namespace tessaro
