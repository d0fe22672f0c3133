#pragma once

#include "Support/Error.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// The update feed or signing key supplied with the application is unusable; the application then offers
// no update checks. Equal by case; no sentence of its own.
class AppUpdateConfigurationError : public Error {
public:
    enum class Case { invalidFeed, invalidKey };

    static AppUpdateConfigurationError invalidFeed() {
        return AppUpdateConfigurationError(Case::invalidFeed);
    }
    static AppUpdateConfigurationError invalidKey() { return AppUpdateConfigurationError(Case::invalidKey); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const AppUpdateConfigurationError& other) const noexcept { return case_ == other.case_; }

private:
    explicit AppUpdateConfigurationError(Case errorCase);

    Case case_;
};

// What the updater is handed: where to read the update feed and the keys that sign the updates. A value
// of this type has always passed the checks of its constructor.
class AppUpdateConfiguration {
public:
    // Most keys a build accepts: the key releases are signed with and, while it is rotated, the next one.
    static constexpr std::size_t maximumPublicKeys = 4;

    // Throws AppUpdateConfigurationError, the feed checked before the keys:
    // - invalidFeed unless feedURL is a well-formed absolute address (RFC 3986, ASCII only) whose scheme is
    //   exactly "https", with a non-empty host, a port of at most 65535 if any, and no user, password,
    //   query or fragment part, not even an empty one;
    // - invalidKey unless publicKey and each of additionalKeys is standard Base64 with padding and nothing
    //   else (no line breaks or spaces) that decodes to 32 bytes, not all of them zero, and there are at
    //   most maximumPublicKeys keys in all.
    AppUpdateConfiguration(std::string_view feedURL, std::string_view publicKey,
                           const std::vector<std::string>& additionalKeys = {});

    // The feed address exactly as given.
    const std::string& feedURL() const noexcept { return feedURL_; }
    // The first key as the Base64 text it was given in, not re-encoded.
    const std::string& publicKey() const noexcept { return publicKeys_.front(); }
    // Every key a package may be signed with, publicKey() first, each as given.
    const std::vector<std::string>& publicKeys() const noexcept { return publicKeys_; }

    bool operator==(const AppUpdateConfiguration&) const = default;

private:
    std::string feedURL_;
    std::vector<std::string> publicKeys_;
};

// Holds back the relaunch that finishes an installed update while the workspace is busy (work running or
// edits unsaved) and lets it go once the workspace is idle. Takes no lock: its owner, the updater
// controller, calls it from the interface thread only.
class AppUpdateInstallationGate {
public:
    using Action = std::function<void()>;

    // Whether the workspace currently forbids installing; false for a new gate.
    bool blocked() const noexcept { return blocked_; }

    // Records the workspace's busy state. Setting it to false runs a pending action exactly once; the
    // action is taken out of the gate before it runs, so an action that uses the gate finds none pending,
    // and whatever it postpones is kept.
    void update(bool blocked);

    // While blocked, keeps `action` (not empty) as the one pending action, dropping an earlier one unrun,
    // and returns true. Otherwise keeps nothing and returns false: the caller installs now.
    bool postpone(Action action);

    // Drops the pending action without running it; the blocked state stays as it is.
    void cancel() noexcept;

    bool hasPendingInstallation() const noexcept { return static_cast<bool>(pending_); }

private:
    bool blocked_ = false;
    Action pending_;
};

} // namespace tessaro
