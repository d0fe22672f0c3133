/*
 * Turns failed system calls on files into FileError with a German sentence, and holds the loops
 * that read, write and compare whole files across interruptions and short transfers. The
 * writeAll() overloads end in the one taking pieces and the readWholeFile() overloads in the one
 * filling the caller's buffer, so limits and checks sit there. Those two loops reach the system
 * through exchangeable function pointers, while fileHoldsBytes() calls read(2) itself. Descriptors
 * opened here are closed on return and on throw; descriptors passed in stay open and remain the
 * caller's.
 */
#include "Support/Files.h"

#include "Support/FileDescriptor.h"
#include "Support/Paths.h"
#include "Support/Text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace tessaro {

namespace {

std::string reasonText(int errorNumber) {
    switch (errorNumber) {
    case ENOENT:
        return "Die Datei oder der Ordner existiert nicht.";
    case EACCES:
    case EPERM:
        return "Keine Berechtigung.";
    case EISDIR:
        return "Der Pfad ist ein Ordner.";
    case ENOTDIR:
        return "Ein Teil des Pfads ist kein Ordner.";
    case EEXIST:
        return "Die Datei existiert bereits.";
    case ENOSPC:
    case EDQUOT:
        return "Auf dem Datenträger ist kein Platz mehr frei.";
    case EFBIG:
        return "Die Datei ist zu groß.";
    case ELOOP:
        return "Der Pfad enthält einen symbolischen Link.";
    case EROFS:
        return "Der Datenträger ist schreibgeschützt.";
    case EIO:
        return "Ein-/Ausgabefehler.";
    case EXDEV:
        return "Quelle und Ziel liegen auf verschiedenen Datenträgern.";
    case ENAMETOOLONG:
        return "Der Name ist zu lang.";
    case FileError::kNotARegularFile:
        return "Der Pfad ist keine gewöhnliche Datei.";
    default:
        return fmt::format("Systemfehler {}.", errorNumber);
    }
}

// The switch has no default, so a compiler can warn when an operation is added without a sentence.
// The line after it serves only values outside the enumeration.
std::string sentence(FileOperation operation, const std::string& file, const std::string& reason) {
    switch (operation) {
    case FileOperation::reading:
        return fmt::format("Lesen von „{}“ nicht möglich: {}", file, reason);
    case FileOperation::writing:
        return fmt::format("Schreiben von „{}“ nicht möglich: {}", file, reason);
    case FileOperation::creating:
        return fmt::format("Anlegen von „{}“ nicht möglich: {}", file, reason);
    case FileOperation::moving:
        return fmt::format("Verschieben von „{}“ nicht möglich: {}", file, reason);
    case FileOperation::accessing:
        return fmt::format("Zugriff auf „{}“ nicht möglich: {}", file, reason);
    case FileOperation::locking:
        return fmt::format("Sperren von „{}“ nicht möglich: {}", file, reason);
    case FileOperation::resolving:
        return fmt::format("Auflösen von „{}“ nicht möglich: {}", file, reason);
    case FileOperation::listing:
        return fmt::format("Auflisten von „{}“ nicht möglich: {}", file, reason);
    case FileOperation::removing:
        return fmt::format("Entfernen von „{}“ nicht möglich: {}", file, reason);
    case FileOperation::trashing:
        return fmt::format("In den Papierkorb legen von „{}“ nicht möglich: {}", file, reason);
    }
    return fmt::format("„{}“ nicht möglich: {}", file, reason);
}

} // namespace

// The base is initialised before the members, so the sentence is built from `path` before path_
// moves it away.
FileError::FileError(FileOperation operation, std::filesystem::path path, int errorNumber)
    : Error(sentence(operation, shownName(path.filename().string()), reasonText(errorNumber))),
      operation_(operation), path_(std::move(path)), errorNumber_(errorNumber) {}

namespace {

// Links are resolved only when the paths as given do not match. A failure to resolve counts as no
// match, which leaves the original error under the path it already names.
bool isSameOrInsideAsGivenOrResolved(const std::filesystem::path& path, const std::filesystem::path& folder) {
    if (Paths::isSameOrInside(path, folder)) {
        return true;
    }
    try {
        return Paths::isSameOrInside(Paths::resolved(path), Paths::resolved(folder));
    } catch (const FileError&) {
        return false; // the error being reported matters more than this question
    }
}

ssize_t systemWrite(int descriptor, const iovec* pieces, int count) {
    return ::writev(descriptor, pieces, count);
}

// Atomic because it can be exchanged while other threads write. writeAll() loads it anew for every
// call, so a replacement takes effect even in the middle of a write.
std::atomic<WriteFunction> writeFunction{systemWrite};

ssize_t systemRead(int descriptor, void* buffer, std::size_t bytes) {
    return ::read(descriptor, buffer, bytes);
}

std::atomic<ReadFunction> readFunction{systemRead};

} // namespace

void rethrowNamingDestination(const FileError& error, const std::filesystem::path& temporary,
                              const std::filesystem::path& destination) {
    if (isSameOrInsideAsGivenOrResolved(error.path(), temporary)) {
        throw error.about(destination);
    }
    // Rethrows the original exception object. A FileError caught while resolving paths above has
    // been dealt with by then, so the one being handled is again the caller's.
    throw;
}

void writeAll(int descriptor, ByteView bytes, FileOperation operation, const std::filesystem::path& path) {
    writeAll(descriptor, std::span<const ByteView>(&bytes, 1), operation, path);
}

void writeAll(int descriptor, std::span<const ByteView> pieces, FileOperation operation,
              const std::filesystem::path& path) {
    std::vector<iovec> left;
    left.reserve(pieces.size());
    for (const ByteView piece : pieces) {
        // Empty pieces are left out because a call with nothing but empty pieces returns 0, which
        // is taken below for a full volume. With no bytes at all the loop makes no system call.
        if (!piece.empty()) {
            // iovec has a pointer to non-const because readv(2) shares it; writev(2) only reads
            // through it.
            left.push_back(iovec{const_cast<std::uint8_t*>(piece.data()), piece.size()});
        }
    }
    for (std::size_t first = 0; first < left.size();) {
        // The system refuses more than IOV_MAX pieces in one call. If that is 1024, 2500 pieces
        // take at least three calls: 1024, 1024 and 452.
        const auto count = static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX));
        const ssize_t written = writeFunction.load()(descriptor, left.data() + first, count);
        if (written < 0) {
            if (errno == EINTR) {
                // An interrupted call wrote nothing, so `left` and `first` are unchanged and the
                // same call is made again.
                continue;
            }
            throw FileError(operation, path, errno);
        }
        if (written == 0) {
            throw FileError(operation, path, ENOSPC);
        }
        // Short writes end anywhere, also inside a piece.
        for (auto done = static_cast<std::size_t>(written); done > 0;) {
            // With pieces of 10 and 20 bytes and 14 written, the first pass uses up the first
            // piece and moves on; the second takes the remaining 4, leaving 16 bytes to write from
            // offset 4.
            iovec& piece = left[first];
            const std::size_t taken = std::min(done, piece.iov_len);
            piece.iov_base = static_cast<std::uint8_t*>(piece.iov_base) + taken;
            piece.iov_len -= taken;
            done -= taken;
            if (piece.iov_len == 0) {
                ++first;
            }
        }
    }
}

WriteFunction replaceWriteFunction(WriteFunction write) noexcept {
    // The function returned can be passed back in to restore the state before.
    return writeFunction.exchange(write != nullptr ? write : systemWrite);
}

Bytes readWholeFile(const std::filesystem::path& path, std::size_t maximumBytes) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        throw FileError(FileOperation::reading, path, errno);
    }
    return readWholeFile(file.get(), path, maximumBytes);
}

Bytes readWholeFile(int descriptor, const std::filesystem::path& path, std::size_t maximumBytes) {
    return readWholeFile(descriptor, path, maximumBytes, {});
}

Bytes readWholeFile(int descriptor, const std::filesystem::path& path, std::size_t maximumBytes,
                    const PieceRead& pieceRead) {
    Bytes bytes;
    readWholeFile(descriptor, path, maximumBytes, pieceRead, bytes);
    return bytes;
}

void readWholeFile(int descriptor, const std::filesystem::path& path, std::size_t maximumBytes,
                   const PieceRead& pieceRead, Bytes& bytes) {
    struct stat status {};
    // Asks the open descriptor and not the path, so the checks and the reading concern the same
    // file even if another is renamed over the path meanwhile.
    if (::fstat(descriptor, &status) != 0) {
        throw FileError(FileOperation::reading, path, errno);
    }
    // Opening a folder for reading succeeds, so it is refused here, before its size is looked at.
    if (S_ISDIR(status.st_mode)) {
        throw FileError(FileOperation::reading, path, EISDIR);
    }
    if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > maximumBytes) {
        throw FileError(FileOperation::reading, path, EFBIG);
    }
    // Read straight into the buffer, one piece at a time: each piece is zero-filled just before it is read
    // into, while it sits in the cache, which costs far less than zero-filling a bank of tens of megabytes
    // first or copying it over from a separate buffer.
    const auto expected = static_cast<std::size_t>(status.st_size);
    // A file of 150,000 bytes is read as 65,536, 65,536 and 18,928 bytes. After a short read the
    // next piece simply starts where that one ended.
    constexpr std::size_t kPieceBytes = 65'536;
    // `bytes` never grows past the size reserved here, so the resizes below leave the earlier
    // bytes in place. pieceRead, or a thread it hands them to, may still be looking at them.
    bytes = reservedBytes(expected);
    // Loaded once, so one file is read through the same function from start to end.
    const ReadFunction read = readFunction.load();
    while (bytes.size() < expected) {
        const std::size_t done = bytes.size();
        bytes.resize(done + std::min(kPieceBytes, expected - done));
        const ssize_t count = read(descriptor, bytes.data() + done, bytes.size() - done);
        if (count <= 0) {
            // errno is saved before anything else can change it. A count of 0 is the end of the
            // file and sets no errno, hence the 0.
            const int error = count < 0 ? errno : 0;
            // Takes back the zero-filled piece, so that whatever happens next `bytes` holds only
            // bytes that came from the file.
            bytes.resize(done);
            if (error == EINTR) {
                continue;
            }
            if (error != 0) {
                throw FileError(FileOperation::reading, path, error);
            }
            break; // the file shrank while it was read: keep what is there, the parser judges it
        }
        bytes.resize(done + static_cast<std::size_t>(count));
        if (pieceRead) {
            pieceRead(bytes);
        }
    }
    // A file that changed size meanwhile yields what was there; the format readers refuse the result.
}

ReadFunction replaceReadFunction(ReadFunction read) noexcept {
    return readFunction.exchange(read != nullptr ? read : systemRead);
}

bool somethingExists(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    // The type is asked before the error code, because for a missing path the library may set
    // both, and that is an answer here and no failure.
    if (status.type() == std::filesystem::file_type::not_found) {
        return false;
    }
    if (error) {
        throw FileError(FileOperation::reading, path, error.value());
    }
    return true;
}

bool fileHoldsBytes(const std::filesystem::path& path, ByteView expected) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        throw FileError(FileOperation::reading, path, errno);
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        throw FileError(FileOperation::reading, path, errno);
    }
    if (S_ISDIR(status.st_mode)) {
        throw FileError(FileOperation::reading, path, EISDIR);
    }
    // A different size settles the question without reading anything.
    if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) != expected.size()) {
        return false;
    }
    constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
    // The extra byte also keeps the buffer from being empty when nothing is expected; a read into
    // an empty buffer would return 0 whatever the file holds.
    Bytes piece(std::min(kPieceBytes, expected.size()) + 1); // one byte more, to see a file that grew
    std::size_t done = 0;
    while (true) {
        const ssize_t count = ::read(file.get(), piece.data(), piece.size());
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError(FileOperation::reading, path, errno);
        }
        const auto read = static_cast<std::size_t>(count);
        if (read == 0) {
            return done == expected.size();
        }
        // The length is compared first, so memcmp() never runs past `expected`. With 3 bytes
        // expected and a file grown to 5, the buffer of 4 can receive 4 bytes, more than the 3
        // left.
        if (read > expected.size() - done || std::memcmp(piece.data(), expected.data() + done, read) != 0) {
            return false;
        }
        done += read;
    }
}

} // namespace tessaro
