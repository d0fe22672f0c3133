#pragma once

#include "Services/AppLanguage.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tessaro::test {

// One text of the program that is shown or written for people, in German, with where it comes from.
struct TranslatableText {
    std::string text;   // the German text, or one example rendering of a composed text
    std::string origin; // "Tessaro/Views/SoundTile.cpp:85"
    bool composed = false;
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

} // namespace tessaro::test
