#pragma once

#include "Support/JSONCoding.h"

#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tessaro {

// The stored strings of an enumeration, one row per case: the one table its toString and fromString read.
template <typename Enum, std::size_t count>
class EnumNames {
public:
    constexpr explicit EnumNames(std::array<std::pair<Enum, std::string_view>, count> rows) : rows_(rows) {}

    // The stored string of `value`; empty for a value outside the table.
    constexpr std::string_view name(Enum value) const noexcept {
        for (const auto& [candidate, text] : rows_) {
            if (candidate == value) {
                return text;
            }
        }
        return {};
    }

    // The case stored as `text` (compared exactly), or absent.
    constexpr std::optional<Enum> value(std::string_view text) const noexcept {
        for (const auto& [candidate, name] : rows_) {
            if (name == text) {
                return candidate;
            }
        }
        return std::nullopt;
    }

    // The case a JSON string names; a non-string or an unknown string fails with nlohmann::json's
    // type_error, naming `what` (for example "export requirement family").
    Enum decode(const nlohmann::json& json, std::string_view what) const {
        const std::optional<Enum> decoded =
            json.is_string() ? value(json.get_ref<const std::string&>()) : std::nullopt;
        if (!decoded) {
            throw nlohmann::json::type_error::create(
                302, "unknown " + std::string(what) + " " + JSONCoding::describe(json), &json);
        }
        return *decoded;
    }

private:
    std::array<std::pair<Enum, std::string_view>, count> rows_;
};

} // namespace tessaro
