#pragma once

#include <filesystem>
#include <string_view>

namespace tessaro::SafePath {

// The one way a relative path read from a stored document (a project, an archive or export manifest, a
// load script) becomes a location. Refuses with SourceArchiveError::unsafePath a path that is empty,
// begins with "/", holds a backslash, or has an empty, ".", ".." or NUL-holding piece; a result not
// strictly below the root; and an existing symbolic link at any piece below the root, even one pointing
// back inside. Links in the root itself are resolved first, so a root reached through a link is fine.
// Pieces that do not exist yet are accepted, so the resolver also serves destinations about to be
// created. Creates and changes nothing on disk.
std::filesystem::path relativeURL(std::string_view path, const std::filesystem::path& root);

} // namespace tessaro::SafePath
