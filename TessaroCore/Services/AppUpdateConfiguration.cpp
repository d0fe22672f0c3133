/*
 * Checks a feed address and its signing keys before a configuration can exist, and separately
 * keeps one postponed action until its gate is unblocked. An address is first split into parts,
 * then each part is checked for its allowed characters, and only then do the stricter rules for a
 * feed apply. The parts are views into the caller's text, which must outlive them. A failed check
 * travels up as false or an empty optional, and the constructor alone turns it into an exception.
 * The gate shares no state with these checks.
 */
#include "Services/AppUpdateConfiguration.h"

#include "Support/Base64.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace tessaro {

namespace {

// The signing key is an Ed25519 public key.
constexpr std::size_t kPublicKeyLength = 32;
// Largest TCP port number; a longer port can never be reached.
constexpr unsigned kLargestPort = 65535;

// The parts of an absolute address, split as in RFC 3986 appendix B and not yet checked. Absent parts differ
// from empty ones: "https://host/?" has an empty query.
struct AddressParts {
    std::string_view scheme;
    std::optional<std::string_view> authority;
    std::string_view path;
    std::optional<std::string_view> query;
    std::optional<std::string_view> fragment;
};

// Absence matters here as well: "@host" has an empty user part, "host" has none, and a feed is
// refused for the first.
struct AuthorityParts {
    std::optional<std::string_view> userInfo;
    std::string_view host;
    std::optional<std::string_view> port;
};

// Plain ASCII ranges, so the result does not depend on the process's locale and the bytes of a
// UTF-8 umlaut are refused.
bool isAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelimiter(char c) {
    return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}
bool isUserInfoCharacter(char c) {
    return isUnreserved(c) || isSubDelimiter(c) || c == ':';
}
bool isRegNameCharacter(char c) {
    return isUnreserved(c) || isSubDelimiter(c);
}
bool isPathCharacter(char c) {
    return isUnreserved(c) || isSubDelimiter(c) || c == ':' || c == '@' || c == '/';
}
// Serves fragments too. "#" is not among these characters, so a second "#" in an address makes it
// malformed.
bool isQueryCharacter(char c) {
    return isPathCharacter(c) || c == '?';
}

// True when every character is allowed or part of a complete percent escape ("%" and two hex digits).
bool isEncodedText(std::string_view text, bool (*allowed)(char)) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            if (!allowed(text[i])) {
                return false;
            }
            ++i;
            continue;
        }
        // The length is tested first, so the two digits are read only when they exist: in "a%4"
        // the escape starts at 1, two characters remain, and the text is refused.
        if (text.size() - i < 3 || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) {
            return false;
        }
        i += 3;
    }
    return true;
}

bool isScheme(std::string_view text) {
    return !text.empty() && isAlpha(text.front()) && std::all_of(text.begin(), text.end(), [](char c) {
        return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
    });
}

// Only IPv6 literals; the "v1.…" form reserved for future address kinds names nothing that can be reached.
bool isIPLiteral(std::string_view text) {
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') {
        return false;
    }
    // inet_pton reads a terminated string, which a view into a longer address is not.
    const std::string address(text.substr(1, text.size() - 2));
    in6_addr parsed{};
    return inet_pton(AF_INET6, address.c_str(), &parsed) == 1;
}

// An empty host is well-formed here; whether one is required is the caller's rule.
bool isHost(std::string_view text) {
    if (!text.empty() && text.front() == '[') {
        return isIPLiteral(text);
    }
    return isEncodedText(text, isRegNameCharacter);
}

// An empty port is well-formed and means the scheme's own port.
bool isPort(std::string_view text) {
    unsigned value = 0;
    for (const char c : text) {
        if (!isDigit(c)) {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Tested after every digit, so value is at most 65535 before the next multiplication and
        // cannot overflow however long the text is. Leading zeros are accepted: "00443" counts as
        // 443.
        if (value > kLargestPort) {
            return false;
        }
    }
    return true;
}

std::optional<AddressParts> splitAddress(std::string_view text) {
    const std::size_t schemeEnd = text.find_first_of(":/?#");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0 || text[schemeEnd] != ':') {
        return std::nullopt; // not an absolute address
    }
    AddressParts parts;
    parts.scheme = text.substr(0, schemeEnd);
    std::string_view rest = text.substr(schemeEnd + 1);
    if (rest.starts_with("//")) {
        const std::size_t authorityEnd = rest.find_first_of("/?#", 2);
        parts.authority =
            rest.substr(2, authorityEnd == std::string_view::npos ? rest.npos : authorityEnd - 2);
        rest.remove_prefix(2 + parts.authority->size());
    }
    // A failed search yields npos; min turns it into the length of the rest, because remove_prefix
    // must not go past the end.
    const std::size_t pathEnd = std::min(rest.find_first_of("?#"), rest.size());
    parts.path = rest.substr(0, pathEnd);
    rest.remove_prefix(pathEnd);
    if (rest.starts_with('?')) {
        const std::size_t queryEnd = std::min(rest.find('#'), rest.size());
        parts.query = rest.substr(1, queryEnd - 1);
        rest.remove_prefix(queryEnd);
    }
    if (rest.starts_with('#')) {
        parts.fragment = rest.substr(1);
    }
    return parts;
}

std::optional<AuthorityParts> splitAuthority(std::string_view authority) {
    AuthorityParts parts;
    // Cuts at the first "@". A further one stays in the host, where isHost refuses it.
    if (const std::size_t at = authority.find('@'); at != std::string_view::npos) {
        parts.userInfo = authority.substr(0, at);
        authority.remove_prefix(at + 1);
    }
    // An IPv6 literal holds colons of its own; the port follows its closing bracket.
    std::size_t hostEnd = authority.find(':');
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        hostEnd = close + 1;
        if (hostEnd < authority.size() && authority[hostEnd] != ':') {
            return std::nullopt;
        }
    }
    // Without a colon hostEnd is npos: substr then takes everything, and the test below leaves the
    // port absent.
    parts.host = authority.substr(0, hostEnd);
    if (hostEnd < authority.size()) {
        parts.port = authority.substr(hostEnd + 1);
    }
    return parts;
}

bool isWellFormed(const AddressParts& address, const std::optional<AuthorityParts>& authority) {
    if (!isScheme(address.scheme) || !isEncodedText(address.path, isPathCharacter)) {
        return false;
    }
    if (address.query && !isEncodedText(*address.query, isQueryCharacter)) {
        return false;
    }
    if (address.fragment && !isEncodedText(*address.fragment, isQueryCharacter)) {
        return false;
    }
    if (!address.authority) {
        return true;
    }
    // An empty authority at this point means that splitAuthority failed, as for a bracket never
    // closed, since an address without one has already returned above.
    return authority && (!authority->userInfo || isEncodedText(*authority->userInfo, isUserInfoCharacter)) &&
           isHost(authority->host) && (!authority->port || isPort(*authority->port));
}

bool isValidFeed(std::string_view text) {
    const std::optional<AddressParts> address = splitAddress(text);
    if (!address) {
        return false;
    }
    const std::optional<AuthorityParts> authority =
        address->authority ? splitAuthority(*address->authority) : std::nullopt;
    if (!isWellFormed(*address, authority)) {
        return false;
    }
    // Compared exactly, so "HTTPS" is well-formed but still refused.
    if (address->scheme != "https") {
        return false;
    }
    if (!authority || authority->host.empty()) {
        return false;
    }
    // Tests presence, not content, so a bare "?" or "#" at the end is enough to refuse the feed.
    return !authority->userInfo && !address->query && !address->fragment;
}

// The length is that of the decoded bytes: 32 bytes are 44 characters of padded Base64.
bool isValidKey(std::string_view text) {
    const std::optional<Bytes> key = Base64::decode(text);
    if (!key || key->size() != kPublicKeyLength) {
        return false;
    }
    return std::any_of(key->begin(), key->end(), [](std::uint8_t byte) { return byte != 0; });
}

} // namespace

namespace {

std::string configurationSentence(AppUpdateConfigurationError::Case errorCase) {
    using Case = AppUpdateConfigurationError::Case;
    switch (errorCase) {
    case Case::invalidFeed:
        return "Die Adresse des Update-Feeds fehlt oder ist keine gültige https-Adresse.";
    case Case::invalidKey:
        return "Der Signaturschlüssel für Updates fehlt oder ist ungültig.";
    }
    // Reached only by a value that is none of the enumerators.
    return genericErrorDescription("AppUpdateConfigurationError", static_cast<int>(errorCase));
}

} // namespace

// The base class is built before case_, so the sentence is made from the parameter.
AppUpdateConfigurationError::AppUpdateConfigurationError(Case errorCase)
    : Error(configurationSentence(errorCase)), case_(errorCase) {}

AppUpdateConfiguration::AppUpdateConfiguration(std::string_view feedURL, std::string_view publicKey,
                                               const std::vector<std::string>& additionalKeys) {
    if (!isValidFeed(feedURL)) {
        throw AppUpdateConfigurationError::invalidFeed();
    }
    // The first key counts towards the limit, hence ">=": three additional keys make the four
    // allowed, a fourth is refused. Duplicates are not looked for and are stored as given.
    if (!isValidKey(publicKey) || additionalKeys.size() >= maximumPublicKeys ||
        !std::all_of(additionalKeys.begin(), additionalKeys.end(),
                     [](const std::string& key) { return isValidKey(key); })) {
        throw AppUpdateConfigurationError::invalidKey();
    }
    feedURL_ = feedURL;
    publicKeys_.emplace_back(publicKey);
    publicKeys_.insert(publicKeys_.end(), additionalKeys.begin(), additionalKeys.end());
}

void AppUpdateInstallationGate::update(bool blocked) {
    blocked_ = blocked;
    if (blocked_ || !pending_) {
        return;
    }
    // The local copy keeps the action alive while it runs, even if it calls cancel or postpone on
    // this gate. Should it throw, the exception reaches the caller and the action is not kept for
    // another try.
    const Action action = std::exchange(pending_, nullptr);
    action();
}

bool AppUpdateInstallationGate::postpone(Action action) {
    if (!blocked_) {
        return false;
    }
    pending_ = std::move(action);
    return true;
}

void AppUpdateInstallationGate::cancel() noexcept {
    pending_ = nullptr;
}

} // namespace tessaro
