#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// The text without leading and trailing white space, where white space is the tab and every Unicode
// space separator (U+0020, U+00A0, U+2000…U+200A, U+3000 …). Line breaks are kept. This one rule trims
// every name the system reads or stores.
std::string trimmedSpaces(std::string_view utf8);

// The text without leading and trailing white space and line breaks (LF, VT, FF, CR, NEL, U+2028,
// U+2029) in any mix: the rule for names that must not be blank, such as set-list names.
std::string trimmedWhitespaceAndNewlines(std::string_view utf8);

// The number of user-perceived characters (grapheme clusters); absent when ICU cannot segment text.
std::optional<std::size_t> characterCount(std::string_view utf8);

// The text cut after its first `count` user-perceived characters; shorter text comes back whole. Should
// ICU be unable to segment the text, it comes back as given.
std::string leadingCharacters(std::string_view utf8, std::size_t count);

// A name as a message shows it: whole up to kShownNameCharacters user-perceived characters, else its first
// ones followed by "…", so that a name thousands of characters long does not bury the sentence around it.
inline constexpr std::size_t kShownNameCharacters = 64;
std::string shownName(std::string_view name);

// Full Unicode upper-casing, independent of the user's locale.
std::string uppercased(std::string_view utf8);

// Full Unicode lower-casing, independent of the user's locale.
std::string lowercased(std::string_view utf8);

// Full Unicode lower-casing by the rules of `locale` (an ICU locale id such as "tr"), as a search field in
// the user's language compares: in Turkish "I" lower-cases to "ı".
std::string lowercased(std::string_view utf8, const std::string& locale);

// Full Unicode case folding, the same in every language: "INIT", "Init" and "init" fold alike even for a
// Turkish user, and "ß" folds as "ss". For comparing texts without regard to case.
std::string caseFolded(std::string_view utf8);

// Whether `text` contains `part` with both case-folded (caseFolded). An empty part is always contained.
bool containsIgnoringCase(std::string_view text, std::string_view part);

// The text in canonical composition (NFC), so that canonically equivalent spellings (a precomposed "é"
// and "e" with a combining acute) become the same bytes. Absent when the bytes are not well-formed UTF-8
// (surrogates and overlong forms included). Should ICU be unable to normalise, the text comes back as
// given.
std::optional<std::string> canonicallyComposed(std::string_view utf8);

// Whether canonicallyComposed() gives `utf8` back unchanged: ASCII, or well-formed UTF-8 already in
// canonical composition. Told without copying the text.
bool isCanonicallyComposed(std::string_view utf8);

// Every piece of `text` between occurrences of `separator` (not empty), empty pieces kept: n separators
// give n + 1 pieces, "" gives one empty piece. The pieces point into `text`.
std::vector<std::string_view> splitKeepingEmpty(std::string_view text, std::string_view separator);

// The pieces of `text` between occurrences of `separator` with empty pieces left out, as the pieces of an
// address like "bank/multisample/stereo/12" are read. The pieces point into `text`.
std::vector<std::string_view> nonEmptyPieces(std::string_view text, char separator);

// The decimal number the whole text spells, or nothing for an empty text, a sign, any other character or
// a number beyond 64 bits.
std::optional<std::int64_t> decimalNumber(std::string_view text);

} // namespace tessaro
