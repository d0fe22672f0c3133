#include "Document/EXiToneDisable.h"

#include "Support/JSONCoding.h"

#include <nlohmann/json.hpp>

namespace tessaro {

void to_json(nlohmann::json& json, const EXiToneDisable& disable) {
    json = nlohmann::json{{"program", disable.program},
                          {"expectedProgram", JSONCoding::encodeBytes(disable.expectedProgram)},
                          {"expectedControls", JSONCoding::encodeBytes(disable.expectedControls)},
                          {"offsets", disable.offsets}};
    JSONCoding::putOptional(json, "timbre", disable.timbre);
}

void from_json(const nlohmann::json& json, EXiToneDisable& disable) {
    using namespace JSONCoding;
    disable.timbre = optionalInteger(json, "timbre");
    disable.program = requiredValue<PCGObjectAddress>(json, "program");
    disable.expectedProgram = requiredBytes(json, "expectedProgram");
    disable.expectedControls = requiredBytes(json, "expectedControls");
    disable.offsets = integerList(required(json, "offsets"));
}

} // namespace tessaro
