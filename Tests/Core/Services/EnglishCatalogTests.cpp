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
#include <regex>
#include <set>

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
                lines.push_back({line, "README.txt", line.starts_with("- ")});
            }
            start = end + 1;
        }
    }
    return lines;
}

std::vector<TranslatableText> programTexts(std::vector<std::string>& faults) {
    std::vector<TranslatableText> texts = test::gatherTranslatableTexts(
        {kSourceRoot / "Tessaro", kSourceRoot / "TessaroCore"}, kSourceRoot, faults);
    std::vector<TranslatableText> readme = readmeLines();
    texts.insert(texts.end(), readme.begin(), readme.end());
    return texts;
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
    fs::create_directories(root.path() / "Tessaro/Views");
    test::writeFixtureFile(root.path() / "Tessaro/Views/NewPanel.cpp", R"cpp(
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
                             HasSubstr("Tessaro/Views/NewPanel.cpp:3: no English entry for „Klangfarben "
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

} // namespace
} // namespace tessaro
