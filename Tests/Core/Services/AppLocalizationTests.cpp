#include "Services/AppLocalization.h"
#include "Support/CoreResources.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaro {
namespace {

using AppLocalization::Translator;
using test::TemporaryDirectory;

void write(const std::filesystem::path& file, std::string_view content) {
    std::filesystem::create_directories(file.parent_path());
    test::writeFixtureFile(file, content);
}

// A resource folder with an English catalog, overlays and sentence patterns. The patterns sit at the top
// level, the catalogs in "Localizations", so both places are searched.
class AppLocalizationTest : public testing::Test {
protected:
    AppLocalizationTest() {
        write(folder / "Localizations/en.json", R"json({
            "Abbrechen": "Cancel",
            "Fertig": "Done",
            "Stopp": "Stop",
            "Speichern": "Save (base)",
            "Öffnen": "Open",
            "Lese alles …": "Reading everything …",
            "Zeile 1\nZeile 2": "Whole document",
            "read": "Reading ⟦0⟧ …",
            "readFrom": "Reading ⟦0⟧ from ⟦1⟧ …",
            "copy": "⟦1⟧ ← ⟦0⟧/⟦0⟧ ⟦5⟧ ⟦x⟧ ⟦99999999999999999999999⟧ ⟦⟦1⟧",
            "step": "Step: ⟦0⟧!",
            "tooShort": "X ⟦0⟧",
            "accents": "Accents ⟦0⟧",
            "justLongEnough": "Number ⟦0⟧",
            "symbols": "Symbols ⟦0⟧ ⟦1⟧",
            "backtracking": "never shown",
            "checkedWhole": "⟦0⟧ was read and checked.",
            "checkedBank": "Bank ⟦0⟧ checked.",
            "Übernehmen": "Apply",
            "Übernehmen ⟪Klänge hinzufügen⟫": "Add"
        })json");
        write(folder / "en.json", R"json({"Öffnen": "shadowed by the file in Localizations"})json");
        write(folder / "Localizations/fr.json", R"json({"Öffnen": 3})json");
        write(folder / "Localizations/Common.json", R"json({
            "en": {"Speichern": "Save (common)", "Schließen": "Close (common)"},
            "fr": {"Speichern": "Enregistrer"},
            "xx": {"Speichern": "?"}
        })json");
        write(folder / "Localizations/Supplements.json",
              R"json({"en": {"Schließen": "Close", "saved": "Saved: ⟦0⟧."}})json");
        write(folder / "Localizations/SecondaryLibrary.json", R"json({"en": {"Speichern": "Save"}})json");
        write(folder / "Patterns.json", R"json({
            "read": ["Lese ", " …"],
            "readFrom": ["Lese ", " aus ", " …"],
            "readNew": ["Lese ", " neu …"],
            "copy": ["Kopiere ", " nach ", "."],
            "step": ["Schritt: ", "!"],
            "tooShort": ["x=", ";"],
            "accents": ["é", "e\u0301", "."],
            "justLongEnough": ["Nr ", "!"],
            "symbols": ["(1+1)\\ ", " [a.b]*?{2} ", "$^|"],
            "single": ["Nur eins"],
            "backtracking": ["<", "b", "b", "b", "b", "b", "b", "b", "b", "b", "b", "b", "b", "b", "b", "e", " · Stopp"],
            "checkedWhole": ["", " wurde gelesen und geprüft."],
            "checkedBank": ["Bank ", " geprüft."],
            "saved": ["Gespeichert: ", "."]
        })json");
        write(folder / "RecursivePatterns.json", R"json({"step": [0], "read": [7]})json");
    }

    TemporaryDirectory folder;
};

TEST_F(AppLocalizationTest, OverlaysMergeOverBaseCatalogsInTheirOrder) {
    const Translator translator(folder.path());
    const AppLocalization::Catalog& english = translator.catalog(AppLanguage::en);
    EXPECT_EQ(english.at("Speichern"), "Save");
    EXPECT_EQ(english.at("Schließen"), "Close");
    EXPECT_EQ(english.at("Öffnen"), "Open");
    // The malformed French base catalog is left out as a whole; its overlay still applies.
    const AppLocalization::Catalog& french = translator.catalog(AppLanguage::fr);
    EXPECT_EQ(french.size(), 1u);
    EXPECT_EQ(french.at("Speichern"), "Enregistrer");
    EXPECT_TRUE(translator.catalog(AppLanguage::ja).empty());
}

TEST_F(AppLocalizationTest, MalformedOverlayIsSkippedWhileTheOthersApply) {
    write(folder / "Localizations/Common.json",
          R"json({"en": {"Speichern": "Save (common)"}, "fr": ["no"]})json");
    write(folder / "Localizations/SecondaryLibrary.json", "{ not json");
    const Translator translator(folder.path());
    EXPECT_EQ(translator.catalog(AppLanguage::en).at("Speichern"), "Save (base)");
    EXPECT_EQ(translator.catalog(AppLanguage::en).at("Schließen"), "Close");
    EXPECT_TRUE(translator.catalog(AppLanguage::fr).empty());
}

TEST_F(AppLocalizationTest, RendersExactEntriesPatternsLinesAndSeparatedParts) {
    const Translator translator(folder.path());
    struct Row {
        std::string german;
        std::string english;
    };
    const std::vector<Row> rows = {
        {"Abbrechen", "Cancel"},
        {"O\u0308ffnen", "Open"}, // decomposed umlaut finds the precomposed entry
        {"Lese alles …", "Reading everything …"},
        {"Lese Bank A aus Datei …", "Reading Bank A from Datei …"},
        // "readNew" is longer but has no template, so the next pattern decides.
        {"Lese Bank A neu …", "Reading Bank A neu …"},
        {"Lese Fertig …", "Reading Fertig …"}, // arguments not listed as recursive stay German
        {"Lese Zeile\nmit Umbruch …", "Reading Zeile\nmit Umbruch …"},
        // A sentence not in composed form is matched as it stands; malformed bytes match no pattern.
        {"Lese Bank A\u0308 …", "Reading Bank A\u0308 …"},
        {"Lese Bank \x80 …", "Lese Bank \x80 …"},
        // A sentence in an argument with more places than the pattern around it.
        {"Schritt: Lese Bank A aus Datei …!", "Step: Reading Bank A from Datei …!"},
        {"Gespeichert: Bank A.", "Saved: Bank A."}, // the template comes from an overlay
        {"Kopiere A nach B.", "B ← A/A ⟦5⟧ ⟦x⟧ ⟦99999999999999999999999⟧ ⟦B"},
        {"Schritt: Fertig!", "Step: Done!"},
        {"Nr 7!", "Number 7"},
        {"x=5;", "x=5;"},             // literals of fewer than four characters
        {"ée\u0301z.", "ée\u0301z."}, // three characters, though more code points
        {"(1+1)\\ x [a.b]*?{2} y$^|", "Symbols x y"},
        {"(1+1)\\ x [aXb]*?{2} y$^|", "(1+1)\\ x [aXb]*?{2} y$^|"},
        {"Nur eins", "Nur eins"},
        // Two patterns fit; the one with more literal text wins, though only the other starts alike.
        {"Bank A wurde gelesen und geprüft.", "Bank A was read and checked."},
        {"Bank A geprüft.", "Bank A checked."},
        {"Abbrechen · Unbekannt", "Cancel · Unbekannt"},
        {"Abbrechen · Fertig · Abbrechen", "Cancel · Done · Cancel"},
        {"Unbekannt · Nichts", "Unbekannt · Nichts"},
        // A message listing its details one per line, or its reasons joined by "; ", without an entry as a
        // whole: each line by entry or pattern, each reason by entry.
        {"Abbrechen\n\nSchritt: Fertig!\nUnbekannt", "Cancel\n\nStep: Done!\nUnbekannt"},
        {"Schritt: Abbrechen\nFertig!", "Step: Cancel\nDone!"},
        {"Abbrechen; Fertig", "Cancel; Done"},
        {"Unbekannt; Nichts", "Unbekannt; Nichts"},
        {"Unbekannt", "Unbekannt"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(translator.render(row.german, AppLanguage::en, 0), row.english) << row.german;
    }
    EXPECT_EQ(translator.render("Abbrechen", AppLanguage::ja, 0), "Abbrechen");
}

// A German text with two meanings is told apart by its context: the contextual entry where the catalog has
// one, else the plain text's translation, and in a language without either the German text itself. A
// catalog that lacks the contextual entry is told so by the coverage.
TEST_F(AppLocalizationTest, AContextTellsTwoMeaningsOfOneGermanTextApart) {
    const Translator translator(folder.path());
    const std::string adding = AppLocalization::contextualText("Übernehmen", "Klänge hinzufügen");
    const std::string other = AppLocalization::contextualText("Übernehmen", "Effekte");
    EXPECT_EQ(adding, "Übernehmen ⟪Klänge hinzufügen⟫");
    EXPECT_EQ(translator.render(adding, AppLanguage::en, 0), "Add");
    EXPECT_EQ(translator.render("Übernehmen", AppLanguage::en, 0), "Apply");
    EXPECT_EQ(translator.render(other, AppLanguage::en, 0), "Apply");
    EXPECT_EQ(translator.render(adding, AppLanguage::de, 0), "Übernehmen");
    EXPECT_EQ(translator.render(AppLocalization::contextualText("Abbrechen", "Lesen"), AppLanguage::ja, 0),
              "Abbrechen");
    EXPECT_EQ(translator.coverage(adding, AppLanguage::en).untranslated, std::vector<std::string>{});
    EXPECT_EQ(translator.coverage(other, AppLanguage::en).untranslated, std::vector<std::string>{other});
}

TEST_F(AppLocalizationTest, RecursiveArgumentsAreTranslatedThroughThreeNestedLevels) {
    const Translator translator(folder.path());
    const std::string german = "Schritt: Schritt: Schritt: Schritt: Schritt: Fertig!!!!!";
    EXPECT_EQ(translator.render(german, AppLanguage::en, 0), "Step: Step: Step: Step: Schritt: Fertig!!!!!");
    EXPECT_EQ(translator.render("Schritt: Fertig!", AppLanguage::en, 3), "Step: Fertig!");
}

TEST_F(AppLocalizationTest, PatternThatGivesUpAtItsMatchLimitCountsAsNoMatch) {
    const Translator translator(folder.path());
    // Fourteen "b" then an "e" cannot be placed: the only "e" comes first. Without a bound a search would
    // try every way to place the "b"s among forty; the text is no sentence of the pattern, and its parts
    // are looked up.
    const std::string bs(40, 'b');
    EXPECT_EQ(translator.render("<e" + bs + " · Stopp", AppLanguage::en, 0), "<e" + bs + " · Stop");
}

TEST_F(AppLocalizationTest, TextCachesEveryNonEmptyTranslationAndEmptiesAFullCache) {
    Translator translator(folder.path());
    EXPECT_EQ(translator.text("", AppLanguage::en), "");
    EXPECT_EQ(translator.cache().get("en\x1F"), std::nullopt);

    EXPECT_EQ(translator.text("Abbrechen", AppLanguage::en), "Cancel");
    EXPECT_EQ(translator.cache().get("en\x1F"
                                     "Abbrechen"),
              "Cancel");
    for (std::size_t index = 1; index < AppLocalization::Cache::maximumEntries; ++index) {
        translator.text("Text " + std::to_string(index), AppLanguage::en);
    }
    EXPECT_EQ(translator.cache().get("en\x1F"
                                     "Abbrechen"),
              "Cancel");
    EXPECT_EQ(translator.text("Abbrechen", AppLanguage::de), "Abbrechen");
    EXPECT_EQ(translator.cache().get("en\x1F"
                                     "Abbrechen"),
              std::nullopt);
    EXPECT_EQ(translator.cache().get("de\x1F"
                                     "Abbrechen"),
              "Abbrechen");
}

TEST_F(AppLocalizationTest, DocumentPrefersTheWholeTextElseTranslatesLineByLine) {
    Translator translator(folder.path());
    EXPECT_EQ(translator.document("Zeile 1\nZeile 2", AppLanguage::en), "Whole document");
    EXPECT_EQ(translator.document("Abbrechen\n\nFertig\nUnbekannt\n", AppLanguage::en),
              "Cancel\n\nDone\nUnbekannt\n");
    EXPECT_EQ(translator.document("", AppLanguage::en), "");
}

// A counted text picks its words by the language's plural rules from the number in its argument, however
// many forms the language has; a right-to-left language sets each inserted argument apart.
TEST(AppLocalizationCounts, ChoicesFollowEachLanguagesPluralRulesAndArabicIsolatesArguments) {
    const TemporaryDirectory folder;
    write(folder.path() / "Patterns.json", R"json({"⟦0⟧ Slots geladen.": ["", " Slots geladen."]})json");
    write(folder.path() / "Localizations/ru.json",
          R"json({"⟦0⟧ Slots geladen.": "⟦0⟧ ⟦0|one=слот|few=слота|many=слотов|other=слота⟧."})json");
    write(folder.path() / "Localizations/pl.json",
          R"json({"⟦0⟧ Slots geladen.": "⟦0|one=A|few=B|many=C|other=D⟧ ⟦0⟧ ⟦0|nonsense⟧ ⟦3|other=E⟧"})json");
    write(folder.path() / "Localizations/ar.json",
          R"json({"⟦0⟧ Slots geladen.": "⟦0|zero=ص|one=و|two=ث|few=ق|many=ك|other=أ⟧ ⟦0⟧."})json");
    write(
        folder.path() / "Localizations/fr.json",
        R"json({"⟦0⟧ Slots geladen.": "⟦0⟧ ⟦0|one=emplacement|other=emplacements⟧ ⟦0|other=X⟧ ⟦0|one=Y⟧"})json");
    const Translator translator(folder.path());
    struct Row {
        AppLanguage language;
        std::string count;
        std::string expected;
    };
    const std::string isolateStart = "\u2068";
    const std::string isolateEnd = "\u2069";
    const std::vector<Row> rows = {
        {AppLanguage::ru, "1", "1 слот."},
        {AppLanguage::ru, "3", "3 слота."},
        {AppLanguage::ru, "11", "11 слотов."},
        {AppLanguage::ru, "21", "21 слот."},
        {AppLanguage::ru, "1.234", "1.234 слота."},          // German thousands separator
        {AppLanguage::ru, "1\u00A0001", "1\u00A0001 слот."}, // Russian thousands separator: 1001 takes "one"
        {AppLanguage::ru, "1\u00A001", "1\u00A001 слота."},  // not a group of three: no number
        {AppLanguage::ru, "1,5", "1,5 слота."},              // a fraction takes "other"
        {AppLanguage::ru, "viele", "viele слота."},          // no number: "other"
        // A malformed choice and one naming no argument stay as written.
        {AppLanguage::pl, "22", "B 22 ⟦0|nonsense⟧ ⟦3|other=E⟧"},
        {AppLanguage::pl, "25", "C 25 ⟦0|nonsense⟧ ⟦3|other=E⟧"},
        {AppLanguage::ar, "0", "ص " + isolateStart + "0" + isolateEnd + "."},
        {AppLanguage::ar, "2", "ث " + isolateStart + "2" + isolateEnd + "."},
        {AppLanguage::ar, "103", "ق " + isolateStart + "103" + isolateEnd + "."},
        {AppLanguage::ar, "11", "ك " + isolateStart + "11" + isolateEnd + "."},
        {AppLanguage::ar, "100", "أ " + isolateStart + "100" + isolateEnd + "."},
        // French counts 0 as singular. A choice without the selected category takes "other"; without
        // that too it stays as written.
        {AppLanguage::fr, "0", "0 emplacement X Y"},
        {AppLanguage::fr, "2", "2 emplacements X ⟦0|one=Y⟧"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(translator.render(row.count + " Slots geladen.", row.language, 0), row.expected)
            << toString(row.language) << " " << row.count;
    }
}

// Counts and figures are written as the language writes numbers, in the Latin digits the instrument shows.
TEST(AppLocalizationNumbers, CountsAndFiguresFollowTheLanguagesMarks) {
    struct Row {
        AppLanguage language;
        std::string count;  // 16384
        std::string figure; // 2048.5 with one fractional digit
        std::string small;  // 2048
    };
    const std::vector<Row> rows = {
        {AppLanguage::en, "16,384", "2,048.5", "2,048"},
        {AppLanguage::de, "16.384", "2.048,5", "2.048"},
        {AppLanguage::fr, "16\u202F384", "2\u202F048,5", "2\u202F048"},
        {AppLanguage::es, "16.384", "2048,5", "2048"}, // four digits stay ungrouped in Spanish
        {AppLanguage::ar, "16,384", "2,048.5", "2,048"},
        {AppLanguage::ja, "16,384", "2,048.5", "2,048"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(AppLocalization::number(16384, row.language), row.count) << toString(row.language);
        EXPECT_EQ(AppLocalization::decimal(2048.5, 1, row.language), row.figure) << toString(row.language);
        EXPECT_EQ(AppLocalization::number(2048, row.language), row.small) << toString(row.language);
    }
    EXPECT_EQ(AppLocalization::decimal(0.04, 1, AppLanguage::de), "0,0");
    EXPECT_EQ(AppLocalization::decimal(1.55, 1, AppLanguage::en), "1.6");
}

TEST(AppLocalizationResources, EveryLanguageShipsACatalogAndTheOverlaysAndPatternsAreThere) {
    const std::optional<std::filesystem::path> folder = coreResourceFolder();
    ASSERT_TRUE(folder.has_value());
    std::vector<std::string> files = {"Common.json", "Supplements.json", "SecondaryLibrary.json",
                                      "Patterns.json", "RecursivePatterns.json"};
    for (const AppLanguage language : allAppLanguages) {
        if (language != AppLanguage::system) {
            files.push_back(std::string(toString(language)) + ".json");
        }
    }
    for (const std::string& name : files) {
        const auto file = findCoreResource(*folder, "Localizations", name);
        ASSERT_TRUE(file.has_value()) << name;
        std::ifstream stream(*file);
        EXPECT_TRUE(nlohmann::json::parse(stream, nullptr, false).is_object()) << name;
    }
    EXPECT_EQ(AppLocalization::text("Abbrechen", AppLanguage::en), "Cancel");
    EXPECT_EQ(AppLocalization::text("Abbrechen", AppLanguage::fr), "Annuler");
}

} // namespace
} // namespace tessaro
