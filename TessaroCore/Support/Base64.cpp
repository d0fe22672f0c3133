#include "Support/Base64.h"

#include <array>
#include <cstdint>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__)

// 32 characters at a time with AVX2, after the method of Muła and Lemire ("Faster Base64 Encoding and
// Decoding using AVX2 Instructions", 2018): two nibble lookups whose AND is zero exactly for characters of
// the alphabet, a third lookup for the offset that turns each character into its six bits, and two
// multiply-adds that pack four six-bit values into three bytes. Returns the groups decoded, which stops
// short of `groups` at the first block holding a character outside the alphabet (the caller's own loop
// then reads that block and finds it). Writes 32 bytes for every 24 it decodes: it stops while eight bytes
// of room remain after the last block.
__attribute__((target("avx2"))) std::size_t decodeBlocksAVX2(const unsigned char* in, std::size_t groups,
                                                             unsigned char* out) {
    const __m256i lowCheck = _mm256_setr_epi8(
        0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A, 0x15,
        0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i highCheck = _mm256_setr_epi8(
        0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
        0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i offsets = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16,
                                             19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i slash = _mm256_set1_epi8('/');
    const __m256i pairWeights = _mm256_set1_epi32(0x01400140);
    const __m256i quadWeights = _mm256_set1_epi32(0x00011000);
    const __m256i byteOrder = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1,
                                               0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i laneOrder = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);

    std::size_t done = 0;
    // Eight groups per block, and room for the block's 32-byte store: eleven groups of output ahead.
    while (done + 11 <= groups) {
        const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * done));
        const __m256i high = _mm256_and_si256(_mm256_srli_epi32(text, 4), nibble);
        const __m256i low = _mm256_and_si256(text, nibble);
        if (!_mm256_testz_si256(_mm256_shuffle_epi8(lowCheck, low), _mm256_shuffle_epi8(highCheck, high))) {
            break;
        }
        const __m256i shift =
            _mm256_shuffle_epi8(offsets, _mm256_add_epi8(_mm256_cmpeq_epi8(text, slash), high));
        const __m256i values = _mm256_add_epi8(text, shift);
        const __m256i pairs = _mm256_maddubs_epi16(values, pairWeights);
        const __m256i quads = _mm256_madd_epi16(pairs, quadWeights);
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(quads, byteOrder), laneOrder);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 3 * done), packed);
        done += 8;
    }
    return done;
}

// 24 bytes to 32 characters at a time with AVX2, after the same authors' encoder: each lane takes 12
// bytes, a shuffle puts each group's bytes so that two multiplies move its four six-bit values into four
// bytes, and a saturating subtraction with one comparison picks, per value, the offset that turns it
// into its character. Returns the groups encoded; reads four bytes past the last block it encodes, so it
// stops while more than that remain.
__attribute__((target("avx2"))) std::size_t encodeBlocksAVX2(const unsigned char* in, std::size_t groups,
                                                             char* out) {
    const __m256i groupOrder = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10, 1, 0, 2, 1,
                                                4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m256i firstAndThird = _mm256_set1_epi32(0x0FC0FC00);
    const __m256i firstAndThirdShift = _mm256_set1_epi32(0x04000040);
    const __m256i secondAndFourth = _mm256_set1_epi32(0x003F03F0);
    const __m256i secondAndFourthShift = _mm256_set1_epi32(0x01000010);
    // By class: 0 for "a"–"z" (values 26–51), 1–10 for the digits, 11 for "+", 12 for "/", 13 for "A"–"Z".
    const __m256i classOffsets = _mm256_setr_epi8(
        'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
        '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0, 'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
        '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    const __m256i lastLower = _mm256_set1_epi8(51);
    const __m256i upperBound = _mm256_set1_epi8(26);
    const __m256i upperClass = _mm256_set1_epi8(13);

    std::size_t done = 0;
    // Eight groups per block; the upper lane's load reaches four bytes past the block.
    while (3 * (done + 8) + 4 <= 3 * groups) {
        const unsigned char* block = in + 3 * done;
        const __m256i bytes = _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 12)),
                                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(block)));
        const __m256i ordered = _mm256_shuffle_epi8(bytes, groupOrder);
        const __m256i outer =
            _mm256_mulhi_epu16(_mm256_and_si256(ordered, firstAndThird), firstAndThirdShift);
        const __m256i inner =
            _mm256_mullo_epi16(_mm256_and_si256(ordered, secondAndFourth), secondAndFourthShift);
        const __m256i values = _mm256_or_si256(outer, inner);
        __m256i classes = _mm256_subs_epu8(values, lastLower);
        classes =
            _mm256_or_si256(classes, _mm256_and_si256(_mm256_cmpgt_epi8(upperBound, values), upperClass));
        const __m256i text = _mm256_add_epi8(_mm256_shuffle_epi8(classOffsets, classes), values);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * done), text);
        done += 8;
    }
    return done;
}

bool hasAVX2() noexcept {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

#endif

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
    std::size_t index = 0;
#if defined(__x86_64__)
    if (hasAVX2()) {
        index = encodeBlocksAVX2(in, whole, text);
        in += 3 * index;
        text += 4 * index;
    }
#endif
    for (; index < whole; ++index, in += 3, text += 4) {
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
        const std::uint32_t value =
            (std::uint32_t{in[0]} << 16) | (rest == 2 ? std::uint32_t{in[1]} << 8 : 0u);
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
    std::size_t index = 0;
#if defined(__x86_64__)
    if (hasAVX2()) {
        index = decodeBlocksAVX2(in, full, out);
        in += 4 * index;
        out += 3 * index;
    }
#endif
    for (; index < full; ++index, in += 4, out += 3) {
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
