#include "Support/UUID.h"

#include <cstring>
#include <openssl/rand.h>
#include <stdexcept>

namespace tessaro {

namespace {

constexpr std::array<int, 4> kHyphenPositions = {8, 13, 18, 23};

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

UUID UUID::random() {
    Value value{};
    if (RAND_bytes(value.data(), static_cast<int>(value.size())) != 1) {
        throw std::runtime_error("the system's random source failed");
    }
    value[6] = static_cast<std::uint8_t>((value[6] & 0x0F) | 0x40);
    value[8] = static_cast<std::uint8_t>((value[8] & 0x3F) | 0x80);
    return UUID(value);
}

std::optional<UUID> UUID::fromString(std::string_view text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    Value value{};
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (std::find(kHyphenPositions.begin(), kHyphenPositions.end(), static_cast<int>(i)) !=
            kHyphenPositions.end()) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        value[byte++] = static_cast<std::uint8_t>(high << 4 | low);
        i += 2;
    }
    return UUID(value);
}

std::string UUID::toString() const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < value_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(kDigits[value_[i] >> 4]);
        text.push_back(kDigits[value_[i] & 0x0F]);
    }
    return text;
}

} // namespace tessaro

std::size_t std::hash<tessaro::UUID>::operator()(const tessaro::UUID& uuid) const noexcept {
    // The two halves folded and mixed as whole words: one step instead of sixteen dependent ones, for the
    // tables of many thousand slot ids that analyses build.
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    std::memcpy(&high, uuid.value().data(), sizeof high);
    std::memcpy(&low, uuid.value().data() + sizeof high, sizeof low);
    std::uint64_t hash = high * 0x9E3779B97F4A7C15ULL ^ low;
    hash = (hash ^ (hash >> 31)) * 0xBF58476D1CE4E5B9ULL;
    return static_cast<std::size_t>(hash ^ (hash >> 29));
}
