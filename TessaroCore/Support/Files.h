#pragma once

#include "Support/Bytes.h"
#include "Support/Error.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <sys/types.h>
#include <sys/uio.h>
#include <utility>

namespace tessaro {

// What was being done to a file when the system refused. Each has a whole German sentence of its own
// ("Lesen von „Live.PCG“ nicht möglich: …"), so that it translates as one sentence in any word order.
enum class FileOperation {
    reading,
    writing,
    creating,
    moving,
    accessing,
    locking,
    resolving,
    listing,
    removing,
    trashing
};

// A failure of the operating system on a file: the operation, the path and errno. The description names
// the file by its name alone, a long name shortened (shownName). ENOSPC and EDQUOT both say that the
// volume is full: to the user a quota is a full disk.
class FileError : public Error {
public:
    // In place of errno: something other than a regular file (a pipe, a socket, a device) was found where
    // a file is read. No errno of the system is negative.
    static constexpr int kNotARegularFile = -1;

    FileError(FileOperation operation, std::filesystem::path path, int errorNumber);

    FileOperation operation() const noexcept { return operation_; }
    const std::filesystem::path& path() const noexcept { return path_; }
    int errorNumber() const noexcept { return errorNumber_; }

    // The same failure told of `shown`.
    FileError about(const std::filesystem::path& shown) const { return {operation_, shown, errorNumber_}; }

private:
    FileOperation operation_;
    std::filesystem::path path_;
    int errorNumber_;
};

// Rethrows the exception being handled, a FileError about `temporary` or anything below it (compared as
// given and with links resolved) as the same failure of `destination`. For the hidden temporaries built
// in place of a destination the user chose: their names mean nothing to the user. Call only from a catch
// block.
[[noreturn]] void rethrowNamingDestination(const FileError& error, const std::filesystem::path& temporary,
                                           const std::filesystem::path& destination);

// Runs `work`, reporting its file errors about `temporary` as errors of `destination` (see above).
template <typename Work>
decltype(auto) namingDestination(const std::filesystem::path& temporary,
                                 const std::filesystem::path& destination, Work&& work) {
    try {
        return std::forward<Work>(work)();
    } catch (const FileError& error) {
        rethrowNamingDestination(error, temporary, destination);
    }
}

// Writes the whole of `bytes` to the open file, going on after interruptions and short writes. A write
// that makes no progress at all means a full volume and fails as ENOSPC, so a short copy never passes
// for a complete one. FileError(operation, path, errno) otherwise.
void writeAll(int descriptor, ByteView bytes, FileOperation operation, const std::filesystem::path& path);

// The same for pieces written one after another, handed to the system together: a file written in one
// call takes its pages in larger blocks than one written in many small calls.
void writeAll(int descriptor, std::span<const ByteView> pieces, FileOperation operation,
              const std::filesystem::path& path);

// For tests only: replaces the writev(2) that writeAll() calls (same contract: a count, or -1 with
// errno), so that a test can fill a volume at any byte; null restores writev(2). Returns the previous
// function. It may be called from several threads at once.
using WriteFunction = ssize_t (*)(int descriptor, const iovec* pieces, int count);
WriteFunction replaceWriteFunction(WriteFunction write) noexcept;

// The whole file in one buffer (a plain read, no mapping, so a file changed later cannot change the
// bytes under a reader). Fails with FileError; a file larger than `maximumBytes` fails with EFBIG
// before anything is allocated. As many bytes as the file held when it was opened are read at most; a
// file that shrank meanwhile gives what it still held.
Bytes readWholeFile(const std::filesystem::path& path, std::size_t maximumBytes);

// The same from a descriptor freshly opened for reading; `path` only names the file in a FileError.
Bytes readWholeFile(int descriptor, const std::filesystem::path& path, std::size_t maximumBytes);

// The same, calling `pieceRead` after every piece with all the bytes read so far, while the newest piece
// is still in the processor's cache: for work that would otherwise pass over the whole buffer once more.
// The bytes it is shown stay where they are and as they are in the buffer returned. Its exceptions pass on.
using PieceRead = std::function<void(ByteView readSoFar)>;
Bytes readWholeFile(int descriptor, const std::filesystem::path& path, std::size_t maximumBytes,
                    const PieceRead& pieceRead);

// The same into `bytes`, which the caller holds: for a caller that hands the pieces to another thread, so
// that a failed read cannot free them while that thread still looks at them. `bytes` holds what was read
// when the read fails.
void readWholeFile(int descriptor, const std::filesystem::path& path, std::size_t maximumBytes,
                   const PieceRead& pieceRead, Bytes& bytes);

// For tests only: replaces the read(2) that readWholeFile() calls (same contract), so that a test can
// interrupt a read, shorten it or change the file while it is read; null restores read(2). Returns the
// previous function. It may be called from several threads at once.
using ReadFunction = ssize_t (*)(int descriptor, void* buffer, std::size_t bytes);
ReadFunction replaceReadFunction(ReadFunction read) noexcept;

// Whether the file now holds exactly `expected`, read piece by piece through one small buffer, so that
// checking a large file against bytes already in memory needs no second copy of it. Fails with FileError.
bool fileHoldsBytes(const std::filesystem::path& path, ByteView expected);

// Whether anything, a dangling link included, exists at `path`; a path through something that is no
// folder names nothing. FileError (reading) when that cannot be told.
bool somethingExists(const std::filesystem::path& path);

} // namespace tessaro
