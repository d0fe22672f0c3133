#include "Support/Text.h"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace tessaro {

namespace {

bool isSpace(UChar32 c) {
    return c == U'\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

bool isSpaceOrLineBreak(UChar32 c) {
    return isSpace(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

template <typename Predicate>
std::string trimmed(std::string_view utf8, Predicate isTrimmed) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    int32_t start = 0;
    int32_t end = text.length();
    while (start < end && isTrimmed(text.char32At(start))) {
        start = text.moveIndex32(start, 1);
    }
    while (end > start) {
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

std::string uppercased(std::string_view utf8) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    text.toUpper(icu::Locale::getRoot());
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace tessaro
