#pragma once

#include "Support/Bytes.h"
#include "Support/Error.h"

#include <filesystem>
#include <string>

namespace tessaro {

// What was being done to a file when the system refused. Each has a whole German sentence of its own
// ("Lesen von „Live.PCG“ nicht möglich: …"), so that it translates as one sentence in any word order.
enum class FileOperation {
    reading,
    writing,
    creating,
    copying,
    moving,
    accessing,
    locking,
    resolving,
    listing,
    trashing
};

// A failure of the operating system on a file: the operation, the path and errno. The description names
// the file by its name alone.
class FileError : public Error {
public:
    FileError(FileOperation operation, std::filesystem::path path, int errorNumber);
    // An operation named by its system call ("mkdir", "fsync"), which stays as it is in every language.
    FileError(std::string systemCall, std::filesystem::path path, int errorNumber);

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

} // namespace tessaro
