#include "Support/Latin1.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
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

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080;

std::uint64_t eightBytes(const std::uint8_t* bytes) {
    std::uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// How many of the bytes are 0x80 or above, eight at a time: each byte's top bit moved to its lowest bit,
// then the eight bits added into the top byte by one multiplication.
std::size_t highBytes(ByteView bytes) {
    std::size_t count = 0;
    std::size_t position = 0;
    for (; bytes.size() - position >= sizeof(std::uint64_t); position += sizeof(std::uint64_t)) {
        count += ((eightBytes(bytes.data() + position) & kHighBits) >> 7) * 0x0101010101010101 >> 56;
    }
    for (; position < bytes.size(); ++position) {
        count += bytes[position] >> 7;
    }
    return count;
}

} // namespace

namespace {

// Writes the UTF-8 text of `bytes`, of which `high` are 0x80 or above, to `out` and returns its size,
// bytes.size() + high. Opening a bank decodes some 40,000 names and comments, so most of the text is copied
// eight bytes at a time: only words that hold a character from 0x80 on are taken byte by byte.
std::size_t decodeInto(ByteView bytes, std::size_t high, char* out) {
    if (high == 0) {
        if (!bytes.empty()) {
            std::memcpy(out, bytes.data(), bytes.size());
        }
        return bytes.size();
    }
    char* const start = out;
    const auto put = [&out](std::uint8_t byte) {
        if (byte < 0x80) {
            *out++ = static_cast<char>(byte);
        } else {
            *out++ = leadByte(byte);
            *out++ = trailByte(byte);
        }
    };
    std::size_t position = 0;
    for (; bytes.size() - position >= sizeof(std::uint64_t); position += sizeof(std::uint64_t)) {
        if ((eightBytes(bytes.data() + position) & kHighBits) == 0) {
            std::memcpy(out, bytes.data() + position, sizeof(std::uint64_t));
            out += sizeof(std::uint64_t);
            continue;
        }
        for (std::size_t i = 0; i < sizeof(std::uint64_t); ++i) {
            put(bytes[position + i]);
        }
    }
    for (; position < bytes.size(); ++position) {
        put(bytes[position]);
    }
    return static_cast<std::size_t>(out - start);
}

} // namespace

std::string decode(ByteView bytes) {
    const std::size_t high = highBytes(bytes);
    if (high == 0) {
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    std::string text(bytes.size() + high, '\0');
    decodeInto(bytes, high, text.data());
    return text;
}

std::optional<Bytes> encode(std::string_view utf8) {
    // ASCII, the usual case (a load script's thousands of entry lines), is its own Latin-1.
    const ByteView ascii(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size());
    if (highBytes(ascii) == 0) {
        return Bytes(ascii.begin(), ascii.end());
    }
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

namespace {

// The bytes before the first zero byte, or the whole field: found by memchr, since a slot's comment field
// alone is 512 bytes and every slot of a bank is decoded when it is opened.
ByteView beforeZero(ByteView field) {
    const void* zero = field.empty() ? nullptr : std::memchr(field.data(), 0, field.size());
    return zero == nullptr
               ? field
               : field.first(static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - field.data()));
}

} // namespace

std::string decodeField(ByteView field) {
    return decode(beforeZero(field));
}

std::size_t decodeFieldTo(ByteView field, char* out) {
    // Comments of up to 512 bytes are decoded by the thousand when a bank is opened, so each block of 16
    // bytes is looked at once: a block that holds neither the zero byte that ends the text nor a character
    // from 0x80 on is its own text and copied whole; in the block that holds the end, only what lies before
    // it is kept; only a block with such a character before the end is taken byte by byte. (Searching,
    // counting and copying the rest of the field in three passes from the first such character on took as
    // long as all the slots' other fields.)
    char* const start = out;
    const auto put = [&out](std::uint8_t byte) {
        if (byte < 0x80) {
            *out++ = static_cast<char>(byte);
        } else {
            *out++ = leadByte(byte);
            *out++ = trailByte(byte);
        }
    };
    std::size_t position = 0;
#if defined(__SSE2__)
    constexpr std::size_t kBlockBytes = sizeof(__m128i);
    const __m128i zero = _mm_setzero_si128();
    for (; field.size() - position >= kBlockBytes; position += kBlockBytes) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(field.data() + position));
        const unsigned zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, zero)));
        const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(block));
        // The room holds twice the field: the text so far takes at most twice the bytes read so far, so a
        // whole block still fits behind it.
        if ((zeros | high) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
            out += kBlockBytes;
            continue;
        }
        const unsigned ended = zeros == 0 ? kBlockBytes : static_cast<unsigned>(__builtin_ctz(zeros));
        if ((high & ((1U << ended) - 1)) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
            return static_cast<std::size_t>(out - start) + ended;
        }
        for (unsigned i = 0; i < ended; ++i) {
            put(field[position + i]);
        }
        if (ended < kBlockBytes) {
            return static_cast<std::size_t>(out - start);
        }
    }
#endif
    for (; position < field.size() && field[position] != 0; ++position) {
        put(field[position]);
    }
    return static_cast<std::size_t>(out - start);
}

namespace {

// The name's bytes: up to the first zero byte, without leading and trailing spaces. Within Latin-1 the
// tab, the space and the no-break space (0xA0) are exactly the characters that trimmedSpaces removes, so
// the trim can run on the bytes: names are decoded by the ten thousand when a bank is opened.
ByteView trimmedName(ByteView field) {
    const auto isSpace = [](std::uint8_t byte) { return byte == 0x09 || byte == 0x20 || byte == 0xA0; };
    const ByteView used = beforeZero(field);
    auto first = used.begin();
    auto last = used.end();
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

std::size_t decodeNameTo(ByteView field, char* out) {
    const ByteView bytes = trimmedName(field);
    return decodeInto(bytes, highBytes(bytes), out);
}

bool nameEquals(ByteView field, std::string_view text) {
    const ByteView name = trimmedName(field);
    // The decoded name is one byte longer than the field for each character from 0x80 on: a text of another
    // length differs, and an ASCII name is its own text.
    const std::size_t high = highBytes(name);
    if (text.size() != name.size() + high) {
        return false;
    }
    if (high == 0) {
        return name.empty() || std::memcmp(name.data(), text.data(), name.size()) == 0;
    }
    std::size_t position = 0;
    for (std::uint8_t byte : name) {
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
