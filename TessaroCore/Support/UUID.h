#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <cstring>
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
    // The same text, kTextSize characters, written at `out`.
    void writeText(char* out) const noexcept;
    static constexpr std::size_t kTextSize = 36;
    const Value& value() const noexcept { return value_; }

    auto operator<=>(const UUID&) const = default;
    // Two words compared: tables of a million ids compare them on every probe.
    bool operator==(const UUID& other) const noexcept {
        return word(0) == other.word(0) && word(8) == other.word(8);
    }

    // The eight bytes from `offset`, as one machine word.
    std::uint64_t word(std::size_t offset) const noexcept {
        std::uint64_t result = 0;
        std::memcpy(&result, value_.data() + offset, sizeof result);
        return result;
    }

private:
    Value value_{};
};

} // namespace tessaro

template <>
struct std::hash<tessaro::UUID> {
    // The two halves folded and mixed as whole words: one step instead of sixteen dependent ones, for the
    // tables of many thousand slot ids that analyses build.
    std::size_t operator()(const tessaro::UUID& uuid) const noexcept {
        std::uint64_t hash = uuid.word(0) * 0x9E3779B97F4A7C15ULL ^ uuid.word(8);
        hash = (hash ^ (hash >> 31)) * 0xBF58476D1CE4E5B9ULL;
        return static_cast<std::size_t>(hash ^ (hash >> 29));
    }
};
