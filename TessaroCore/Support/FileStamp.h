#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tessaro {

// What a file's directory entry says about it without opening it: which file it is, its size and the time
// of its last change. Two equal stamps mean the same bytes as far as any writer of ours can tell: every
// document write replaces the file by renaming a new one over it, which gives it another inode.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    bool operator==(const FileStamp&) const = default;

    // The stamp of the file at `path` as it stands now (links followed); none when it cannot be read.
    static std::optional<FileStamp> of(const std::filesystem::path& path);
};

} // namespace tessaro
