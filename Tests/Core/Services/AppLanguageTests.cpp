#include "Services/AppLanguage.h"
#include "Services/AppLocalization.h"
#include "Tests/Support/InMemoryAppEnvironment.h"

#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <unicode/datefmt.h>

namespace tessaro {
namespace {

using test::ScopedAppEnvironment;

TEST(AppLanguage, CodesRoundTripInPickerOrderAndOnlyMontenegrinHasItsOwnLocale) {
    std::set<std::string_view> codes;
    for (const AppLanguage language : allAppLanguages) {
        EXPECT_EQ(appLanguageFromString(toString(language)), language) << toString(language);
        EXPECT_TRUE(codes.insert(toString(language)).second) << toString(language);
        if (language != AppLanguage::montenegrin) {
            EXPECT_EQ(localeIdentifier(language), toString(language));
        }
    }
    EXPECT_EQ(allAppLanguages.front(), AppLanguage::system);
    EXPECT_EQ(allAppLanguages.back(), AppLanguage::ro);
    EXPECT_EQ(toString(AppLanguage::montenegrin), "cnr-Latn");
    EXPECT_EQ(localeIdentifier(AppLanguage::montenegrin), "sr-Latn-ME");
    EXPECT_EQ(nativeName(AppLanguage::system), "Automatisch / System");
    EXPECT_EQ(nativeName(AppLanguage::sl), "Slovenščina");
    for (const std::string_view notACode : {"", "DE", "zh-hans", "sr_Latn", " de"}) {
        EXPECT_EQ(appLanguageFromString(notACode), std::nullopt) << notACode;
    }
}

TEST(AppLanguage, ResolvesStoredCodeOrFirstPreferredIdentifierThatMaps) {
    struct Row {
        std::string stored;
        std::vector<std::string> preferred;
        AppLanguage expected;
    };
    const std::vector<Row> rows = {
        {"fr", {"de-DE"}, AppLanguage::fr},
        {"cnr-Latn", {}, AppLanguage::montenegrin},
        {"system", {"nl-NL", "de-DE"}, AppLanguage::de},
        {"system", {"nl-NL"}, AppLanguage::en},
        {"system", {}, AppLanguage::en},
        {"unknown", {"pt-BR"}, AppLanguage::pt},
        {"de-DE", {"ja"}, AppLanguage::ja}, // only exact codes count as stored choices
        {"system", {"de_AT"}, AppLanguage::de},
        {"system", {"--it--IT"}, AppLanguage::it},
        {"system", {"zh-Hant-TW"}, AppLanguage::zhHans},
        {"system", {"zh_TW"}, AppLanguage::zhHans},
        {"system", {"sr"}, AppLanguage::srCyrillic},
        {"system", {"sr-Latn-RS"}, AppLanguage::srLatin},
        {"system", {"sr_Latn_ME"}, AppLanguage::srLatin},
        {"system", {"cnr-ME"}, AppLanguage::montenegrin},
        {"system", {"sr-Cyrl"}, AppLanguage::srCyrillic},
        {"system", {"system", "ja_JP"}, AppLanguage::ja},
        {"", {"system"}, AppLanguage::en},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(resolvedAppLanguage(row.stored, row.preferred), row.expected)
            << row.stored << " / " << (row.preferred.empty() ? "" : row.preferred.front());
    }
}

TEST(AppLanguageChoice, CurrentAndDisplayLanguageReadTheStoredChoiceAfresh) {
    struct Row {
        std::optional<std::string> stored;
        std::vector<std::string> preferred;
        const char* viewLocale;
        AppLanguage current;
        AppLanguage display;
    };
    const std::vector<Row> rows = {
        {"fr", {"de-DE"}, "ja_JP", AppLanguage::fr, AppLanguage::fr},
        // Nothing stored: German for documents, the view's own locale for views.
        {std::nullopt, {"en-US"}, "ja_JP", AppLanguage::de, AppLanguage::ja},
        {"system", {"nl-NL", "de-DE"}, "sr_Latn_ME", AppLanguage::de, AppLanguage::srLatin},
        {"system", {"it-IT"}, "nl_NL", AppLanguage::it, AppLanguage::en},
        // A stored text that names no language resolves against the system, not the view.
        {"klingon", {"pl-PL"}, "ja_JP", AppLanguage::pl, AppLanguage::pl},
    };
    for (const Row& row : rows) {
        std::map<std::string, std::string, std::less<>> defaults;
        if (row.stored) {
            defaults.emplace(AppLocalization::preferenceKey, *row.stored);
        }
        const ScopedAppEnvironment environment(defaults, row.preferred);
        EXPECT_EQ(AppLocalization::currentLanguage(), row.current) << row.stored.value_or("<none>");
        EXPECT_EQ(AppLocalization::displayLanguage(icu::Locale(row.viewLocale)), row.display)
            << row.stored.value_or("<none>");
    }
}

TEST(AppLanguageChoice, LocaleAndDateUseTheResolvedLanguagesLocale) {
    const ScopedAppEnvironment environment({{std::string(AppLocalization::preferenceKey), "cnr-Latn"}},
                                           {"zh-Hant-TW"});
    EXPECT_STREQ(AppLocalization::locale("cnr-Latn").getName(), "sr_Latn_ME");
    EXPECT_STREQ(AppLocalization::locale("system").getName(), "zh_Hans");
    EXPECT_STREQ(AppLocalization::locale("de").getName(), "de");

    const auto moment = std::chrono::system_clock::time_point(std::chrono::seconds(1'709'647'387));
    const std::unique_ptr<icu::DateFormat> montenegrin(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kMedium, icu::Locale("sr_Latn_ME")));
    icu::UnicodeString expected;
    montenegrin->format(1'709'647'387'000.0, expected);
    std::string expectedText;
    expected.toUTF8String(expectedText);
    const std::string formatted = AppLocalization::date(moment);
    EXPECT_EQ(formatted, expectedText);

    const ScopedAppEnvironment german({{std::string(AppLocalization::preferenceKey), "de"}}, {});
    EXPECT_NE(AppLocalization::date(moment), formatted);
}

} // namespace
} // namespace tessaro
