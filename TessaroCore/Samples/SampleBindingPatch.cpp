/*
 * Maps a patch to a JSON object and back under three key names that both directions must share;
 * decoding fills the target field by field, so a failure at "after" leaves the earlier fields
 * already overwritten.
 */
#include "Samples/SampleBindingPatch.h"

#include "Support/JSONCoding.h"

#include <nlohmann/json.hpp>

namespace tessaro {

void to_json(nlohmann::json& json, const SampleBindingPatch& patch) {
    json = nlohmann::json::object();
    json["offset"] = patch.offset;
    json["before"] = JSONCoding::encodeBytes(patch.before);
    json["after"] = JSONCoding::encodeBytes(patch.after);
}

void from_json(const nlohmann::json& json, SampleBindingPatch& patch) {
    patch.offset = JSONCoding::requiredInteger(json, "offset");
    patch.before = JSONCoding::requiredBytes(json, "before");
    patch.after = JSONCoding::requiredBytes(json, "after");
}

} // namespace tessaro
