#pragma once

#include "Support/Files.h"

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace tessaro::test {

// The errno of the FileError that `operation` throws, or 0 when it returns normally; any other exception
// passes through.
template <typename Operation>
int caughtFileErrorNumber(Operation&& operation) {
    try {
        std::forward<Operation>(operation)();
    } catch (const FileError& error) {
        return error.errorNumber();
    }
    return 0;
}

// The names directly inside `folder`, so that a test can say exactly what a folder holds.
inline std::set<std::string> folderEntries(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The bytes of a text, as a fixture writes them.
inline Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// The whole file as text (up to 16 MiB).
inline std::string fileText(const std::filesystem::path& path) {
    const Bytes bytes = readWholeFile(path, std::size_t{16} << 20);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace tessaro::test
