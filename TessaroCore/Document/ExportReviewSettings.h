#pragma once

#include "Support/UUID.h"

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// The decision for one tone case: a controller or Tone Adjust assignment that can switch which samples a
// sound plays. `disable` keeps the stored sound; `forceDisable` switches off although the sound may change.
enum class ToneReviewChoice { pending, keep, disable, forceDisable };

// The case name: "pending", "keep", "disable" or "forceDisable".
std::string_view toString(ToneReviewChoice choice) noexcept;
// Exactly one of the four texts, letter case included; anything else gives no value.
std::optional<ToneReviewChoice> toneReviewChoiceFromString(std::string_view text) noexcept;

// One solution the easy export applied on its own, reported to the user and kept in the review settings.
// Its identity is `id`; a later action with the same id replaces an earlier one.
struct EasyExportAction {
    enum class Kind {
        assumeEXs,
        sampleZonesOff,
        timbresOff,
        omitAddition,
        disableKarma,
        disableTone,
        forceDisableTone,
        disableMissingGE,
        clearSongSlots, // song slots, which no export carries, taken out: their places become free
        // the drum track of programs that only sound inside other sounds switched off, where it names a
        // program the export does not carry (DrumTrackRelease)
        releaseDrumTracks,
    };

    std::string id;
    Kind kind = Kind::assumeEXs;
    std::optional<UUID> sourceID; // absent for the EXs assumption
    std::string address;          // the requirement or object address concerned
    std::vector<std::string> names;
    bool soundMayChange = false;

    // The German label of the action's kind, translated where it is shown.
    std::string_view label() const noexcept;

    bool operator==(const EasyExportAction&) const = default;
};

// The case name, e.g. "assumeEXs" or "disableMissingGE".
std::string_view toString(EasyExportAction::Kind kind) noexcept;
// Exactly one of the ten case names, letter case included; anything else gives no value.
std::optional<EasyExportAction::Kind> easyExportActionKindFromString(std::string_view text) noexcept;

// The review decisions kept in the working project. A new value holds no tone choice, no omitted slot and
// none of the three optional fields. The project validation, not this record, refuses an omitted slot
// named twice or unknown to the project and more than 16,384 tone choices.
struct ExportReviewSettings {
    std::map<std::string, ToneReviewChoice> toneChoices;      // keyed by the tone case's id
    std::vector<UUID> omittedSlots;                           // ids of set-list slots left out of the export
    std::optional<std::vector<std::string>> automaticToneIDs; // tone cases disabled automatically
    std::optional<bool> assumeEXsAvailable;
    std::optional<std::vector<EasyExportAction>> easyActions;

    bool operator==(const ExportReviewSettings&) const = default;
};

// Choices and kinds are stored as their case names; an unknown name fails to decode.
void to_json(nlohmann::json& json, ToneReviewChoice choice);
void from_json(const nlohmann::json& json, ToneReviewChoice& choice);
void to_json(nlohmann::json& json, EasyExportAction::Kind kind);
void from_json(const nlohmann::json& json, EasyExportAction::Kind& kind);

// JSON form {"id", "kind", "sourceID", "address", "names", "soundMayChange"}; "sourceID" only when present.
void to_json(nlohmann::json& json, const EasyExportAction& action);
void from_json(const nlohmann::json& json, EasyExportAction& action);

// JSON form: "toneChoices" (object of choice names) and "omittedSlots" are always written and required;
// "automaticToneIDs", "assumeEXsAvailable" and "easyActions" are written only when present.
void to_json(nlohmann::json& json, const ExportReviewSettings& settings);
void from_json(const nlohmann::json& json, ExportReviewSettings& settings);

} // namespace tessaro
