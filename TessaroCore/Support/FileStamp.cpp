/*
 * Asks the system for a file's identity, size and modification time and widens them to fixed-size
 * integers, so that stamps compare member by member.
 */
#include "Support/FileStamp.h"

#include <sys/stat.h>

namespace tessaro {

std::optional<FileStamp> FileStamp::of(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileStamp{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                     static_cast<std::int64_t>(status.st_size), static_cast<std::int64_t>(status.st_mtim.tv_sec),
                     static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

} // namespace tessaro
