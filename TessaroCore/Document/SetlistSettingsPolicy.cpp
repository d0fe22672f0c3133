/*
 * Converts the policy to and from its stored string, with one name table behind the text and JSON
 * forms so that both directions agree.
 */
#include "Document/SetlistSettingsPolicy.h"

#include "Support/EnumNames.h"

#include <nlohmann/json.hpp>

namespace tessaro {

namespace {

// A new policy needs its own row here and a higher count, because every conversion below relies on
// this table.
constexpr EnumNames<SetlistSettingsPolicy, 2> kPolicyNames{{{
    {SetlistSettingsPolicy::unresolved, "unresolved"},
    {SetlistSettingsPolicy::preserveBase, "preserveBase"},
}}};

} // namespace

std::string_view toString(SetlistSettingsPolicy policy) noexcept {
    return kPolicyNames.name(policy);
}

std::optional<SetlistSettingsPolicy> setlistSettingsPolicyFromString(std::string_view text) noexcept {
    return kPolicyNames.value(text);
}

void to_json(nlohmann::json& json, SetlistSettingsPolicy policy) {
    json = std::string(toString(policy));
}

void from_json(const nlohmann::json& json, SetlistSettingsPolicy& policy) {
    policy = kPolicyNames.decode(json, "set-list settings policy");
}

} // namespace tessaro
