/*
 * Splits, checks and composes the text of KSC scripts. For reading, readScript caps the bytes, and
 * lines caps the line count and returns views into the caller's text. Splitting uses newlines
 * only, while containsLineSeparator also finds NUL and U+001C to U+001E. isBareFileName and
 * composeScript use that wider set, so such a character survives splitting but is refused in a
 * name or a composed line.
 */
#include "Samples/KSCText.h"

#include "Samples/SampleReadError.h"
#include "Support/Files.h"
#include "Support/Latin1.h"

#include <cerrno>
#include <fmt/format.h>
#include <optional>

namespace tessaro {

KSCTextError::KSCTextError(Case errorCase)
    : FileContentError("Ein Sample- oder Multisamplename lässt sich nicht unverändert in die KSC-Datei "
                       "schreiben. Nicht unterstützte Zeichen oder Zeilenumbrüche im Namen bitte prüfen."),
      case_(errorCase) {}

// The constructor's sentence with the file name in front; a change of wording belongs in both.
std::string KSCTextError::describeInFile(const std::string& fileName) const {
    return fmt::format("„{}“: Ein Sample- oder Multisamplename lässt sich nicht unverändert in die KSC-Datei "
                       "schreiben. Nicht unterstützte Zeichen oder Zeilenumbrüche im Namen bitte prüfen.",
                       fileName);
}

namespace KSCText {

namespace {

// The UTF-8 length of the newline character at `offset`, or 0 when none starts there. The multi-byte
// newlines are matched by their exact encodings (U+0085: C2 85, U+2028/9: E2 80 A8/A9), which cannot occur
// inside another character of valid UTF-8.
std::size_t newlineLength(std::string_view text, std::size_t offset) {
    // Has no bounds check: `offset` must lie inside the text, and `left` is tested before each
    // later byte is read.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[offset + i]); };
    const std::size_t left = text.size() - offset;
    if (byte(0) >= 0x0A && byte(0) <= 0x0D) {
        return 1;
    }
    if (left >= 2 && byte(0) == 0xC2 && byte(1) == 0x85) {
        return 2;
    }
    if (left >= 3 && byte(0) == 0xE2 && byte(1) == 0x80 && (byte(2) == 0xA8 || byte(2) == 0xA9)) {
        return 3;
    }
    return 0;
}

// Decodes the UTF-8 character at `offset`; invalid bytes read as U+FFFD of length 1.
char32_t decodeAt(std::string_view text, std::size_t offset, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(text[offset]);
    length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    // A continuation byte in lead position, or a character cut off by the end of the text,
    // advances by one byte so that the caller's loop moves on.
    if (length == 0 || length > text.size() - offset) {
        length = 1;
        return 0xFFFD;
    }
    // Keeps the payload bits of the lead byte. For E2 80 A8 the mask is 0x7F >> 3 = 0x0F, leaving
    // 2; the loop then makes 0x80 and 0x2028.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        c = (c << 6) | (static_cast<unsigned char>(text[offset + i]) & 0x3F);
    }
    return c;
}

} // namespace

const std::set<char32_t>& lineSeparators() {
    static const std::set<char32_t> separators{0x00, 0x0A, 0x0B, 0x0C,   0x0D,  0x1C,
                                               0x1D, 0x1E, 0x85, 0x2028, 0x2029};
    return separators;
}

bool containsLineSeparator(std::string_view utf8) {
    const std::set<char32_t>& separators = lineSeparators();
    for (std::size_t offset = 0; offset < utf8.size();) {
        // An ASCII byte is its own character: only the separators below 0x80 need a look.
        const auto lead = static_cast<unsigned char>(utf8[offset]);
        if (lead < 0x80) {
            // 0x1E is the highest separator in ASCII, so printable text skips the set lookup.
            if (lead <= 0x1E && separators.contains(lead)) {
                return true;
            }
            ++offset;
            continue;
        }
        std::size_t length = 0;
        if (separators.contains(decodeAt(utf8, offset, length))) {
            return true;
        }
        offset += length;
    }
    return false;
}

bool isBareFileName(std::string_view utf8) {
    return !utf8.empty() && utf8 != "." && utf8 != ".." &&
           utf8.find_first_of("/\\:") == std::string_view::npos && !containsLineSeparator(utf8);
}

Bytes readScript(const std::filesystem::path& file) {
    try {
        return readWholeFile(file, kMaximumScriptBytes);
    } catch (const FileError& error) {
        // Only excess size becomes a layout error; other failures stay FileError.
        if (error.errorNumber() == EFBIG) {
            throw inFile(SampleReadError::unsupportedLayout(), file);
        }
        throw;
    }
}

std::vector<std::string_view> lines(std::string_view utf8) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    for (std::size_t offset = 0; offset < utf8.size();) {
        const std::size_t length = newlineLength(utf8, offset);
        if (length == 0) {
            ++offset;
            continue;
        }
        // The text after this newline is a line too: with 262,143 lines stored, this one and the
        // rest would make 262,145, one over the limit.
        if (result.size() + 1 >= kMaximumScriptLines) {
            throw SampleReadError::unsupportedLayout();
        }
        result.push_back(utf8.substr(start, offset - start));
        offset += length;
        start = offset;
    }
    // Runs even when nothing is left: empty text gives one empty line, and "A" with CR LF gives
    // "A" and two empty lines.
    result.push_back(utf8.substr(start));
    return result;
}

std::vector<std::string_view> dotSeparatedFields(std::string_view text, std::size_t maximumParts) {
    std::vector<std::string_view> parts;
    // With a maximum of 2, "a.b.c" gives "a" and "b.c"; 0 or 1 gives the whole text as one part.
    while (parts.size() + 1 < maximumParts) {
        const std::size_t dot = text.find('.');
        if (dot == std::string_view::npos) {
            break;
        }
        parts.push_back(text.substr(0, dot));
        text.remove_prefix(dot + 1);
    }
    parts.push_back(text);
    return parts;
}

Bytes composeScript(const std::vector<std::string>& lines) {
    Bytes script;
    for (const std::string& line : lines) {
        // CR and LF exist in ISO Latin-1, so the encoding step cannot be relied on to refuse them;
        // inside a line they would split it when read back.
        if (containsLineSeparator(line)) {
            throw KSCTextError::unsupportedText();
        }
        const std::optional<Bytes> encoded = Latin1::encode(line);
        if (!encoded) {
            throw KSCTextError::unsupportedText();
        }
        script.insert(script.end(), encoded->begin(), encoded->end());
        script.push_back('\r');
        script.push_back('\n');
    }
    return script;
}

} // namespace KSCText

} // namespace tessaro
