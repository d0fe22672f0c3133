#pragma once

#include "Support/UUID.h"

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// The kind of dependency an export requirement concerns. Stored as its string; cases in table order.
enum class ExportRequirementFamily {
    source,
    pcg,
    sampleBank,
    externalBank,
    waveSequence,
    drumKit,
    karma,
    drumTrack,
    engine,
    dynamicReferences,
    setlistSettings,
    instrument, // proof on the instrument itself: open, yet never a software blocker
};

std::string_view toString(ExportRequirementFamily family) noexcept;
std::optional<ExportRequirementFamily> exportRequirementFamilyFromString(std::string_view text) noexcept;
void to_json(nlohmann::json& json, ExportRequirementFamily family);
void from_json(const nlohmann::json& json, ExportRequirementFamily& family); // unknown strings fail

// One statement about what an export relies on: verified evidence, or an open blocker. Identified by
// `id` ("<owner>/<family>/<item>…", the owner a source's upper-case UUID or "project"); the record
// itself defines no equality or order beyond member-wise comparison for tests.
struct ExportRequirement {
    std::string id;
    std::optional<UUID> sourceID; // absent for project-wide requirements
    ExportRequirementFamily family = ExportRequirementFamily::source;
    std::string address; // the concerned object, place or item; its form depends on the family
    bool verified = false;
    std::string detail; // one German sentence for the user

    bool operator==(const ExportRequirement&) const = default;

    // Open and not about the instrument: what software still has to resolve.
    bool isSoftwareBlocker() const noexcept {
        return !verified && family != ExportRequirementFamily::instrument;
    }
};

// Keys are the field names; "sourceID" is left out when absent and may be missing on reading, every
// other key is required.
void to_json(nlohmann::json& json, const ExportRequirement& requirement);
void from_json(const nlohmann::json& json, ExportRequirement& requirement);

// Related open blockers as shown to the user; built by the assessment's grouping, never stored.
struct ExportBlockerGroup {
    std::string
        id; // "toneAdjust", "karmaWaveform", "externalBank", "sampleBank", "setlistSettings" or a family
    std::string title;
    std::string explanation;
    std::vector<ExportRequirement> requirements; // in the assessment's order

    bool operator==(const ExportBlockerGroup&) const = default;
};

} // namespace tessaro
