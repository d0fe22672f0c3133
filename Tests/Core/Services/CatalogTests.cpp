#include "Export/ProjectExportReports.h"
#include "Export/ProjectPlacementPlanner.h"
#include "Services/AppLocalization.h"
#include "Support/CoreResources.h"
#include "Support/Files.h"
#include "Tests/Support/CatalogCoverage.h"
#include "Tests/Support/SourceTexts.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::TranslatableText;

const fs::path kSourceRoot = TESSARO_SOURCE_ROOT;

fs::path resources() {
    return coreResourceFolder().value();
}

// Every line of "README.txt" in both modes, for a package with one placement, one external library and
// one open requirement. Slot lines are left out: they hold only numbers and the slot's name, which stays
// as it is. The requirement texts themselves are gathered from the sources.
std::vector<TranslatableText> readmeLines() {
    ProjectPlacementReport placement;
    placement.placements.push_back(
        {UUID::random(), UUID::random(), {PCGObjectKind::program, 0, 5}, {PCGObjectKind::program, 2, 17}});
    ProjectExportAssessment assessment;
    assessment.requirements.push_back(
        {"library", std::nullopt, ExportRequirementFamily::externalBank, "EXs1/multisample/mono/5", true,
         "Easy Mode: EXs1 wird als vorhanden vorausgesetzt; Installation und "
         "Autorisierung am Kronos erforderlich, externe Daten werden nicht kopiert"});
    assessment.requirements.push_back({"instrument", std::nullopt, ExportRequirementFamily::instrument,
                                       "KRONOS-X-OS3.2.1", false,
                                       "Lade-, Klang- und Streaming-Nachweis am Zielinstrument steht aus"});
    std::vector<TranslatableText> lines;
    for (const ProjectExportMode mode : {ProjectExportMode::reviewPackage, ProjectExportMode::completeSet}) {
        const std::string readme = ProjectExportReports::readme(placement, assessment, mode);
        std::size_t start = 0;
        while (start <= readme.size()) {
            const std::size_t end = std::min(readme.find('\n', start), readme.size());
            const std::string line = readme.substr(start, end - start);
            if (!line.empty()) {
                lines.push_back({line, "README.txt", line.starts_with("- "), {}});
            }
            start = end + 1;
        }
    }
    return lines;
}

nlohmann::json resourceJSON(std::string_view name);

// The meanings of the sound parameters, which the sound editor shows beside each field.
std::vector<TranslatableText> parameterMeanings() {
    const std::optional<fs::path> file = findCoreResource(resources(), "", "ParameterDefinitions.json");
    const Bytes bytes = readWholeFile(file.value(), std::size_t{1} << 24);
    const nlohmann::json table = nlohmann::json::parse(bytes.begin(), bytes.end());
    std::set<std::string> meanings;
    for (const nlohmann::json& parameter : table.at("parameters")) {
        meanings.insert(parameter.at("meaning").get<std::string>());
    }
    std::vector<TranslatableText> texts;
    for (const std::string& meaning : meanings) {
        texts.push_back({meaning, "ParameterDefinitions.json", false, {}});
    }
    return texts;
}

std::vector<TranslatableText> programTexts(std::vector<std::string>& faults) {
    static const auto gathered = [] {
        std::vector<std::string> found;
        std::vector<TranslatableText> texts = test::gatherTranslatableTexts(
            {kSourceRoot / "Tessaro", kSourceRoot / "TessaroCore", kSourceRoot / "Tools"}, kSourceRoot,
            found);
        std::vector<TranslatableText> readme = readmeLines();
        texts.insert(texts.end(), readme.begin(), readme.end());
        std::vector<TranslatableText> meanings = parameterMeanings();
        texts.insert(texts.end(), meanings.begin(), meanings.end());
        return std::pair(texts, found);
    }();
    faults.insert(faults.end(), gathered.second.begin(), gathered.second.end());
    return gathered.first;
}

nlohmann::json resourceJSON(std::string_view name) {
    const std::optional<fs::path> file = findCoreResource(resources(), "Localizations", name);
    const Bytes bytes = readWholeFile(file.value(), std::size_t{1} << 24);
    return nlohmann::json::parse(bytes.begin(), bytes.end());
}

// The texts come from the sources: literals at the calls that translate, the error families' sentence
// tables, the lines of the exported documents and the status sentences of the controllers, composed ones
// as an example rendering. Each must translate fully, and every English entry must serve one of them.
TEST(EnglishCatalog, TranslatesEveryTextOfTheProgramAndKeepsNoEntryWithoutOne) {
    std::vector<std::string> faults;
    const std::vector<TranslatableText> texts = programTexts(faults);
    EXPECT_TRUE(faults.empty()) << fmt::format("{}", fmt::join(faults, "\n"));

    const std::vector<std::string> missing =
        test::missingTranslations(texts, resources(), AppLanguage::en, true);
    EXPECT_TRUE(missing.empty())
        << missing.size()
        << " problems. A literal text gets its entry in TessaroCore/Resources/Localizations/en.json "
           "(\"German\": \"English\"); a composed one a pattern in TessaroCore/Resources/Patterns.json, "
           "its English template with ⟦n⟧ places under the same key in en.json, and in "
           "RecursivePatterns.json the places that hold a sentence of their own:\n"
        << fmt::format("{}", fmt::join(missing, "\n"));
}

// Guards the gathering itself: a scan that finds nothing would pass the test above.
TEST(EnglishCatalog, GathersTextsOfEveryKind) {
    std::vector<std::string> faults;
    std::set<std::string> texts;
    bool composedReadmeLine = false;
    for (const TranslatableText& text : programTexts(faults)) {
        texts.insert(text.text);
        composedReadmeLine =
            composedReadmeLine || (text.origin == "README.txt" && text.composed &&
                                   text.text.starts_with("- [instrument] KRONOS-X-OS3.2.1: "));
    }
    EXPECT_TRUE(composedReadmeLine) << "the requirement line of README.txt";
    for (const std::string_view expected : {
             "Quelle öffnen …",         // a view's call site
             "Setlists",                // a section title
             "Datei nicht lesbar: ‹0›", // a controller's status sentence
             "Das Arbeitsprojekt wurde inzwischen geändert. Bitte den aktuellen Stand laden und die Aktion "
             "erneut ausführen.", // an error family's sentence
             "Der Vorgang konnte nicht abgeschlossen werden. (TessaroCore.‹0›-Fehler ‹1›.)", // the generic
                                                                                             // form
             "Lesen von „‹0›“ nicht möglich: ‹1›",                                           // a file error
             "OFFENE VORAUSSETZUNGEN", // a line of "README.txt"
         }) {
        EXPECT_TRUE(texts.contains(std::string(expected))) << expected;
    }
}

// A view that gains a German text without an English entry fails the check with that very text.
TEST(EnglishCatalog, NamesANewTextOfAViewThatLacksItsEntry) {
    const test::TemporaryDirectory root;
    fs::create_directories(root.path() / "Tessaro/Common");
    test::writeFixtureFile(root.path() / "Tessaro/Common/NewPanel.cpp", R"cpp(
        void NewPanel::retranslate() {
            title_->setText(localized(std::string_view("Klangfarben vergleichen")));
            hint_->setText(QStringLiteral("Noch keine Auswahl getroffen"));
            count_->setText(localized(QStringLiteral("%1 Klänge verglichen").arg(count)));
            footer_->setText(localized(QStringLiteral("Geprüft: ") + name));
        }
    )cpp");
    std::vector<std::string> faults;
    const std::vector<TranslatableText> texts =
        test::gatherTranslatableTexts({root.path() / "Tessaro"}, root.path(), faults);
    const std::vector<std::string> missing =
        test::missingTranslations(texts, resources(), AppLanguage::en, false);

    using testing::HasSubstr;
    EXPECT_THAT(missing, testing::ElementsAre(
                             HasSubstr("Tessaro/Common/NewPanel.cpp:3: no English entry for „Klangfarben "
                                       "vergleichen“"),
                             HasSubstr("„Noch keine Auswahl getroffen“"),
                             HasSubstr("composed text „‹0› Klänge verglichen“")));
    EXPECT_THAT(faults,
                testing::ElementsAre(HasSubstr("NewPanel.cpp:6: „Geprüft: “ is only a piece of a text")));
}

// A template that drops an argument loses a number or a name; a slot beyond the arguments shows as
// written. Every recursive index names an argument of its pattern.
TEST(EnglishCatalog, PatternTemplatesUseEachArgumentOfTheirSentence) {
    const nlohmann::json patterns = resourceJSON("Patterns.json");
    const nlohmann::json recursive = resourceJSON("RecursivePatterns.json");
    const AppLocalization::Translator translator(resources());
    const AppLocalization::Catalog& english = translator.catalog(AppLanguage::en);
    const std::regex slot("⟦([0-9]+)⟧");
    for (const auto& [key, literals] : patterns.items()) {
        const std::size_t arguments = literals.size() - 1;
        ASSERT_TRUE(english.contains(key)) << "no English template for the pattern " << key;
        const std::string& translated = english.at(key);
        std::set<std::size_t> slots;
        for (auto match = std::sregex_iterator(translated.begin(), translated.end(), slot);
             match != std::sregex_iterator(); ++match) {
            slots.insert(std::stoul((*match)[1].str()));
        }
        std::set<std::size_t> expected;
        for (std::size_t index = 0; index < arguments; ++index) {
            expected.insert(index);
        }
        EXPECT_EQ(slots, expected) << key << " → " << translated;
        std::string german = literals[0].get<std::string>();
        for (std::size_t index = 1; index < literals.size(); ++index) {
            german += fmt::format("⟦{}⟧{}", index - 1, literals[index].get<std::string>());
        }
        EXPECT_EQ(german, key) << "a pattern's key is its German sentence with numbered slots";
    }
    for (const auto& [key, indexes] : recursive.items()) {
        ASSERT_TRUE(patterns.contains(key)) << key;
        for (const nlohmann::json& index : indexes) {
            EXPECT_LT(index.get<std::size_t>(), patterns[key].size() - 1) << key;
        }
    }
}

// English names the instrument's objects as the Kronos writes them, one word per idea: a Platz of a bank is
// a location, never a Set List's Slot; adding sounds is adding; what the project keeps is archived or saved.
TEST(EnglishCatalog, WritesOneWordPerIdeaAsTheInstrumentDoes) {
    struct Rule {
        std::string expression;
        std::string_view instead;
    };
    const std::vector<Rule> rules = {
        {"(^|[^A-Za-z-])(program|combi|timbre|slot|set list|"
         "drum kit|wave sequence|drum track)s?([^A-Za-z]|$)",
         "Program, Combi, Timbre, Slot, Set List, Drum Kit, Wave Sequence, Drum Track"},
        {"[Ss]et list|[Dd]rum kit|[Ww]ave sequence", "Set List, Drum Kit, Wave Sequence"},
        {"[Tt]ak(e|es|en|ing)[ -]over", "add (sounds) or adopt (effects)"},
        {"\\b[Ss]ecur", "archived (what the project keeps) or saved"},
        {"Selectable are|Adjust uses", "a sentence as English puts it"},
    };
    const AppLocalization::Translator translator(resources());
    const std::regex platz("Platz|Plätze|platz|plätze");
    const std::regex slotOrPlace("\\b([Ss]lots?|[Pp]laces?)\\b");
    for (const auto& [german, english] : translator.catalog(AppLanguage::en)) {
        for (const Rule& rule : rules) {
            EXPECT_FALSE(std::regex_search(english, std::regex(rule.expression)))
                << german << " → " << english << " (write " << rule.instead << ")";
        }
        if (std::regex_search(german, platz) && german.find("Slot") == std::string::npos) {
            EXPECT_FALSE(std::regex_search(english, slotOrPlace))
                << german << " → " << english << " (a Platz is a location, a position or space)";
        }
    }
}

// --- Every other language ---------------------------------------------------------------------------------

constexpr AppLanguage kTranslatedLanguages[] = {
    AppLanguage::tr,      AppLanguage::ar,         AppLanguage::fr,          AppLanguage::es,
    AppLanguage::it,      AppLanguage::pt,         AppLanguage::pl,          AppLanguage::ru,
    AppLanguage::zhHans,  AppLanguage::ja,         AppLanguage::mk,          AppLanguage::bg,
    AppLanguage::srLatin, AppLanguage::srCyrillic, AppLanguage::hr,          AppLanguage::bs,
    AppLanguage::montenegrin, AppLanguage::sq,     AppLanguage::el,          AppLanguage::sl,
    AppLanguage::ro,
};

// Texts a language may leave as the German has them: names and terms of the instrument, under "*" for
// every language or under a language's code for that language alone.
std::set<std::string> keptTexts(AppLanguage language) {
    std::ifstream stream(kSourceRoot / "Tests/Core/Services/KeptTexts.json");
    const nlohmann::json kept = nlohmann::json::parse(stream);
    std::set<std::string> texts;
    for (const std::string_view group : {std::string_view("*"), toString(language)}) {
        if (kept.contains(group)) {
            for (const nlohmann::json& text : kept.at(std::string(group))) {
                texts.insert(text.get<std::string>());
            }
        }
    }
    return texts;
}

bool hasLetters(const std::string& text) {
    const icu::UnicodeString withoutSlots =
        icu::UnicodeString::fromUTF8(std::regex_replace(text, std::regex("⟦[0-9]+⟧"), ""));
    for (int32_t index = 0; index < withoutSlots.length(); index = withoutSlots.moveIndex32(index, 1)) {
        if (u_isalpha(withoutSlots.char32At(index))) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> slotsOf(const std::string& text, const std::regex& expression) {
    std::vector<std::string> slots;
    for (auto match = std::sregex_iterator(text.begin(), text.end(), expression);
         match != std::sregex_iterator(); ++match) {
        slots.push_back((*match)[1].str());
    }
    return slots;
}

class LanguageCatalog : public testing::TestWithParam<AppLanguage> {};

// The same coverage as English: every text of the program renders fully, by an entry or a sentence
// pattern, and every entry serves a text.
TEST_P(LanguageCatalog, TranslatesEveryTextOfTheProgramAndKeepsNoEntryWithoutOne) {
    std::vector<std::string> faults;
    const std::vector<std::string> missing =
        test::missingTranslations(programTexts(faults), resources(), GetParam(), true);
    EXPECT_TRUE(missing.empty()) << missing.size() << " problems in " << toString(GetParam()) << ".json:\n"
                                 << fmt::format("{}", fmt::join(missing, "\n"));
}

// Each slot of the German text appears exactly once, so no number or name is lost or doubled; a plural
// choice names a slot of the text and has its "other" form; and no text is left German unless it is a
// name or term kept on purpose.
TEST_P(LanguageCatalog, KeepsEverySlotOnceAndLeavesNoTextGerman) {
    const AppLanguage language = GetParam();
    const AppLocalization::Translator translator(resources());
    const std::set<std::string> kept = keptTexts(language);
    const std::regex slot("⟦([0-9]+)⟧");
    const std::regex choice("⟦([0-9]+)\\|([^⟧]*)⟧");
    for (const auto& [german, translated] : translator.catalog(language)) {
        std::vector<std::string> expected = slotsOf(german, slot);
        std::vector<std::string> found = slotsOf(translated, slot);
        std::ranges::sort(expected);
        std::ranges::sort(found);
        EXPECT_EQ(found, expected) << toString(language) << ": " << german << " → " << translated;
        for (auto match = std::sregex_iterator(translated.begin(), translated.end(), choice);
             match != std::sregex_iterator(); ++match) {
            EXPECT_THAT(expected, testing::Contains((*match)[1].str())) << toString(language) << ": " << translated;
            EXPECT_THAT("|" + (*match)[2].str(), testing::HasSubstr("|other="))
                << toString(language) << ": " << translated;
        }
        EXPECT_FALSE(translated == german && hasLetters(german) && !kept.contains(german))
            << toString(language) << " leaves the text German: " << german;
    }
}

// The instrument's objects keep the names the Kronos shows, never the German spelling ("Drumkit",
// "WaveSequence", "Setlist" in any inflection) nor a word of the language's own where the window shows the
// term; and every language quotes with its own quotation marks, French with a narrow no-break space inside
// its guillemets and before a colon, a semicolon, a question or an exclamation mark.
TEST_P(LanguageCatalog, WritesTheInstrumentsTermsAndItsOwnQuotationMarks) {
    struct Rule {
        std::string_view language; // "*" for every language
        std::string key;           // the German texts the rule is about; empty for every text
        std::string expression;
        std::string_view instead;
    };
    const std::vector<Rule> rules = {
        {"*", "", "Drumkit", "Drum Kit"},
        {"*", "", "WaveSequence", "Wave Sequence"},
        {"*", "", "(^|[^A-Za-z])[Ss]etli", "Set List"},
        {"bg", "", "[Тт]ембр", "Timbre"},
        {"mk", "", "[Тт]ембр", "Timbre"},
        {"ja", "", "スロット", "Slot, as the lists show it"},
        {"ar", "", "خانة|خانات|خانت", "Slot, as the lists show it"},
        {"ja", "", "ソング", "Song"},
        {"zh-Hans", "", "乐曲", "Song"},
        {"zh-Hans", "^(?![\\s\\S]*(Librar|Bibliothek))[\\s\\S]*([Bb]ank|Bänke)", "(^|[^据])库",
         "Bank (库 is the library)"},
        {"fr", "", "( |\u00A0)([:;?!]|»)|«($|[^\u202F])", "a narrow no-break space"},
    };
    struct Quotes {
        std::string_view language;
        std::string_view opening;
        std::string_view closing;
    };
    const Quotes quotes[] = {
        {"tr", "“", "”"},       {"ar", "«", "»"},      {"fr", "«", "»"}, {"es", "«", "»"},
        {"it", "«", "»"},       {"pt", "“", "”"},      {"pl", "„", "”"}, {"ru", "«", "»"},
        {"zh-Hans", "“", "”"},  {"ja", "「", "」"},    {"mk", "„", "“"}, {"bg", "„", "“"},
        {"sr-Latn", "„", "“"},  {"sr-Cyrl", "„", "“"}, {"hr", "„", "“"}, {"bs", "„", "“"},
        {"cnr-Latn", "„", "“"}, {"sq", "«", "»"},      {"el", "«", "»"}, {"sl", "„", "“"},
        {"ro", "„", "”"},
    };
    const AppLanguage language = GetParam();
    const std::string_view code = toString(language);
    const auto own = std::find_if(std::begin(quotes), std::end(quotes),
                                  [&](const Quotes& pair) { return pair.language == code; });
    ASSERT_NE(own, std::end(quotes)) << code;
    const AppLocalization::Translator translator(resources());
    for (const auto& [german, translated] : translator.catalog(language)) {
        for (const Rule& rule : rules) {
            if ((rule.language == "*" || rule.language == code) &&
                (rule.key.empty() || std::regex_search(german, std::regex(rule.key)))) {
                EXPECT_FALSE(std::regex_search(translated, std::regex(rule.expression)))
                    << code << ": " << translated << " (write " << rule.instead << ")";
            }
        }
        for (const std::string_view mark : {"„", "“", "”", "«", "»", "「", "」"}) {
            EXPECT_FALSE(translated.find(mark) != std::string::npos && mark != own->opening &&
                         mark != own->closing)
                << code << " quotes " << own->opening << "…" << own->closing << ", not with " << mark << ": "
                << translated;
        }
    }
}

// A counted text that the program shows for one reads in the singular for one: no "1 slots".
TEST_P(LanguageCatalog, CountsOneInTheSingular) {
    const AppLanguage language = GetParam();
    const nlohmann::json patterns = resourceJSON("Patterns.json");
    const nlohmann::json german = resourceJSON("de.json");
    const AppLocalization::Translator translator(resources());
    const std::regex choice("⟦([0-9]+)\\|");
    const std::regex plural(
        "(^|[^0-9A-Za-z.,-])1(\u2069)? (slots|Slots|Programs|Combis|Timbres|Set Lists|Drum Kits|Wave "
        "Sequences|KMPs|KSFs)([^A-Za-z]|$)");
    for (const auto& [key, counted] : german.items()) {
        std::set<std::size_t> counts;
        const std::string singular = counted.get<std::string>();
        for (auto match = std::sregex_iterator(singular.begin(), singular.end(), choice);
             match != std::sregex_iterator(); ++match) {
            counts.insert(std::stoul((*match)[1].str()));
        }
        const nlohmann::json& literals = patterns.at(key);
        std::string text = literals[0].get<std::string>();
        for (std::size_t index = 1; index < literals.size(); ++index) {
            text += counts.contains(index - 1) ? "1" : "2";
            text += literals[index].get<std::string>();
        }
        const std::string rendered = translator.render(text, language, 0);
        EXPECT_FALSE(std::regex_search(rendered, plural))
            << toString(language) << ": " << text << " → " << rendered;
    }
}

// The check names the language and the text whose entry is gone.
TEST_P(LanguageCatalog, NamesTheLanguageAndTheTextWhenAnEntryIsRemoved) {
    const AppLanguage language = GetParam();
    const test::TemporaryDirectory copy;
    fs::copy(resources(), copy.path(), fs::copy_options::recursive);
    const std::string name = fmt::format("{}.json", toString(language));
    const fs::path catalog = findCoreResource(copy.path(), "Localizations", name).value();
    nlohmann::json entries = resourceJSON(name);
    ASSERT_EQ(entries.erase("Abbrechen"), 1u);
    test::writeFixtureFile(catalog, entries.dump());

    std::vector<std::string> faults;
    const std::vector<std::string> missing =
        test::missingTranslations(programTexts(faults), copy.path(), language, true);
    EXPECT_THAT(missing, testing::Contains(testing::HasSubstr(
                             fmt::format("no entry in {} for „Abbrechen“", name))));
}

std::string testName(const testing::TestParamInfo<AppLanguage>& info) {
    std::string code(toString(info.param));
    std::ranges::replace(code, '-', '_');
    return code;
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, LanguageCatalog, testing::ValuesIn(kTranslatedLanguages), testName);

// --- Counted texts --------------------------------------------------------------------------------------

// A counted text reads in the singular for one and in the plural for more, in German and English as in
// every other language, the interface's German source included.
TEST(CountedTexts, ReadInTheSingularForOneAndInThePluralForMore) {
    const AppLocalization::Translator translator(resources());
    constexpr std::string_view deleted =
        "{} Klänge gelöscht und Plätze freigegeben. Verwendungen angepasst. Rückgängig mit Strg+Z.";
    constexpr std::string_view removed = "{} Slots entfernt. Sampledateien bleiben erhalten; Rückgängig ist verfügbar.";
    struct Case {
        AppLanguage language;
        std::string_view text;
        int count;
        std::string_view reads;
    };
    const Case cases[] = {
        {AppLanguage::de, deleted, 1, "1 Klang gelöscht und Platz freigegeben."},
        {AppLanguage::de, deleted, 2, "2 Klänge gelöscht und Plätze freigegeben."},
        {AppLanguage::de, removed, 1, "1 Slot entfernt."},
        {AppLanguage::en, removed, 1, "1 Slot removed."},
        {AppLanguage::en, removed, 2, "2 Slots removed."},
        {AppLanguage::en, deleted, 1, "1 sound deleted"},
        {AppLanguage::es, deleted, 1, "1 sonido eliminado"},
        {AppLanguage::es, deleted, 2, "2 sonidos eliminados"},
        {AppLanguage::it, deleted, 1, "1 suono eliminato"},
        {AppLanguage::it, deleted, 2, "2 suoni eliminati"},
        {AppLanguage::el, deleted, 1, "Διαγράφηκε 1 ήχος"},
        {AppLanguage::el, deleted, 2, "Διαγράφηκαν 2 ήχοι"},
        {AppLanguage::bg, deleted, 1, "1 звук е изтрит"},
        {AppLanguage::bg, deleted, 2, "2 звука са изтрити"},
        {AppLanguage::mk, deleted, 1, "1 звук е избришан"},
        {AppLanguage::mk, deleted, 21, "21 звук е избришан"},
        {AppLanguage::mk, deleted, 2, "2 звуци се избришани"},
    };
    for (const Case& given : cases) {
        const std::string german = fmt::format(fmt::runtime(given.text), given.count);
        EXPECT_THAT(translator.render(german, given.language, 0), testing::HasSubstr(std::string(given.reads)))
            << toString(given.language) << ": " << german;
    }
}

// The German catalog only lets counted texts choose their singular: each entry is a sentence pattern whose
// plural choices, read for more than one, give back the German sentence itself.
TEST(CountedTexts, GermanEntriesOnlyAddTheSingular) {
    const nlohmann::json patterns = resourceJSON("Patterns.json");
    const std::regex choice("⟦([0-9]+)\\|[^⟧]*other=([^|⟧]*)[^⟧]*⟧");
    const nlohmann::json german = resourceJSON("de.json");
    EXPECT_FALSE(german.empty());
    for (const auto& [key, translated] : german.items()) {
        EXPECT_TRUE(patterns.contains(key)) << key;
        const std::string text = translated.get<std::string>();
        EXPECT_NE(text.find("|one="), std::string::npos) << key;
        EXPECT_EQ(std::regex_replace(text, choice, "$2"), key) << text;
    }
}

// --- What the window shows ------------------------------------------------------------------------------

class RenderedTexts : public testing::TestWithParam<AppLanguage> {};

// Every text of the program as the window shows it, composed ones filled with sample arguments (an
// error's description where the program puts one, the words it passes in), holds no German sentence
// piece of the catalogs: a status line "…: ⟦0⟧" whose pattern leaves its reason untranslated shows.
TEST_P(RenderedTexts, HoldNoGermanPieceTheCatalogTranslates) {
    std::vector<std::string> faults;
    const std::vector<std::string> german = test::germanInRenderings(programTexts(faults), resources(), GetParam());
    EXPECT_TRUE(german.empty()) << german.size() << " texts show German. A place holding a sentence of its "
                                                    "own is listed in RecursivePatterns.json:\n"
                                 << fmt::format("{}", fmt::join(german, "\n"));
}

// The check names the language, the text and where the program builds it when a pattern no longer
// translates the reason it carries.
TEST_P(RenderedTexts, NamesTheTextWhenARecursivePatternIsRemoved) {
    const AppLanguage language = GetParam();
    const test::TemporaryDirectory copy;
    fs::copy(resources(), copy.path(), fs::copy_options::recursive);
    const fs::path file = findCoreResource(copy.path(), "Localizations", "RecursivePatterns.json").value();
    nlohmann::json recursive = resourceJSON("RecursivePatterns.json");
    ASSERT_EQ(recursive.erase("Timbres nicht geändert: ⟦0⟧"), 1u);
    test::writeFixtureFile(file, recursive.dump());

    std::string_view withoutFullStop = test::kSampleSentence;
    withoutFullStop.remove_suffix(1);
    std::vector<std::string> faults;
    EXPECT_THAT(test::germanInRenderings(programTexts(faults), copy.path(), language),
                testing::Contains(testing::AllOf(
                    testing::StartsWith(fmt::format("{}: Tessaro/Editors/CombiEditorController.cpp:",
                                                    toString(language))),
                    testing::HasSubstr(fmt::format("still holds the German „{}“", withoutFullStop)))));
}

// Every language writes the ellipsis as it does itself, none with the blank German sets before it, and
// names the instrument's objects as the Kronos shows them, not by the German spelling or a word of its own.
TEST_P(RenderedTexts, WriteTheEllipsisAndTheInstrumentsTermsAsTheLanguageDoes) {
    struct Spelling {
        std::string_view language; // "*" for every language
        std::string expression;
        std::string_view instead;
    };
    const std::vector<Spelling> wrong = {
        {"*", " …", "the ellipsis right after the word"},
        {"*", "Setlist", "Set List"},
        {"it", "\\b[Tt]imbr[io]\\b", "Timbre"},
        {"ru", "Тембр|тембр", "Timbre"},
        {"ar", "Timbres", "Timbre"},
        {"zh-Hans", "接管", "添加 (adding sounds) or 沿用 (taking over effects)"},
    };
    const AppLanguage language = GetParam();
    const AppLocalization::Translator translator(resources());
    for (const Spelling& spelling : wrong) {
        if (spelling.language != "*" && spelling.language != toString(language)) {
            continue;
        }
        const std::regex expression(spelling.expression);
        for (const auto& [german, translated] : translator.catalog(language)) {
            EXPECT_FALSE(std::regex_search(translated, expression))
                << toString(language) << ": " << translated << " (write " << spelling.instead << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, RenderedTexts,
                         testing::Values(AppLanguage::en, AppLanguage::tr, AppLanguage::ar, AppLanguage::fr,
                                         AppLanguage::es, AppLanguage::it, AppLanguage::pt, AppLanguage::pl,
                                         AppLanguage::ru, AppLanguage::zhHans, AppLanguage::ja, AppLanguage::mk,
                                         AppLanguage::bg, AppLanguage::srLatin, AppLanguage::srCyrillic,
                                         AppLanguage::hr, AppLanguage::bs, AppLanguage::montenegrin,
                                         AppLanguage::sq, AppLanguage::el, AppLanguage::sl, AppLanguage::ro),
                         testName);

} // namespace
} // namespace tessaro
