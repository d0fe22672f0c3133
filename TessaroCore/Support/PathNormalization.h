#pragma once

#include <filesystem>

namespace tessaro {

// A file location as the user names it, made comparable: absolute (against the working directory), every
// "." and ".." component removed lexically and no trailing separator. Symbolic links are not resolved,
// so a link and its target stay two locations; nothing is read from the file system beyond the working
// directory of a relative path.
std::filesystem::path lexicallyStandardized(const std::filesystem::path& location);

} // namespace tessaro
