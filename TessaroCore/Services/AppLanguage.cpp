/*
 * Resolves stored codes and system language identifiers to AppLanguage cases through one constant
 * table. Going from a case to its row is a direct index, while going from a code to its case is a
 * linear search over the same rows. resolvedAppLanguage() takes the stored code by exact match
 * only, then passes each preferred identifier through the looser rules of languageForIdentifier().
 */
#include "Services/AppLanguage.h"

#include <algorithm>
#include <ranges>

namespace tessaro {

namespace {

struct LanguageRow {
    AppLanguage language;
    std::string_view code;
    std::string_view nativeName;
    std::string_view localeIdentifier;
};

// One row per case, in declaration order, so that a case's row sits at its own index.
constexpr std::array<LanguageRow, allAppLanguages.size()> kLanguageRows = {{
    {AppLanguage::system, "system", "Automatisch / System", "system"},
    {AppLanguage::de, "de", "Deutsch", "de"},
    {AppLanguage::en, "en", "English", "en"},
    {AppLanguage::tr, "tr", "Türkçe", "tr"},
    {AppLanguage::ar, "ar", "العربية", "ar"},
    {AppLanguage::fr, "fr", "Français", "fr"},
    {AppLanguage::es, "es", "Español", "es"},
    {AppLanguage::it, "it", "Italiano", "it"},
    {AppLanguage::pt, "pt", "Português", "pt"},
    {AppLanguage::pl, "pl", "Polski", "pl"},
    {AppLanguage::ru, "ru", "Русский", "ru"},
    {AppLanguage::zhHans, "zh-Hans", "简体中文", "zh-Hans"},
    {AppLanguage::ja, "ja", "日本語", "ja"},
    {AppLanguage::mk, "mk", "Македонски", "mk"},
    {AppLanguage::bg, "bg", "Български", "bg"},
    {AppLanguage::srLatin, "sr-Latn", "Srpski", "sr-Latn"},
    {AppLanguage::srCyrillic, "sr-Cyrl", "Српски", "sr-Cyrl"},
    {AppLanguage::hr, "hr", "Hrvatski", "hr"},
    {AppLanguage::bs, "bs", "Bosanski", "bs"},
    {AppLanguage::montenegrin, "cnr-Latn", "Crnogorski", "sr-Latn-ME"},
    {AppLanguage::sq, "sq", "Shqip", "sq"},
    {AppLanguage::el, "el", "Ελληνικά", "el"},
    {AppLanguage::sl, "sl", "Slovenščina", "sl"},
    {AppLanguage::ro, "ro", "Română", "ro"},
}};

// row() indexes without a check, so a misplaced row would silently give another language's code
// and names. Each position must agree in the enum, allAppLanguages and the table: `fr` has value 5
// and stands at index 5 in both arrays. A new case therefore goes into all three at the same
// place.
constexpr bool rowsFollowDeclarationOrder() {
    for (std::size_t index = 0; index < kLanguageRows.size(); ++index) {
        if (kLanguageRows[index].language != allAppLanguages[index] ||
            static_cast<std::size_t>(allAppLanguages[index]) != index) {
            return false;
        }
    }
    return true;
}
static_assert(rowsFollowDeclarationOrder());

const LanguageRow& row(AppLanguage language) noexcept {
    return kLanguageRows[static_cast<std::size_t>(language)];
}

// A language other than `system` whose code is exactly `code`.
std::optional<AppLanguage> concreteLanguage(std::string_view code) noexcept {
    const std::optional<AppLanguage> language = appLanguageFromString(code);
    // The table has a row for "system", so the exact search finds it; dropping it here sends the
    // caller on to the preferred languages. An unknown code compares unequal and is returned below
    // as no value.
    if (language == AppLanguage::system) {
        return std::nullopt;
    }
    return language;
}

// The first piece of `identifier` split at "-", empty pieces skipped.
std::string_view firstPiece(std::string_view identifier) noexcept {
    const std::size_t start = identifier.find_first_not_of('-');
    if (start == std::string_view::npos) {
        return {};
    }
    const std::size_t end = identifier.find('-', start);
    // "de-AT" gives "de", and "-pt-BR" gives "pt".
    return identifier.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// Taken by value because the separators are rewritten in place. The prefix rules are needed since
// no row has the bare code "zh", "sr" or "cnr", so the first piece alone would find nothing.
std::optional<AppLanguage> languageForIdentifier(std::string identifier) {
    std::ranges::replace(identifier, '_', '-');
    if (const auto language = concreteLanguage(identifier)) {
        return language;
    }
    const std::string_view text = identifier;
    // Every Chinese variant, traditional ones included, is served by the one Chinese catalog.
    if (text.starts_with("zh")) {
        return AppLanguage::zhHans;
    }
    // Checked before the Montenegrin rule, so "sr_Latn_ME" is Serbian in Latin script.
    if (text.starts_with("sr")) {
        // The script must be spelled "Latn": "sr-Latn-RS" gives Latin, while "sr" and "sr-RS" give
        // Cyrillic.
        return text.find("Latn") != std::string_view::npos ? AppLanguage::srLatin : AppLanguage::srCyrillic;
    }
    if (text.starts_with("cnr")) {
        return AppLanguage::montenegrin;
    }
    // Region and script are ignored for the remaining languages, so "pt-BR" is looked up as "pt".
    return concreteLanguage(firstPiece(text));
}

} // namespace

std::string_view toString(AppLanguage language) noexcept {
    // The view points at a string literal in the table and stays valid for the whole run.
    return row(language).code;
}

std::optional<AppLanguage> appLanguageFromString(std::string_view code) noexcept {
    const auto found = std::ranges::find(kLanguageRows, code, &LanguageRow::code);
    if (found == kLanguageRows.end()) {
        return std::nullopt;
    }
    return found->language;
}

std::string_view nativeName(AppLanguage language) noexcept {
    return row(language).nativeName;
}

std::string_view localeIdentifier(AppLanguage language) noexcept {
    return row(language).localeIdentifier;
}

bool isRightToLeft(AppLanguage language) noexcept {
    return language == AppLanguage::ar;
}

AppLanguage resolvedAppLanguage(std::string_view stored, std::span<const std::string> preferred) {
    if (const auto language = concreteLanguage(stored)) {
        return *language;
    }
    // With "system" stored and "nl-NL", "de-AT" preferred, the first matches no row and the second
    // gives `de`. An empty list goes straight to English.
    for (const std::string& identifier : preferred) {
        if (const auto language = languageForIdentifier(identifier)) {
            return *language;
        }
    }
    return AppLanguage::en;
}

} // namespace tessaro
