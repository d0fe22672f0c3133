#include "Tests/Support/CatalogCoverage.h"

#include "Services/AppLocalization.h"
#include "Tests/Support/SourceTexts.h"

#include <algorithm>
#include <fmt/format.h>
#include <set>

namespace tessaro::test {

namespace catalogCoverage {

namespace fs = std::filesystem;

// German literals that are not texts for people, with the reason.
struct Exclusion {
    std::string_view file; // relative to the source root
    std::string_view text;
};
constexpr Exclusion kExclusions[] = {
    // The name a copied set list is stored under; names are data and shown as they are.
    {"TessaroCore/Document/DraftSetlistName.cpp", "Kopie von "},
    // ICU's tag of an undetermined language.
    {"TessaroCore/Services/AppEnvironment.cpp", "und"},
    // The name the instrument gives a record without one, compared with the names it finds.
    {"TessaroCore/Target/TargetEmptySlots.cpp", "OHNE NAMEN"},
    // Each language's own name in the language picker, shown in that language whatever is chosen.
    {"TessaroCore/Services/AppLanguage.cpp", ""},
};

constexpr std::string_view kPartSeparator = " · ";

bool excluded(const std::string& file, const std::string& text) {
    return std::any_of(std::begin(kExclusions), std::end(kExclusions), [&](const Exclusion& exclusion) {
        return exclusion.file == file && (exclusion.text.empty() || exclusion.text == text);
    });
}

// Whether the text starts or ends with blank space or starts with a punctuation mark, apart from a " · "
// that joins parts on their own: the rest of its sentence is added elsewhere.
bool isFragment(std::string_view text) {
    if (text.starts_with(kPartSeparator)) {
        text.remove_prefix(kPartSeparator.size());
    }
    if (text.ends_with(kPartSeparator)) {
        text.remove_suffix(kPartSeparator.size());
    }
    return !text.empty() && (text.front() == ' ' || text.back() == ' ' || text.front() == ':' ||
                             text.front() == ',' || text.front() == '.' || text.front() == ';');
}

std::string inQuotes(std::string_view text) {
    return fmt::format("„{}“", text);
}

} // namespace catalogCoverage

using namespace catalogCoverage;

std::vector<TranslatableText> gatherTranslatableTexts(const std::vector<fs::path>& sourceFolders,
                                                      const fs::path& sourceRoot,
                                                      std::vector<std::string>& faults) {
    std::vector<TranslatableText> texts;
    for (const fs::path& folder : sourceFolders) {
        for (const SourceText& source : scanSourceTexts(folder)) {
            const std::string file = source.file.lexically_relative(sourceRoot).generic_string();
            if (!(source.atTranslationCall || looksGerman(source.text)) || excluded(file, source.text)) {
                continue;
            }
            const std::string origin = fmt::format("{}:{}", file, source.line);
            if (source.glued || isFragment(source.text)) {
                faults.push_back(
                    fmt::format("{}: {} is only a piece of a text; write the whole sentence as one "
                                "format text (fmt::format \"{{}}\" or QString::arg \"%1\") so that "
                                "one sentence pattern can translate it",
                                origin, inQuotes(source.text)));
                continue;
            }
            if (isTemplate(source.text)) {
                texts.push_back({exampleRendering(source.text), origin, true});
            } else {
                texts.push_back({source.text, origin, false});
            }
        }
    }
    return texts;
}

std::vector<std::string> missingTranslations(const std::vector<TranslatableText>& texts,
                                             const fs::path& resourceFolder, AppLanguage language,
                                             bool orphans) {
    const AppLocalization::Translator translator(resourceFolder);
    const std::string entryName = language == AppLanguage::en
                                      ? std::string("English entry")
                                      : fmt::format("entry in {}.json", toString(language));
    std::vector<std::string> missing;
    std::set<std::string> used;
    for (const TranslatableText& text : texts) {
        const AppLocalization::Coverage coverage = translator.coverage(text.text, language);
        used.insert(coverage.usedEntries.begin(), coverage.usedEntries.end());
        std::vector<std::string> left;
        for (const std::string& piece : coverage.untranslated) {
            if (!piece.empty() && !isExampleArgument(piece) &&
                std::find(left.begin(), left.end(), piece) == left.end()) {
                left.push_back(piece);
            }
        }
        if (text.composed && !coverage.byPattern) {
            missing.push_back(
                fmt::format("{}: no sentence pattern (Patterns.json and a template in {}.json) "
                            "translates the composed text {}",
                            text.origin, toString(language), inQuotes(text.text)));
            continue;
        }
        for (const std::string& piece : left) {
            missing.push_back(piece == text.text
                                  ? fmt::format("{}: no {} for {}", text.origin, entryName, inQuotes(piece))
                                  : fmt::format("{}: no {} for {} within {}", text.origin, entryName,
                                                inQuotes(piece), inQuotes(text.text)));
        }
    }
    if (orphans) {
        std::vector<std::string> unused;
        for (const auto& [key, translation] : translator.catalog(language)) {
            if (!used.contains(key)) {
                unused.push_back(key);
            }
        }
        std::sort(unused.begin(), unused.end());
        for (const std::string& key : unused) {
            missing.push_back(fmt::format("the {} {} is used by no text of the program", entryName, inQuotes(key)));
        }
    }
    return missing;
}

} // namespace tessaro::test
