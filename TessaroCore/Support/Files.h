#pragma once

#include "Support/Bytes.h"
#include "Support/Error.h"

#include <filesystem>
#include <string>

namespace tessaro {

// A failure of the operating system on a file: the operation, the path and errno.
class FileError : public Error {
public:
    FileError(std::string operation, std::filesystem::path path, int errorNumber);

    const std::filesystem::path& path() const noexcept { return path_; }
    int errorNumber() const noexcept { return errorNumber_; }

private:
    std::filesystem::path path_;
    int errorNumber_;
};

// The whole file in one buffer (a plain read, no mapping, so a file changed later cannot change the
// bytes under a reader). Fails with FileError; a file larger than `maximumBytes` fails with EFBIG
// before anything is allocated.
Bytes readWholeFile(const std::filesystem::path& path, std::size_t maximumBytes);

// The same from a descriptor freshly opened for reading; `path` only names the file in a FileError.
Bytes readWholeFile(int descriptor, const std::filesystem::path& path, std::size_t maximumBytes);

// Whether the file now holds exactly `expected`, read piece by piece through one small buffer, so that
// checking a large file against bytes already in memory needs no second copy of it. Fails with FileError.
bool fileHoldsBytes(const std::filesystem::path& path, ByteView expected);

} // namespace tessaro
