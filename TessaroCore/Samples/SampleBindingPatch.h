#pragma once

#include "Support/Bytes.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>

namespace tessaro {

// One byte patch of a sample file whose number or file-name binding changes: at `offset` the source holds
// `before` and the exported file `after`, both of one length (4 bytes for a number, 12 for a file name).
struct SampleBindingPatch {
    std::int64_t offset = 0;
    Bytes before;
    Bytes after;

    bool operator==(const SampleBindingPatch&) const = default;
};

// Stored as {"after", "before", "offset"}, the two byte fields as Base64 text; all three are required.
// Decoding failures are nlohmann::json exceptions.
void to_json(nlohmann::json& json, const SampleBindingPatch& patch);
void from_json(const nlohmann::json& json, SampleBindingPatch& patch);

} // namespace tessaro
