#pragma once

#include "Support/Files.h"
#include "Support/SHA256.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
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

// Whether file and folder permissions bind this process: they do not bind the superuser. A test of a
// permission case skips without them (GTEST_SKIP in its own body, so that CTest lists it on its own and
// shows the skip) and has "Permission" in its name: CI runs those tests a second time as an unprivileged
// user (scripts/test.sh).
inline bool permissionsBind() {
    return ::geteuid() != 0;
}

// The names directly inside `folder`, so that a test can say exactly what a folder holds.
inline std::set<std::string> folderEntries(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Everything below `folder` by its path relative to it: a file with its size and digest, a folder as "/",
// so that a test can say that a folder holds exactly what it held before (and a failure names what
// differs without printing whole files).
inline std::map<std::string, std::string> folderTree(const std::filesystem::path& folder) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        std::string& shown = tree[entry.path().lexically_relative(folder).string()];
        if (entry.is_directory()) {
            shown = "/";
            continue;
        }
        const Bytes bytes = readWholeFile(entry.path(), std::size_t{1} << 27);
        shown = std::to_string(bytes.size()) + " bytes, " + SHA256::hexDigest(bytes);
    }
    return tree;
}

// The whole file as text (up to 16 MiB).
inline std::string fileText(const std::filesystem::path& path) {
    const Bytes bytes = readWholeFile(path, std::size_t{16} << 20);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace tessaro::test
