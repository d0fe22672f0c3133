#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessaro {

// The interface languages, in the order of the language picker. `system` stands for "whatever the system
// prefers" and is never the result of a resolution.
enum class AppLanguage {
    system,
    de,
    en,
    tr,
    ar,
    fr,
    es,
    it,
    pt,
    pl,
    ru,
    zhHans,
    ja,
    mk,
    bg,
    srLatin,
    srCyrillic,
    hr,
    bs,
    montenegrin,
    sq,
    el,
    sl,
    ro,
};

// Every case, `system` first, in declaration order.
inline constexpr std::array<AppLanguage, 24> allAppLanguages = {
    AppLanguage::system,  AppLanguage::de,         AppLanguage::en, AppLanguage::tr, AppLanguage::ar,
    AppLanguage::fr,      AppLanguage::es,         AppLanguage::it, AppLanguage::pt, AppLanguage::pl,
    AppLanguage::ru,      AppLanguage::zhHans,     AppLanguage::ja, AppLanguage::mk, AppLanguage::bg,
    AppLanguage::srLatin, AppLanguage::srCyrillic, AppLanguage::hr, AppLanguage::bs, AppLanguage::montenegrin,
    AppLanguage::sq,      AppLanguage::el,         AppLanguage::sl, AppLanguage::ro,
};

// The stored code ("system", "de", "zh-Hans", "sr-Latn", "cnr-Latn" …); it also names the language's
// translation catalog.
std::string_view toString(AppLanguage language) noexcept;
// The case whose code equals `code` exactly, letter case included; anything else gives no value.
std::optional<AppLanguage> appLanguageFromString(std::string_view code) noexcept;

// The name shown in the language picker, in the language itself (UTF-8).
std::string_view nativeName(AppLanguage language) noexcept;
// The locale identifier used for formatting: the code, except "sr-Latn-ME" for `montenegrin`.
std::string_view localeIdentifier(AppLanguage language) noexcept;
// Whether the language is written right to left (Arabic): windows lay out mirrored and inserted names and
// numbers are set apart so that they keep reading left to right.
bool isRightToLeft(AppLanguage language) noexcept;

// The language for a stored code. A code naming a language other than `system` wins outright; otherwise
// the preferred language identifiers ("de-AT", "sr_Latn_ME", most preferred first) are tried in order, and
// English is the answer when none of them maps to a language. Never returns `system`.
AppLanguage resolvedAppLanguage(std::string_view stored, std::span<const std::string> preferred);

} // namespace tessaro
