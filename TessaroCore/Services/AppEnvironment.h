#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// What the core needs to know of the platform it runs on: the user defaults it reads and the languages
// the user prefers. The application answers from QSettings and QLocale; tests install one held in memory.
// Implementations are called from the interface thread and from background tasks at the same time, and
// must read afresh on every call: a choice made in the language picker counts from the next call on.
class AppEnvironment {
public:
    virtual ~AppEnvironment() = default;

    // The text stored in the user defaults under `key`, a default registered at start included; absent when
    // nothing is stored there or the stored value is not text.
    virtual std::optional<std::string> storedText(std::string_view key) const = 0;

    // The system's preferred languages, most preferred first, as language identifiers in either spelling
    // ("de-AT", "sr_Latn_ME"). May be empty.
    virtual std::vector<std::string> preferredLanguages() const = 0;
};

// The environment in force. Until one is installed it is the bare system's: no user defaults, and the
// process's default locale (from LANG and its kin, through ICU) as the only preferred language.
std::shared_ptr<const AppEnvironment> appEnvironment();

// Makes `environment` the one in force for the whole process and returns the one it replaces (null for the
// bare system's); installing null goes back to the bare system's. Callers already holding the previous
// environment keep it alive until they are done with it.
std::shared_ptr<const AppEnvironment>
installAppEnvironment(std::shared_ptr<const AppEnvironment> environment);

} // namespace tessaro
