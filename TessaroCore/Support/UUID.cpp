#include "Support/UUID.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <openssl/rand.h>
#include <pthread.h>
#include <stdexcept>

namespace tessaro {

namespace {

#if !defined(__SSE2__)
// Each character's digit value, −1 for a character that is no hex digit. Looked up rather than tested:
// digits and letters follow each other at random in an id, and every wrong guess of a branch costs more
// than the lookup.
constexpr std::array<std::int8_t, 256> kHexValues = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (int digit = 0; digit < 10; ++digit) {
        values['0' + digit] = static_cast<std::int8_t>(digit);
    }
    for (int letter = 0; letter < 6; ++letter) {
        values['a' + letter] = static_cast<std::int8_t>(10 + letter);
        values['A' + letter] = static_cast<std::int8_t>(10 + letter);
    }
    return values;
}();

int hexValue(char c) {
    return kHexValues[static_cast<unsigned char>(c)];
}
#endif

// Counts the forks this process made: a child must never hand out the bytes its parent still holds.
std::atomic<std::uint64_t> forkGeneration{0};

void noteFork() noexcept {
    forkGeneration.fetch_add(1, std::memory_order_relaxed);
}

// Bytes of the secure random source, drawn a block at a time. One call of the source costs microseconds
// whatever it returns (it checks for forks and takes locks), and operations such as the usage index make
// tens of thousands of identifiers; handing out a block's bytes one identifier at a time keeps every
// identifier as random while paying that cost once per 256 of them. Each block is used by one thread only
// and dropped in a forked child.
void takeRandomBytes(UUID::Value& value) {
    constexpr std::size_t kBlockBytes = 4096;
    struct Block {
        std::array<std::uint8_t, kBlockBytes> bytes{};
        std::size_t used = kBlockBytes; // empty until first filled
        std::uint64_t generation = 0;
    };
    static const bool registered = [] {
        ::pthread_atfork(nullptr, nullptr, noteFork);
        return true;
    }();
    (void)registered;
    thread_local Block block;
    const std::uint64_t generation = forkGeneration.load(std::memory_order_relaxed);
    if (block.used + value.size() > block.bytes.size() || block.generation != generation) {
        if (RAND_bytes(block.bytes.data(), static_cast<int>(block.bytes.size())) != 1) {
            throw std::runtime_error("the system's random source failed");
        }
        block.used = 0;
        block.generation = generation;
    }
    std::memcpy(value.data(), block.bytes.data() + block.used, value.size());
    block.used += value.size();
}

} // namespace

UUID UUID::random() {
    Value value{};
    takeRandomBytes(value);
    value[6] = static_cast<std::uint8_t>((value[6] & 0x0F) | 0x40);
    value[8] = static_cast<std::uint8_t>((value[8] & 0x3F) | 0x80);
    return UUID(value);
}

std::optional<UUID> UUID::fromString(std::string_view text) {
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
        return std::nullopt;
    }
    Value value{};
#if defined(__SSE2__)
    // Ids are read by the ten thousand when a document loads: the 32 digits, put side by side, are
    // checked and turned into bytes sixteen characters at a time.
    char digits[32];
    std::memcpy(digits, text.data(), 8);
    std::memcpy(digits + 8, text.data() + 9, 4);
    std::memcpy(digits + 12, text.data() + 14, 4);
    std::memcpy(digits + 16, text.data() + 19, 4);
    std::memcpy(digits + 20, text.data() + 24, 12);
    const __m128i zeroDigit = _mm_set1_epi8('0');
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i lowerCase = _mm_set1_epi8(0x20);
    const __m128i letterA = _mm_set1_epi8('a');
    const __m128i five = _mm_set1_epi8(5);
    const __m128i ten = _mm_set1_epi8(10);
    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    __m128i invalid = _mm_setzero_si128();
    __m128i packed[2];
    for (std::size_t half = 0; half < 2; ++half) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits + 16 * half));
        // Unsigned "at most" as a minimum that leaves the value unchanged; bytes below '0' or 'a' wrap
        // around to large values.
        const __m128i decimal = _mm_sub_epi8(chars, zeroDigit);
        const __m128i isDecimal = _mm_cmpeq_epi8(_mm_min_epu8(decimal, nine), decimal);
        // Only 'A'–'F' and 'a'–'f' become 'a'–'f' with the case bit set.
        const __m128i letter = _mm_sub_epi8(_mm_or_si128(chars, lowerCase), letterA);
        const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, five), letter);
        invalid =
            _mm_or_si128(invalid, _mm_andnot_si128(_mm_or_si128(isDecimal, isLetter), _mm_set1_epi8(-1)));
        const __m128i nibbles = _mm_or_si128(_mm_and_si128(isDecimal, decimal),
                                             _mm_andnot_si128(isDecimal, _mm_add_epi8(letter, ten)));
        // Each 16-bit lane holds a byte's two digits, the first (high) one in its low half.
        packed[half] =
            _mm_or_si128(_mm_slli_epi16(_mm_and_si128(nibbles, lowByte), 4), _mm_srli_epi16(nibbles, 8));
    }
    if (_mm_movemask_epi8(invalid) != 0) {
        return std::nullopt;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(value.data()), _mm_packus_epi16(packed[0], packed[1]));
#else
    static constexpr std::array<std::uint8_t, 16> kDigitPositions = {0,  2,  4,  6,  9,  11, 14, 16,
                                                                     19, 21, 24, 26, 28, 30, 32, 34};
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
#endif
    return UUID(value);
}

void UUID::writeText(char* out) const noexcept {
#if defined(__SSE2__)
    // Sixteen bytes to 32 digits at once: each nibble in a byte of its own, ten and more moved up to the
    // letters, then laid out around the four hyphens.
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value_.data()));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble);
    const __m128i low = _mm_and_si128(bytes, nibble);
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i letterStep = _mm_set1_epi8('A' - '0' - 10);
    const __m128i zeroDigit = _mm_set1_epi8('0');
    char digits[32];
    const __m128i halves[2] = {_mm_unpacklo_epi8(high, low), _mm_unpackhi_epi8(high, low)};
    for (std::size_t half = 0; half < 2; ++half) {
        const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(halves[half], nine), letterStep);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(digits + 16 * half),
                         _mm_add_epi8(_mm_add_epi8(halves[half], zeroDigit), letters));
    }
    std::memcpy(out, digits, 8);
    std::memcpy(out + 9, digits + 8, 4);
    std::memcpy(out + 14, digits + 12, 4);
    std::memcpy(out + 19, digits + 16, 4);
    std::memcpy(out + 24, digits + 20, 12);
#else
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::size_t at = 0;
    for (std::size_t i = 0; i < value_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            ++at;
        }
        out[at++] = kDigits[value_[i] >> 4];
        out[at++] = kDigits[value_[i] & 0x0F];
    }
#endif
    out[8] = '-';
    out[13] = '-';
    out[18] = '-';
    out[23] = '-';
}

std::string UUID::toString() const {
    std::string text(kTextSize, '-');
    writeText(text.data());
    return text;
}

} // namespace tessaro
