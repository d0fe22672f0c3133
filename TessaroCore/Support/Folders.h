#pragma once

#include "Support/Files.h"

#include <filesystem>
#include <system_error>

namespace tessaro {

// The folder a file lies in; "." for a bare file name, so that the result can always be opened.
inline std::filesystem::path folderHolding(const std::filesystem::path& file) {
    std::filesystem::path folder = file.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// Makes `folder` and its missing parents; a failure names the folder.
inline void createFolders(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw FileError(FileOperation::creating, folder, error.value());
    }
}

} // namespace tessaro
