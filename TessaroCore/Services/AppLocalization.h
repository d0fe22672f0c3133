#pragma once

#include "Services/AppLanguage.h"

#include <chrono>
#include <functional>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unicode/locid.h>
#include <unordered_map>
#include <vector>

// Texts are written in German in the code and translated when they are shown or written, from catalogs
// shipped as resource files. The language follows the user's choice stored under `preferenceKey`, read
// through the installed AppEnvironment on every call. Nothing here fails: missing or malformed resources and
// untranslatable texts leave the German text as it is.
namespace tessaro::AppLocalization {

// The user default holding the chosen language's code, or "system".
inline constexpr std::string_view preferenceKey = "app.language.v1";

// The language of exported documents and of views that do not pass their locale: the stored code ("de" when
// nothing is stored) resolved against the system's preferred languages. Never `system`.
AppLanguage currentLanguage();

// The language a view shows its texts in. A stored language wins; "system", which is also what nothing
// stored means here, resolves against the view's locale alone (its identifier, such as "sr_Latn_ME").
AppLanguage displayLanguage(const icu::Locale& viewLocale);

// The locale of the language that `stored` resolves to against the system's preferred languages
// ("sr-Latn-ME" for Montenegrin).
icu::Locale locale(std::string_view stored);

// `value` as `language` writes a count, grouped by its locale ("16,384" in English, "16.384" in German,
// "16 384" in French), in Latin digits, as the instrument shows them, in every language.
std::string number(std::int64_t value, AppLanguage language);
// `value` rounded to `fractionDigits` digits after the decimal mark of `language`, grouped as `number`
// ("1.5" in English, "1,5" in German). `value` must be finite.
std::string decimal(double value, int fractionDigits, AppLanguage language);

// `moment` in the locale of `currentLanguage`, with the locale's medium date and medium time styles, in the
// process's time zone.
std::string date(std::chrono::system_clock::time_point moment);

// One German text can mean two things in two places ("Übernehmen" adds sounds to a set list in one and
// applies a program change in another). Such a use names its meaning in a context, written beside the
// text: the catalogs hold "<text> ⟪<context>⟫" as a key of its own, and rendering a contextual text that
// has no entry falls back to the plain text's translation (in German: the text itself).
inline constexpr std::string_view contextOpening = " ⟪";
inline constexpr std::string_view contextClosing = "⟫";

// The catalog key of `text` in `context`.
std::string contextualText(std::string_view text, std::string_view context);

// German source text → translated text. Keys are held in Unicode normalisation form C and looked up the
// same way, so a text matches its entry whatever composition of accents either is written in.
// Looked up by a view of the text, so that a composed text is not copied for its lookup.
struct CatalogKeyHash {
    using is_transparent = void;
    // Not `noexcept`, like the standard hash of strings: the map then keeps each entry's hash.
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};
using Catalog = std::unordered_map<std::string, std::string, CatalogKeyHash, std::equal_to<>>;

// Keyed translations already made. A key is the language code, U+001F, then the text. Every operation
// holds the cache's own lock.
class Cache {
public:
    // No cache grows beyond this: storing a new entry into a full cache first empties it.
    static constexpr std::size_t maximumEntries = 4096;

    // Room for the most entries is made at once: a window's first texts fill the cache, which would
    // otherwise be rebuilt each time it outgrows its buckets.
    Cache();

    std::optional<std::string> get(const std::string& key) const;
    void set(std::string key, std::string value);
    // The same for the key of `text` in the language with the code `code`, without building the key: every
    // shown text is looked up here.
    std::optional<std::string> get(std::string_view code, std::string_view text) const;

    // A key seen as its two parts, so that a lookup need not join them.
    struct KeyParts {
        std::string_view code;
        std::string_view text;
    };
    // Not `noexcept`, like the standard hash of strings: the map then keeps each entry's hash, so that a
    // lookup compares hashes along a bucket instead of hashing the keys stored there again.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(KeyParts parts) const;
        std::size_t operator()(std::string_view key) const;
    };
    struct KeyEqual {
        using is_transparent = void;
        bool operator()(std::string_view left, std::string_view right) const noexcept {
            return left == right;
        }
        bool operator()(KeyParts parts, std::string_view key) const noexcept;
        bool operator()(std::string_view key, KeyParts parts) const noexcept { return (*this)(parts, key); }
    };

private:
    mutable std::mutex lock_;
    std::unordered_map<std::string, std::string, KeyHash, KeyEqual> values_;
};

// How rendering treats one text: the catalog entries it uses and the German it leaves as it is. Translating
// needs none of this; it tells whether the catalogs cover the program's texts.
struct Coverage {
    // Catalog keys used, the keys of sentence-pattern templates included.
    std::vector<std::string> usedEntries;
    // Pieces left German although they were to be translated: the whole text when nothing applies, a line
    // or a part of a split without an entry, and the same within the arguments a pattern translates.
    std::vector<std::string> untranslated;
    // Arguments a pattern inserts exactly as they stand in the German text.
    std::vector<std::string> verbatimArguments;
    // A sentence pattern translated the text itself.
    bool byPattern = false;
};

// The catalogs and sentence patterns of one resource folder with a cache of its own. The process shares one
// (`shared`); tests make their own from a folder they built.
class Translator {
public:
    // Nothing to translate with: every text stays German.
    Translator();
    // Reads the overlay and pattern files below `resourceFolder` now, and each language's catalog when that
    // language is first asked for. Each file is looked up in the subfolder "Localizations" first, then at
    // the top level; a file that is missing, unreadable or not of its expected shape is left out as a whole.
    explicit Translator(const std::filesystem::path& resourceFolder);
    ~Translator();
    Translator(const Translator&) = delete;
    Translator& operator=(const Translator&) = delete;

    // The translator of the core's installed resources, built on first use and kept for the process.
    static Translator& shared();

    // The translation of `text` into `language`, cached. An empty text comes back as it is, uncached.
    std::string text(std::string_view text, AppLanguage language);
    // The translation of a whole document if there is one, else of each of its lines, blank lines kept.
    std::string document(std::string_view text, AppLanguage language);
    // The translation without the cache: an entry, else a sentence pattern, else each line of a text of
    // several lines, else each part of a text joined by " · " or by "; " that has an entry. `depth` counts
    // nested translations of pattern arguments and starts at 0; arguments are translated in turn down to
    // depth 3.
    std::string render(std::string_view text, AppLanguage language, int depth) const;
    // What render(text, language, 0) uses and leaves untranslated.
    Coverage coverage(std::string_view text, AppLanguage language) const;
    // The merged catalog of `language`; empty when it has none.
    const Catalog& catalog(AppLanguage language) const;

    Cache& cache() noexcept { return cache_; }

private:
    struct Tables;
    std::string render(std::string_view text, AppLanguage language, int depth, Coverage* coverage) const;

    std::unique_ptr<const Tables> tables_;
    Cache cache_;
};

// The same operations on the shared translator.
std::string text(std::string_view text, AppLanguage language);
std::string document(std::string_view text, AppLanguage language);
std::string render(std::string_view text, AppLanguage language, int depth);
const Catalog& catalog(AppLanguage language);

} // namespace tessaro::AppLocalization
