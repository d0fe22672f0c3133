#include "Support/Base64.h"

#include <array>
#include <cstdint>

namespace tessaro::Base64 {

namespace {

// Decoding tables for the four places of a group: each character's six bits already shifted into their
// place of the group's 24 bits, and a value with bit 24 set for every character outside the alphabet, so
// that one OR of four lookups both decodes a group and tells whether it was valid. Documents carry
// megabytes of Base64; a lookup per character and one test per group keep that a single pass.
constexpr std::uint32_t kInvalid = 0x01000000;

consteval std::array<std::uint32_t, 256> placeTable(unsigned shift) {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t& entry : table) {
        entry = kInvalid;
    }
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t value = 0; value < alphabet.size(); ++value) {
        table[static_cast<unsigned char>(alphabet[value])] = static_cast<std::uint32_t>(value) << shift;
    }
    return table;
}

constexpr std::array<std::array<std::uint32_t, 256>, 4> kPlaces{placeTable(18), placeTable(12), placeTable(6),
                                                                 placeTable(0)};

// The two characters of every 12-bit value, so that a group of three bytes is written with two lookups.
consteval std::array<std::array<char, 2>, 4096> pairTable() {
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::array<std::array<char, 2>, 4096> table{};
    for (std::size_t value = 0; value < table.size(); ++value) {
        table[value] = {alphabet[value >> 6], alphabet[value & 63]};
    }
    return table;
}

constexpr std::array<std::array<char, 2>, 4096> kPairs = pairTable();

std::uint32_t group(const unsigned char* in) {
    return kPlaces[0][in[0]] | kPlaces[1][in[1]] | kPlaces[2][in[2]] | kPlaces[3][in[3]];
}

} // namespace

std::string encode(ByteView bytes) {
    std::string text;
    appendEncoded(bytes, text);
    return text;
}

void appendEncoded(ByteView bytes, std::string& out) {
    const std::size_t start = out.size();
    out.resize(start + 4 * ((bytes.size() + 2) / 3));
    char* text = out.data() + start;
    const unsigned char* in = bytes.data();
    const std::size_t whole = bytes.size() / 3;
    for (std::size_t index = 0; index < whole; ++index, in += 3, text += 4) {
        const std::uint32_t value = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
        const std::array<char, 2>& high = kPairs[value >> 12];
        const std::array<char, 2>& low = kPairs[value & 0xFFF];
        text[0] = high[0];
        text[1] = high[1];
        text[2] = low[0];
        text[3] = low[1];
    }
    const std::size_t rest = bytes.size() % 3;
    if (rest != 0) {
        const std::uint32_t value = (std::uint32_t{in[0]} << 16) | (rest == 2 ? std::uint32_t{in[1]} << 8 : 0u);
        const std::array<char, 2>& high = kPairs[value >> 12];
        text[0] = high[0];
        text[1] = high[1];
        text[2] = rest == 2 ? kPairs[value & 0xFFF][0] : '=';
        text[3] = '=';
    }
}

std::optional<Bytes> decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    if (text.empty()) {
        return Bytes{};
    }
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t groups = text.size() / 4;
    std::size_t padding = 0;
    if (in[text.size() - 1] == '=') {
        padding = in[text.size() - 2] == '=' ? 2 : 1;
    }
    Bytes bytes(groups * 3 - padding);
    unsigned char* out = bytes.data();
    // Every full group but a padded last one; invalid characters are collected and tested once.
    const std::size_t full = padding == 0 ? groups : groups - 1;
    std::uint32_t invalid = 0;
    for (std::size_t index = 0; index < full; ++index, in += 4, out += 3) {
        const std::uint32_t value = group(in);
        invalid |= value;
        out[0] = static_cast<unsigned char>(value >> 16);
        out[1] = static_cast<unsigned char>(value >> 8);
        out[2] = static_cast<unsigned char>(value);
    }
    if (padding != 0) {
        // "xx==" or "xxx=": the padding characters decode as the letter 'A' would, zero bits.
        const unsigned char last[4] = {in[0], in[1], padding == 2 ? static_cast<unsigned char>('A') : in[2],
                                       static_cast<unsigned char>('A')};
        const std::uint32_t value = group(last);
        invalid |= value;
        out[0] = static_cast<unsigned char>(value >> 16);
        if (padding == 1) {
            out[1] = static_cast<unsigned char>(value >> 8);
        }
    }
    if ((invalid & kInvalid) != 0) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace tessaro::Base64
