/*
 * Converts export settings to and from a JSON object, one key per field. The JSON library finds
 * both functions by argument-dependent lookup, so they must stay in the namespace of the record,
 * and a key changed in one must change in the other.
 */
#include "Document/ProjectExportSettings.h"

#include "Support/JSONCoding.h"

namespace tessaro {

void to_json(nlohmann::json& json, const ProjectExportSettings& settings) {
    json = nlohmann::json{
        {"baseSource", settings.baseSource},
        {"basePCGRelativePath", settings.basePCGRelativePath},
        {"availableAddresses", settings.availableAddresses},
        {"startSetlist", settings.startSetlist},
        {"secondaryAddresses", settings.secondaryAddresses},
        {"drumPatternTargets", settings.drumPatternTargets},
        {"geTargets", settings.geTargets},
        {"preserveBaseSetlistSettings", settings.preserveBaseSetlistSettings},
    };
}

// Fields are assigned one after another into the caller's object, so when a read throws, those
// before it already hold new values.
void from_json(const nlohmann::json& json, ProjectExportSettings& settings) {
    settings.baseSource = JSONCoding::requiredValue<SourceVersion>(json, "baseSource");
    settings.basePCGRelativePath = JSONCoding::requiredValue<std::string>(json, "basePCGRelativePath");
    settings.availableAddresses =
        JSONCoding::requiredValue<std::vector<PCGObjectAddress>>(json, "availableAddresses");
    // The library's plain conversion to an integer would turn 3.7 into 3 without an error;
    // integers, here and in the two target lists, go through the integer readers of JSONCoding
    // instead.
    settings.startSetlist = JSONCoding::requiredInteger(json, "startSetlist");
    settings.secondaryAddresses =
        JSONCoding::requiredValue<std::vector<PCGSecondaryAddress>>(json, "secondaryAddresses");
    settings.drumPatternTargets = JSONCoding::integerList(JSONCoding::required(json, "drumPatternTargets"));
    settings.geTargets = JSONCoding::integerList(JSONCoding::required(json, "geTargets"));
    settings.preserveBaseSetlistSettings =
        JSONCoding::requiredValue<bool>(json, "preserveBaseSetlistSettings");
}

} // namespace tessaro
