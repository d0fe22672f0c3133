/*
 * Reads the update feed, checks Ed25519 signatures, and inspects and unpacks ustar packages held
 * in memory. The expected path runs from readFeed over verifySignature on the downloaded bytes to
 * checkPackage, and then to unpack or writeEntries; nothing here enforces that order, so the
 * caller must keep it. checkPackage and unpack both go through readEntries, which refuses a bad
 * archive before any byte is written. An Entry holds an offset into the archive and not the
 * content, so writeEntries must get the same bytes the entries were read from. No state is kept
 * between calls.
 */
#include "Services/AppUpdatePackage.h"

#include "Support/Base64.h"
#include "Support/FileDescriptor.h"
#include "Support/Files.h"
#include "Support/JSONCoding.h"
#include "Support/RemovedTree.h"

#include <algorithm>
#include <fcntl.h>
#include <fmt/format.h>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <optional>
#include <set>
#include <system_error>
#include <unistd.h>

namespace tessaro {

namespace {

// Picks the German text shown for a failure. `host` is a server name except for
// installationReadOnly, where it carries the folder, and `statusCode` is used by httpStatus alone.
std::string updateSentence(AppUpdateError::Case errorCase, std::string_view host, int statusCode) {
    switch (errorCase) {
    case AppUpdateError::Case::noNewerVersion:
        return "Tessaro ist auf dem neuesten Stand.";
    case AppUpdateError::Case::feedUnreadable:
        return "Die Update-Informationen konnten nicht gelesen werden.";
    case AppUpdateError::Case::downloadFailed:
        return "Das Update konnte nicht geladen werden.";
    case AppUpdateError::Case::signatureInvalid:
        return "Die Signatur des Updates ist ungültig. Das Update wurde verworfen.";
    case AppUpdateError::Case::packageInvalid:
        return "Das Update-Paket ist beschädigt oder enthält unzulässige Einträge.";
    case AppUpdateError::Case::installFailed:
        return "Das Update konnte nicht installiert werden.";
    case AppUpdateError::Case::notNewer:
        return "Das angebotene Update ist nicht neuer als die installierte Version.";
    case AppUpdateError::Case::programMissing:
        return "Dem Update-Paket fehlt das ausführbare Programm „bin/Tessaro“. Die installierte Version "
               "bleibt "
               "erhalten.";
    case AppUpdateError::Case::serverUnreachable:
        return fmt::format("Der Update-Server „{}“ ist nicht erreichbar.", host);
    case AppUpdateError::Case::insecureRedirect:
        return fmt::format("Der Update-Server „{}“ leitet auf eine unsichere Adresse weiter.", host);
    case AppUpdateError::Case::tooManyRedirects:
        return fmt::format("Der Update-Server „{}“ leitet zu oft weiter.", host);
    case AppUpdateError::Case::redirectLoop:
        return fmt::format("Der Update-Server „{}“ leitet im Kreis weiter.", host);
    case AppUpdateError::Case::httpStatus:
        return fmt::format("Der Update-Server „{}“ hat mit Status {} geantwortet.", host, statusCode);
    case AppUpdateError::Case::shortBody:
        return fmt::format("Der Update-Server „{}“ hat die Übertragung vorzeitig beendet.", host);
    case AppUpdateError::Case::bodyTooLarge:
        return fmt::format("Der Update-Server „{}“ hat mehr Daten gesendet als angekündigt.", host);
    case AppUpdateError::Case::feedTooLarge:
        return fmt::format("Die Update-Informationen des Servers „{}“ sind größer als die erlaubten 64 KiB.",
                           host);
    case AppUpdateError::Case::feedMismatch:
        return "Die Update-Informationen passen nicht zum signierten Update-Paket. Das Update wurde "
               "verworfen.";
    case AppUpdateError::Case::transferStalled:
        return fmt::format(
            "Der Update-Server „{}“ sendet keine Daten mehr. Die Übertragung wurde abgebrochen.", host);
    case AppUpdateError::Case::feedTooSlow:
        return fmt::format("Der Update-Server „{}“ hat die Update-Informationen nicht rechtzeitig geliefert.",
                           host);
    case AppUpdateError::Case::installationReadOnly:
        return fmt::format(
            "Tessaro kann sich nicht selbst aktualisieren, weil du den Ordner „{}“ nicht ändern "
            "darfst. Installiere die neue Version so, wie Tessaro installiert wurde, mit den "
            "Rechten des Besitzers dieses Ordners.",
            host);
    }
    // Reached only by a value that is none of the enumerators, since each case above returns.
    return genericErrorDescription("AppUpdateError", static_cast<int>(errorCase));
}

// The unit of a tar archive: a header fills one block, and a file's content is padded with filler
// up to the next block boundary.
constexpr std::size_t kBlock = 512;
constexpr std::size_t kSignatureBytes = 64;
constexpr std::size_t kPublicKeyBytes = 32;

// Being noreturn, it lets callers use an iterator or optional right after the check that calls it,
// as checkPackage does with its manifest and build.
[[noreturn]] void refusePackage() {
    throw AppUpdateError(AppUpdateError::Case::packageInvalid);
}

// A NUL- or space-terminated octal field; the base-256 form of very large values is not accepted.
std::uint64_t octalField(ByteView header, std::size_t offset, std::size_t width) {
    std::size_t position = offset;
    const std::size_t end = offset + width;
    while (position < end && header[position] == ' ') {
        ++position;
    }
    std::uint64_t value = 0;
    bool digits = false;
    for (; position < end && header[position] >= '0' && header[position] <= '7'; ++position) {
        // The limit is 2^61 - 1: times 8 plus a last digit of 7 that gives exactly 2^64 - 1, so a
        // larger value would wrap with the next digit.
        if (value > (std::numeric_limits<std::uint64_t>::max() >> 3)) {
            refusePackage();
        }
        value = value * 8 + static_cast<std::uint64_t>(header[position] - '0');
        digits = true;
    }
    // At least one digit is required, so a blank field is refused and not read as 0. A field
    // filled with digits to its last byte needs no terminator; bytes behind a terminator are not
    // looked at.
    if (!digits || (position < end && header[position] != ' ' && header[position] != '\0')) {
        refusePackage();
    }
    return value;
}

// A field without a NUL is taken at its full width, because ustar allows a name of exactly 100
// bytes to go unterminated.
std::string textField(ByteView header, std::size_t offset, std::size_t width) {
    const auto begin = header.begin() + static_cast<std::ptrdiff_t>(offset);
    const auto end = std::find(begin, begin + static_cast<std::ptrdiff_t>(width), std::uint8_t{0});
    return std::string(begin, end);
}

// Adds up all 512 header bytes as unsigned values and compares the sum with the octal number
// stored at offset 148. The header must be a whole block, which readEntries ensures.
bool checksumMatches(ByteView header) {
    std::uint64_t sum = 0;
    for (std::size_t index = 0; index < kBlock; ++index) {
        // The checksum field itself counts as eight spaces.
        sum += (index >= 148 && index < 156) ? std::uint64_t{' '} : header[index];
    }
    return octalField(header, 148, 8) == sum;
}

bool allZero(ByteView block) {
    return std::all_of(block.begin(), block.end(), [](std::uint8_t byte) { return byte == 0; });
}

// The entry's path without a leading "./" and, for a folder, without its trailing "/"; empty for the
// archive's own root. Anything absolute, climbing or odd is refused.
std::string safeEntryPath(std::string path, bool directory) {
    // Only one "./" is dropped: "./bin/x" becomes "bin/x", while "././x" becomes "./x" and is
    // refused below for its "." piece.
    if (path.starts_with("./")) {
        path.erase(0, 2);
    }
    if (directory && path.ends_with('/')) {
        path.pop_back();
    }
    if (path.empty() || path == ".") {
        return {};
    }
    if (path.starts_with('/') || path.find('\\') != std::string::npos) {
        refusePackage();
    }
    std::size_t start = 0;
    // The comparison is <= so that an empty piece after a last slash is seen too. For a file "a/"
    // the second round starts at 2, the size of the path, finds an empty piece and refuses; for
    // "a/b" start goes 0, 2, 4 and the loop ends.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view piece(path.data() + start, end - start);
        if (piece.empty() || piece == "." || piece == "..") {
            refusePackage();
        }
        start = end + 1;
    }
    return path;
}

// Owns the two OpenSSL objects so that every return of verifySignature frees them. Both free
// functions accept null, which covers a failed allocation. A copy would free the same objects
// twice.
struct KeyHandle {
    EVP_PKEY* key = nullptr;
    EVP_MD_CTX* context = nullptr;
    ~KeyHandle() {
        EVP_MD_CTX_free(context);
        EVP_PKEY_free(key);
    }
};

[[noreturn]] void failInstallation() {
    throw AppUpdateError(AppUpdateError::Case::installFailed);
}

// Creates one file and flushes it. O_EXCL makes an existing name, even a dangling link, an error
// instead of something to write through. The umask may still take bits off the mode. The entry's
// range must come from readEntries on this same archive, which has checked it against the
// archive's size.
void writeEntry(ByteView archive, const AppUpdatePackage::Entry& entry, const std::filesystem::path& target) {
    const FileDescriptor file(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                     entry.executable ? 0755 : 0644));
    if (file.get() < 0) {
        failInstallation();
    }
    writeAll(file.get(), archive.subspan(entry.offset, entry.size), FileOperation::writing, target);
    // A write can succeed while the data is only cached; flushing here brings a late disk error to
    // light while the update can still be given up.
    if (::fsync(file.get()) != 0) {
        failInstallation();
    }
}

} // namespace

AppUpdateError::AppUpdateError(Case errorCase) : AppUpdateError(errorCase, std::string()) {}

// The base class is initialised before the members, so the sentence is built while `host` still
// holds its text; only then is it moved into host_.
AppUpdateError::AppUpdateError(Case errorCase, std::string host, int status)
    : Error(updateSentence(errorCase, host, status)), case_(errorCase), host_(std::move(host)),
      status_(status) {}

namespace AppUpdatePackage {

// Turns the feed's bytes into an item, or throws feedUnreadable. Size and nesting are checked
// before the parse, and the types of the required members before their values are read.
AppUpdateFeedItem readFeed(ByteView bytes) {
    const auto refuse = [] { return AppUpdateError(AppUpdateError::Case::feedUnreadable); };
    if (bytes.size() > maximumFeedBytes) {
        throw refuse();
    }
    // The feed comes from the network: its nesting is bounded before any tree is built.
    try {
        JSONCoding::checkNesting(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const JSONDocumentError&) {
        throw refuse();
    }
    // With exceptions switched off, malformed text yields a discarded value, which is not an
    // object and so fails the next check together with arrays and bare numbers.
    const nlohmann::json feed = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!feed.is_object()) {
        throw refuse();
    }
    // Returns a reference into `feed`, so the results are valid only as long as `feed` lives and
    // stays unchanged.
    const auto member = [&feed, &refuse](const char* key) -> const nlohmann::json& {
        const auto found = feed.find(key);
        if (found == feed.end()) {
            throw refuse();
        }
        return *found;
    };
    const nlohmann::json& version = member("version");
    const nlohmann::json& build = member("build");
    const nlohmann::json& url = member("url");
    const nlohmann::json& length = member("length");
    const nlohmann::json& signature = member("signature");
    // Reading a value as the wrong type would throw the JSON library's own exception and not
    // feedUnreadable. A number written as 7.0 is a floating-point value and is refused as well.
    if (!version.is_string() || !url.is_string() || !signature.is_string() || !build.is_number_integer() ||
        !length.is_number_integer()) {
        throw refuse();
    }
    AppUpdateFeedItem item;
    item.version = version.get<std::string>();
    item.url = url.get<std::string>();
    if (item.version.empty() || item.url.empty()) {
        throw refuse();
    }
    // The parser stores non-negative whole numbers as unsigned and negative ones as signed, so
    // each is compared in its own type. 9223372036854775808 is one above the int64 maximum and is
    // refused here; converted first, it would have turned negative.
    const bool buildInRange =
        build.is_number_unsigned()
            ? build.get<std::uint64_t>() >= 1 &&
                  build.get<std::uint64_t>() <=
                      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
            : build.get<std::int64_t>() >= 1;
    if (!buildInRange) {
        throw refuse();
    }
    item.build = build.get<std::int64_t>();
    // A negative length is not stored as unsigned and fails the first test. 536870912 bytes (512
    // MiB) are still accepted, one more is not.
    if (!length.is_number_unsigned() || length.get<std::uint64_t>() == 0 ||
        length.get<std::uint64_t>() > maximumPackageBytes) {
        throw refuse();
    }
    item.length = length.get<std::uint64_t>();
    std::optional<Bytes> decoded = Base64::decode(signature.get<std::string>());
    if (!decoded || decoded->size() != kSignatureBytes) {
        throw refuse();
    }
    item.signature = std::move(*decoded);
    // A missing "notes" leaves the text empty, but one of another type, null included, refuses the
    // whole feed.
    if (const auto notes = feed.find("notes"); notes != feed.end()) {
        if (!notes->is_string()) {
            throw refuse();
        }
        item.notes = notes->get<std::string>();
    }
    return item;
}

// "1042" gives 1042, while "", "0", "007" and "+5" give nothing. The digit limit is tested before
// the conversion, so the loop needs no overflow check.
std::optional<std::int64_t> buildNumber(std::string_view text) {
    constexpr std::size_t kMostDigits = 18; // every 18-digit number fits an int64
    if (text.empty() || text.size() > kMostDigits || text.front() == '0' ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        value = value * 10 + (c - '0');
    }
    return value;
}

// Returns false for malformed input and OpenSSL failures just as for a wrong signature, so the
// caller cannot tell them apart.
bool verifySignature(ByteView message, ByteView signature, std::string_view publicKeyBase64) {
    const std::optional<Bytes> key = Base64::decode(publicKeyBase64);
    if (!key || key->size() != kPublicKeyBytes || signature.size() != kSignatureBytes) {
        return false;
    }
    KeyHandle handle;
    handle.key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key->data(), key->size());
    handle.context = EVP_MD_CTX_new();
    // The digest argument must be null for Ed25519, which does its own hashing and takes the
    // message in one call rather than in pieces.
    if (handle.key == nullptr || handle.context == nullptr ||
        EVP_DigestVerifyInit(handle.context, nullptr, nullptr, nullptr, handle.key) != 1) {
        return false;
    }
    // The result must be compared with 1: OpenSSL returns 0 for a signature that does not match
    // and may return a negative number for other errors, which a plain truth test would take for
    // success.
    return EVP_DigestVerify(handle.context, signature.data(), signature.size(), message.data(),
                            message.size()) == 1;
}

// An empty list verifies nothing. A key that cannot be decoded counts as not matching, and the
// remaining keys are still tried.
bool verifySignature(ByteView message, ByteView signature, const std::vector<std::string>& publicKeysBase64) {
    return std::any_of(publicKeysBase64.begin(), publicKeysBase64.end(),
                       [&](const std::string& key) { return verifySignature(message, signature, key); });
}

// Walks the archive header by header, moving `offset` past each header and its padded content.
// `offset` never exceeds the archive's size, so the subtractions from that size cannot wrap.
std::vector<Entry> readEntries(ByteView archive) {
    std::vector<Entry> entries;
    std::set<std::string, std::less<>> paths;
    std::set<std::string, std::less<>> files;
    std::size_t offset = 0;
    while (true) {
        if (archive.size() - offset < kBlock) {
            refusePackage(); // ended without its zero blocks
        }
        const ByteView header = archive.subspan(offset, kBlock);
        offset += kBlock;
        if (allZero(header)) {
            // The end takes two zero blocks in a row; a single one is refused. Whatever follows
            // the second is not read.
            if (archive.size() - offset < kBlock || !allZero(archive.subspan(offset, kBlock))) {
                refusePackage();
            }
            return entries;
        }
        if (textField(header, 257, 6).substr(0, 5) != "ustar" || !checksumMatches(header)) {
            refusePackage();
        }
        const std::uint8_t type = header[156];
        const bool directory = type == '5';
        // Both '0' and a NUL byte mark a regular file in tar.
        if (!directory && type != '0' && type != '\0') {
            refusePackage(); // links, devices, long-name and extended headers
        }
        const std::uint64_t size = octalField(header, 124, 12);
        const std::uint64_t mode = octalField(header, 100, 8);
        // Rounds up to whole blocks: 1000 bytes leave a remainder of 488, so 24 are added to make
        // 1024. The outer remainder keeps 1024 at 1024 instead of adding a full block. Twelve
        // octal digits stay below 2^36, so the sum cannot overflow.
        const std::uint64_t padded = size + (kBlock - size % kBlock) % kBlock;
        // The padding must lie within the archive too, or `offset` would pass its end and the size
        // test at the top of the loop would wrap around.
        if (size > archive.size() - offset || padded > archive.size() - offset || (directory && size != 0)) {
            refusePackage();
        }
        // ustar splits a long path over two fields: prefix "lib/tessaro" and name "a.so" stand for
        // "lib/tessaro/a.so". The check runs on the joined path, so neither part can slip in a
        // ".." piece.
        const std::string prefix = textField(header, 345, 155);
        const std::string name = textField(header, 0, 100);
        std::string path = safeEntryPath(prefix.empty() ? name : prefix + "/" + name, directory);
        // The archive's own root makes no entry and does not count towards maximumEntries; its
        // block is simply passed over.
        if (!path.empty()) {
            // A path used twice, or one that passes through a file, would overwrite or fail half way.
            for (std::size_t slash = path.find('/'); slash != std::string::npos;
                 slash = path.find('/', slash + 1)) {
                // For "a/b/c" this looks up "a" and then "a/b".
                if (files.contains(std::string_view(path).substr(0, slash))) {
                    refusePackage();
                }
            }
            if (!paths.insert(path).second || entries.size() == maximumEntries) {
                refusePackage();
            }
            if (!directory) {
                files.insert(path);
            }
            // Of the archive's mode only the owner's execute bit is kept. `offset` already points
            // behind the header, at the first content byte. The path is moved from here, so it
            // must have been put into the sets before.
            entries.push_back({std::move(path), directory, !directory && (mode & 0100) != 0, offset,
                               static_cast<std::size_t>(size)});
        }
        offset += static_cast<std::size_t>(padded);
    }
}

// Returns normally only when every check passes. The signature is not checked here, so the
// manifest can be believed only if the caller verified these same bytes first.
void checkPackage(ByteView archive, const AppUpdateFeedItem& offered, std::int64_t newestInstalled) {
    const std::vector<Entry> entries = readEntries(archive);
    // Paths are already normalised, so "./Info.json" is found as well, and since readEntries
    // refuses repeated paths there is at most one match.
    const auto manifest = std::find_if(entries.begin(), entries.end(), [](const Entry& entry) {
        return !entry.directory && entry.path == manifestName;
    });
    if (manifest == entries.end() || manifest->size > maximumManifestBytes) {
        refusePackage();
    }
    const ByteView text = archive.subspan(manifest->offset, manifest->size);
    const nlohmann::json information = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!information.is_object()) {
        refusePackage();
    }
    const auto version = information.find("CFBundleShortVersionString");
    const auto build = information.find("CFBundleVersion");
    if (version == information.end() || build == information.end() || !version->is_string() ||
        !build->is_string()) {
        refusePackage();
    }
    const std::optional<std::int64_t> signedBuild = buildNumber(build->get<std::string>());
    if (!signedBuild) {
        refusePackage();
    }
    // Compares the build from inside the signed package, not the feed's. With 42 installed, 42 and
    // 41 are both refused. Coming before the comparison with the feed, it reports an old package
    // under a newer offer as notNewer and not as feedMismatch.
    if (*signedBuild <= newestInstalled) {
        throw AppUpdateError(AppUpdateError::Case::notNewer);
    }
    // The version is compared as plain text, so "1.4" and "1.4.0" do not match.
    if (*signedBuild != offered.build || version->get<std::string>() != offered.version) {
        throw AppUpdateError(AppUpdateError::Case::feedMismatch);
    }
    const bool hasProgram = std::any_of(entries.begin(), entries.end(), [](const Entry& entry) {
        return !entry.directory && entry.executable && entry.path == programName;
    });
    if (!hasProgram) {
        throw AppUpdateError(AppUpdateError::Case::programMissing);
    }
}

void writeEntries(ByteView archive, const std::vector<Entry>& entries, const std::filesystem::path& folder) {
    try {
        for (const Entry& entry : entries) {
            // The entry's path has to be relative: joining an absolute one would replace `folder`
            // altogether and write elsewhere.
            const std::filesystem::path target = folder / entry.path;
            if (entry.directory) {
                std::filesystem::create_directories(target);
                continue;
            }
            // An archive may list a file without listing its folders, or list them later, so the
            // parents are made here; creating a folder that already exists is no error.
            std::filesystem::create_directories(target.parent_path());
            writeEntry(archive, entry, target);
        }
    } catch (const AppUpdateError&) {
        // Keeps the case already chosen. Other exceptions, such as a filesystem error or one from
        // writeAll, become installFailed below, so callers have one error type to handle.
        throw;
    } catch (const std::exception&) {
        failInstallation();
    }
}

void unpack(ByteView archive, const std::filesystem::path& destination) {
    const std::vector<Entry> entries = readEntries(archive);
    std::error_code error;
    // For a folder that already exists the call returns false without setting an error, so both
    // results are tested.
    if (!std::filesystem::create_directory(destination, error) || error) {
        failInstallation();
    }
    // Set up only after this call has created the folder, so that a failure never removes one that
    // was there before.
    RemovedTree written(destination);
    writeEntries(archive, entries, destination);
    // Reached only when every entry is written; an exception before this line leaves the clean-up
    // in force.
    written.keep();
}

} // namespace AppUpdatePackage

} // namespace tessaro
