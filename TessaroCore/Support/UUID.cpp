#include "Support/UUID.h"

#include <cstring>
#include <openssl/rand.h>
#include <stdexcept>

namespace tessaro {

namespace {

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
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
        return std::nullopt;
    }
    // The start of each byte's two digits: ids are read by the ten thousand when a document loads.
    static constexpr std::array<std::uint8_t, 16> kDigitPositions = {0,  2,  4,  6,  9,  11, 14, 16,
                                                                     19, 21, 24, 26, 28, 30, 32, 34};
    Value value{};
    int invalid = 0;
    for (std::size_t byte = 0; byte < value.size(); ++byte) {
        const int high = hexValue(text[kDigitPositions[byte]]);
        const int low = hexValue(text[kDigitPositions[byte] + 1u]);
        invalid |= high | low;
        value[byte] = static_cast<std::uint8_t>(high << 4 | low);
    }
    if (invalid < 0) {
        return std::nullopt;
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
