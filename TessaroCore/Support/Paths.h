#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The rules by which the system turns a path into the place it names and decides whether one place lies
// in another. Containment is always judged on resolved paths and by whole components, so "/a/bc" is
// never inside "/a/b" and a link cannot smuggle a file out of its folder. Stateless; safe from any
// thread.
namespace tessaro::Paths {

// The path made absolute, symbolic links resolved in every part that exists, "." and ".." removed, and
// without a trailing separator. Parts that do not exist yet are kept as written, so destinations about
// to be created resolve too. Throws FileError when the file system cannot answer.
std::filesystem::path resolved(const std::filesystem::path& path);

// The path made absolute against the working folder, otherwise as written: links are not resolved.
// Throws FileError (reading `path`) when the working folder cannot be found.
std::filesystem::path absolute(const std::filesystem::path& path);

// Whether `inner` lies below `folder` (never `folder` itself), compared component by component. Both are
// taken as given: pass resolved paths.
bool isStrictlyInside(const std::filesystem::path& inner, const std::filesystem::path& folder);

// Whether `inner` is `folder` or lies below it; otherwise as isStrictlyInside().
bool isSameOrInside(const std::filesystem::path& inner, const std::filesystem::path& folder);

// The part of `inner` below `folder`, its components joined with "/" and spelled as in `inner`; absent
// unless `inner` lies strictly inside `folder`. Both are taken as given: pass resolved paths.
std::optional<std::string> relativePath(const std::filesystem::path& inner,
                                        const std::filesystem::path& folder);

// The extension of the last component without its dot, upper-cased ("KSF" for "a.ksf"); empty when it
// has none.
std::string upperExtension(const std::filesystem::path& path);

// The piece after the last "/" of a path written with "/" (a relative path of an inventory or a plan),
// the whole path when it has none. Points into `path`.
std::string_view lastComponent(std::string_view path);

// Whether anything is at `path` itself, a symbolic link counting even when it leads nowhere. Throws
// FileError when the file system cannot tell (anything but ENOENT).
bool existsWithoutFollowing(const std::filesystem::path& path);

// Walks from `location` (absolute, "." and ".." removed, links not resolved) up, one component at a
// time, until a part whose resolved path is `folder` (a resolved path): true when every part on the way,
// `location` included, exists and is no symbolic link; false at the first link, or when "/" is reached
// without meeting `folder`. `folder` itself may lie behind links. Throws FileError with the errno of a
// part whose status cannot be read (a missing file is ENOENT).
bool isReachableWithoutLinks(const std::filesystem::path& location, const std::filesystem::path& folder);

// Visits every entry below `root` at every depth, hidden ones included, each folder's entries in
// ascending order of their names and each folder before its contents. Never descends into a folder
// reached through a symbolic link: such a link is visited as an entry of its own. Folders that cannot be
// read are passed over, and a root that cannot be read visits nothing. Exceptions of `visit` end the walk
// and pass through.
void walk(const std::filesystem::path& root,
          const std::function<void(const std::filesystem::directory_entry&)>& visit);

} // namespace tessaro::Paths
