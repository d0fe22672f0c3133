#include "Project/ExportFileChecksum.h"

#include "Project/ProjectExportError.h"
#include "Services/FileStager.h"
#include "Support/Cancellation.h"
#include "Support/FileDescriptor.h"
#include "Support/Files.h"
#include "Support/JSONCoding.h"
#include "Support/JSONShape.h"
#include "Support/Text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace tessaro {

namespace {

constexpr FileOperation kListing = FileOperation::listing;
constexpr FileOperation kReading = FileOperation::reading;
constexpr std::array<std::uint8_t, 4> kAppleDoubleMagic = {0x00, 0x05, 0x16, 0x07};

// An open folder being listed; closes its descriptor on every way out.
struct OpenFolder {
    struct Closer {
        void operator()(DIR* folder) const noexcept { ::closedir(folder); }
    };

    std::unique_ptr<DIR, Closer> listing;
    std::string relativePath;        // "" for the root, else "A/B"
    std::filesystem::path shownPath; // for error messages

    int descriptor() const noexcept { return ::dirfd(listing.get()); }
};

// A link found where a file or folder was listed: the entry was swapped while the walk ran.
[[noreturn]] void refuseLinkOr(int folder, const char* name, const std::filesystem::path& shownPath,
                               int errorNumber) {
    struct stat status {};
    if (errorNumber == ELOOP ||
        (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))) {
        throw ProjectExportError::unsafeDestination();
    }
    throw FileError(kReading, shownPath, errorNumber);
}

OpenFolder openFolder(int parent, const char* name, std::string relativePath,
                      std::filesystem::path shownPath) {
    FileDescriptor descriptor(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!descriptor.isOpen()) {
        const int error = errno;
        if (error == ELOOP || error == ENOTDIR) {
            refuseLinkOr(parent, name, shownPath, error);
        }
        throw FileError(kListing, shownPath, error);
    }
    DIR* listing = ::fdopendir(descriptor.get());
    if (listing == nullptr) {
        throw FileError(kListing, shownPath, errno);
    }
    descriptor.release(); // the listing owns it now
    return OpenFolder{std::unique_ptr<DIR, OpenFolder::Closer>(listing), std::move(relativePath),
                      std::move(shownPath)};
}

// The entry's own type, never that of a link's target.
mode_t entryType(const OpenFolder& folder, const dirent& entry, const std::filesystem::path& shownPath) {
    switch (entry.d_type) {
    case DT_LNK:
        return S_IFLNK;
    case DT_DIR:
        return S_IFDIR;
    case DT_REG:
        return S_IFREG;
    case DT_UNKNOWN:
        break;
    default:
        return 0; // a pipe, socket or device
    }
    struct stat status {};
    if (::fstatat(folder.descriptor(), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        throw FileError(kReading, shownPath, errno);
    }
    return status.st_mode & S_IFMT;
}

// A real AppleDouble file, told by its first four bytes; "._" alone does not make one.
bool isAppleDouble(const OpenFolder& folder, const char* name, const std::filesystem::path& shownPath) {
    // O_NONBLOCK: should a pipe have been swapped in, the open must not wait for a writer.
    FileDescriptor file(::openat(folder.descriptor(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen()) {
        refuseLinkOr(folder.descriptor(), name, shownPath, errno);
    }
    std::array<std::uint8_t, kAppleDoubleMagic.size()> head{};
    std::size_t filled = 0;
    while (filled < head.size()) {
        const ssize_t count = ::read(file.get(), head.data() + filled, head.size() - filled);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            throw FileError(kReading, shownPath, errno);
        }
        if (count == 0) {
            return false;
        }
        filled += static_cast<std::size_t>(count);
    }
    return head == kAppleDoubleMagic;
}

bool isSystemMetadata(const OpenFolder& folder, const char* name, const std::filesystem::path& shownPath) {
    const std::string_view text = name;
    if (text == ".DS_Store") {
        return true;
    }
    return text.starts_with("._") && isAppleDouble(folder, name, shownPath);
}

std::string hashEntry(const OpenFolder& folder, const char* name, const std::filesystem::path& shownPath) {
    try {
        return FileStager::hashFile(folder.descriptor(), name, shownPath);
    } catch (const FileError& error) {
        if (error.errorNumber() == ELOOP) {
            throw ProjectExportError::unsafeDestination(); // the file became a link after it was listed
        }
        throw;
    }
}

struct ListedFile {
    std::string sortKey; // the path in canonical composition
    ExportFileChecksum entry;
};

std::string joined(const std::string& folder, std::string_view name) {
    return folder.empty() ? std::string(name) : folder + "/" + std::string(name);
}

// Whether a listing reads every file for its digest or names the files alone.
enum class ListedDigests { computed, skipped };

std::vector<ExportFileChecksum> listFiles(const std::filesystem::path& folder, ListedDigests digests) {
    std::error_code error;
    const std::filesystem::path root = std::filesystem::canonical(folder, error);
    if (error) {
        throw FileError(kReading, folder, error.value());
    }

    std::vector<ListedFile> listed;
    // Depth first; each open folder holds one descriptor until its last entry was read. Every entry is
    // opened relative to its folder's descriptor and links are never followed, so each listed file lies
    // inside the root by construction and its path needs no second resolution.
    std::vector<OpenFolder> folders;
    folders.push_back(openFolder(AT_FDCWD, root.c_str(), "", root));
    while (!folders.empty()) {
        throwIfCancelled();
        OpenFolder& current = folders.back();
        errno = 0;
        const dirent* entry = ::readdir(current.listing.get());
        if (entry == nullptr) {
            if (errno != 0) {
                throw FileError(kListing, current.shownPath, errno);
            }
            folders.pop_back();
            continue;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::filesystem::path shownPath = current.shownPath / name;
        const mode_t type = entryType(current, *entry, shownPath);
        if (type == S_IFLNK) {
            throw ProjectExportError::unsafeDestination();
        }
        if (type != S_IFDIR && type != S_IFREG) {
            continue;
        }
        std::string relativePath = joined(current.relativePath, name);
        std::optional<std::string> sortKey = canonicallyComposed(relativePath);
        if (!sortKey) {
            throw FileError(kReading, shownPath, EILSEQ);
        }
        if (type == S_IFDIR) {
            // May reallocate `folders`: `current` is not used after this.
            folders.push_back(
                openFolder(current.descriptor(), entry->d_name, std::move(relativePath), shownPath));
            continue;
        }
        if (isSystemMetadata(current, entry->d_name, shownPath)) {
            continue;
        }
        std::string digest =
            digests == ListedDigests::computed ? hashEntry(current, entry->d_name, shownPath) : std::string();
        listed.push_back({std::move(*sortKey), {std::move(relativePath), std::move(digest)}});
    }

    // Byte order of UTF-8 is Unicode scalar order.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const ListedFile& a, const ListedFile& b) { return a.sortKey < b.sortKey; });
    std::vector<ExportFileChecksum> result;
    result.reserve(listed.size());
    for (ListedFile& file : listed) {
        result.push_back(std::move(file.entry));
    }
    return result;
}

} // namespace

std::vector<ExportFileChecksum> ExportFileChecksum::inventory(const std::filesystem::path& folder) {
    return listFiles(folder, ListedDigests::computed);
}

std::vector<std::string> ExportFileChecksum::inventoryPaths(const std::filesystem::path& folder) {
    std::vector<std::string> paths;
    for (ExportFileChecksum& entry : listFiles(folder, ListedDigests::skipped)) {
        paths.push_back(std::move(entry.path));
    }
    return paths;
}

std::string ExportFileChecksum::encodeDocument(const std::vector<ExportFileChecksum>& entries) {
    return JSONCoding::encodeDocument(nlohmann::json(entries));
}

std::vector<ExportFileChecksum> ExportFileChecksum::decodeDocument(std::string_view text) {
    // A folder may hold any number of files: the list is read entry by entry, each kept as its record.
    static const JSONShape shape =
        JSONShape::streamed(JSONShape::kUnbounded, JSONShape::record({"path", "sha256"}));
    JSONRecords<ExportFileChecksum> entries;
    JSONRecordLists lists;
    lists.add({}, entries);
    const nlohmann::json document = JSONCoding::decodeDocument(text, shape, &lists);
    return entries.whole(document);
}

void to_json(nlohmann::json& json, const ExportFileChecksum& checksum) {
    json = nlohmann::json{{"path", checksum.path}, {"sha256", checksum.sha256}};
}

void from_json(const nlohmann::json& json, ExportFileChecksum& checksum) {
    checksum.path = JSONCoding::requiredValue<std::string>(json, "path");
    checksum.sha256 = JSONCoding::requiredValue<std::string>(json, "sha256");
}

} // namespace tessaro
