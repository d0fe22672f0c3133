#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace tessaro {

// What happens to the settings of a target set list for which the project stores none of its own.
// Stored as its string. A set list with stored settings is verified under either policy.
enum class SetlistSettingsPolicy {
    unresolved,   // the user has not decided yet: an open blocker
    preserveBase, // the base set's own settings are kept on purpose
};

std::string_view toString(SetlistSettingsPolicy policy) noexcept;
// Exactly "unresolved" or "preserveBase"; anything else gives no policy.
std::optional<SetlistSettingsPolicy> setlistSettingsPolicyFromString(std::string_view text) noexcept;
void to_json(nlohmann::json& json, SetlistSettingsPolicy policy);
void from_json(const nlohmann::json& json, SetlistSettingsPolicy& policy); // unknown strings fail

} // namespace tessaro
