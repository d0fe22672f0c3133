#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro {

// A 128-bit identifier. Its text is the 36-character hyphenated form with upper-case digits, the form
// every stored document uses.
class UUID {
public:
    using Value = std::array<std::uint8_t, 16>;

    UUID() = default; // all zero
    explicit UUID(const Value& value) : value_(value) {}

    // A new random (version 4) identifier from the system's secure random source.
    static UUID random();
    // Parses the hyphenated form, digits in either case; absent for anything else.
    static std::optional<UUID> fromString(std::string_view text);

    std::string toString() const;
    const Value& value() const noexcept { return value_; }

    auto operator<=>(const UUID&) const = default;

private:
    Value value_{};
};

} // namespace tessaro

template <>
struct std::hash<tessaro::UUID> {
    std::size_t operator()(const tessaro::UUID& uuid) const noexcept;
};
