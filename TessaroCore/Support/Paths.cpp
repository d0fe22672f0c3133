/*
 * Resolves paths, compares them component by component and walks folder trees in name order. The
 * containment questions and the relative path share one prefix comparison that never touches the
 * file system, so links and ".." must be resolved beforehand. The upward link check calls
 * resolved() itself at each step. Where the system cannot answer a question about a path, a
 * FileError carries its error code, while the walk passes over listing errors.
 */
#include "Support/Paths.h"

#include "Support/Files.h"
#include "Support/Text.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace tessaro::Paths {

namespace fs = std::filesystem;

namespace {

constexpr FileOperation kResolving = FileOperation::resolving;

// The components of `inner` after those of `folder`; absent when `folder` is not a prefix of `inner`.
std::optional<fs::path::const_iterator> restAfter(const fs::path& inner, const fs::path& folder) {
    // Whole components are compared: for "/a/bc" and "/a/b" the third pair, "bc" and "b", differs,
    // so the folder is no prefix. The returned iterator points into `inner`, which must outlive
    // it.
    const auto [folderEnd, innerRest] =
        std::mismatch(folder.begin(), folder.end(), inner.begin(), inner.end());
    if (folderEnd != folder.end()) {
        return std::nullopt;
    }
    return innerRest;
}

std::vector<fs::directory_entry> sortedEntries(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    fs::directory_iterator iterator(folder, error);
    // A failed open or increment ends the loop, and the entries read so far are still returned.
    for (; !error && iterator != fs::directory_iterator(); iterator.increment(error)) {
        entries.push_back(*iterator);
    }
    std::ranges::sort(entries, {}, [](const fs::directory_entry& entry) { return entry.path().filename(); });
    return entries;
}

void walkFolder(const fs::path& folder,
                const std::function<void(const std::filesystem::directory_entry&)>& visit) {
    for (const fs::directory_entry& entry : sortedEntries(folder)) {
        visit(entry);
        std::error_code error;
        // The status of the entry itself, so a link to a folder is never entered.
        if (entry.is_directory(error) && !entry.is_symlink(error)) {
            walkFolder(entry.path(), visit);
        }
    }
}

} // namespace

fs::path absolute(const fs::path& path) {
    std::error_code error;
    fs::path result = fs::absolute(path, error);
    if (error) {
        throw FileError(FileOperation::reading, path, error.value());
    }
    return result;
}

fs::path resolved(const fs::path& path) {
    std::error_code error;
    fs::path result = fs::absolute(path, error);
    if (!error) {
        result = fs::weakly_canonical(result, error);
    }
    if (error) {
        throw FileError(kResolving, path, error.value());
    }
    result = result.lexically_normal();
    // A trailing separator leaves an empty last component, which would make "/a/b/" no prefix of
    // "/a/b/c" in restAfter(). The root has no relative path and is kept.
    if (!result.has_filename() && result.has_relative_path()) {
        result = result.parent_path();
    }
    return result;
}

bool isStrictlyInside(const fs::path& inner, const fs::path& folder) {
    const std::optional<fs::path::const_iterator> rest = restAfter(inner, folder);
    // A rest at the end means both paths are equal.
    return rest && *rest != inner.end();
}

bool isSameOrInside(const fs::path& inner, const fs::path& folder) {
    return restAfter(inner, folder).has_value();
}

std::optional<std::string> relativePath(const fs::path& inner, const fs::path& folder) {
    const std::optional<fs::path::const_iterator> rest = restAfter(inner, folder);
    if (!rest || *rest == inner.end()) {
        return std::nullopt;
    }
    std::string text;
    // For "/a/b/c/d" in "/a/b" the parts are "c" and "d", giving "c/d".
    for (auto part = *rest; part != inner.end(); ++part) {
        if (!text.empty()) {
            text += '/';
        }
        text += part->string();
    }
    return text;
}

std::string upperExtension(const fs::path& path) {
    // What path::extension() finds, on the text itself: a bank's thousands of files would each build a
    // path object for it. The last component ends the text, "." and ".." have none, and neither has a
    // name that begins with its only dot.
    const std::string_view text = path.native();
    // Without a slash, rfind() gives npos and adding 1 wraps to 0, so the whole text is the name.
    const std::string_view name = text.substr(text.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    // The last dot of ".." is at 1, so the test for 0 misses it.
    if (dot == std::string_view::npos || dot == 0 || name == "..") {
        return std::string();
    }
    return uppercased(name.substr(dot + 1));
}

std::string_view lastComponent(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool existsWithoutFollowing(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) {
        return true;
    }
    if (errno != ENOENT) {
        throw FileError(kResolving, path, errno);
    }
    return false;
}

bool isReachableWithoutLinks(const fs::path& location, const fs::path& folder) {
    fs::path current = location;
    while (true) {
        if (resolved(current) == folder) {
            return true;
        }
        // The parent of "/" is "/" itself, so without this exit the loop would never end.
        if (current == current.root_path() || !current.has_relative_path()) {
            return false;
        }
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0) {
            throw FileError(kResolving, current, errno);
        }
        if (S_ISLNK(status.st_mode)) {
            return false;
        }
        current = current.parent_path();
    }
}

void walk(const fs::path& root, const std::function<void(const std::filesystem::directory_entry&)>& visit) {
    walkFolder(root, visit);
}

} // namespace tessaro::Paths
