/*
 * Trims, counts, cuts, case-maps, normalises and splits UTF-8 text. Work that depends on Unicode
 * goes through ICU, mostly by way of a UTF-16 UnicodeString and back, and several functions answer
 * plain ASCII first without that detour. ICU's failures are not thrown: counting yields nullopt,
 * while cutting and composing give the text back as it is. The splitting functions return views
 * into the caller's text, which must outlive them; the other text results are strings of their
 * own.
 */
#include "Support/Text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace tessaro {

namespace {

// U8_NEXT moves the offset past one sequence and sets a negative code point for an ill-formed one.
// Offsets are 32-bit, so callers rule out longer texts first.
bool isWellFormedUTF8(std::string_view utf8) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto length = static_cast<std::int32_t>(utf8.size());
    std::int32_t offset = 0;
    while (offset < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        if (c < 0) {
            return false;
        }
    }
    return true;
}

bool isASCII(std::string_view text) {
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass
    // as below 0x80.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Tab is named on its own because Unicode classes it as a control character, not as a space
// separator; a no-break space (U+00A0) does count.
bool isSpace(UChar32 c) {
    return c == U'\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

// 0x0A to 0x0D covers line feed, vertical tab, form feed and carriage return. U+2028 and U+2029
// have categories of their own, so isSpace() misses them.
bool isSpaceOrLineBreak(UChar32 c) {
    return isSpace(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

template <typename Predicate>
std::string trimmed(std::string_view utf8, Predicate isTrimmed) {
    // Each ASCII byte is its own code point: the bytes are trimmed as they are. Names of a whole bank are
    // trimmed one by one, and converting each to UTF-16 and back cost more than the rest of the check.
    if (isASCII(utf8)) {
        std::size_t start = 0;
        std::size_t end = utf8.size();
        while (start < end && isTrimmed(static_cast<UChar32>(utf8[start]))) {
            ++start;
        }
        while (end > start && isTrimmed(static_cast<UChar32>(utf8[end - 1]))) {
            --end;
        }
        return std::string(utf8.substr(start, end - start));
    }
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    int32_t start = 0;
    int32_t end = text.length();
    // Indices count UTF-16 units, but moveIndex32 steps by whole code points, so a surrogate pair
    // is never split.
    while (start < end && isTrimmed(text.char32At(start))) {
        start = text.moveIndex32(start, 1);
    }
    while (end > start) {
        // The end is exclusive, so the code point to test is the one before it. A text of nothing
        // but trimmed characters already has start equal to end and skips this loop.
        const int32_t previous = text.moveIndex32(end, -1);
        if (!isTrimmed(text.char32At(previous))) {
            break;
        }
        end = previous;
    }
    std::string result;
    text.tempSubStringBetween(start, end).toUTF8String(result);
    return result;
}

} // namespace

std::string trimmedSpaces(std::string_view utf8) {
    return trimmed(utf8, isSpace);
}

std::string trimmedWhitespaceAndNewlines(std::string_view utf8) {
    return trimmed(utf8, isSpaceOrLineBreak);
}

// Counts what a reader sees as one character: "e" followed by U+0301 is two code points but counts
// as 1. The root locale keeps the count independent of the user's settings.
std::optional<std::size_t> characterCount(std::string_view utf8) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !iterator) {
        return std::nullopt;
    }
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    iterator->setText(text);
    std::size_t characters = 0;
    iterator->first();
    while (iterator->next() != icu::BreakIterator::DONE) {
        ++characters;
    }
    return characters;
}

std::string shownName(std::string_view name) {
    // No character takes less than one byte, so a name of no more bytes than that is short enough.
    if (name.size() <= kShownNameCharacters) {
        return std::string(name);
    }
    std::string shown = leadingCharacters(name, kShownNameCharacters);
    // A shorter result means something was cut off. When the name fits, or ICU is unavailable,
    // leadingCharacters() returns it whole and no ellipsis is added. The ellipsis comes on top of
    // the counted characters.
    if (shown.size() < name.size()) {
        shown.append("…");
    }
    return shown;
}

std::string leadingCharacters(std::string_view utf8, std::size_t count) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !iterator) {
        return std::string(utf8);
    }
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    iterator->setText(text);
    // The end only moves to boundaries the iterator reports, so a combined character is never cut
    // in half. For "abc" and a count of 2 it goes 0, 1, 2 and "ab" is returned; a count of 0
    // leaves it at 0 and gives an empty string.
    std::int32_t end = iterator->first();
    for (std::size_t taken = 0; taken < count; ++taken) {
        const std::int32_t next = iterator->next();
        if (next == icu::BreakIterator::DONE) {
            return std::string(utf8);
        }
        end = next;
    }
    std::string result;
    text.tempSubStringBetween(0, end).toUTF8String(result);
    return result;
}

std::string uppercased(std::string_view utf8) {
    // Plain ASCII, the usual case (file extensions, names), maps only a–z, as the full mapping does it.
    if (std::ranges::none_of(utf8,
                             [](char character) { return static_cast<unsigned char>(character) > 0x7F; })) {
        std::string result(utf8);
        for (char& character : result) {
            if (character >= 'a' && character <= 'z') {
                character = static_cast<char>(character - 'a' + 'A');
            }
        }
        return result;
    }
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    // The full mapping can change the length, as "ß" becomes "SS", so callers cannot reuse byte
    // offsets of the input.
    text.toUpper(icu::Locale::getRoot());
    std::string result;
    text.toUTF8String(result);
    return result;
}

namespace {

// The locale decides special cases: under Turkish rules "I" becomes a dotless "ı", under the root
// locale "i".
std::string lowercasedBy(std::string_view utf8, const icu::Locale& rules) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    text.toLower(rules);
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace

std::string lowercased(std::string_view utf8) {
    return lowercasedBy(utf8, icu::Locale::getRoot());
}

std::string lowercased(std::string_view utf8, const std::string& locale) {
    return lowercasedBy(utf8, icu::Locale(locale.c_str()));
}

// Folding is for comparing, not for showing: "ß" becomes "ss", so "Straße" and "STRASSE" fold to
// the same text.
std::string caseFolded(std::string_view utf8) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    text.foldCase(U_FOLD_CASE_DEFAULT);
    std::string result;
    text.toUTF8String(result);
    return result;
}

bool containsIgnoringCase(std::string_view text, std::string_view part) {
    if (part.empty()) {
        return true;
    }
    // Both sides are folded but not normalised, so a composed "é" does not match "e" followed by
    // U+0301.
    return caseFolded(text).find(caseFolded(part)) != std::string::npos;
}

std::optional<std::string> canonicallyComposed(std::string_view utf8) {
    // ASCII is its own composition; most file names are, and they skip ICU entirely.
    if (isASCII(utf8)) {
        return std::string(utf8);
    }
    // The size is tested first because isWellFormedUTF8() narrows it to 32 bits.
    if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) ||
        !isWellFormedUTF8(utf8)) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // The order counts: nfc is used only once its lookup has succeeded, and the last test reads
    // the status that isNormalizedUTF8() has just set. In all three cases the text is returned
    // unchanged.
    if (U_FAILURE(status) || nfc->isNormalizedUTF8(utf8, status) || U_FAILURE(status)) {
        return std::string(utf8);
    }
    std::string result;
    icu::StringByteSink<std::string> sink(&result);
    // "e" followed by U+0301, three bytes, comes out as the two bytes of "é".
    nfc->normalizeUTF8(0, utf8, sink, nullptr, status);
    if (U_FAILURE(status)) {
        return std::string(utf8);
    }
    return result;
}

bool isCanonicallyComposed(std::string_view utf8) {
    if (isASCII(utf8)) {
        return true;
    }
    // False here matches the nullopt of canonicallyComposed() for the same texts.
    if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) ||
        !isWellFormedUTF8(utf8)) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // Without ICU's data, canonicallyComposed() gives every well-formed text back as it is.
    return U_FAILURE(status) || nfc->isNormalizedUTF8(utf8, status) || U_FAILURE(status);
}

// Gives one piece more than there are separators: "a,,b" yields "a", "" and "b", and an empty text
// yields one empty piece. The separator must not be empty, since the search moves on by its
// length.
std::vector<std::string_view> splitKeepingEmpty(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t found = text.find(separator); found != std::string_view::npos;
         found = text.find(separator, start)) {
        pieces.push_back(text.substr(start, found - start));
        start = found + separator.size();
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

std::vector<std::string_view> nonEmptyPieces(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        const std::size_t found = text.find(separator);
        // Zero means an empty piece, which is dropped. When no separator is left, found is npos
        // and substr takes the whole rest, so "a,,b" yields "a" and "b".
        if (found != 0) {
            pieces.push_back(text.substr(0, found));
        }
        text = found == std::string_view::npos ? std::string_view() : text.substr(found + 1);
    }
    return pieces;
}

std::optional<std::int64_t> decimalNumber(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts neither leading spaces nor "+", and reports overflow as an error. The end
    // must be reached too, so "12a" is refused, as is "-0" for its sign; "007" gives 7.
    if (text.empty() || text.front() == '-' || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace tessaro
