#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace tessaro {

// One stored bit-level parameter change of a sound edit: the key of the parameter definition it writes
// ("combi:<bit offset>", "fx<slot>/<schema>:<bit offset>", …) and the value. Whether the key names a
// parameter of the record, and whether the value fits it, is checked when the change is written.
struct SoundParameterChange {
    std::string key;
    std::int64_t value = 0;

    bool operator==(const SoundParameterChange&) const = default;
};

// JSON form {"key": text, "value": integer}, both required.
void to_json(nlohmann::json& json, const SoundParameterChange& change);
void from_json(const nlohmann::json& json, SoundParameterChange& change);

} // namespace tessaro
