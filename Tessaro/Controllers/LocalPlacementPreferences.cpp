/*
 * Turns the placement choices kept for one project into JSON bytes and back, and builds the key
 * that project's entry goes by. Writing and reading share the member names as literals, so a
 * renamed member has to change in both. Reading is all or nothing: one missing or mistyped member
 * discards the whole entry.
 */
#include "Tessaro/Controllers/LocalPlacementPreferences.h"

#include "Support/JSONCoding.h"

#include <nlohmann/json.hpp>

namespace tessaro::app {

namespace {

// at() throws for a missing key and get_ref() for a value that is not text; decoded() turns both
// into "no entry". The returned reference points into `object` and lasts only as long as it does.
const std::string& textMember(const nlohmann::json& object, const char* key) {
    return object.at(key).get_ref<const std::string&>();
}

} // namespace

std::string LocalPlacementPreferences::key(const UUID& project) {
    return "placement-" + project.toString();
}

QByteArray LocalPlacementPreferences::encoded() const {
    // Declaration order, not sorted: readers take the keys by name in any order.
    nlohmann::ordered_json json;
    json["targetID"] = targetID.toString();
    json["fingerprint"] = fingerprint;
    json["programs"] = programs;
    json["combis"] = combis;
    json["waves"] = waves;
    json["drums"] = drums;
    json["patterns"] = patterns;
    json["ges"] = ges;
    json["start"] = start;
    json["preserve"] = preserve;
    return QByteArray::fromStdString(json.dump());
}

std::optional<LocalPlacementPreferences> LocalPlacementPreferences::decoded(const QByteArray& data) {
    if (data.isEmpty()) {
        return std::nullopt;
    }
    try {
        const nlohmann::json json = JSONCoding::decodeDocument(data.toStdString());
        const std::optional<UUID> target = UUID::fromString(textMember(json, "targetID"));
        const nlohmann::json& preserve = json.at("preserve");
        // Nothing is converted: a `preserve` of 1 or "true" is rejected just like a `targetID`
        // that does not parse as a UUID.
        if (!target || !preserve.is_boolean()) {
            return std::nullopt;
        }
        // The values are assigned by position, so their order has to follow the struct's
        // declaration. Two neighbouring texts swapped here would still compile.
        return LocalPlacementPreferences{*target,
                                         textMember(json, "fingerprint"),
                                         textMember(json, "programs"),
                                         textMember(json, "combis"),
                                         textMember(json, "waves"),
                                         textMember(json, "drums"),
                                         textMember(json, "patterns"),
                                         textMember(json, "ges"),
                                         textMember(json, "start"),
                                         preserve.get<bool>()};
    } catch (const nlohmann::json::exception&) {
        // A damaged or older entry restores nothing; the next allocation run replaces it.
        return std::nullopt;
    } catch (const JSONDocumentError&) {
        return std::nullopt;
    }
}

} // namespace tessaro::app
