#pragma once

#include "Services/AppEnvironment.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tessaro::test {

// User defaults and preferred languages held in memory, fixed when it is made.
class InMemoryAppEnvironment final : public AppEnvironment {
public:
    InMemoryAppEnvironment(std::map<std::string, std::string, std::less<>> storedTexts,
                           std::vector<std::string> preferredLanguages);

    std::optional<std::string> storedText(std::string_view key) const override;
    std::vector<std::string> preferredLanguages() const override;

private:
    std::map<std::string, std::string, std::less<>> storedTexts_;
    std::vector<std::string> preferredLanguages_;
};

// Installs an in-memory environment for the lifetime of the object and then puts back the one it replaced.
class ScopedAppEnvironment {
public:
    ScopedAppEnvironment(std::map<std::string, std::string, std::less<>> storedTexts,
                         std::vector<std::string> preferredLanguages);
    ~ScopedAppEnvironment();
    ScopedAppEnvironment(const ScopedAppEnvironment&) = delete;
    ScopedAppEnvironment& operator=(const ScopedAppEnvironment&) = delete;

private:
    std::shared_ptr<const AppEnvironment> previous_;
};

} // namespace tessaro::test
