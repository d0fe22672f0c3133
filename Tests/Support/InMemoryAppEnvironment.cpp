/*
 * Puts fixed values in the place of the installed app environment, so that a test does not depend
 * on the machine's settings.
 */
#include "Tests/Support/InMemoryAppEnvironment.h"

namespace tessaro::test {

InMemoryAppEnvironment::InMemoryAppEnvironment(std::map<std::string, std::string, std::less<>> storedTexts,
                                               std::vector<std::string> preferredLanguages)
    : storedTexts_(std::move(storedTexts)), preferredLanguages_(std::move(preferredLanguages)) {}

std::optional<std::string> InMemoryAppEnvironment::storedText(std::string_view key) const {
    const auto found = storedTexts_.find(key);
    if (found == storedTexts_.end()) {
        return std::nullopt;
    }
    // An empty text that is stored comes back as such; only a missing key gives nullopt.
    return found->second;
}

std::vector<std::string> InMemoryAppEnvironment::preferredLanguages() const {
    return preferredLanguages_;
}

ScopedAppEnvironment::ScopedAppEnvironment(std::map<std::string, std::string, std::less<>> storedTexts,
                                           std::vector<std::string> preferredLanguages)
    : previous_(installAppEnvironment(std::make_shared<const InMemoryAppEnvironment>(
          std::move(storedTexts), std::move(preferredLanguages)))) {}

ScopedAppEnvironment::~ScopedAppEnvironment() {
    // Nested instances have to end in reverse order, or the environment of one that has ended is
    // installed again.
    installAppEnvironment(previous_);
}

} // namespace tessaro::test
