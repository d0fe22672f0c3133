#pragma once

#include "Support/Bytes.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace tessaro::test {

// A volume that fills up. While an instance lives, the core's file writes (writeAll) to files below
// `folder` succeed until `capacity` bytes went there in all; the write that crosses the limit is cut
// short and the next one fails the way `failure` says. Writes elsewhere are untouched. One at a time.
class FullVolume {
public:
    enum class Failure {
        noSpace,       // ENOSPC
        quotaExceeded, // EDQUOT
        noProgress,    // the write returns 0: a copy that simply stops short
    };

    FullVolume(const std::filesystem::path& folder, std::uint64_t capacity, Failure failure);
    ~FullVolume();
    FullVolume(const FullVolume&) = delete;
    FullVolume& operator=(const FullVolume&) = delete;

    // The bytes written below the folder so far.
    std::uint64_t written() const;
    // Whether a write has failed for lack of space.
    bool filled() const;
};

// The name of a failure for test output.
const char* failureName(FullVolume::Failure failure);

// Every regular file below `folder` with its bytes, by path relative to it; folders named in `except`
// (relative to `folder`) are left out. For proving that a failed write left its inputs as they were.
std::map<std::string, Bytes> folderContents(const std::filesystem::path& folder,
                                            const std::filesystem::path& except = {});

} // namespace tessaro::test
