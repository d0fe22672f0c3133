#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tessaro::SafePath {

// The one way a relative path read from a stored document (a project, an archive or export manifest, a
// load script) becomes a location. Refuses with SourceArchiveError::unsafePath a path that is empty,
// begins with "/", holds a backslash, or has an empty, ".", ".." or NUL-holding piece; a result not
// strictly below the root; and an existing symbolic link at any piece below the root, even one pointing
// back inside. Links in the root itself are resolved first, so a root reached through a link is fine.
// Pieces that do not exist yet are accepted, so the resolver also serves destinations about to be
// created. Creates and changes nothing on disk.
std::filesystem::path relativeURL(std::string_view path, const std::filesystem::path& root);

// relativeURL() for many paths below one root within one operation: the root is resolved once (at the
// first path), and every folder found to be a real folder below it is remembered, so that the next path
// through it checks only the pieces below the deepest remembered folder. The last piece of every path is
// always checked, and a folder that was missing or a link is never remembered. The same refusals as
// relativeURL(); a root that cannot be resolved is refused at every path. Not shared between threads.
class Resolver {
public:
    explicit Resolver(std::filesystem::path root);

    std::filesystem::path relativeURL(std::string_view path);

    // relativeURL() with every piece checked but the last, for a file opened at once without following a
    // link there (SampleFile::Link::refuse), which refuses a link at the last piece as this would.
    std::filesystem::path relativeURLOfFileOpenedWithoutFollowing(std::string_view path);

private:
    std::filesystem::path resolve(std::string_view path, bool checkLast);

    // Looked up by the pieces of a path without copying them.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>()(text);
        }
    };

    std::filesystem::path root_;
    std::string rootPrefix_; // the resolved root with one trailing "/"; empty until the first path
    // Relative paths of folders checked to be no link.
    std::unordered_set<std::string, TextHash, std::equal_to<>> folders_;
    std::vector<std::size_t> pieceEnds_; // of the path at hand, kept for its capacity
};

} // namespace tessaro::SafePath
