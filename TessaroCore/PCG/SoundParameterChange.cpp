/*
 * Converts a parameter change to and from JSON without looking its key up in the table.
 */
#include "PCG/SoundParameterChange.h"

#include "Support/JSONCoding.h"

#include <nlohmann/json.hpp>

namespace tessaro {

void to_json(nlohmann::json& json, const SoundParameterChange& change) {
    json = nlohmann::json{{"key", change.key}, {"value", change.value}};
}

void from_json(const nlohmann::json& json, SoundParameterChange& change) {
    change.key = JSONCoding::requiredValue<std::string>(json, "key");
    // If this throws, `change` already holds the new key beside its old value.
    change.value = JSONCoding::requiredInteger(json, "value");
}

} // namespace tessaro
