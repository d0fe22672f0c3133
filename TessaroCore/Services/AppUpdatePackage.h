#pragma once

#include "Support/Bytes.h"
#include "Support/Error.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// Why an update was not looked for, fetched or installed. Equal by case. code() is the number the
// updater reports the failure with; noNewerVersion keeps the number an update framework uses for "no
// newer version", so that the updater can pass it over in silence. The failures of a server name the
// host that answered (and the HTTP status it answered with), so that the user knows whom to blame;
// installationReadOnly names the installation's folder in the same place.
class AppUpdateError : public Error {
public:
    enum class Case {
        noNewerVersion,
        feedUnreadable,
        downloadFailed,
        signatureInvalid,
        packageInvalid,
        installFailed,
        // The signed package's own build is not above the running one: an older release offered anew.
        notNewer,
        // The package holds no executable "bin/Tessaro": it could never start.
        programMissing,
        serverUnreachable,
        insecureRedirect,
        tooManyRedirects,
        redirectLoop,
        httpStatus,
        shortBody,
        bodyTooLarge,
        // The feed is larger than maximumFeedBytes, however honestly its length was announced.
        feedTooLarge,
        // The signed package is not the build or version its feed offered.
        feedMismatch,
        // The server stopped sending in the middle of an answer.
        transferStalled,
        // The feed did not arrive whole within its deadline, however steadily bytes came.
        feedTooSlow,
        // The installation's folder cannot be changed by this user: found before anything is fetched.
        installationReadOnly,
    };

    static constexpr int noNewerVersionCode = 1001;

    explicit AppUpdateError(Case errorCase);
    // A failure of the server at `host` (for installationReadOnly the folder); `status` is the HTTP status
    // for httpStatus, else 0.
    AppUpdateError(Case errorCase, std::string host, int status = 0);

    Case errorCase() const noexcept { return case_; }
    // 1001 for noNewerVersion, then 1002 onwards in the order of the cases.
    int code() const noexcept { return noNewerVersionCode + static_cast<int>(case_); }
    const std::string& host() const noexcept { return host_; }
    int status() const noexcept { return status_; }
    bool operator==(const AppUpdateError& other) const noexcept { return case_ == other.case_; }

private:
    Case case_;
    std::string host_;
    int status_ = 0;
};

// The one item of the update feed: the newest version and where its signed package lies.
struct AppUpdateFeedItem {
    std::string version;      // shown to people, e.g. "1.4"
    std::int64_t build = 0;   // compared with the running build; greater means newer
    std::string url;          // the package's address, checked by the caller before any download
    std::uint64_t length = 0; // the package's exact size in bytes
    Bytes signature;          // Ed25519 over the package's bytes, 64 bytes
    std::string notes;        // the release notes as plain text; empty when the feed has none

    bool operator==(const AppUpdateFeedItem&) const = default;
};

namespace AppUpdatePackage {

// A feed larger than this is refused unread: it holds one small object.
inline constexpr std::size_t maximumFeedBytes = 64 * 1024;
// A package is verified in one piece in memory, so its size is bounded.
inline constexpr std::uint64_t maximumPackageBytes = std::uint64_t{512} * 1024 * 1024;
// Bounds the work a package can ask for, whatever its size.
inline constexpr std::size_t maximumEntries = 100'000;

// The package's own description of itself at its top, the application's information list as installed:
// its "CFBundleShortVersionString" and "CFBundleVersion" are covered by the signature, so that a feed
// cannot pass an old signed release off as a new one.
inline constexpr std::string_view manifestName = "Info.json";
// The program every package must hold, executable; the installation starts it.
inline constexpr std::string_view programName = "bin/Tessaro";
// The manifest is one small object.
inline constexpr std::size_t maximumManifestBytes = 64 * 1024;

// A build number as the installer and the information list write it: decimal digits without sign,
// spaces or a leading zero, at most 18 of them (so that it fits an int64), at least 1.
std::optional<std::int64_t> buildNumber(std::string_view text);

// Reads the feed: a JSON object with the text "version", the whole number "build" (at least 1), the text
// "url", the whole number "length" (1 to maximumPackageBytes), the Base64 text "signature" of 64 bytes
// and optionally the text "notes". Anything else, or more than maximumFeedBytes, fails with
// feedUnreadable.
AppUpdateFeedItem readFeed(ByteView bytes);

// Whether `signature` is a valid Ed25519 signature of `message` under the 32-byte public key given as
// standard Base64. A key that does not decode to 32 bytes verifies nothing.
bool verifySignature(ByteView message, ByteView signature, std::string_view publicKeyBase64);
// Whether any of `publicKeysBase64` verifies it: while a key is rotated, packages of the old and of the
// new key are both genuine.
bool verifySignature(ByteView message, ByteView signature, const std::vector<std::string>& publicKeysBase64);

// One entry of a package, its path made safe: relative, without empty, "." or ".." pieces.
struct Entry {
    std::string path;
    bool directory = false;
    bool executable = false;
    std::size_t offset = 0; // where the file's bytes begin in the archive
    std::size_t size = 0;

    bool operator==(const Entry&) const = default;
};

// The entries of a ustar archive (POSIX tar, "ustar" magic), read within its bytes. Only regular files
// and folders are accepted, every path must be safe and relative, checksums must match and the archive
// must end with its zero blocks; anything else fails with packageInvalid. Reads, writes nothing.
std::vector<Entry> readEntries(ByteView archive);

// Checks a package whose signature was verified, before anything of it is written, in this order: its
// entries (packageInvalid); its manifest, present with a text "CFBundleShortVersionString" and a
// "CFBundleVersion" of decimal digits (packageInvalid); its build above `newestInstalled`, the larger of
// the running build and the installation's current one (notNewer); its build and version those the feed
// offered (feedMismatch); an executable file at programName (programMissing).
void checkPackage(ByteView archive, const AppUpdateFeedItem& offered, std::int64_t newestInstalled);

// Unpacks a verified archive into `destination`, which must not exist yet: every entry is checked first
// (readEntries), so a refused archive writes nothing. Files are created new, never through a link, with
// mode 0755 when the archive marks them executable and 0644 otherwise. A failure removes what was
// written and throws packageInvalid (a refused entry) or installFailed (the disk).
void unpack(ByteView archive, const std::filesystem::path& destination);

// Writes the checked `entries` of `archive` into the existing, empty `folder`. Throws installFailed (the
// disk) and leaves the clean-up to the caller.
void writeEntries(ByteView archive, const std::vector<Entry>& entries, const std::filesystem::path& folder);

} // namespace AppUpdatePackage

} // namespace tessaro
