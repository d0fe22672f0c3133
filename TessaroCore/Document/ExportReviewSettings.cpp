/*
 * Converts tone review choices and easy export kinds between enum values, stored names and JSON,
 * and gives each kind its German label. Two constant tables pair the values with their names;
 * writing and reading use the same table, so the two directions cannot drift apart. The JSON
 * functions of the two records rest on the enum overloads, which the JSON library finds when it
 * meets a kind or a map of choices. Required members go into a fresh object first, and the
 * optional ones are added to it afterwards.
 */
#include "Document/ExportReviewSettings.h"

#include "Support/EnumNames.h"
#include "Support/JSONCoding.h"

#include <utility>

namespace tessaro {

namespace {

using Kind = EasyExportAction::Kind;

// These texts are the stored form: a document saved under a name that is later changed here no
// longer decodes. A new choice needs its own row and a higher count.
constexpr EnumNames<ToneReviewChoice, 4> kChoiceNames{{{
    {ToneReviewChoice::pending, "pending"},
    {ToneReviewChoice::keep, "keep"},
    {ToneReviewChoice::disable, "disable"},
    {ToneReviewChoice::forceDisable, "forceDisable"},
}}};

// A new kind needs a row here and a case in label(); without the case it would show the general
// text at the end of that function.
constexpr EnumNames<Kind, 10> kKindNames{{{
    {Kind::assumeEXs, "assumeEXs"},
    {Kind::sampleZonesOff, "sampleZonesOff"},
    {Kind::timbresOff, "timbresOff"},
    {Kind::omitAddition, "omitAddition"},
    {Kind::disableKarma, "disableKarma"},
    {Kind::disableTone, "disableTone"},
    {Kind::forceDisableTone, "forceDisableTone"},
    {Kind::disableMissingGE, "disableMissingGE"},
    {Kind::clearSongSlots, "clearSongSlots"},
    {Kind::releaseDrumTracks, "releaseDrumTracks"},
}}};

} // namespace

std::string_view toString(ToneReviewChoice choice) noexcept {
    return kChoiceNames.name(choice);
}

std::optional<ToneReviewChoice> toneReviewChoiceFromString(std::string_view text) noexcept {
    return kChoiceNames.value(text);
}

std::string_view toString(EasyExportAction::Kind kind) noexcept {
    return kKindNames.name(kind);
}

std::string_view EasyExportAction::label() const noexcept {
    switch (kind) {
    case Kind::assumeEXs:
        return "EXs";
    case Kind::sampleZonesOff:
        return "Fehlende Sample-Zonen auf Off setzen";
    case Kind::timbresOff:
        return "Betroffene Timbres auf Off setzen";
    case Kind::omitAddition:
        return "Ergänzungen auslassen";
    case Kind::disableKarma:
        return "KARMA-Wellenformwechsel bei neuen Klängen abschalten";
    case Kind::disableTone:
        return "Zuweisung abschalten · Klang erhalten";
    case Kind::forceDisableTone:
        // Leaves the switch for the return below it, which also catches a value matching no case,
        // so every path yields a text.
        break;
    case Kind::disableMissingGE:
        return "KARMA · GE";
    case Kind::clearSongSlots:
        return "Song-Slots leeren";
    case Kind::releaseDrumTracks:
        return "Drum Track von Programs abschalten, die nur in anderen Klängen spielen";
    }
    return "Deaktivieren · Klangänderung möglich";
}

std::optional<EasyExportAction::Kind> easyExportActionKindFromString(std::string_view text) noexcept {
    return kKindNames.value(text);
}

void to_json(nlohmann::json& json, ToneReviewChoice choice) {
    json = std::string(toString(choice));
}

void from_json(const nlohmann::json& json, ToneReviewChoice& choice) {
    choice = kChoiceNames.decode(json, "tone review choice");
}

void to_json(nlohmann::json& json, EasyExportAction::Kind kind) {
    json = std::string(toString(kind));
}

void from_json(const nlohmann::json& json, EasyExportAction::Kind& kind) {
    kind = kKindNames.decode(json, "easy export action kind");
}

void to_json(nlohmann::json& json, const EasyExportAction& action) {
    // Each inner pair starts with a string, so the JSON library builds an object and not an array.
    // The assignment replaces whatever json held, which is why "sourceID" can only be added after
    // it.
    json = nlohmann::json{
        {"id", action.id},
        {"kind", action.kind},
        {"address", action.address},
        {"names", action.names},
        {"soundMayChange", action.soundMayChange},
    };
    JSONCoding::putOptional(json, "sourceID", action.sourceID);
}

void from_json(const nlohmann::json& json, EasyExportAction& action) {
    // Members are assigned one at a time, so a failure at a later one leaves the earlier ones
    // already replaced in action.
    action.id = JSONCoding::requiredValue<std::string>(json, "id");
    action.kind = JSONCoding::requiredValue<EasyExportAction::Kind>(json, "kind");
    action.sourceID = JSONCoding::optionalValue<UUID>(json, "sourceID");
    action.address = JSONCoding::requiredValue<std::string>(json, "address");
    action.names = JSONCoding::requiredValue<std::vector<std::string>>(json, "names");
    action.soundMayChange = JSONCoding::requiredValue<bool>(json, "soundMayChange");
}

void to_json(nlohmann::json& json, const ExportReviewSettings& settings) {
    // One choice forceDisable under the id "t1" and no omitted slot give
    // {"toneChoices":{"t1":"forceDisable"},"omittedSlots":[]}; an empty map is likewise written as
    // {}.
    json = nlohmann::json{
        {"toneChoices", settings.toneChoices},
        {"omittedSlots", settings.omittedSlots},
    };
    JSONCoding::putOptional(json, "automaticToneIDs", settings.automaticToneIDs);
    JSONCoding::putOptional(json, "assumeEXsAvailable", settings.assumeEXsAvailable);
    JSONCoding::putOptional(json, "easyActions", settings.easyActions);
}

void from_json(const nlohmann::json& json, ExportReviewSettings& settings) {
    settings.toneChoices =
        JSONCoding::requiredValue<std::map<std::string, ToneReviewChoice>>(json, "toneChoices");
    settings.omittedSlots = JSONCoding::requiredValue<std::vector<UUID>>(json, "omittedSlots");
    // Absent and empty stay apart: an empty list was written as [] and comes back present, a
    // missing member comes back as no value, and the two compare unequal.
    settings.automaticToneIDs = JSONCoding::optionalValue<std::vector<std::string>>(json, "automaticToneIDs");
    settings.assumeEXsAvailable = JSONCoding::optionalValue<bool>(json, "assumeEXsAvailable");
    settings.easyActions = JSONCoding::optionalValue<std::vector<EasyExportAction>>(json, "easyActions");
}

} // namespace tessaro
