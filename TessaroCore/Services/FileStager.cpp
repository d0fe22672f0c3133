#include "Services/FileStager.h"

#include "Services/FileHashEvidence.h"
#include "Support/Cancellation.h"
#include "Support/FileDescriptor.h"
#include "Support/Files.h"
#include "Support/Paths.h"
#include "Support/SHA256.h"
#include "Support/UUID.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <span>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace tessaro {

namespace {

std::string stagingSentence(StagingError::Case errorCase) {
    using Case = StagingError::Case;
    switch (errorCase) {
    case Case::sourceChanged:
        return "Eine Datei hat sich während der Übernahme in das Projekt geändert. Bitte erneut versuchen.";
    case Case::copyVerificationFailed:
        return "Die Kopie einer Datei im Projekt stimmt nicht mit dem Original überein.";
    case Case::destinationOutsideProject:
        return "Der Zielordner muss innerhalb des Arbeitsprojekts liegen.";
    }
    return genericErrorDescription("StagingError", static_cast<int>(errorCase));
}

} // namespace

StagingError::StagingError(Case errorCase) : Error(stagingSentence(errorCase)), case_(errorCase) {}

namespace FileStager {

namespace {

// Large enough that system calls do not dominate, small enough that memory stays flat for any file size.
constexpr std::size_t kChunkSize = 1'048'576;

constexpr FileOperation kReading = FileOperation::reading;
constexpr FileOperation kWriting = FileOperation::writing;

std::atomic<ChunkReadObserver>& chunkReadObserver() {
    static std::atomic<ChunkReadObserver> observer{nullptr};
    return observer;
}

void reportChunk(const std::filesystem::path& file, std::size_t byteCount) {
    if (const ChunkReadObserver observer = chunkReadObserver().load()) {
        observer(file, byteCount);
    }
}

// Closes a descriptor and reports close()'s error, where a lost write could hide behind it.
void closeReporting(FileDescriptor& descriptor, FileOperation operation, const std::filesystem::path& path) {
    if (::close(descriptor.release()) != 0) {
        throw FileError(operation, path, errno);
    }
}

// Opens a regular file for reading, `name` relative to the folder descriptor `folder` (or AT_FDCWD).
// O_NONBLOCK keeps a FIFO found in place of a file from blocking the open forever; it and every other
// kind of file that is no regular file are refused before a byte is read.
FileDescriptor openForReading(int folder, const std::filesystem::path& name,
                              const std::filesystem::path& shownPath, int extraFlags) {
    FileDescriptor file(::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | extraFlags));
    if (file.get() < 0) {
        throw FileError(kReading, shownPath, errno);
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        throw FileError(kReading, shownPath, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        throw FileError(kReading, shownPath, S_ISDIR(status.st_mode) ? EISDIR : FileError::kNotARegularFile);
    }
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        throw FileError(kReading, shownPath, errno);
    }
    return file;
}

// Reads up to one buffer; 0 means end of file.
std::size_t readChunk(const FileDescriptor& file, std::span<std::uint8_t> buffer,
                      const std::filesystem::path& path) {
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
        if (count >= 0) {
            return static_cast<std::size_t>(count);
        }
        if (errno != EINTR) {
            throw FileError(kReading, path, errno);
        }
    }
}

// Reads until the buffer is full or the file ends; the count falls short of the buffer only at the end.
std::size_t fillChunk(const FileDescriptor& file, std::span<std::uint8_t> buffer,
                      const std::filesystem::path& path) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const std::size_t count = readChunk(file, buffer.subspan(filled), path);
        if (count == 0) {
            break;
        }
        filled += count;
    }
    return filled;
}

void writeAll(const FileDescriptor& file, ByteView bytes, const std::filesystem::path& path) {
    tessaro::writeAll(file.get(), bytes, kWriting, path);
}

// A copy copyHashing() made in the running operation, remembered under the copy's stamp: the source it
// read, the source's stamp while it was read and the digest of the bytes read.
struct CopiedFrom {
    std::filesystem::path source;
    std::string sourceStamp;
    std::string digest;
};

// The digest of the copy open as `file` with the stamp `stamp`, proven by comparing its bytes with those
// of its source: equal bytes, both files keeping their stamps, are the bytes the copy's digest was taken
// of. Absent, having read some of `file`, whenever that cannot be told.
std::optional<std::string> digestOfProvenCopy(const FileDescriptor& file, const std::filesystem::path& path,
                                              const std::string& stamp, const CopiedFrom& copy) {
    try {
        const FileDescriptor source = openForReading(AT_FDCWD, copy.source, copy.source, O_NOFOLLOW);
        if (FileHashScope::operationStamp(source.get(), copy.source) != copy.sourceStamp) {
            return std::nullopt;
        }
        const auto storage = std::make_unique_for_overwrite<std::uint8_t[]>(2 * kChunkSize);
        const std::span<std::uint8_t> copyBuffer(storage.get(), kChunkSize);
        const std::span<std::uint8_t> sourceBuffer(storage.get() + kChunkSize, kChunkSize);
        for (;;) {
            throwIfCancelled();
            const std::size_t count = fillChunk(file, copyBuffer, path);
            if (fillChunk(source, sourceBuffer, copy.source) != count ||
                !std::equal(copyBuffer.begin(), copyBuffer.begin() + static_cast<std::ptrdiff_t>(count),
                            sourceBuffer.begin())) {
                return std::nullopt;
            }
            if (count == 0) {
                break;
            }
            reportChunk(path, count);
        }
        if (FileHashScope::operationStamp(source.get(), copy.source) != copy.sourceStamp ||
            FileHashScope::operationStamp(file.get(), path) != stamp) {
            return std::nullopt;
        }
    } catch (const FileError&) {
        return std::nullopt;
    }
    return copy.digest;
}

std::string hashOpenFile(const FileDescriptor& file, const std::filesystem::path& path) {
    throwIfCancelled();
    FileHashEvidence* evidence = FileHashScope::current();
    std::optional<std::string> stamp;
    if (evidence != nullptr) {
        // The memo lasts one operation, so a writable file counts as unchanged while its stamp stays.
        stamp = FileHashScope::operationStamp(file.get(), path);
        if (stamp) {
            if (std::optional<std::string> remembered = evidence->hash(*stamp)) {
                if (FileHashScope::operationStamp(file.get(), path) != stamp) {
                    throw StagingError::sourceChanged();
                }
                return *remembered;
            }
            // A fresh copy is read back by comparing it with its source, far cheaper than hashing it.
            if (const std::optional<CopiedFrom> copy = evidence->remembered<CopiedFrom>(*stamp)) {
                if (std::optional<std::string> digest = digestOfProvenCopy(file, path, *stamp, *copy)) {
                    evidence->insertHash(*digest, *stamp);
                    return *digest;
                }
                if (::lseek(file.get(), 0, SEEK_SET) != 0) {
                    throw FileError(kReading, path, errno);
                }
            }
        }
    }
    SHA256 sha;
    throwIfCancelled();
    // Left uninitialised: zeroing a megabyte for every small file would cost more than hashing it.
    const auto storage = std::make_unique_for_overwrite<std::uint8_t[]>(kChunkSize);
    const std::span<std::uint8_t> buffer(storage.get(), kChunkSize);
    while (const std::size_t count = readChunk(file, buffer, path)) {
        sha.update(ByteView(buffer.data(), count));
        reportChunk(path, count);
        throwIfCancelled();
    }
    std::string digest = hexLower(sha.finish());
    if (stamp) {
        if (FileHashScope::operationStamp(file.get(), path) != stamp) {
            throw StagingError::sourceChanged();
        }
        evidence->insertHash(digest, *stamp);
    }
    return digest;
}

std::filesystem::path folderOf(const std::filesystem::path& document) {
    return Paths::absolute(document).parent_path();
}

// Creates the staging folder when missing and opens it; every later step works relative to this
// descriptor, so the folder checked is the folder written.
FileDescriptor openStagingFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw FileError(FileOperation::creating, folder, error.value());
    }
    // create_directories follows a link planted in a part of the path that did not exist when the path
    // was checked; the folder it leaves must still be the checked one.
    const std::filesystem::path actual = std::filesystem::canonical(folder, error);
    if (error) {
        throw FileError(kReading, folder, error.value());
    }
    if (actual != folder) {
        throw StagingError::destinationOutsideProject();
    }
    FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (descriptor.get() < 0) {
        throw FileError(kReading, folder, errno);
    }
    return descriptor;
}

// ".import-<UUID>" inside the staging folder: the only file staging ever writes. Removed on every way out
// unless it was moved to its final name.
class TemporaryFile {
public:
    TemporaryFile(const FileDescriptor& folder, const std::filesystem::path& folderPath)
        : folder_(folder.get()), name_(".import-" + UUID::random().toString()), path_(folderPath / name_),
          file_(::openat(folder_, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)),
          creationError_(file_.get() < 0 ? errno : 0) {}
    ~TemporaryFile() {
        if (creationError_ == 0 && !moved_) {
            ::unlinkat(folder_, name_.c_str(), 0);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // The errno of a failed creation, or 0.
    int creationError() const noexcept { return creationError_; }
    const std::string& name() const noexcept { return name_; }
    const std::filesystem::path& path() const noexcept { return path_; }

    void write(ByteView bytes) { writeAll(file_, bytes, path_); }

    void flushAndClose() {
        if (::fsync(file_.get()) != 0) {
            throw FileError(kWriting, path_, errno);
        }
        closeReporting(file_, kWriting, path_);
    }

    // Gives the temporary its final name without ever replacing a file of that name, then makes the new
    // name durable.
    void moveTo(const std::string& finalName) {
        if (::renameat2(folder_, name_.c_str(), folder_, finalName.c_str(), RENAME_NOREPLACE) == 0) {
            moved_ = true;
        } else if (errno != EINVAL && errno != ENOSYS) {
            throw FileError(FileOperation::moving, path_, errno);
        } else if (::linkat(folder_, name_.c_str(), folder_, finalName.c_str(), 0) != 0) {
            // A volume without exclusive rename: a new link refuses an existing name just the same, and the
            // destructor removes the temporary name.
            throw FileError(FileOperation::moving, path_, errno);
        }
        if (::fsync(folder_) != 0) {
            throw FileError(kWriting, path_.parent_path(), errno);
        }
    }

private:
    int folder_;
    std::string name_;
    std::filesystem::path path_;
    FileDescriptor file_;
    int creationError_;
    bool moved_ = false;
};

std::string hashInFolder(const FileDescriptor& folder, const std::filesystem::path& folderPath,
                         const std::string& name) {
    return hashFile(folder.get(), name, folderPath / name);
}

// An existing file under the digest's name is kept when it holds that content. A link there could point
// anywhere and is refused, also when it appears between the look and the open.
void verifyExisting(const FileDescriptor& folder, const std::filesystem::path& folderPath,
                    const std::string& digest, const struct stat& existing) {
    if (S_ISLNK(existing.st_mode)) {
        throw StagingError::destinationOutsideProject();
    }
    std::string existingDigest;
    try {
        existingDigest = hashInFolder(folder, folderPath, digest);
    } catch (const FileError& error) {
        if (error.errorNumber() == ELOOP) {
            throw StagingError::destinationOutsideProject();
        }
        throw;
    }
    if (existingDigest != digest) {
        throw StagingError::copyVerificationFailed();
    }
}

std::filesystem::path settle(const FileDescriptor& folder, const std::filesystem::path& folderPath,
                             TemporaryFile& temporary, const std::string& digest) {
    const std::filesystem::path finalPath = folderPath / digest;
    struct stat existing {};
    if (::fstatat(folder.get(), digest.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        verifyExisting(folder, folderPath, digest, existing);
        return finalPath;
    }
    if (errno != ENOENT) {
        throw FileError(kReading, finalPath, errno);
    }
    temporary.moveTo(digest);
    return finalPath;
}

struct stat attributes(const std::filesystem::path& file) {
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0) {
        throw FileError(kReading, file, errno);
    }
    return status;
}

bool sameSizeAndModification(const struct stat& before, const struct stat& after) {
    return before.st_size == after.st_size && before.st_mtim.tv_sec == after.st_mtim.tv_sec &&
           before.st_mtim.tv_nsec == after.st_mtim.tv_nsec;
}

struct Copy {
    std::string digest;
    std::uint64_t byteCount = 0;
};

Copy copyInto(TemporaryFile& temporary, const FileDescriptor& source,
              const std::filesystem::path& sourcePath) {
    SHA256 sha;
    Bytes buffer(kChunkSize);
    Copy copy;
    for (;;) {
        throwIfCancelled();
        const std::size_t count = readChunk(source, buffer, sourcePath);
        if (count == 0) {
            break;
        }
        const ByteView chunk(buffer.data(), count);
        sha.update(chunk);
        temporary.write(chunk);
        copy.byteCount += count;
        reportChunk(sourcePath, count);
    }
    copy.digest = hexLower(sha.finish());
    return copy;
}

} // namespace

std::string hashFile(const std::filesystem::path& file) {
    return hashOpenFile(openForReading(AT_FDCWD, file, file, 0), file);
}

std::string hashFile(int folder, const std::filesystem::path& name, const std::filesystem::path& shownPath) {
    return hashOpenFile(openForReading(folder, name, shownPath, O_NOFOLLOW), shownPath);
}

void rememberWritten(const std::filesystem::path& file, std::string digest) {
    FileHashEvidence* evidence = FileHashScope::current();
    if (evidence == nullptr) {
        return;
    }
    if (const std::optional<std::string> stamp = FileHashScope::operationStampAt(file)) {
        evidence->insertHash(std::move(digest), *stamp);
    }
}

std::optional<std::string> digestByComparison(const std::filesystem::path& file,
                                              const std::filesystem::path& hashed) {
    FileHashEvidence* evidence = FileHashScope::current();
    if (evidence == nullptr) {
        return std::nullopt;
    }
    const FileDescriptor known = openForReading(AT_FDCWD, hashed, hashed, O_NOFOLLOW);
    const std::optional<std::string> knownStamp = FileHashScope::operationStamp(known.get(), hashed);
    const std::optional<std::string> digest = knownStamp ? evidence->hash(*knownStamp) : std::nullopt;
    if (!digest) {
        return std::nullopt;
    }
    const FileDescriptor compared = openForReading(AT_FDCWD, file, file, O_NOFOLLOW);
    const std::optional<std::string> stamp = FileHashScope::operationStamp(compared.get(), file);
    struct stat knownStatus {};
    struct stat comparedStatus {};
    if (!stamp || ::fstat(known.get(), &knownStatus) != 0 || ::fstat(compared.get(), &comparedStatus) != 0 ||
        knownStatus.st_size != comparedStatus.st_size) {
        return std::nullopt;
    }
    const auto storage = std::make_unique_for_overwrite<std::uint8_t[]>(2 * kChunkSize);
    const std::span<std::uint8_t> knownBuffer(storage.get(), kChunkSize);
    const std::span<std::uint8_t> comparedBuffer(storage.get() + kChunkSize, kChunkSize);
    for (;;) {
        throwIfCancelled();
        const std::size_t count = fillChunk(compared, comparedBuffer, file);
        if (fillChunk(known, knownBuffer, hashed) != count ||
            !std::equal(knownBuffer.begin(), knownBuffer.begin() + static_cast<std::ptrdiff_t>(count),
                        comparedBuffer.begin())) {
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        reportChunk(file, count);
    }
    // Both unchanged while compared, so the bytes read were the bytes the digest belongs to.
    if (FileHashScope::operationStamp(known.get(), hashed) != knownStamp ||
        FileHashScope::operationStamp(compared.get(), file) != stamp) {
        return std::nullopt;
    }
    evidence->insertHash(*digest, *stamp);
    return digest;
}

DigestedFile readWholeFileWithDigest(const std::filesystem::path& file, std::size_t maximumBytes) {
    const FileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!descriptor.isOpen()) {
        throw FileError(kReading, file, errno);
    }
    FileHashEvidence* evidence = FileHashScope::current();
    const std::optional<std::string> stamp =
        evidence != nullptr ? FileHashScope::operationStamp(descriptor.get(), file) : std::nullopt;
    DigestedFile result{readWholeFile(descriptor.get(), file, maximumBytes), {}};
    const bool unchanged = stamp && FileHashScope::operationStamp(descriptor.get(), file) == stamp;
    if (std::optional<std::string> remembered = unchanged ? evidence->hash(*stamp) : std::nullopt) {
        result.sha256 = std::move(*remembered);
        return result;
    }
    result.sha256 = SHA256::hexDigest(result.bytes);
    if (unchanged) {
        evidence->insertHash(result.sha256, *stamp);
    }
    return result;
}

struct FileComparison::Reader {
    std::filesystem::path path;
    FileDescriptor file;
    // Left uninitialised: only bytes read are compared.
    std::unique_ptr<std::uint8_t[]> buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kChunkSize);
};

FileComparison::FileComparison(const std::filesystem::path& file)
    : reader_(std::make_unique<Reader>(Reader{file, openForReading(AT_FDCWD, file, file, O_NOFOLLOW)})) {}

FileComparison::~FileComparison() = default;

void FileComparison::compare(ByteView expected) {
    while (matches_ && !expected.empty()) {
        const std::size_t wanted = std::min(expected.size(), kChunkSize);
        const std::span<std::uint8_t> buffer(reader_->buffer.get(), wanted);
        const std::size_t count = fillChunk(reader_->file, buffer, reader_->path);
        reportChunk(reader_->path, count);
        matches_ = count == wanted && std::equal(buffer.begin(), buffer.end(), expected.begin());
        expected = expected.subspan(wanted);
    }
}

bool FileComparison::matchesToEnd() {
    if (matches_) {
        std::uint8_t extra = 0;
        matches_ = readChunk(reader_->file, std::span(&extra, 1), reader_->path) == 0;
    }
    return matches_;
}

std::optional<std::string> FileComparison::stamp() const {
    return FileHashScope::operationStamp(reader_->file.get(), reader_->path);
}

std::optional<std::string> digestOfBytesByComparison(ByteView bytes, const std::filesystem::path& file) {
    const FileHashEvidence* evidence = FileHashScope::current();
    if (evidence == nullptr) {
        return std::nullopt;
    }
    FileComparison comparison(file);
    const std::optional<std::string> stamp = comparison.stamp();
    std::optional<std::string> digest = stamp ? evidence->hash(*stamp) : std::nullopt;
    if (!digest) {
        return std::nullopt;
    }
    comparison.compare(bytes);
    if (!comparison.matchesToEnd() || comparison.stamp() != stamp) {
        return std::nullopt;
    }
    return digest;
}

StagedFile stage(const std::filesystem::path& source, const std::filesystem::path& sourceRoot,
                 const std::filesystem::path& directory) {
    const std::filesystem::path sourcePath = Paths::resolved(source);
    const std::filesystem::path rootPath = Paths::resolved(sourceRoot);
    const std::filesystem::path folderPath = Paths::resolved(directory);
    if (!Paths::isStrictlyInside(sourcePath, rootPath) || folderPath == rootPath ||
        Paths::isStrictlyInside(folderPath, rootPath)) {
        throw StagingError::destinationOutsideProject();
    }
    const FileDescriptor folder = openStagingFolder(folderPath);
    const struct stat before = attributes(sourcePath);
    TemporaryFile temporary(folder, folderPath);
    if (temporary.creationError() != 0) {
        throw StagingError::copyVerificationFailed();
    }
    FileDescriptor input = openForReading(AT_FDCWD, sourcePath, sourcePath, O_NOFOLLOW);
    const Copy copy = copyInto(temporary, input, sourcePath);
    temporary.flushAndClose();
    closeReporting(input, kReading, sourcePath);
    if (!sameSizeAndModification(before, attributes(sourcePath))) {
        throw StagingError::sourceChanged();
    }
    if (hashInFolder(folder, folderPath, temporary.name()) != copy.digest) {
        throw StagingError::copyVerificationFailed();
    }
    if (hashOpenFile(openForReading(AT_FDCWD, sourcePath, sourcePath, O_NOFOLLOW), sourcePath) !=
        copy.digest) {
        throw StagingError::copyVerificationFailed();
    }
    return StagedFile{settle(folder, folderPath, temporary, copy.digest), copy.digest, copy.byteCount};
}

StagedFile stageData(ByteView data, const std::filesystem::path& directory,
                     const std::filesystem::path& projectURL) {
    throwIfCancelled();
    const std::filesystem::path projectFolder = Paths::resolved(folderOf(projectURL));
    const std::filesystem::path folderPath = Paths::resolved(directory);
    if (!Paths::isStrictlyInside(folderPath, projectFolder)) {
        throw StagingError::destinationOutsideProject();
    }
    const std::string digest = SHA256::hexDigest(data);
    const FileDescriptor folder = openStagingFolder(folderPath);
    TemporaryFile temporary(folder, folderPath);
    if (temporary.creationError() != 0) {
        throw FileError(kWriting, temporary.path(), temporary.creationError());
    }
    temporary.write(data);
    temporary.flushAndClose();
    if (hashInFolder(folder, folderPath, temporary.name()) != digest) {
        throw StagingError::copyVerificationFailed();
    }
    return StagedFile{settle(folder, folderPath, temporary, digest), digest, data.size()};
}

std::string copyHashing(const std::filesystem::path& from, const std::filesystem::path& to) {
    throwIfCancelled();
    const FileDescriptor input = openForReading(AT_FDCWD, from, from, O_NOFOLLOW);
    struct stat status {};
    if (::fstat(input.get(), &status) != 0) {
        throw FileError(kReading, from, errno);
    }
    FileDescriptor output(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!output.isOpen()) {
        throw FileError(kWriting, to, errno);
    }
    if (::fchmod(output.get(), status.st_mode & 07777) != 0) {
        throw FileError(kWriting, to, errno);
    }
    FileHashEvidence* evidence = FileHashScope::current();
    const std::optional<std::string> sourceStamp =
        evidence != nullptr ? FileHashScope::operationStamp(input.get(), from) : std::nullopt;
    // A source the operation hashed before is copied without hashing it again, as long as it keeps that
    // stamp: the bytes read are then the bytes of the known digest.
    std::optional<std::string> known = sourceStamp ? evidence->hash(*sourceStamp) : std::nullopt;
    // Left uninitialised: every byte used was read first.
    const auto storage = std::make_unique_for_overwrite<std::uint8_t[]>(kChunkSize);
    const std::span<std::uint8_t> buffer(storage.get(), kChunkSize);
    std::string digest;
    for (;;) {
        SHA256 sha;
        while (const std::size_t count = readChunk(input, buffer, from)) {
            const ByteView chunk(buffer.data(), count);
            if (!known) {
                sha.update(chunk);
            }
            writeAll(output, chunk, to);
            throwIfCancelled();
        }
        if (!known) {
            digest = hexLower(sha.finish());
            break;
        }
        if (FileHashScope::operationStamp(input.get(), from) == sourceStamp) {
            digest = *known;
            break;
        }
        // The source changed while it was read, so the known digest stands for nothing: copied and hashed
        // once more from the start.
        known.reset();
        if (::ftruncate(output.get(), 0) != 0 || ::lseek(output.get(), 0, SEEK_SET) != 0) {
            throw FileError(kWriting, to, errno);
        }
        if (::lseek(input.get(), 0, SEEK_SET) != 0) {
            throw FileError(kReading, from, errno);
        }
    }
    // Bytes read while the source kept its stamp are the source's: its digest is known, and the copy's
    // read-back may compare the two files instead of hashing the copy.
    if (sourceStamp && FileHashScope::operationStamp(input.get(), from) == sourceStamp) {
        evidence->insertHash(digest, *sourceStamp);
        if (const std::optional<std::string> copyStamp = FileHashScope::operationStamp(output.get(), to)) {
            evidence->remember(*copyStamp, CopiedFrom{from, *sourceStamp, digest});
        }
    }
    // Only a hint: where the volume cannot start writeback early, the caller's fsync does all of it.
    ::sync_file_range(output.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    closeReporting(output, kWriting, to);
    return digest;
}

ChunkReadObserver replaceChunkReadObserver(ChunkReadObserver observer) noexcept {
    return chunkReadObserver().exchange(observer);
}

void reportChunkRead(const std::filesystem::path& file, std::size_t byteCount) {
    reportChunk(file, byteCount);
}

} // namespace FileStager

} // namespace tessaro
