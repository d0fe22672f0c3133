/*
 * Finds resources by probing paths in a fixed order, with file system errors counted as absence;
 * coreResourceFolder() yields the folder that findCoreResource() takes.
 */
#include "Support/CoreResources.h"

#include <system_error>

namespace tessaro {

namespace {

constexpr std::string_view kInstalledFolderName = "TessaroCore_TessaroCore.bundle";

// Set by the build to this library's own "Resources" source folder.
constexpr std::string_view kSourceTreeFolder = TESSARO_CORE_SOURCE_RESOURCES;

// Reads the link Linux keeps to the running binary, so the result depends on neither the working
// directory nor argv[0].
std::optional<std::filesystem::path> executableFolder() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || executable.empty()) {
        return std::nullopt;
    }
    return executable.parent_path();
}

// The error_code overload returns false on failure instead of throwing, so an unreadable candidate
// just falls through to the next.
bool isFolder(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// Accepts an entry of any type, a directory included.
bool isPresent(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

} // namespace

std::optional<std::filesystem::path> coreResourceFolder() {
    if (const auto folder = executableFolder()) {
        std::filesystem::path installed = *folder / kInstalledFolderName;
        if (isFolder(installed)) {
            return installed;
        }
    }
    std::filesystem::path sourceTree{kSourceTreeFolder};
    if (isFolder(sourceTree)) {
        return sourceTree;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> findCoreResource(const std::filesystem::path& resourceFolder,
                                                      std::string_view subfolder, std::string_view fileName) {
    // Both names must be relative, since operator/ drops the left side for an absolute right one:
    // "res" / "/a" gives "/a".
    std::filesystem::path inSubfolder = resourceFolder / subfolder / fileName;
    if (isPresent(inSubfolder)) {
        return inSubfolder;
    }
    std::filesystem::path atTop = resourceFolder / fileName;
    if (isPresent(atTop)) {
        return atTop;
    }
    return std::nullopt;
}

} // namespace tessaro
