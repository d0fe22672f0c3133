/*
 * Converts a source version to and from JSON, using the same keys both ways. Three keys are
 * required; the other four may be missing.
 */
#include "Document/SourceVersion.h"

#include "Support/JSONCoding.h"

namespace tessaro {

void to_json(nlohmann::json& json, const SourceVersion& source) {
    json = nlohmann::json{{"id", source.id},
                          {"metadataFingerprint", source.metadataFingerprint},
                          {"locationHint", source.locationHint}};
    // An absent optional writes no key, and reading turns a missing key back into an absent
    // optional.
    JSONCoding::putOptional(json, "pcgLocationHint", source.pcgLocationHint);
    JSONCoding::putOptional(json, "archiveRelativePath", source.archiveRelativePath);
    JSONCoding::putOptional(json, "contentFingerprint", source.contentFingerprint);
    JSONCoding::putOptional(json, "combiVariant", source.combiVariant);
}

void from_json(const nlohmann::json& json, SourceVersion& source) {
    // Decoding goes into a local object, so if a key is missing or has the wrong type, the
    // exception leaves the caller's source unchanged.
    SourceVersion decoded;
    decoded.id = JSONCoding::requiredValue<UUID>(json, "id");
    decoded.metadataFingerprint = JSONCoding::requiredValue<std::string>(json, "metadataFingerprint");
    decoded.locationHint = JSONCoding::requiredValue<std::string>(json, "locationHint");
    decoded.pcgLocationHint = JSONCoding::optionalValue<std::string>(json, "pcgLocationHint");
    decoded.archiveRelativePath = JSONCoding::optionalValue<std::string>(json, "archiveRelativePath");
    decoded.contentFingerprint = JSONCoding::optionalValue<std::string>(json, "contentFingerprint");
    decoded.combiVariant = JSONCoding::optionalValue<CombiVariantOrigin>(json, "combiVariant");
    // Reached only after each field has been decoded.
    source = std::move(decoded);
}

} // namespace tessaro
