#pragma once

#include "Support/Bytes.h"
#include "Support/Error.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// Why an update was not looked for, fetched or installed. Equal by case. code() is the number the
// updater reports the failure with; noNewerVersion keeps the number an update framework uses for "no
// newer version", so that the updater can pass it over in silence.
class AppUpdateError : public Error {
public:
    enum class Case {
        noNewerVersion,
        feedUnreadable,
        downloadFailed,
        signatureInvalid,
        packageInvalid,
        installFailed,
    };

    static constexpr int noNewerVersionCode = 1001;

    explicit AppUpdateError(Case errorCase);

    Case errorCase() const noexcept { return case_; }
    // 1001 for noNewerVersion, then 1002 onwards in the order of the cases.
    int code() const noexcept { return noNewerVersionCode + static_cast<int>(case_); }
    bool operator==(const AppUpdateError& other) const noexcept { return case_ == other.case_; }

private:
    Case case_;
};

// The one item of the update feed: the newest version and where its signed package lies.
struct AppUpdateFeedItem {
    std::string version;    // shown to people, e.g. "1.4"
    std::int64_t build = 0; // compared with the running build; greater means newer
    std::string url;        // the package's address, checked by the caller before any download
    std::uint64_t length = 0; // the package's exact size in bytes
    Bytes signature;        // Ed25519 over the package's bytes, 64 bytes

    bool operator==(const AppUpdateFeedItem&) const = default;
};

namespace AppUpdatePackage {

// A feed larger than this is refused unread: it holds one small object.
inline constexpr std::size_t maximumFeedBytes = 64 * 1024;
// A package is verified in one piece in memory, so its size is bounded.
inline constexpr std::uint64_t maximumPackageBytes = std::uint64_t{512} * 1024 * 1024;
// Bounds the work a package can ask for, whatever its size.
inline constexpr std::size_t maximumEntries = 100'000;

// Reads the feed: a JSON object with the text "version", the whole number "build" (at least 1), the text
// "url", the whole number "length" (1 to maximumPackageBytes) and the Base64 text "signature" of 64
// bytes. Anything else, or more than maximumFeedBytes, fails with feedUnreadable.
AppUpdateFeedItem readFeed(ByteView bytes);

// Whether `signature` is a valid Ed25519 signature of `message` under the 32-byte public key given as
// standard Base64. A key that does not decode to 32 bytes verifies nothing.
bool verifySignature(ByteView message, ByteView signature, std::string_view publicKeyBase64);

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

// Unpacks a verified archive into `destination`, which must not exist yet: every entry is checked first
// (readEntries), so a refused archive writes nothing. Files are created new, never through a link, with
// mode 0755 when the archive marks them executable and 0644 otherwise. A failure removes what was
// written and throws packageInvalid (a refused entry) or installFailed (the disk).
void unpack(ByteView archive, const std::filesystem::path& destination);

// The hidden sibling of `prefix` an update is unpacked into before it takes the prefix's place.
std::filesystem::path stagingFolder(const std::filesystem::path& prefix);

// Puts the unpacked `staging` in place of `prefix`: the old prefix is moved aside, the staging folder
// renamed to the prefix and the old one removed. When the second rename fails the old prefix is put back
// and installFailed is thrown.
void replacePrefix(const std::filesystem::path& prefix, const std::filesystem::path& staging);

} // namespace AppUpdatePackage

} // namespace tessaro
