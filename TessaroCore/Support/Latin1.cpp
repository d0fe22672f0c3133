#include "Support/Latin1.h"

#include <algorithm>
#include <unicode/unistr.h>

namespace tessaro::Latin1 {

namespace {

// The two UTF-8 bytes of a Latin-1 character from 0x80 on.
char leadByte(std::uint8_t byte) {
    return static_cast<char>(0xC0 | byte >> 6);
}
char trailByte(std::uint8_t byte) {
    return static_cast<char>(0x80 | (byte & 0x3F));
}

} // namespace

std::string decode(ByteView bytes) {
    // Sized once and filled by index: opening a bank decodes some 30,000 names, and appending character
    // by character made this the most expensive step of it.
    const auto high =
        std::count_if(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte >= 0x80; });
    std::string text(bytes.size() + static_cast<std::size_t>(high), '\0');
    std::size_t position = 0;
    for (std::uint8_t byte : bytes) {
        if (byte < 0x80) {
            text[position++] = static_cast<char>(byte);
        } else {
            text[position++] = leadByte(byte);
            text[position++] = trailByte(byte);
        }
    }
    return text;
}

std::optional<Bytes> encode(std::string_view utf8) {
    // ICU turns malformed UTF-8 into U+FFFD, which is outside Latin-1 and so refused below.
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(text.length()));
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        if (c > 0xFF) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(c));
        i += U16_LENGTH(c);
    }
    return bytes;
}

std::string decodeField(ByteView field) {
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    return decode(field.first(static_cast<std::size_t>(end - field.begin())));
}

namespace {

// The name's bytes: up to the first zero byte, without leading and trailing spaces. Within Latin-1 the
// tab, the space and the no-break space (0xA0) are exactly the characters that trimmedSpaces removes, so
// the trim can run on the bytes: names are decoded by the ten thousand when a bank is opened.
ByteView trimmedName(ByteView field) {
    const auto isSpace = [](std::uint8_t byte) { return byte == 0x09 || byte == 0x20 || byte == 0xA0; };
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    auto first = field.begin();
    auto last = end;
    while (first != last && isSpace(*first)) {
        ++first;
    }
    while (last != first && isSpace(*(last - 1))) {
        --last;
    }
    return ByteView(first, last);
}

} // namespace

std::string decodeName(ByteView field) {
    return decode(trimmedName(field));
}

bool nameEquals(ByteView field, std::string_view text) {
    std::size_t position = 0;
    for (std::uint8_t byte : trimmedName(field)) {
        if (byte < 0x80) {
            if (position == text.size() || text[position++] != static_cast<char>(byte)) {
                return false;
            }
        } else if (text.size() - position < 2 || text[position++] != leadByte(byte) ||
                   text[position++] != trailByte(byte)) {
            return false;
        }
    }
    return position == text.size();
}

} // namespace tessaro::Latin1
