#pragma once

#include "Document/CombiVariantOrigin.h"
#include "Support/UUID.h"

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace tessaro {

// One imported version of a source PCG file with its side files. Two versions with equal
// metadataFingerprint hold the same files; a source whose files no longer give it is refused as changed.
struct SourceVersion {
    UUID id;
    std::string metadataFingerprint; // lower-case hex SHA-256 over the PCG and its side files
    std::string locationHint;        // folder holding the PCG; the archived copy's folder once archived
    std::optional<std::string> pcgLocationHint{};     // the PCG file itself, when known
    std::optional<std::string> archiveRelativePath{}; // "Sources/<ID>/files/…" inside the project folder
    std::optional<std::string> contentFingerprint{};  // of the archived copy as a whole
    std::optional<CombiVariantOrigin> combiVariant{}; // present for an own variant of a combi

    bool operator==(const SourceVersion&) const = default;
};

// JSON form keyed by the field names; the four optionals are left out when absent.
void to_json(nlohmann::json& json, const SourceVersion& source);
void from_json(const nlohmann::json& json, SourceVersion& source);

} // namespace tessaro
