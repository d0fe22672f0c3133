/*
 * Parses the hexadecimal id of a sample bank into its raw text, a canonical form without the
 * stereo bit, and the domain the bank belongs to. The constructor does the work in a fixed order:
 * normalise, parse, refuse an empty id, split off the stereo bit, then derive the domain.
 * canonicalBankText wraps it for callers that need a comparable text even when the id is not
 * valid.
 */
#include "Samples/SampleBankIdentity.h"

#include "Samples/SampleReadError.h"
#include "Support/Bytes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace tessaro {

namespace {

constexpr std::size_t kIDBytes = 16;
constexpr std::size_t kHexDigits = 2 * kIDBytes;
constexpr std::size_t kLastByte = kIDBytes - 1;
constexpr std::uint8_t kStereoBit = 0x01;

// "KORG", eight zero bytes, "MS", one zero byte: the first fifteen bytes of every built-in bank id.
constexpr std::array<std::uint8_t, kLastByte> kBuiltInPattern = {
    0x4B, 0x4F, 0x52, 0x47, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4D, 0x53, 0x00};

using ID = std::array<std::uint8_t, kIDBytes>;

// Only the sixteen digits count: a parser that skips blanks or signs would accept texts that name no bank.
std::optional<std::uint8_t> digitValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return static_cast<std::uint8_t>(digit - '0');
    }
    // Capitals give no value, so texts have to pass through normalised before parse.
    if (digit >= 'a' && digit <= 'f') {
        return static_cast<std::uint8_t>(digit - 'a' + 10);
    }
    return std::nullopt;
}

// Lower case, hyphens removed. Only ASCII letters are lowered: any other character is refused later as
// a non-digit anyway.
std::string normalised(std::string_view hex) {
    std::string text;
    text.reserve(hex.size());
    for (char character : hex) {
        // Hyphens are dropped wherever they stand; their positions are not checked.
        if (character == '-') {
            continue;
        }
        text.push_back(character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a')
                                                            : character);
    }
    return text;
}

ID parse(std::string_view text) {
    if (text.size() != kHexDigits) {
        throw SampleReadError::invalidReference();
    }
    ID id{};
    for (std::size_t index = 0; index < kIDBytes; ++index) {
        const auto high = digitValue(text[2 * index]);
        const auto low = digitValue(text[2 * index + 1]);
        if (!high || !low) {
            throw SampleReadError::invalidReference();
        }
        // The first digit of a pair is the high half: "4b" gives 4 × 16 + 11 = 75, or 0x4B.
        id[index] = static_cast<std::uint8_t>(*high << 4 | *low);
    }
    return id;
}

bool isZeroApartFromStereoBit(const ID& id) {
    return std::all_of(id.begin(), id.begin() + kLastByte, [](std::uint8_t byte) { return byte == 0; }) &&
           (id[kLastByte] & ~kStereoBit) == 0;
}

SampleBankIdentity::Domain domainOf(const ID& id) {
    if (!std::equal(kBuiltInPattern.begin(), kBuiltInPattern.end(), id.begin())) {
        return SampleBankIdentity::Domain::user();
    }
    // The stereo bit is shifted out, so both forms of a bank give the same number. Last byte 0x00
    // is ROM, 0x02 sampling RAM, and 0x04 gives bank 2, which is exs(1).
    const int bank = id[kLastByte] >> 1;
    if (bank == 0) {
        return SampleBankIdentity::Domain::rom();
    }
    if (bank == 1) {
        return SampleBankIdentity::Domain::samplingRAM();
    }
    return SampleBankIdentity::Domain::exs(bank - 1);
}

} // namespace

SampleBankIdentity::SampleBankIdentity(std::string_view hex) : rawHex_(normalised(hex)) {
    ID id = parse(rawHex_);
    // An id with nothing but the stereo bit set names no bank either.
    if (isZeroApartFromStereoBit(id)) {
        throw SampleReadError::invalidReference();
    }
    // Read before the next line clears it. A last byte of 0x05 yields stereo and a canonical 0x04,
    // so the mono and stereo ids of one bank share canonicalHex_.
    stereo_ = (id[kLastByte] & kStereoBit) != 0;
    id[kLastByte] = static_cast<std::uint8_t>(id[kLastByte] & ~kStereoBit);
    canonicalHex_ = hexLower(id);
    domain_ = domainOf(id);
}

// Keeps the stereo bit, unlike the canonical form. The constructor has already parsed this text
// once.
std::array<std::uint8_t, 16> SampleBankIdentity::rawBytes() const { return parse(rawHex_); }

std::string canonicalBankText(std::string_view text) {
    try {
        return SampleBankIdentity(text).canonicalHex();
    } catch (const SampleReadError&) {
        // Text that is no valid id is folded instead of refused: "AB-CD" becomes "abcd". No stereo
        // bit is cleared on this path.
        std::string folded;
        for (const char c : text) {
            if (c != '-') {
                folded.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
            }
        }
        return folded;
    }
}

} // namespace tessaro
