#include "Export/ExportDestination.h"

#include "Project/ProjectExportError.h"
#include "Support/AtomicFile.h"
#include "Support/Files.h"
#include "Support/Latin1.h"
#include "Support/PathNormalization.h"
#include "Support/Paths.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unicode/uchar.h>

namespace tessaro {

namespace {

// Path separators of any system, and the characters FAT and exFAT refuse in a file name: a set carried
// to the instrument on such a stick must be storable there.
constexpr std::string_view kForbiddenCharacters = "/\\:*?\"<>|";

bool isControlOrFormat(UChar32 character) {
    const std::int8_t type = u_charType(character);
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The identity of what is at `path`, a link in the last component followed or not; absent when nothing
// is there.
std::optional<FileIdentity> identityOf(const std::filesystem::path& path, bool followLink = true) {
    struct stat status {};
    if ((followLink ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status)) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        throw FileError(FileOperation::reading, path, errno);
    }
    return FileIdentity{status.st_dev, status.st_ino};
}

// The identities of `path` and of every folder above it that exist, innermost first. The destination's
// own last component is taken as it is, like its text: a link there is not followed.
std::vector<FileIdentity> identitiesUpward(const std::filesystem::path& path) {
    std::vector<FileIdentity> identities;
    std::filesystem::path current = path;
    bool followLink = false;
    while (true) {
        if (const std::optional<FileIdentity> identity = identityOf(current, followLink)) {
            identities.push_back(*identity);
        }
        const std::filesystem::path parent = current.parent_path();
        if (parent == current || parent.empty()) {
            return identities;
        }
        current = parent;
        followLink = true;
    }
}

} // namespace

ExportSetNameError::ExportSetNameError(Case)
    : Error("Bitte einen Setnamen mit höchstens 120 Zeichen ohne Pfad- oder Steuerzeichen verwenden. Nicht "
            "darstellbare Zeichen bitte ersetzen."),
      case_(Case::invalid) {}

namespace ExportDestination {

std::string validated(std::string_view name) {
    const std::filesystem::path asPath(name);
    if (name.empty() || asPath.filename() != asPath) {
        throw ExportSetNameError::invalid();
    }
    if (name == "." || name == "..") {
        throw ExportSetNameError::invalid();
    }
    if (name.find_first_of(kForbiddenCharacters) != std::string_view::npos) {
        throw ExportSetNameError::invalid();
    }
    // Every character of ISO Latin-1 is its own code point, so the bytes answer the category question;
    // a character outside ISO Latin-1 fails the conversion itself.
    const std::optional<Bytes> latin1 = Latin1::encode(name);
    if (!latin1 || std::any_of(latin1->begin(), latin1->end(),
                               [](std::uint8_t byte) { return isControlOrFormat(byte); })) {
        throw ExportSetNameError::invalid();
    }
    if (latin1->empty() || latin1->size() > kMaximumSetNameBytes) {
        throw ExportSetNameError::invalid();
    }
    return std::string(name);
}

std::filesystem::path validate(const std::filesystem::path& destination,
                               const std::vector<std::filesystem::path>& excluding) {
    const std::filesystem::path standardized = lexicallyStandardized(destination);
    const std::filesystem::path parent = Paths::resolved(standardized.parent_path());
    const std::filesystem::path path = lexicallyStandardized(parent / standardized.filename());
    std::optional<std::vector<FileIdentity>> upward;
    for (const std::filesystem::path& folder : excluding) {
        const std::filesystem::path protectedPath = lexicallyStandardized(Paths::resolved(folder));
        if (Paths::isSameOrInside(path, protectedPath)) {
            throw ProjectExportError::unsafeDestination();
        }
        const std::optional<FileIdentity> identity = identityOf(protectedPath);
        if (!identity) {
            continue;
        }
        if (!upward) {
            upward = identitiesUpward(path);
        }
        if (std::find(upward->begin(), upward->end(), *identity) != upward->end()) {
            throw ProjectExportError::unsafeDestination();
        }
    }
    return path;
}

void requireAbsent(const std::filesystem::path& destination) {
    struct stat status {};
    if (::lstat(destination.c_str(), &status) == 0) {
        if (S_ISREG(status.st_mode)) {
            throw ProjectExportError::destinationIsFile(destination);
        }
        throw ProjectExportError::destinationExists();
    }
    // The nearest part above that exists must be a folder (or a link, which the writer follows).
    for (std::filesystem::path above = destination.parent_path();
         !above.empty() && above != above.parent_path(); above = above.parent_path()) {
        if (::lstat(above.c_str(), &status) == 0) {
            if (!S_ISDIR(status.st_mode) && !S_ISLNK(status.st_mode)) {
                throw ProjectExportError::parentIsFile(above);
            }
            return;
        }
    }
}

void moveIntoPlace(const std::filesystem::path& finished, const std::filesystem::path& temporary,
                   const std::filesystem::path& destination) {
    try {
        renameWithoutReplacing(finished, destination);
    } catch (const FileError& error) {
        // ENOTEMPTY: where no atomic no-replace rename exists, the name claimed was filled meanwhile.
        if (error.errorNumber() == EEXIST || error.errorNumber() == ENOTEMPTY) {
            throw ProjectExportError::destinationExists();
        }
        rethrowNamingDestination(error, temporary, destination);
    }
}

} // namespace ExportDestination

} // namespace tessaro
