#pragma once

#include "Services/AppLanguage.h"
#include "Tests/Support/SourceTexts.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::test {

// One text of the program that is shown or written for people, in German, with where it comes from.
struct TranslatableText {
    std::string text;   // the German text, or one example rendering of a composed text
    std::string origin; // "Tessaro/Views/SoundTile.cpp:85"
    bool composed = false;
    // For a composed text, what the program puts into each place "‹n›" (see SourceText::arguments).
    std::vector<SourceArgument> arguments;
};

// The translatable texts of the sources below each folder of `sourceFolders`: every literal at a call
// that translates, and every other literal that reads as German. A composed text (with {fmt} fields or
// Qt place markers) is listed as one example rendering. `faults` receives, one line each, the German
// fragments that are joined to other text by `+`: such a text cannot be matched by one pattern.
std::vector<TranslatableText> gatherTranslatableTexts(const std::vector<std::filesystem::path>& sourceFolders,
                                                      const std::filesystem::path& sourceRoot,
                                                      std::vector<std::string>& faults);

// One line per text of `texts` that the catalogs of `resourceFolder` leave (partly) German in `language`,
// naming the text and its origin; a composed text must be translated by a sentence pattern. With
// `orphans`, one line more per catalog entry of `language` that none of the texts uses.
std::vector<std::string> missingTranslations(const std::vector<TranslatableText>& texts,
                                             const std::filesystem::path& resourceFolder,
                                             AppLanguage language, bool orphans);

// The German pieces that the catalogs of one language translate into something else: every entry
// without argument places, and the literal parts of every sentence pattern the language has a template
// for, each of two or more words. Finding one in a text shown in that language means German got through.
class GermanPieces {
public:
    GermanPieces(const std::filesystem::path& resourceFolder, AppLanguage language);

    // The pieces `text` holds, whole words only, without those that lie inside a longer piece found.
    std::vector<std::string> foundIn(std::string_view text) const;

private:
    // Pieces by their first word.
    std::multimap<std::string, std::string, std::less<>> pieces_;
};

// A German sentence that fills a place taking a sentence of its own (an error's description, a reason):
// one that every catalog translates.
inline constexpr std::string_view kSampleSentence =
    "Die Combi-Änderung liegt außerhalb der unterstützten Timbre-Felder oder Wertebereiche.";

// The texts as the window shows them: each of `texts` with sample arguments in its places (a sentence
// where the program puts a description or a reason, each string literal the program puts there, the
// stand-in "‹n›" elsewhere), rendered into `language`. One line per rendering that still holds a German
// piece, naming the language, the origin, the rendering and the pieces.
std::vector<std::string> germanInRenderings(const std::vector<TranslatableText>& texts,
                                            const std::filesystem::path& resourceFolder, AppLanguage language);

} // namespace tessaro::test
