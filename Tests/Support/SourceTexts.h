#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::test {

// What the program puts into one argument place of a composed text: the expression as written (tokens
// joined by blanks, string literals in quotes) and the values of the string literals within it.
struct SourceArgument {
    std::string expression;
    std::vector<std::string> literals;
};

// One string literal of a C++ source file as the program sees it: escapes decoded, literals that follow
// each other (`"a" "b"`) joined into one.
struct SourceText {
    std::string text;
    std::filesystem::path file;
    int line = 0;
    // The literal is an argument, at any depth, of a call that translates: `localized(…)`,
    // `AppLocalization::text(…)`, `AppLocalization::document(…)`.
    bool atTranslationCall = false;
    // The literal is joined to something else by `+` or `+=` (a wrapping `QStringLiteral(…)` or
    // `std::string_view(…)` looked through), so it is only a fragment of the text that is shown.
    bool glued = false;
    // For a composed text, what fills each of its argument places, in the order the places appear in the
    // text: the `.arg(…)` calls after a Qt text, the further arguments of `fmt::format(…)`. Empty when
    // the text is filled elsewhere (kept in a variable first, say).
    std::vector<SourceArgument> arguments;
};

// Every string literal of the ".h" and ".cpp" files below `folder`, in file order, comments skipped. The
// two literals of a `localizedInContext(…)` call come as one text at a translation call: their catalog key
// (AppLocalization::contextualText).
std::vector<SourceText> scanSourceTexts(const std::filesystem::path& folder);

// Whether `text` reads as German words for people: an umlaut or ß, German quotation marks, or one of the
// common German words of the interface. Keys, file names, chunk tags and English program messages do not.
bool looksGerman(std::string_view text);

// Whether `text` holds an argument place: a {fmt} field ("{}", "{:03d}") or a Qt place marker ("%1").
bool isTemplate(std::string_view text);

// `text` with each argument place replaced by "‹n›", n counting from 0 in order of appearance: one
// example rendering of a composed text, with arguments that no catalog can hold.
std::string exampleRendering(std::string_view text);

// Whether `piece` is one of the stand-in arguments exampleRendering puts in.
bool isExampleArgument(std::string_view piece);

} // namespace tessaro::test
