#include "Tests/Support/CatalogCoverage.h"

#include "Services/AppLocalization.h"
#include "Support/CoreResources.h"
#include "Support/Files.h"
#include "Tests/Support/SourceTexts.h"

#include <algorithm>
#include <fmt/format.h>
#include <functional>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <iterator>
#include <regex>
#include <set>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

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
    // The name an EXs profile is stored under when the user named no instrument; names are data.
    {"TessaroCore/Document/ExternalLibraryProfile.h", "Mein Kronos"},
    // ICU's tag of an undetermined language.
    {"TessaroCore/Services/AppEnvironment.cpp", "und"},
    // The name a set list without one is stored under; names are data and shown as they are.
    {"TessaroCore/Slots/PCGWorkingSetImport.cpp", "Setlist {:03d}"},
    {"TessaroCore/WholeSet/WholeSetExporter.cpp", "Setlist {:03d}"},
    // The name the instrument gives a record without one, compared with the names it finds.
    {"TessaroCore/Target/TargetEmptySlots.cpp", "OHNE NAMEN"},
    // Each language's own name in the language picker, shown in that language whatever is chosen.
    {"TessaroCore/Services/AppLanguage.cpp", ""},
};
// The one name of the language picker that is a word of the interface and is translated.
constexpr std::string_view kSystemLanguageName = "Automatisch / System";

constexpr std::string_view kPartSeparator = " · ";
constexpr std::string_view kSlotOpening = "⟦";

bool excluded(const std::string& file, const std::string& text) {
    if (text == kSystemLanguageName) {
        return false;
    }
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

// --- German pieces ---------------------------------------------------------------------------------

// A word: a run of letters and digits holding at least one letter.
struct Word {
    std::size_t start;
    std::size_t end;
    bool hasLetter;
};

std::vector<Word> wordsOf(std::string_view text) {
    std::vector<Word> words;
    std::optional<Word> current;
    for (std::int32_t position = 0; position < static_cast<std::int32_t>(text.size());) {
        const std::int32_t start = position;
        UChar32 character = 0;
        U8_NEXT(text.data(), position, static_cast<std::int32_t>(text.size()), character);
        if (character >= 0 && u_isalnum(character)) {
            if (!current) {
                current = Word{static_cast<std::size_t>(start), 0, false};
            }
            current->end = static_cast<std::size_t>(position);
            current->hasLetter = current->hasLetter || u_isalpha(character);
        } else if (current) {
            words.push_back(*current);
            current.reset();
        }
    }
    if (current) {
        words.push_back(*current);
    }
    return words;
}

// `text` without what precedes its first word and follows its last.
std::string_view trimmedToWords(std::string_view text) {
    const std::vector<Word> words = wordsOf(text);
    if (words.empty()) {
        return {};
    }
    return text.substr(words.front().start, words.back().end - words.front().start);
}

std::size_t letterWordCount(std::string_view text) {
    const std::vector<Word> words = wordsOf(text);
    return static_cast<std::size_t>(
        std::count_if(words.begin(), words.end(), [](const Word& word) { return word.hasLetter; }));
}

nlohmann::json resourceDocument(const fs::path& resourceFolder, std::string_view name) {
    const std::optional<fs::path> file = findCoreResource(resourceFolder, "Localizations", name);
    if (!file) {
        return nlohmann::json::object();
    }
    const Bytes bytes = readWholeFile(*file, std::size_t{1} << 26);
    return nlohmann::json::parse(bytes.begin(), bytes.end());
}

// --- Sample arguments ------------------------------------------------------------------------------

// Names in an argument expression that say it is a sentence of its own, and those that say it is a number
// (a count of problems is no problem's description).
const std::regex kSentenceNames("describ|description|meaning|reason|what|error|failure|problem|sentence|message|status",
                                std::regex::icase);
const std::regex kNumberNames("count|code|size \\(", std::regex::icase);

bool hasLetter(std::string_view text) {
    const std::vector<Word> words = wordsOf(text);
    return std::any_of(words.begin(), words.end(), [](const Word& word) { return word.hasLetter; });
}

// The values tried in one place: the sample sentence, the text literals the program puts there, or
// the place's stand-in.
std::vector<std::string> placeValues(const TranslatableText& text, std::size_t place, std::size_t places) {
    const std::string standIn = "‹" + std::to_string(place) + "›";
    if (place >= text.arguments.size() || text.arguments[place].expression.empty()) {
        // Filled out of sight: a status sentence names the action, then gives the reason after a colon.
        const bool trailingReason = place + 1 == places && text.text.ends_with(": " + standIn);
        return {trailingReason ? std::string(kSampleSentence) : standIn};
    }
    const SourceArgument& argument = text.arguments[place];
    if (argument.expression.find("localized") != std::string::npos) {
        return {standIn};
    }
    if (std::regex_search(argument.expression, kSentenceNames) &&
        !std::regex_search(argument.expression, kNumberNames)) {
        // Sentences joined into one place (reasons, details) are tried as two of them.
        const auto separator = std::find_if(argument.literals.begin(), argument.literals.end(),
                                            [](const std::string& literal) { return !hasLetter(literal); });
        if (argument.expression.find("join") != std::string::npos && separator != argument.literals.end()) {
            return {std::string(kSampleSentence) + *separator + std::string(kSampleSentence)};
        }
        return {std::string(kSampleSentence)};
    }
    std::vector<std::string> literals;
    std::copy_if(argument.literals.begin(), argument.literals.end(), std::back_inserter(literals),
                 [](const std::string& literal) { return hasLetter(literal); });
    return literals.empty() ? std::vector<std::string>{standIn} : literals;
}

// The sample renderings of a text: the text itself, or for a composed one each value of each place with
// the first value in every other place.
std::vector<std::string> sampleFillings(const TranslatableText& text) {
    if (!text.composed) {
        return {text.text};
    }
    std::vector<std::vector<std::string>> values;
    while (text.text.find("‹" + std::to_string(values.size()) + "›") != std::string::npos) {
        values.push_back({});
    }
    for (std::size_t place = 0; place < values.size(); ++place) {
        values[place] = placeValues(text, place, values.size());
    }
    const auto filled = [&](std::size_t variedPlace, std::size_t variant) {
        std::string result = text.text;
        for (std::size_t place = 0; place < values.size(); ++place) {
            const std::string standIn = "‹" + std::to_string(place) + "›";
            const std::string& value = values[place][place == variedPlace ? variant : 0];
            result.replace(result.find(standIn), standIn.size(), value);
        }
        return result;
    };
    std::vector<std::string> fillings{filled(0, 0)};
    for (std::size_t place = 0; place < values.size(); ++place) {
        for (std::size_t variant = 1; variant < values[place].size(); ++variant) {
            fillings.push_back(filled(place, variant));
        }
    }
    return fillings;
}

} // namespace catalogCoverage

using namespace catalogCoverage;

GermanPieces::GermanPieces(const fs::path& resourceFolder, AppLanguage language) {
    const AppLocalization::Translator translator(resourceFolder);
    const AppLocalization::Catalog& catalog = translator.catalog(language);
    // A piece the language itself writes somewhere (a term it keeps, such as "Easy Mode") is not German
    // to it.
    icu::UnicodeString written;
    std::vector<std::string_view> candidates;
    for (const auto& [source, translation] : catalog) {
        written += icu::UnicodeString::fromUTF8(translation);
        written += static_cast<UChar>(0x1F);
        if (source.find(kSlotOpening) == std::string::npos) {
            candidates.push_back(source);
        }
    }
    // Searched as UTF-8: ICU's search compares character by character, and over every candidate of every
    // language it took a third of the time of the tests that use it.
    std::string writtenText;
    written.foldCase().toUTF8String(writtenText);
    const nlohmann::json patterns = resourceDocument(resourceFolder, "Patterns.json");
    std::vector<std::string> literals;
    for (const auto& [key, parts] : patterns.items()) {
        if (!catalog.contains(key) || !parts.is_array()) {
            continue;
        }
        for (const nlohmann::json& part : parts) {
            if (part.is_string()) {
                literals.push_back(part.get<std::string>());
            }
        }
    }
    candidates.insert(candidates.end(), literals.begin(), literals.end());
    for (const std::string_view candidate : candidates) {
        const std::string_view piece = trimmedToWords(candidate);
        if (letterWordCount(piece) < 2) {
            continue;
        }
        std::string folded;
        icu::UnicodeString::fromUTF8(piece).foldCase().toUTF8String(folded);
        // A skipping search: string::find compares at every occurrence of the first byte, and in the
        // sanitised build each of those comparisons is a checked memcmp; the window's language tests ran a
        // twentieth longer with it.
        const std::boyer_moore_horspool_searcher searcher(folded.begin(), folded.end());
        if (std::search(writtenText.begin(), writtenText.end(), searcher) != writtenText.end()) {
            continue;
        }
        const std::vector<Word> words = wordsOf(piece);
        pieces_.emplace(std::string(piece.substr(0, words.front().end)), std::string(piece));
    }
}

std::vector<std::string> GermanPieces::foundIn(std::string_view text) const {
    std::vector<std::pair<std::size_t, std::string>> found;
    for (const Word& word : wordsOf(text)) {
        const std::string_view first = text.substr(word.start, word.end - word.start);
        const auto [begin, end] = pieces_.equal_range(first);
        for (auto candidate = begin; candidate != end; ++candidate) {
            const std::string& piece = candidate->second;
            if (!text.substr(word.start).starts_with(piece)) {
                continue;
            }
            const std::size_t after = word.start + piece.size();
            const std::vector<Word> rest = wordsOf(text.substr(after));
            if (after == text.size() || rest.empty() || rest.front().start > 0) {
                found.emplace_back(word.start, piece);
            }
        }
    }
    std::vector<std::string> pieces;
    for (const auto& entry : found) {
        // Named copies: clang 14 cannot capture a structured binding in a lambda.
        const std::size_t start = entry.first;
        const std::string& piece = entry.second;
        const bool inside = std::any_of(found.begin(), found.end(), [&](const auto& other) {
            return other.second.size() > piece.size() && other.first <= start &&
                   start + piece.size() <= other.first + other.second.size();
        });
        if (!inside && std::find(pieces.begin(), pieces.end(), piece) == pieces.end()) {
            pieces.push_back(piece);
        }
    }
    return pieces;
}

std::vector<std::string> germanInRenderings(const std::vector<TranslatableText>& texts,
                                            const fs::path& resourceFolder, AppLanguage language) {
    const AppLocalization::Translator translator(resourceFolder);
    const GermanPieces pieces(resourceFolder, language);
    std::vector<std::string> faults;
    std::set<std::string> seen;
    for (const TranslatableText& text : texts) {
        for (const std::string& filling : sampleFillings(text)) {
            const std::string rendered = translator.render(filling, language, 0);
            const std::vector<std::string> found = pieces.foundIn(rendered);
            std::vector<std::string> quoted;
            std::transform(found.begin(), found.end(), std::back_inserter(quoted), inQuotes);
            const std::string fault =
                found.empty() ? std::string()
                              : fmt::format("{}: {}: {} still holds the German {}", toString(language),
                                            text.origin, inQuotes(rendered), fmt::join(quoted, ", "));
            if (!fault.empty() && seen.insert(fault).second) {
                faults.push_back(fault);
            }
        }
    }
    return faults;
}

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
                texts.push_back({exampleRendering(source.text), origin, true, source.arguments});
            } else {
                texts.push_back({source.text, origin, false, {}});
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
