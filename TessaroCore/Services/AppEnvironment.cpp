/*
 * Holds one process-wide environment behind a mutex and answers with an ICU-based default while
 * the held pointer is null. Readers get their own shared pointer and use it after the lock is
 * released.
 */
#include "Services/AppEnvironment.h"

#include <mutex>
#include <unicode/locid.h>

namespace tessaro {

namespace {

class SystemEnvironment final : public AppEnvironment {
public:
    std::optional<std::string> storedText(std::string_view) const override { return std::nullopt; }

    std::vector<std::string> preferredLanguages() const override {
        UErrorCode status = U_ZERO_ERROR;
        const std::string tag = icu::Locale::getDefault().toLanguageTag<std::string>(status);
        // An empty list lets resolvedAppLanguage() fall through to English instead of trying an
        // undetermined tag.
        if (U_FAILURE(status) || tag.empty() || tag == "und") {
            return {};
        }
        return {tag};
    }
};

struct InstalledEnvironment {
    std::mutex lock;
    std::shared_ptr<const AppEnvironment> environment;
};

InstalledEnvironment& installed() {
    static InstalledEnvironment shared;
    return shared;
}

std::shared_ptr<const AppEnvironment> systemEnvironment() {
    static const auto shared = std::make_shared<const SystemEnvironment>();
    return shared;
}

} // namespace

std::shared_ptr<const AppEnvironment> appEnvironment() {
    InstalledEnvironment& current = installed();
    const std::lock_guard guard(current.lock);
    return current.environment ? current.environment : systemEnvironment();
}

std::shared_ptr<const AppEnvironment>
installAppEnvironment(std::shared_ptr<const AppEnvironment> environment) {
    InstalledEnvironment& current = installed();
    const std::lock_guard guard(current.lock);
    // Moved out, not overwritten, so the last reference is dropped after the lock is released; a
    // destructor that calls appEnvironment() then does not deadlock.
    std::shared_ptr<const AppEnvironment> previous = std::move(current.environment);
    current.environment = std::move(environment);
    return previous;
}

} // namespace tessaro
