#include "Support/SafePath.h"

#include "Support/SourceArchiveError.h"

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace tessaro::SafePath {

namespace {

// Pieces split at every "/", keeping empty ones, so "", "a//b" and "a/" all show an empty piece.
std::vector<std::string_view> pieces(std::string_view path) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) {
            result.push_back(path.substr(start));
            return result;
        }
        result.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
}

bool isSafePiece(std::string_view piece) {
    return !piece.empty() && piece != "." && piece != ".." && piece.find('\0') == std::string_view::npos;
}

bool isSymbolicLink(const std::filesystem::path& location) {
    struct stat status {};
    return ::lstat(location.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

} // namespace

std::filesystem::path relativeURL(std::string_view path, const std::filesystem::path& root) {
    if (path.starts_with('/') || path.find('\\') != std::string_view::npos) {
        throw SourceArchiveError::unsafePath();
    }
    const std::vector<std::string_view> parts = pieces(path);
    if (!std::all_of(parts.begin(), parts.end(), isSafePiece)) {
        throw SourceArchiveError::unsafePath();
    }

    std::error_code error;
    const std::filesystem::path absoluteRoot = std::filesystem::absolute(root, error);
    const std::filesystem::path resolvedRoot =
        error ? std::filesystem::path() : std::filesystem::weakly_canonical(absoluteRoot, error);
    if (error || resolvedRoot.empty()) {
        throw SourceArchiveError::unsafePath();
    }
    const std::filesystem::path candidate = (resolvedRoot / std::string(path)).lexically_normal();

    std::string rootPrefix = resolvedRoot.string();
    if (!rootPrefix.ends_with('/')) {
        rootPrefix += '/';
    }
    const std::string candidateText = candidate.string();
    if (!candidateText.starts_with(rootPrefix) || candidateText.size() == rootPrefix.size()) {
        throw SourceArchiveError::unsafePath();
    }

    // A link below the root is refused even when it points back inside: the root's content must be
    // what a later reader finds, and a link can be retargeted between check and use.
    std::filesystem::path walked = resolvedRoot;
    for (std::string_view part : parts) {
        walked /= std::string(part);
        if (isSymbolicLink(walked)) {
            throw SourceArchiveError::unsafePath();
        }
    }
    return candidate;
}

} // namespace tessaro::SafePath
