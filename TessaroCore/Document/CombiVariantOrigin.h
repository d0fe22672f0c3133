#pragma once

#include "Document/CombiVariantError.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/UUID.h"

#include <nlohmann/json_fwd.hpp>

namespace tessaro {

// Marks a source version as an own variant of one combi: a byte-for-byte copy of the parent source under
// a new id, so that one set-list slot can edit that combi apart from the parent's other slots.
struct CombiVariantOrigin {
    UUID parentSourceID;      // the source version the variant was copied from
    PCGObjectAddress address; // the parent's combi the variant exists for

    bool operator==(const CombiVariantOrigin&) const = default;
};

// JSON form {"address": {…}, "parentSourceID": "…"}, both required.
void to_json(nlohmann::json& json, const CombiVariantOrigin& origin);
void from_json(const nlohmann::json& json, CombiVariantOrigin& origin);

} // namespace tessaro
