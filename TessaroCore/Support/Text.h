#pragma once

#include <string>
#include <string_view>

namespace tessaro {

// The text without leading and trailing white space, where white space is the tab and every Unicode
// space separator (U+0020, U+00A0, U+2000…U+200A, U+3000 …). Line breaks are kept. This one rule trims
// every name the system reads or stores.
std::string trimmedSpaces(std::string_view utf8);

// Full Unicode upper-casing, independent of the user's locale.
std::string uppercased(std::string_view utf8);

} // namespace tessaro
