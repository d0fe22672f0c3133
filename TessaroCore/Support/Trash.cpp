/*
 * Puts an item into a trash folder by renaming it, and records its original path and deletion time
 * beside it. moveToTrash checks the item, creates the folders and then tries one name after
 * another, writing the info file before it renames the item. That order matters: the info file
 * claims the name, and it is removed again if the rename fails. The failures detected here are
 * thrown as FileError carrying an errno value, and the EEXIST ones from the name attempts lead to
 * the next name.
 */
#include "Support/Trash.h"

#include "Support/AtomicFile.h"
#include "Support/Files.h"
#include "Support/PathNormalization.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaro {

namespace {

constexpr FileOperation kTrashing = FileOperation::trashing;

// Enough for any realistic pile of equally named items; a bound keeps a full folder from spinning.
constexpr int kMaximumNameAttempts = 10'000;

// Unset, empty and relative values all come back as an empty path, so callers need only test
// empty().
std::filesystem::path absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return {};
    }
    // A relative value is invalid by the base-directory rules and is ignored.
    const std::filesystem::path path(value);
    return path.is_absolute() ? path : std::filesystem::path();
}

// Creates `folder` and its missing parents with mode 0700; an existing folder is fine, anything else in
// its place is ENOTDIR.
void ensureFolder(const std::filesystem::path& folder) {
    // stat follows symbolic links, so a link to a directory counts as an existing folder.
    struct stat status {};
    if (::stat(folder.c_str(), &status) == 0) {
        if (!S_ISDIR(status.st_mode)) {
            throw FileError(kTrashing, folder, ENOTDIR);
        }
        return;
    }
    if (errno != ENOENT) {
        throw FileError(kTrashing, folder, errno);
    }
    // Parents come first because mkdir creates one level only: for "/a/b/c" with just "/a"
    // present, "b" is made before "c". The root has no relative part, which ends the recursion.
    if (folder.has_relative_path() && folder.parent_path() != folder) {
        ensureFolder(folder.parent_path());
    }
    // EEXIST is accepted because another process may create the folder between the stat above and
    // this call.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw FileError(kTrashing, folder, errno);
    }
}

std::string localDeletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return std::string(text, length);
}

// The number follows the whole name, extension included: "set.txt" gives "set.txt", then
// "set.txt.2". There is no ".1".
std::string candidateName(const std::string& name, int attempt) {
    return attempt == 1 ? name : fmt::format("{}.{}", name, attempt);
}

} // namespace

FreedesktopTrash::FreedesktopTrash(std::filesystem::path folder) : folder_(std::move(folder)) {}

FreedesktopTrash FreedesktopTrash::home() {
    if (const auto dataHome = absoluteVariable("XDG_DATA_HOME"); !dataHome.empty()) {
        return FreedesktopTrash(dataHome / "Trash");
    }
    if (const auto home = absoluteVariable("HOME"); !home.empty()) {
        return FreedesktopTrash(home / ".local/share/Trash");
    }
    throw FileError(kTrashing, "Trash", ENOENT);
}

std::string FreedesktopTrash::encodedPath(const std::filesystem::path& absolutePath) {
    std::string encoded;
    for (const char character : absolutePath.native()) {
        // Where char is signed, bytes from 0x80 up would be negative, so the range tests and the
        // hex format work on the unsigned value.
        const auto byte = static_cast<unsigned char>(character);
        const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                          byte == '~' || byte == '/';
        // A space becomes "%20", "ü" in UTF-8 becomes "%C3%BC" and "%" itself "%25". A line break
        // is encoded too, so a path always stays on its one line of the info file.
        encoded += kept ? std::string(1, character) : fmt::format("%{:02X}", byte);
    }
    return encoded;
}

std::filesystem::path FreedesktopTrash::moveToTrash(const std::filesystem::path& item) {
    // Without a trailing separator, so that the last piece is the item.
    const std::filesystem::path original = lexicallyStandardized(item);
    struct stat itemStatus {};
    // lstat looks at a symbolic link itself, so a link can be trashed even when its target is
    // gone.
    if (::lstat(original.c_str(), &itemStatus) != 0) {
        throw FileError(kTrashing, original, errno);
    }
    const std::filesystem::path files = folder_ / "files";
    const std::filesystem::path info = folder_ / "info";
    ensureFolder(files);
    ensureFolder(info);
    struct stat filesStatus {};
    if (::stat(files.c_str(), &filesStatus) != 0) {
        throw FileError(kTrashing, files, errno);
    }
    // Copying a workspace across volumes could fail half-way and leave two halves; refuse instead.
    if (filesStatus.st_dev != itemStatus.st_dev) {
        throw FileError(kTrashing, original, EXDEV);
    }

    // Built once before the loop, since the text doesn't depend on the name the item ends up with.
    const std::string description =
        fmt::format("[Trash Info]\nPath={}\nDeletionDate={}\n", encodedPath(original), localDeletionDate());
    const ByteView descriptionBytes(reinterpret_cast<const std::uint8_t*>(description.data()),
                                    description.size());
    const std::string name = original.filename().string();
    for (int attempt = 1; attempt <= kMaximumNameAttempts; ++attempt) {
        const std::string candidate = candidateName(name, attempt);
        const std::filesystem::path infoFile = info / (candidate + ".trashinfo");
        // Creating the info file without replacing reserves the name against other trashing programs.
        try {
            writeNewFile(infoFile, descriptionBytes);
        } catch (const FileError& error) {
            // Only a taken name is worth another attempt; other errors, such as a full disk, end
            // the move.
            if (error.errorNumber() == EEXIST) {
                continue;
            }
            throw;
        }
        const std::filesystem::path destination = files / candidate;
        try {
            renameWithoutReplacing(original, destination);
            return destination;
        } catch (const FileError& error) {
            ::unlink(infoFile.c_str());
            // The rename finds a taken name when "files" holds an entry that has no info file. The
            // next name is tried then, the info file just written having been removed.
            if (error.errorNumber() != EEXIST) {
                throw;
            }
        }
    }
    throw FileError(kTrashing, original, EEXIST);
}

} // namespace tessaro
