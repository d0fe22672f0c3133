/*
 * Turns the POSIX language variables into language identifiers and offers them to the application
 * through an AppEnvironment of its own. Once that is installed, the stored language choice reads
 * as "system" and the preferred languages come from the variables, which are read anew on each
 * request. Refusals are then printed in the language this yields.
 */
#include "Tools/CommandLineLanguage.h"

#include "Services/AppEnvironment.h"
#include "Services/AppLanguage.h"
#include "Services/AppLocalization.h"

#include <cstdlib>
#include <fmt/format.h>
#include <iostream>
#include <memory>

namespace tessaro::tools {

namespace {

// Unset and empty look the same to callers, so an empty LC_ALL gives way to LC_MESSAGES. The view
// points into the environment and holds until that variable is changed.
std::string_view variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

// "de_AT.UTF-8" → "de_AT"; the script modifiers of Serbian become the script subtag the window's locale
// carries ("sr_RS@latin" → "sr_Latn_RS"). Other modifiers ("@euro") say nothing about the language.
std::string identifierOf(std::string_view locale) {
    // The modifier stands last and is cut first: "sr_RS.UTF-8@latin" leaves "sr_RS.UTF-8", then
    // "sr_RS", and becomes "sr_Latn_RS". Without a region the script goes to the end, "sr@latin"
    // to "sr_Latn".
    std::string_view modifier;
    if (const std::size_t at = locale.find('@'); at != std::string_view::npos) {
        modifier = locale.substr(at + 1);
        locale = locale.substr(0, at);
    }
    locale = locale.substr(0, locale.find('.'));
    std::string identifier(locale);
    const std::string_view script = modifier == "latin" ? "Latn" : modifier == "cyrillic" ? "Cyrl" : "";
    if (!script.empty()) {
        const std::size_t region = identifier.find('_');
        identifier.insert(region == std::string::npos ? identifier.size() : region,
                          "_" + std::string(script));
    }
    return identifier;
}

// The user's choice is always "system" here: the programs keep no settings of their own.
class CommandLineEnvironment final : public AppEnvironment {
public:
    std::optional<std::string> storedText(std::string_view key) const override {
        if (key == AppLocalization::preferenceKey) {
            return std::string(toString(AppLanguage::system));
        }
        return std::nullopt;
    }

    std::vector<std::string> preferredLanguages() const override { return environmentLanguages(); }
};

} // namespace

std::vector<std::string> environmentLanguages() {
    std::vector<std::string> languages;
    std::string_view list = variable("LANGUAGE");
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        if (const std::string identifier = identifierOf(list.substr(0, colon)); !identifier.empty()) {
            languages.push_back(identifier);
        }
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const std::string_view locale = variable(name); !locale.empty()) {
            if (const std::string identifier = identifierOf(locale); !identifier.empty()) {
                languages.push_back(identifier);
            }
            // Leaves the loop even when no identifier came out: the first variable set decides
            // alone.
            break;
        }
    }
    return languages;
}

void followEnvironmentLanguage() {
    installAppEnvironment(std::make_shared<const CommandLineEnvironment>());
}

int printRefusal(const std::string& reason) {
    // Keeps the report ahead of the refusal when both streams end up in the same place.
    std::cout.flush();
    std::cerr << AppLocalization::text(fmt::format("Nicht geschrieben: {}", reason),
                                       AppLocalization::currentLanguage())
              << "\n";
    return 1;
}

} // namespace tessaro::tools
