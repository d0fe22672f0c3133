/*
 * Converts export requirements and their families to and from JSON. One name table serves both
 * directions, so a family written here is read back through the same string.
 */
#include "Document/ExportRequirement.h"

#include "Support/EnumNames.h"
#include "Support/JSONCoding.h"

#include <nlohmann/json.hpp>

namespace tessaro {

namespace {

using Family = ExportRequirementFamily;

// These strings are the stored form: renaming one makes documents that hold the old string
// unreadable. A new family needs a row here and a higher count.
constexpr EnumNames<Family, 12> kFamilyNames{{{
    {Family::source, "source"},
    {Family::pcg, "pcg"},
    {Family::sampleBank, "sampleBank"},
    {Family::externalBank, "externalBank"},
    {Family::waveSequence, "waveSequence"},
    {Family::drumKit, "drumKit"},
    {Family::karma, "karma"},
    {Family::drumTrack, "drumTrack"},
    {Family::engine, "engine"},
    {Family::dynamicReferences, "dynamicReferences"},
    {Family::setlistSettings, "setlistSettings"},
    {Family::instrument, "instrument"},
}}};

} // namespace

std::string_view toString(ExportRequirementFamily family) noexcept {
    return kFamilyNames.name(family);
}

std::optional<ExportRequirementFamily> exportRequirementFamilyFromString(std::string_view text) noexcept {
    return kFamilyNames.value(text);
}

void to_json(nlohmann::json& json, ExportRequirementFamily family) {
    json = std::string(toString(family));
}

void from_json(const nlohmann::json& json, ExportRequirementFamily& family) {
    family = kFamilyNames.decode(json, "export requirement family");
}

void to_json(nlohmann::json& json, const ExportRequirement& requirement) {
    // The family passes through its own to_json above and is therefore written as a string, not as
    // the number the JSON library would use for a plain enum.
    json = nlohmann::json{{"id", requirement.id},
                          {"family", requirement.family},
                          {"address", requirement.address},
                          {"verified", requirement.verified},
                          {"detail", requirement.detail}};
    // Must follow the assignment above, which replaces the whole JSON value and would drop a key
    // added earlier.
    JSONCoding::putOptional(json, "sourceID", requirement.sourceID);
}

void from_json(const nlohmann::json& json, ExportRequirement& requirement) {
    // Fields are overwritten one after another, so a failure part-way, say at a missing "detail",
    // leaves the earlier ones already changed.
    requirement.id = JSONCoding::requiredValue<std::string>(json, "id");
    requirement.sourceID = JSONCoding::optionalValue<UUID>(json, "sourceID");
    requirement.family = JSONCoding::requiredValue<ExportRequirementFamily>(json, "family");
    requirement.address = JSONCoding::requiredValue<std::string>(json, "address");
    requirement.verified = JSONCoding::requiredValue<bool>(json, "verified");
    requirement.detail = JSONCoding::requiredValue<std::string>(json, "detail");
}

} // namespace tessaro
