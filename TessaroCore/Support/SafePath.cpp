#include "Support/SafePath.h"

#include "Support/SourceArchiveError.h"

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace tessaro::SafePath {

namespace {

bool isSafePiece(std::string_view piece) {
    return !piece.empty() && piece != "." && piece != ".." && piece.find('\0') == std::string_view::npos;
}

// Where each piece of a stored path that may be resolved at all ends, into `ends`; SourceArchiveError::
// unsafePath otherwise. Pieces split at every "/", keeping empty ones, so "", "a//b" and "a/" all show an
// empty piece.
void safePieceEnds(std::string_view path, std::vector<std::size_t>& ends) {
    if (path.starts_with('/') || path.find('\\') != std::string_view::npos) {
        throw SourceArchiveError::unsafePath();
    }
    ends.clear();
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (!isSafePiece(path.substr(start, end - start))) {
            throw SourceArchiveError::unsafePath();
        }
        ends.push_back(end);
        if (slash == std::string_view::npos) {
            return;
        }
        start = slash + 1;
    }
}

// The pieces of a stored path that may be resolved at all; SourceArchiveError::unsafePath otherwise.
std::vector<std::string_view> safePieces(std::string_view path) {
    std::vector<std::size_t> ends;
    safePieceEnds(path, ends);
    std::vector<std::string_view> parts;
    parts.reserve(ends.size());
    std::size_t start = 0;
    for (const std::size_t end : ends) {
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::filesystem::path resolvedRootOf(const std::filesystem::path& root) {
    std::error_code error;
    const std::filesystem::path absoluteRoot = std::filesystem::absolute(root, error);
    const std::filesystem::path resolvedRoot =
        error ? std::filesystem::path() : std::filesystem::weakly_canonical(absoluteRoot, error);
    if (error || resolvedRoot.empty()) {
        throw SourceArchiveError::unsafePath();
    }
    return resolvedRoot;
}

std::string prefixOf(const std::filesystem::path& resolvedRoot) {
    std::string prefix = resolvedRoot.string();
    if (!prefix.ends_with('/')) {
        prefix += '/';
    }
    return prefix;
}

// The location of `path` below the resolved root, which must lie strictly below it.
std::filesystem::path candidateBelow(const std::filesystem::path& resolvedRoot, const std::string& rootPrefix,
                                     std::string_view path) {
    std::filesystem::path candidate = (resolvedRoot / std::string(path)).lexically_normal();
    const std::string& candidateText = candidate.native();
    if (!candidateText.starts_with(rootPrefix) || candidateText.size() == rootPrefix.size()) {
        throw SourceArchiveError::unsafePath();
    }
    return candidate;
}

enum class Piece { link, folder, other };

Piece pieceAt(const char* location) {
    struct stat status {};
    if (::lstat(location, &status) != 0) {
        return Piece::other;
    }
    return S_ISLNK(status.st_mode) ? Piece::link : S_ISDIR(status.st_mode) ? Piece::folder : Piece::other;
}

} // namespace

std::filesystem::path relativeURL(std::string_view path, const std::filesystem::path& root) {
    const std::vector<std::string_view> parts = safePieces(path);
    const std::filesystem::path resolvedRoot = resolvedRootOf(root);
    const std::filesystem::path candidate = candidateBelow(resolvedRoot, prefixOf(resolvedRoot), path);

    // A link below the root is refused even when it points back inside: the root's content must be
    // what a later reader finds, and a link can be retargeted between check and use.
    std::filesystem::path walked = resolvedRoot;
    for (std::string_view part : parts) {
        walked /= std::string(part);
        if (pieceAt(walked.c_str()) == Piece::link) {
            throw SourceArchiveError::unsafePath();
        }
    }
    return candidate;
}

Resolver::Resolver(std::filesystem::path root) : root_(std::move(root)) {}

std::filesystem::path Resolver::relativeURL(std::string_view path) {
    return resolve(path, true);
}

std::filesystem::path Resolver::relativeURLOfFileOpenedWithoutFollowing(std::string_view path) {
    return resolve(path, false);
}

std::filesystem::path Resolver::resolve(std::string_view path, bool checkLast) {
    std::vector<std::size_t>& ends = pieceEnds_;
    safePieceEnds(path, ends);
    if (rootPrefix_.empty()) {
        rootPrefix_ = prefixOf(resolvedRootOf(root_));
    }
    // Every piece is a plain name, so the path below the resolved root needs no normalising.
    std::string location;
    location.reserve(rootPrefix_.size() + path.size());
    location.append(rootPrefix_).append(path);

    // Every piece below the deepest folder already known to be real is checked, the last one always unless
    // the caller's opening refuses a link there. Folders are remembered by their path below the root, up to
    // and with the piece.
    std::size_t first = ends.size() - 1;
    while (first > 0 && !folders_.contains(path.substr(0, ends[first - 1]))) {
        --first;
    }
    const std::size_t checked = checkLast ? ends.size() : ends.size() - 1;
    for (std::size_t index = first; index < checked; ++index) {
        // The location cut after the piece for the one call, then made whole again.
        const std::size_t cut = rootPrefix_.size() + ends[index];
        const bool last = index + 1 == ends.size();
        if (!last) {
            location[cut] = '\0';
        }
        const Piece piece = pieceAt(location.c_str());
        if (!last) {
            location[cut] = '/';
        }
        if (piece == Piece::link) {
            throw SourceArchiveError::unsafePath();
        }
        if (piece == Piece::folder && !last) {
            folders_.emplace(path.substr(0, ends[index]));
        }
    }
    return std::filesystem::path(std::move(location));
}

} // namespace tessaro::SafePath
