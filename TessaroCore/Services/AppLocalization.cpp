#include "Services/AppLocalization.h"

#include "Services/AppEnvironment.h"
#include "Support/CoreResources.h"
#include "Support/Files.h"
#include "Support/Text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fmt/format.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <pcre2.h>
#include <set>
#include <stdexcept>
#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>
#include <vector>

namespace tessaro::AppLocalization {

namespace {

// The catalogs hold a few thousand short sentences per language; anything far larger is not one of ours.
constexpr std::size_t kMaximumResourceFileBytes = 64 * 1024 * 1024;

// Patterns come from data files and the texts they meet are unbounded; lazy groups can backtrack without
// end on a text that almost matches. A well-formed sentence of a few kilobytes needs far less than these.
constexpr std::uint32_t kPatternMatchLimit = 1'000'000;
constexpr std::uint32_t kPatternHeapLimitKibibytes = 16 * 1024;

constexpr std::string_view kLocalizationsFolder = "Localizations";
constexpr std::array<std::string_view, 3> kOverlayNames = {"Common", "Supplements", "SecondaryLibrary"};
constexpr std::string_view kPatternsFile = "Patterns.json";
constexpr std::string_view kRecursivePatternsFile = "RecursivePatterns.json";

// Patterns whose literals total fewer characters match too much to be trusted.
constexpr std::size_t kMinimumLiteralCount = 4;
// Arguments are translated in turn at depths 1 to 3, no deeper.
constexpr int kDeepestRecursiveDepth = 2;

constexpr std::string_view kPartSeparator = " · ";
constexpr std::string_view kReasonSeparator = "; ";
constexpr std::string_view kLineSeparator = "\n";
constexpr std::string_view kSlotOpening = "⟦";
constexpr std::string_view kSlotClosing = "⟧";
constexpr char kCacheKeySeparator = '\x1F';
// A plural choice in a template: "⟦n|one=…|few=…|other=…⟧" picks by the number in argument n.
constexpr char kChoiceSeparator = '|';
constexpr char kCategoryAssignment = '=';
constexpr std::string_view kOtherCategory = "other";
// First strong isolate and pop directional isolate: an inserted name or number keeps its own direction
// inside a right-to-left sentence.
constexpr std::string_view kFirstStrongIsolate = "\u2068";
constexpr std::string_view kPopDirectionalIsolate = "\u2069";

struct CodeDeleter {
    void operator()(pcre2_code* code) const noexcept { pcre2_code_free(code); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* context) const noexcept { pcre2_match_context_free(context); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const noexcept { pcre2_match_data_free(data); }
};
using CompiledExpression = std::unique_ptr<pcre2_code, CodeDeleter>;
using MatchContext = std::unique_ptr<pcre2_match_context, MatchContextDeleter>;
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

struct Pattern {
    std::string key;
    std::string catalogKey; // the key as the catalogs store it
    CompiledExpression regex;
    std::size_t arguments = 0;
    std::size_t literalCount = 0;
    std::string prefix;
    std::string suffix;
    std::vector<std::string> inner; // the literals between the first and the last, in order
    std::set<std::int64_t> recursive;

    // Whether the literals can lie in `text` in their order at all, so that only such texts are
    // matched: a text that is no sentence of a pattern is tried against hundreds of them.
    bool mayMatch(std::string_view text) const {
        if (text.size() < prefix.size() + suffix.size() || !text.starts_with(prefix) ||
            !text.ends_with(suffix)) {
            return false;
        }
        const std::string_view between =
            text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
        std::size_t position = 0;
        for (const std::string& literal : inner) {
            const std::size_t found = between.find(literal, position);
            if (found == std::string_view::npos) {
                return false;
            }
            position = found + literal.size();
        }
        return true;
    }
};

using TextObject = std::vector<std::pair<std::string, std::string>>;

// --- Reading the resource files -------------------------------------------------------------------------

std::optional<nlohmann::json> readJSON(const std::filesystem::path& folder, std::string_view fileName) {
    const std::optional<std::filesystem::path> file =
        findCoreResource(folder, kLocalizationsFolder, fileName);
    if (!file) {
        return std::nullopt;
    }
    Bytes bytes;
    try {
        bytes = readWholeFile(*file, kMaximumResourceFileBytes);
    } catch (const FileError&) {
        return std::nullopt;
    }
    nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (json.is_discarded()) {
        return std::nullopt;
    }
    return json;
}

std::optional<TextObject> decodeTextObject(const nlohmann::json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    TextObject entries;
    entries.reserve(json.size());
    for (const auto& [source, translation] : json.items()) {
        if (!translation.is_string()) {
            return std::nullopt;
        }
        entries.emplace_back(source, translation.get<std::string>());
    }
    return entries;
}

std::optional<std::vector<std::pair<std::string, TextObject>>> decodeOverlay(const nlohmann::json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    std::vector<std::pair<std::string, TextObject>> languages;
    for (const auto& [code, entries] : json.items()) {
        std::optional<TextObject> decoded = decodeTextObject(entries);
        if (!decoded) {
            return std::nullopt;
        }
        languages.emplace_back(code, std::move(*decoded));
    }
    return languages;
}

std::optional<std::vector<std::pair<std::string, std::vector<std::string>>>>
decodePatternLiterals(const nlohmann::json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> patterns;
    for (const auto& [key, literals] : json.items()) {
        if (!literals.is_array()) {
            return std::nullopt;
        }
        std::vector<std::string> texts;
        for (const nlohmann::json& literal : literals) {
            if (!literal.is_string()) {
                return std::nullopt;
            }
            texts.push_back(literal.get<std::string>());
        }
        patterns.emplace_back(key, std::move(texts));
    }
    return patterns;
}

std::optional<std::int64_t> decodeInteger(const nlohmann::json& json) {
    if (json.is_number_unsigned()) {
        const auto value = json.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(INT64_MAX)) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(value);
    }
    if (json.is_number_integer()) {
        return json.get<std::int64_t>();
    }
    return std::nullopt;
}

std::optional<std::unordered_map<std::string, std::set<std::int64_t>>>
decodeRecursiveIndexes(const nlohmann::json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    std::unordered_map<std::string, std::set<std::int64_t>> recursive;
    for (const auto& [key, indexes] : json.items()) {
        if (!indexes.is_array()) {
            return std::nullopt;
        }
        std::set<std::int64_t>& set = recursive[key];
        for (const nlohmann::json& index : indexes) {
            const std::optional<std::int64_t> value = decodeInteger(index);
            if (!value) {
                return std::nullopt;
            }
            set.insert(*value);
        }
    }
    return recursive;
}

// --- Texts ----------------------------------------------------------------------------------------------

// Catalog keys are compared as Unicode text: canonically equivalent spellings (a precomposed "ä" and "a"
// with a combining diaeresis) name the same entry. Malformed UTF-8 is kept as it is.
std::string normalizedText(std::string_view utf8) {
    return canonicallyComposed(utf8).value_or(std::string(utf8));
}

// The plain text of a contextual one ("Übernehmen ⟪Klänge hinzufügen⟫" → "Übernehmen"); absent for any
// other text.
std::optional<std::string_view> plainOfContextual(std::string_view text) {
    if (!text.ends_with(contextClosing)) {
        return std::nullopt;
    }
    const std::size_t opening = text.rfind(contextOpening);
    if (opening == std::string_view::npos || opening == 0) {
        return std::nullopt;
    }
    return text.substr(0, opening);
}

// Where a text stands in a catalog, and what looking it up told about its bytes.
struct Lookup {
    const std::string* translation = nullptr;
    // Known to be well-formed UTF-8; told only of a text without an entry, which is tested for its
    // composition and that test refuses malformed bytes.
    bool wellFormed = false;
};

Lookup lookedUp(const Catalog& catalog, std::string_view text) {
    // Nearly every text is composed already and is looked up as it is, without a copy. A key is composed
    // (or, malformed, kept as it was), so a text found as it is needs no test; only one not found and not
    // composed may have its entry under its composed form.
    const auto found = catalog.find(text);
    if (found != catalog.end()) {
        return {&found->second, false};
    }
    if (isCanonicallyComposed(text)) {
        return {nullptr, true};
    }
    const auto composed = catalog.find(normalizedText(text));
    return {composed == catalog.end() ? nullptr : &composed->second, false};
}

const std::string* entry(const Catalog& catalog, std::string_view text) {
    return lookedUp(catalog, text).translation;
}

void store(Catalog& catalog, const TextObject& entries) {
    for (const auto& [source, translation] : entries) {
        catalog.insert_or_assign(normalizedText(source), translation);
    }
}

// --- Patterns -------------------------------------------------------------------------------------------

bool isASCIIAlphanumeric(unsigned char byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// The literal as an expression that matches exactly itself. PCRE2 takes a backslash before any other ASCII
// character as that character; control characters are written by number. Bytes of multi-byte UTF-8
// sequences are never special.
std::string escapedLiteral(std::string_view literal) {
    std::string escaped;
    for (const char character : literal) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte >= 0x80 || isASCIIAlphanumeric(byte)) {
            escaped += character;
        } else if (byte < 0x20 || byte == 0x7F) {
            escaped += fmt::format("\\x{{{:02x}}}", byte);
        } else {
            escaped += '\\';
            escaped += character;
        }
    }
    return escaped;
}

// The whole text must match; each argument is the shortest run of characters, line breaks included, that
// lets the rest match.
CompiledExpression compiledExpression(const std::vector<std::string>& literals) {
    std::string expression = "\\A";
    for (std::size_t index = 0; index < literals.size(); ++index) {
        if (index > 0) {
            expression += "(.*?)";
        }
        expression += escapedLiteral(literals[index]);
    }
    expression += "\\z";
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    CompiledExpression compiled(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()),
                                              expression.size(), PCRE2_UTF | PCRE2_DOTALL, &errorCode,
                                              &errorOffset, nullptr));
    // Every text shown for the first time is matched against the patterns it may belong to: compiled to
    // machine code, a match costs a fraction of the interpreted one. Where the library cannot, the
    // interpreter matches as before.
    if (compiled) {
        pcre2_jit_compile(compiled.get(), PCRE2_JIT_COMPLETE);
    }
    return compiled;
}

std::optional<Pattern> makePattern(const std::string& key, const std::vector<std::string>& literals,
                                   const std::set<std::int64_t>& recursive) {
    if (literals.size() < 2) {
        return std::nullopt;
    }
    Pattern pattern;
    pattern.regex = compiledExpression(literals);
    if (!pattern.regex) {
        return std::nullopt;
    }
    for (const std::string& literal : literals) {
        const std::optional<std::size_t> characters = characterCount(literal);
        if (!characters) {
            return std::nullopt;
        }
        pattern.literalCount += *characters;
    }
    pattern.key = key;
    pattern.catalogKey = normalizedText(key);
    pattern.arguments = literals.size() - 1;
    pattern.prefix = literals.front();
    pattern.suffix = literals.back();
    pattern.inner.assign(literals.begin() + 1, literals.end() - 1);
    pattern.recursive = recursive;
    return pattern;
}

std::vector<Pattern> readPatterns(const std::filesystem::path& folder) {
    const std::optional<nlohmann::json> literalsJSON = readJSON(folder, kPatternsFile);
    if (!literalsJSON) {
        return {};
    }
    const auto literals = decodePatternLiterals(*literalsJSON);
    if (!literals) {
        return {};
    }
    std::unordered_map<std::string, std::set<std::int64_t>> recursive;
    if (const auto recursiveJSON = readJSON(folder, kRecursivePatternsFile)) {
        recursive = decodeRecursiveIndexes(*recursiveJSON).value_or(recursive);
    }
    std::vector<Pattern> patterns;
    const std::set<std::int64_t> none;
    for (const auto& [key, texts] : *literals) {
        const auto listed = recursive.find(key);
        std::optional<Pattern> pattern =
            makePattern(key, texts, listed == recursive.end() ? none : listed->second);
        if (pattern) {
            patterns.push_back(std::move(*pattern));
        }
    }
    // Longest first; equal lengths keep the order of their keys.
    std::ranges::stable_sort(patterns, std::greater<>{}, &Pattern::literalCount);
    return patterns;
}

// The patterns a text may be a sentence of, found by the text's first and last byte: those whose first
// literal starts with the first byte, and those without a first literal whose last literal ends with the
// last byte or is empty as well. A text that is no sentence would otherwise be compared with every pattern
// there is. Each list keeps the patterns' order, which decides between two that match.
struct PatternIndex {
    std::array<std::vector<const Pattern*>, 256> byFirstByte;
    std::array<std::vector<const Pattern*>, 256> byLastByte;

    PatternIndex() = default;
    explicit PatternIndex(const std::vector<Pattern>& patterns) {
        for (const Pattern& pattern : patterns) {
            if (pattern.literalCount < kMinimumLiteralCount) {
                continue;
            }
            if (!pattern.prefix.empty()) {
                byFirstByte[static_cast<unsigned char>(pattern.prefix.front())].push_back(&pattern);
            } else if (!pattern.suffix.empty()) {
                byLastByte[static_cast<unsigned char>(pattern.suffix.back())].push_back(&pattern);
            } else {
                for (std::vector<const Pattern*>& candidates : byLastByte) {
                    candidates.push_back(&pattern);
                }
            }
        }
    }

    // Calls `visit` with each candidate for `text` in the patterns' order until it returns true.
    template <typename Visit>
    void visit(std::string_view text, Visit&& visit) const {
        if (text.empty()) {
            return;
        }
        const std::vector<const Pattern*>& first = byFirstByte[static_cast<unsigned char>(text.front())];
        const std::vector<const Pattern*>& last = byLastByte[static_cast<unsigned char>(text.back())];
        auto left = first.begin();
        auto right = last.begin();
        while (left != first.end() || right != last.end()) {
            // Both lists point into one vector: the lower address comes first in the patterns' order.
            const bool takeLeft = right == last.end() || (left != first.end() && *left < *right);
            const Pattern& pattern = takeLeft ? **left++ : **right++;
            if (visit(pattern)) {
                return;
            }
        }
    }
};

MatchContext makeMatchContext() {
    MatchContext context(pcre2_match_context_create(nullptr));
    if (context) {
        pcre2_set_match_limit(context.get(), kPatternMatchLimit);
        pcre2_set_heap_limit(context.get(), kPatternHeapLimitKibibytes);
    }
    return context;
}

// A block of match results for `pattern` on this thread, kept from match to match and grown to the most
// arguments met: a text is tried against several patterns, and a block of its own for each try costs an
// allocation and its release. Valid until the thread's next call.
pcre2_match_data* matchData(const Pattern& pattern) {
    thread_local MatchData data;
    const auto pairs = static_cast<std::uint32_t>(pattern.arguments + 1);
    if (!data || pcre2_get_ovector_count(data.get()) < pairs) {
        data.reset(pcre2_match_data_create(pairs, nullptr));
    }
    return data.get();
}

// The arguments of the first match of `pattern` over the whole text; absent when there is none, also when
// the match gave up at its limits. A text known to be well-formed UTF-8 is matched without the library
// checking its bytes again, as it would for each pattern the text is tried against.
std::optional<std::vector<std::string>> matchedArguments(const Pattern& pattern, std::string_view text,
                                                         bool wellFormed,
                                                         const pcre2_match_context* context) {
    pcre2_match_data* data = matchData(pattern);
    if (data == nullptr) {
        return std::nullopt;
    }
    const std::uint32_t options = wellFormed ? PCRE2_NO_UTF_CHECK : 0;
    const int result = pcre2_match(pattern.regex.get(), reinterpret_cast<PCRE2_SPTR>(text.data()),
                                   text.size(), 0, options, data, const_cast<pcre2_match_context*>(context));
    if (result <= 0) {
        return std::nullopt;
    }
    const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data);
    const auto groupsSet = static_cast<std::size_t>(result);
    std::vector<std::string> arguments;
    arguments.reserve(pattern.arguments);
    for (std::size_t group = 1; group <= pattern.arguments; ++group) {
        const PCRE2_SIZE start = offsets[2 * group];
        const PCRE2_SIZE end = offsets[2 * group + 1];
        if (group >= groupsSet || start == PCRE2_UNSET || end < start) {
            arguments.emplace_back();
        } else {
            arguments.emplace_back(text.substr(start, end - start));
        }
    }
    return arguments;
}

std::optional<std::size_t> argumentIndex(std::string_view digits, std::size_t arguments) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value >= arguments) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(value);
}

std::size_t digitsEnd(std::string_view text, std::size_t start) {
    while (start < text.size() && text[start] >= '0' && text[start] <= '9') {
        ++start;
    }
    return start;
}

// The marks a language writes its numbers with.
struct NumberMarks {
    std::string grouping;
    std::string decimal;
};

// The value of an optional minus and digits with an optional "." before the decimals; absent for none.
std::optional<double> plainNumber(const std::string& plain) {
    if (plain.empty() || plain == "-") {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (error != std::errc() || end != plain.data() + plain.size()) {
        return std::nullopt;
    }
    return value;
}

// The number an argument states, as the German texts write it: digits with "." between thousands and an
// optional decimal comma. Absent for anything else.
std::optional<double> statedNumber(std::string_view argument) {
    std::string plain;
    bool decimals = false;
    for (std::size_t index = 0; index < argument.size(); ++index) {
        const char character = argument[index];
        const bool digitFollows =
            index + 1 < argument.size() && argument[index + 1] >= '0' && argument[index + 1] <= '9';
        if (character >= '0' && character <= '9') {
            plain += character;
        } else if (character == '-' && index == 0 && digitFollows) {
            plain += character;
        } else if (character == '.' && !decimals && !plain.empty() && digitFollows) {
            continue;
        } else if (character == ',' && !decimals && !plain.empty() && digitFollows) {
            decimals = true;
            plain += '.';
        } else {
            return std::nullopt;
        }
    }
    return plainNumber(plain);
}

bool isDigit(char character) {
    return character >= '0' && character <= '9';
}

// The number an argument states in a language's own marks (the forms `number` and `decimal` write): digits
// in groups of three after each grouping mark, and an optional decimal part after the decimal mark. Absent
// for anything else, so that the German reading can be tried.
std::optional<double> statedInMarks(std::string_view argument, const NumberMarks& marks) {
    std::string plain;
    std::size_t index = 0;
    if (argument.starts_with('-')) {
        plain += '-';
        index = 1;
    }
    bool decimals = false;
    while (index < argument.size()) {
        if (isDigit(argument[index])) {
            plain += argument[index++];
            continue;
        }
        const std::string_view rest = argument.substr(index);
        const bool afterDigit = !plain.empty() && isDigit(plain.back());
        if (!decimals && afterDigit && !marks.decimal.empty() && rest.starts_with(marks.decimal) &&
            rest.size() > marks.decimal.size() && isDigit(rest[marks.decimal.size()])) {
            decimals = true;
            plain += '.';
            index += marks.decimal.size();
            continue;
        }
        const std::string_view group = marks.grouping.empty() || !rest.starts_with(marks.grouping)
                                           ? std::string_view()
                                           : rest.substr(marks.grouping.size(), 4);
        const bool threeDigits = group.size() >= 3 && isDigit(group[0]) && isDigit(group[1]) &&
                                 isDigit(group[2]) && (group.size() == 3 || !isDigit(group[3]));
        if (!decimals && afterDigit && threeDigits) {
            index += marks.grouping.size();
            continue;
        }
        return std::nullopt;
    }
    return plainNumber(plain);
}

// The number an argument states: in the language's own marks, else as the German texts write it.
std::optional<double> statedNumber(std::string_view argument, const NumberMarks* marks) {
    if (marks != nullptr) {
        if (const std::optional<double> number = statedInMarks(argument, *marks)) {
            return number;
        }
    }
    return statedNumber(argument);
}

// The text of the choice "one=…|few=…|other=…" for `number` under `rules`; "other" when the number or the
// rules are missing or the choice lacks the category. Absent when the choice is malformed.
std::optional<std::string_view> chosenText(std::string_view choices, std::optional<double> number,
                                           const icu::PluralRules* rules) {
    std::string category(kOtherCategory);
    if (number && rules != nullptr) {
        const icu::UnicodeString selected = rules->select(*number);
        category.clear();
        selected.toUTF8String(category);
    }
    std::optional<std::string_view> other;
    for (const std::string_view choice : splitKeepingEmpty(choices, std::string_view(&kChoiceSeparator, 1))) {
        const std::size_t assignment = choice.find(kCategoryAssignment);
        if (assignment == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view name = choice.substr(0, assignment);
        const std::string_view text = choice.substr(assignment + 1);
        if (name == category) {
            return text;
        }
        if (name == kOtherCategory) {
            other = text;
        }
    }
    return other;
}

// How a template is filled for one language.
struct Filling {
    const icu::PluralRules* pluralRules = nullptr;
    bool rightToLeft = false;
    // Null where ICU has none; numbers are then read as the German texts write them.
    const NumberMarks* marks = nullptr;
};

// The template with each slot "⟦n⟧" replaced by argument n and each choice "⟦n|one=…|other=…⟧" by the text
// its category of argument n's number selects; a slot or choice naming no argument, and a malformed choice,
// stay as written.
std::string filledTemplate(std::string_view translated, const std::vector<std::string>& arguments,
                           const Filling& filling) {
    // Room for the template with every argument inserted once and set apart, so that the appends below
    // rarely move the text built so far.
    std::size_t room = translated.size();
    for (const std::string& argument : arguments) {
        room += argument.size() + kFirstStrongIsolate.size() + kPopDirectionalIsolate.size();
    }
    std::string result;
    result.reserve(room);
    std::size_t position = 0;
    while (true) {
        const std::size_t opening = translated.find(kSlotOpening, position);
        if (opening == std::string_view::npos) {
            result.append(translated.substr(position));
            return result;
        }
        const std::size_t digitsStart = opening + kSlotOpening.size();
        const std::size_t digitsStop = digitsEnd(translated, digitsStart);
        const std::string_view rest = translated.substr(digitsStop);
        const bool slot = rest.starts_with(kSlotClosing);
        const bool choice = !rest.empty() && rest.front() == kChoiceSeparator;
        const std::size_t choiceClosing =
            choice ? translated.find(kSlotClosing, digitsStop) : std::string_view::npos;
        const auto index =
            argumentIndex(translated.substr(digitsStart, digitsStop - digitsStart), arguments.size());
        if (digitsStop == digitsStart || !(slot || choiceClosing != std::string_view::npos)) {
            result.append(translated.substr(position, digitsStart - position));
            position = digitsStart;
            continue;
        }
        const std::size_t slotEnd = (slot ? digitsStop : choiceClosing) + kSlotClosing.size();
        result.append(translated.substr(position, opening - position));
        std::optional<std::string_view> chosen;
        if (index && choice) {
            chosen = chosenText(translated.substr(digitsStop + 1, choiceClosing - digitsStop - 1),
                                statedNumber(arguments[*index], filling.marks), filling.pluralRules);
        }
        if (index && slot && filling.rightToLeft && !arguments[*index].empty()) {
            result.append(kFirstStrongIsolate);
            result += arguments[*index];
            result.append(kPopDirectionalIsolate);
        } else if (index && slot) {
            result += arguments[*index];
        } else if (chosen) {
            result.append(*chosen);
        } else {
            result.append(translated.substr(opening, slotEnd - opening));
        }
        position = slotEnd;
    }
}

// Each part of a text joined by `separator` that has an entry is replaced by it; absent when no part has
// one.
std::optional<std::string> renderedParts(const Catalog& catalog, std::string_view text,
                                         std::string_view separator, Coverage* coverage) {
    if (text.find(separator) == std::string_view::npos) {
        return std::nullopt;
    }
    bool changed = false;
    std::string result;
    const std::vector<std::string_view> parts = splitKeepingEmpty(text, separator);
    for (std::size_t index = 0; index < parts.size(); ++index) {
        const std::string_view part = parts[index];
        if (index > 0) {
            result += separator;
        }
        if (const std::string* translated = entry(catalog, part)) {
            result += *translated;
            changed = true;
            if (coverage != nullptr) {
                coverage->usedEntries.push_back(normalizedText(part));
            }
        } else {
            result += part;
            if (coverage != nullptr) {
                coverage->untranslated.emplace_back(part);
            }
        }
    }
    if (!changed) {
        if (coverage != nullptr) {
            coverage->untranslated.resize(coverage->untranslated.size() - parts.size());
        }
        return std::nullopt;
    }
    return result;
}

std::string cacheKey(AppLanguage language, std::string_view text) {
    const std::string_view code = toString(language);
    std::string key;
    key.reserve(code.size() + 1 + text.size()); // one allocation for a key longer than a short string
    key += code;
    key += kCacheKeySeparator;
    key += text;
    return key;
}

icu::Locale localeOf(AppLanguage language) {
    const std::string_view identifier = localeIdentifier(language);
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(identifier, status);
    if (U_FAILURE(status)) {
        return icu::Locale(std::string(identifier).c_str());
    }
    return locale;
}

// The language's locale for numbers: its own grouping and decimal mark, in the Latin digits the
// instrument and its file names show (Arabic would otherwise write Arabic-Indic ones).
icu::Locale numberLocale(AppLanguage language) {
    icu::Locale locale = localeOf(language);
    UErrorCode status = U_ZERO_ERROR;
    locale.setKeywordValue("numbers", "latn", status);
    return locale;
}

std::optional<NumberMarks> numberMarks(AppLanguage language) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(numberLocale(language), status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    NumberMarks marks;
    symbols.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol).toUTF8String(marks.grouping);
    symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol).toUTF8String(marks.decimal);
    return marks;
}

std::string formatted(const icu::number::LocalizedNumberFormatter& formatter, double value) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = formatter.formatDouble(value, status).toString(status);
    // Only an ICU installation without its data gets here; there is no honest text to show instead.
    if (U_FAILURE(status)) {
        throw std::runtime_error("ICU number formatter unavailable");
    }
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace

std::string number(std::int64_t value, AppLanguage language) {
    const auto formatter = icu::number::NumberFormatter::withLocale(numberLocale(language))
                               .precision(icu::number::Precision::integer());
    return formatted(formatter, static_cast<double>(value));
}

std::string decimal(double value, int fractionDigits, AppLanguage language) {
    const auto formatter = icu::number::NumberFormatter::withLocale(numberLocale(language))
                               .precision(icu::number::Precision::fixedFraction(fractionDigits));
    return formatted(formatter, value);
}

std::string contextualText(std::string_view text, std::string_view context) {
    return fmt::format("{}{}{}{}", text, contextOpening, context, contextClosing);
}

// --- Language choice ------------------------------------------------------------------------------------

AppLanguage currentLanguage() {
    const std::shared_ptr<const AppEnvironment> environment = appEnvironment();
    const std::string stored = environment->storedText(preferenceKey).value_or("de");
    return resolvedAppLanguage(stored, environment->preferredLanguages());
}

AppLanguage displayLanguage(const icu::Locale& viewLocale) {
    const std::shared_ptr<const AppEnvironment> environment = appEnvironment();
    const std::string stored =
        environment->storedText(preferenceKey).value_or(std::string(toString(AppLanguage::system)));
    if (stored != toString(AppLanguage::system)) {
        return resolvedAppLanguage(stored, environment->preferredLanguages());
    }
    const std::vector<std::string> viewLanguage{viewLocale.getName()};
    return resolvedAppLanguage(stored, viewLanguage);
}

icu::Locale locale(std::string_view stored) {
    return localeOf(resolvedAppLanguage(stored, appEnvironment()->preferredLanguages()));
}

std::string date(std::chrono::system_clock::time_point moment) {
    const std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kMedium, localeOf(currentLanguage())));
    // Only an ICU installation without its data gets here; there is no honest text to show instead.
    if (!formatter) {
        throw std::runtime_error("ICU date formatter unavailable");
    }
    const auto milliseconds = std::chrono::duration<double, std::milli>(moment.time_since_epoch()).count();
    icu::UnicodeString formatted;
    formatter->format(milliseconds, formatted);
    std::string result;
    formatted.toUTF8String(result);
    return result;
}

// --- Cache ----------------------------------------------------------------------------------------------

Cache::Cache() {
    values_.reserve(maximumEntries);
}

std::size_t Cache::KeyHash::operator()(KeyParts parts) const {
    // A language code is a few letters; folding them in by hand costs less than hashing them.
    std::size_t code = 0;
    for (const char character : parts.code) {
        code = code * 131 + static_cast<unsigned char>(character);
    }
    return std::hash<std::string_view>{}(parts.text) ^ (code * 0x9E3779B97F4A7C15ULL);
}

std::size_t Cache::KeyHash::operator()(std::string_view key) const {
    const std::size_t separator = key.find(kCacheKeySeparator);
    if (separator == std::string_view::npos) {
        return (*this)(KeyParts{key, {}});
    }
    return (*this)(KeyParts{key.substr(0, separator), key.substr(separator + 1)});
}

bool Cache::KeyEqual::operator()(KeyParts parts, std::string_view key) const noexcept {
    return key.size() == parts.code.size() + 1 + parts.text.size() && key.starts_with(parts.code) &&
           key[parts.code.size()] == kCacheKeySeparator && key.ends_with(parts.text);
}

std::optional<std::string> Cache::get(const std::string& key) const {
    const std::lock_guard guard(lock_);
    const auto found = values_.find(std::string_view(key));
    if (found == values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<std::string> Cache::get(std::string_view code, std::string_view text) const {
    const std::lock_guard guard(lock_);
    const auto found = values_.find(KeyParts{code, text});
    if (found == values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void Cache::set(std::string key, std::string value) {
    const std::lock_guard guard(lock_);
    if (values_.size() >= maximumEntries) {
        values_.clear();
    }
    values_.insert_or_assign(std::move(key), std::move(value));
}

// --- Translator -----------------------------------------------------------------------------------------

// A language's catalog and plural rules are made when the language is first asked for: a window shows one
// language, and reading every catalog would hold up its first text.
struct Translator::Tables {
    std::optional<std::filesystem::path> folder;
    // Each language's overlay entries, in the order the overlays are applied.
    std::array<std::vector<TextObject>, allAppLanguages.size()> overlays;
    std::vector<Pattern> patterns;
    PatternIndex candidates; // into `patterns`
    // Only read while matching, so every thread may use it at once.
    MatchContext matchContext;

    struct Language {
        std::once_flag made;
        Catalog catalog;
        // Each pattern's translated template in `catalog`, by the pattern's place in `patterns`; null where
        // the catalog has none. Found once here, where each text tried against a pattern would look its
        // template up again.
        std::vector<const std::string*> templates;
        // Null where ICU has none.
        std::unique_ptr<icu::PluralRules> pluralRules;
        std::optional<NumberMarks> marks;

        const std::string* translatedTemplate(std::size_t pattern) const {
            return pattern < templates.size() ? templates[pattern] : nullptr;
        }
    };
    mutable std::array<Language, allAppLanguages.size()> languages;

    const Language& language(AppLanguage language) const;
};

namespace {

// Each language's entries of the overlays; later overlays win over earlier ones and over the base catalog.
void readOverlays(const std::filesystem::path& folder,
                  std::array<std::vector<TextObject>, allAppLanguages.size()>& overlays) {
    for (const std::string_view name : kOverlayNames) {
        const auto json = readJSON(folder, fmt::format("{}.json", name));
        const auto overlay = json ? decodeOverlay(*json) : std::nullopt;
        if (!overlay) {
            continue;
        }
        for (auto& [code, entries] : *overlay) {
            // A code that names no language could never be asked for.
            if (const std::optional<AppLanguage> language = appLanguageFromString(code)) {
                overlays[static_cast<std::size_t>(*language)].push_back(std::move(entries));
            }
        }
    }
}

} // namespace

const Translator::Tables::Language& Translator::Tables::language(AppLanguage code) const {
    const auto index = static_cast<std::size_t>(code);
    Language& made = languages[index];
    std::call_once(made.made, [&] {
        if (!folder || code == AppLanguage::system) {
            return;
        }
        const auto json = readJSON(*folder, fmt::format("{}.json", toString(code)));
        if (const auto entries = json ? decodeTextObject(*json) : std::nullopt) {
            store(made.catalog, *entries);
        }
        for (const TextObject& entries : overlays[index]) {
            store(made.catalog, entries);
        }
        made.templates.reserve(patterns.size());
        for (const Pattern& pattern : patterns) {
            const auto found = made.catalog.find(pattern.catalogKey);
            made.templates.push_back(found == made.catalog.end() ? nullptr : &found->second);
        }
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(localeOf(code), status));
        if (U_SUCCESS(status)) {
            made.pluralRules = std::move(rules);
        }
        made.marks = numberMarks(code);
    });
    return made;
}

Translator::Translator() : tables_(std::make_unique<const Tables>()) {}

Translator::Translator(const std::filesystem::path& resourceFolder) {
    auto tables = std::make_unique<Tables>();
    tables->folder = resourceFolder;
    readOverlays(resourceFolder, tables->overlays);
    tables->patterns = readPatterns(resourceFolder);
    tables->candidates = PatternIndex(tables->patterns);
    tables->matchContext = makeMatchContext();
    tables_ = std::move(tables);
}

Translator::~Translator() = default;

Translator& Translator::shared() {
    static const std::unique_ptr<Translator> translator = [] {
        const std::optional<std::filesystem::path> folder = coreResourceFolder();
        return folder ? std::make_unique<Translator>(*folder) : std::make_unique<Translator>();
    }();
    return *translator;
}

const Catalog& Translator::catalog(AppLanguage language) const {
    return tables_->language(language).catalog;
}

std::string Translator::render(std::string_view text, AppLanguage language, int depth) const {
    return render(text, language, depth, nullptr);
}

Coverage Translator::coverage(std::string_view text, AppLanguage language) const {
    Coverage result;
    render(text, language, 0, &result);
    return result;
}

std::string Translator::render(std::string_view text, AppLanguage language, int depth,
                               Coverage* coverage) const {
    const Tables::Language& languageTables = tables_->language(language);
    const Catalog& languageCatalog = languageTables.catalog;
    const Lookup lookup = lookedUp(languageCatalog, text);
    if (lookup.translation != nullptr) {
        if (coverage != nullptr) {
            coverage->usedEntries.push_back(normalizedText(text));
        }
        return *lookup.translation;
    }
    if (const std::optional<std::string_view> plain = plainOfContextual(text)) {
        // A language that does not tell the two meanings apart shows the plain text's translation; the
        // catalogs are still to hold the contextual entry.
        if (coverage != nullptr) {
            coverage->untranslated.emplace_back(text);
        }
        return render(*plain, language, depth, nullptr);
    }
    std::optional<std::string> sentence;
    tables_->candidates.visit(text, [&](const Pattern& pattern) {
        if (!pattern.mayMatch(text)) {
            return false;
        }
        const std::string* translatedTemplate =
            languageTables.translatedTemplate(static_cast<std::size_t>(&pattern - tables_->patterns.data()));
        if (translatedTemplate == nullptr) {
            return false;
        }
        std::optional<std::vector<std::string>> arguments =
            matchedArguments(pattern, text, lookup.wellFormed, tables_->matchContext.get());
        if (!arguments) {
            return false;
        }
        if (coverage != nullptr) {
            coverage->usedEntries.push_back(pattern.catalogKey);
            coverage->byPattern = coverage->byPattern || depth == 0;
        }
        for (std::size_t index = 0; index < arguments->size(); ++index) {
            if (depth <= kDeepestRecursiveDepth &&
                pattern.recursive.contains(static_cast<std::int64_t>(index))) {
                (*arguments)[index] = render((*arguments)[index], language, depth + 1, coverage);
            } else if (coverage != nullptr) {
                coverage->verbatimArguments.push_back((*arguments)[index]);
            }
        }
        const Filling filling{languageTables.pluralRules.get(), isRightToLeft(language),
                              languageTables.marks ? &*languageTables.marks : nullptr};
        sentence = filledTemplate(*translatedTemplate, *arguments, filling);
        return true;
    });
    if (sentence) {
        return std::move(*sentence);
    }
    // A message that lists its details one per line, or its reasons joined by "; ", has no entry as a
    // whole: its lines, then its parts, are translated each on its own.
    if (text.find(kLineSeparator) != std::string_view::npos) {
        const std::vector<std::string_view> lines = splitKeepingEmpty(text, kLineSeparator);
        std::string result;
        for (std::size_t index = 0; index < lines.size(); ++index) {
            if (index > 0) {
                result += kLineSeparator;
            }
            if (!lines[index].empty()) {
                result += render(lines[index], language, depth, coverage);
            }
        }
        return result;
    }
    for (const std::string_view separator : {kPartSeparator, kReasonSeparator}) {
        if (std::optional<std::string> parts = renderedParts(languageCatalog, text, separator, coverage)) {
            return *parts;
        }
    }
    if (coverage != nullptr) {
        coverage->untranslated.emplace_back(text);
    }
    return std::string(text);
}

std::string Translator::text(std::string_view text, AppLanguage language) {
    if (text.empty()) {
        return {};
    }
    if (std::optional<std::string> cached = cache_.get(toString(language), text)) {
        return std::move(*cached);
    }
    // Rendered outside the lock: two threads may render the same text at once and store the same result.
    std::string translated = render(text, language, 0);
    cache_.set(cacheKey(language, text), translated);
    return translated;
}

std::string Translator::document(std::string_view text, AppLanguage language) {
    if (!text.empty()) {
        std::string whole = this->text(text, language);
        if (whole != text) {
            return whole;
        }
    }
    std::string result;
    bool first = true;
    for (const std::string_view line : splitKeepingEmpty(text, "\n")) {
        if (!first) {
            result += '\n';
        }
        first = false;
        result += line.empty() ? std::string() : this->text(line, language);
    }
    return result;
}

// --- Shared translator ----------------------------------------------------------------------------------

std::string text(std::string_view text, AppLanguage language) {
    return Translator::shared().text(text, language);
}

std::string document(std::string_view text, AppLanguage language) {
    return Translator::shared().document(text, language);
}

std::string render(std::string_view text, AppLanguage language, int depth) {
    return Translator::shared().render(text, language, depth);
}

const Catalog& catalog(AppLanguage language) {
    return Translator::shared().catalog(language);
}

} // namespace tessaro::AppLocalization
