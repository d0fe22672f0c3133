#pragma once

#include "Support/Bytes.h"
#include "Support/Error.h"

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// A name or text cannot be placed into a KSC line unchanged. Once a reader names the script it was
// building (FileContentError), the sentence begins with that script's name.
class KSCTextError : public FileContentError {
public:
    enum class Case { unsupportedText };

    static KSCTextError unsupportedText() { return KSCTextError(Case::unsupportedText); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const KSCTextError& other) const noexcept { return case_ == other.case_; }

protected:
    std::string describeInFile(const std::string& fileName) const override;

private:
    explicit KSCTextError(Case errorCase);

    Case case_;
};

// The text rules of KSC load scripts, shared by every reader and writer of them.
namespace KSCText {

// Load scripts are short texts; these bound what reading a damaged or hostile one may cost. A bank of the
// instrument lists a few ten thousand files at most, each on one line of a few dozen characters, and a
// script with CR LF line ends splits into twice its line count.
inline constexpr std::size_t kMaximumScriptBytes = 8 * 1024 * 1024;
inline constexpr std::size_t kMaximumScriptLines = 262'144;

// How a bank script lists a multisample or sample of its bank: the prefix, then the file's name.
inline constexpr std::string_view kUserEntryPrefix = "#>User.0.2.";

// The characters no KSC line may hold: the newline set (LF, VT, FF, CR, NEL, U+2028, U+2029) plus NUL and
// U+001C–U+001E.
const std::set<char32_t>& lineSeparators();

// True when the UTF-8 text holds a character of lineSeparators().
bool containsLineSeparator(std::string_view utf8);

// Whether a name listed in a bank script names a file of the bank folder itself: not empty, not "." or
// "..", and free of "/", "\", ":" and of every character of lineSeparators() (a NUL would cut the path
// short where the operating system reads it).
bool isBareFileName(std::string_view utf8);

// The bytes of a script file, at most kMaximumScriptBytes. Throws SampleReadError::unsupportedLayout naming
// the file for a larger file and FileError when it cannot be read.
Bytes readScript(const std::filesystem::path& file);

// The lines of UTF-8 text, split at every character of the newline set, so a CR LF pair also yields an
// empty line. The views point into `utf8`. Throws SampleReadError::unsupportedLayout when the text holds
// more than kMaximumScriptLines lines.
std::vector<std::string_view> lines(std::string_view utf8);

// The text split at "." into at most `maximumParts` parts (at least one), left to right; empty parts
// count and the last part keeps any further dots. The views point into `text`.
std::vector<std::string_view> dotSeparatedFields(std::string_view text, std::size_t maximumParts);

// A script the system composes: the lines joined with CR LF, one more CR LF at the end, in ISO Latin-1.
// Throws KSCTextError::unsupportedText, before anything is returned, when a line holds a character of
// lineSeparators() or one outside ISO Latin-1.
Bytes composeScript(const std::vector<std::string>& lines);

} // namespace KSCText

} // namespace tessaro
