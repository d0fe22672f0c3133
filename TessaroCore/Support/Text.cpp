#include "Support/Text.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

namespace tessaro {

namespace {

bool isSpace(UChar32 c) { return c == U'\t' || u_charType(c) == U_SPACE_SEPARATOR; }

} // namespace

std::string trimmedSpaces(std::string_view utf8) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    int32_t start = 0;
    int32_t end = text.length();
    while (start < end && isSpace(text.char32At(start))) {
        start = text.moveIndex32(start, 1);
    }
    while (end > start) {
        const int32_t previous = text.moveIndex32(end, -1);
        if (!isSpace(text.char32At(previous))) {
            break;
        }
        end = previous;
    }
    std::string result;
    text.tempSubStringBetween(start, end).toUTF8String(result);
    return result;
}

std::string uppercased(std::string_view utf8) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    text.toUpper(icu::Locale::getRoot());
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace tessaro
