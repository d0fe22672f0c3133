#pragma once

#include "Support/Bytes.h"
#include "Support/Error.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tessaro {

// Staging or hashing could not vouch for a file's content. Equal by case; no sentence of its own, the
// generic one is shown.
class StagingError : public Error {
public:
    enum class Case { sourceChanged, copyVerificationFailed, destinationOutsideProject };

    static StagingError sourceChanged() { return StagingError(Case::sourceChanged); }
    static StagingError copyVerificationFailed() { return StagingError(Case::copyVerificationFailed); }
    static StagingError destinationOutsideProject() { return StagingError(Case::destinationOutsideProject); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const StagingError& other) const noexcept { return case_ == other.case_; }

private:
    explicit StagingError(Case errorCase);

    Case case_;
};

// One file in a staging folder, named by the SHA-256 digest of its content.
struct StagedFile {
    std::filesystem::path url; // "<staging folder>/<sha256>", the folder with links resolved
    std::string sha256;        // 64 lower-case hexadecimal characters
    std::uint64_t byteCount = 0;

    bool operator==(const StagedFile&) const = default;
};

namespace FileStager {

// The SHA-256 digest of the file's bytes as 64 lower-case hexadecimal characters, read in chunks of
// 1 MiB. Inside a FileHashScope a file with an unchanged stamp (FileHashScope::operationStamp: any regular
// file on a trusted volume, writable or not) is read only once, and a copy copyHashing() made is compared
// with its source instead of hashed where both kept their stamps. Throws FileError when the file cannot be
// opened or read or is no regular file, tessaro::Cancelled between chunks, and StagingError::sourceChanged
// when a stamped file's stamp changes while it is looked up or hashed; nothing is remembered then.
std::string hashFile(const std::filesystem::path& file);

// As above for the entry `name` of the folder open as descriptor `folder`, so that a walk holding folder
// descriptors hashes exactly the file it examined: a symbolic link at `name` is never followed (FileError
// ELOOP), even one put there after the folder was listed. `shownPath` names the file in errors and to the
// chunk observer.
std::string hashFile(int folder, const std::filesystem::path& name, const std::filesystem::path& shownPath);

// The digest of `file` proven by comparing its bytes with those of `hashed`, a file whose digest the running
// operation's FileHashScope remembers; `file`'s digest is then remembered as well, so that hashing it later
// in the operation reads nothing. Comparing is far cheaper than hashing a second copy. Nothing, remembering
// nothing, when the bytes differ, no scope is bound, either file has no stamp, `hashed` has no remembered
// digest, or either file changed while compared. A symbolic link at either path is FileError ELOOP; other
// failures to open or read either file are FileError, and tessaro::Cancelled is polled between chunks. The
// chunk observer below sees the chunks of `file`.
std::optional<std::string> digestByComparison(const std::filesystem::path& file,
                                              const std::filesystem::path& hashed);

// The bytes of the file at `file` as readWholeFile(file, maximumBytes) reads them, with their SHA-256 digest
// as above. The digest is the one the running operation's FileHashScope remembers for the file's operation
// stamp when that stamp stayed the same while the file was read; otherwise it is taken of the bytes read
// and remembered when the stamp stayed the same. Errors as readWholeFile's.
struct DigestedFile {
    Bytes bytes;
    std::string sha256;
};
DigestedFile readWholeFileWithDigest(const std::filesystem::path& file, std::size_t maximumBytes);

// Reads the regular file `file` (a symbolic link there is FileError ELOOP) in step with bytes its caller
// produces once more, to tell whether the file holds exactly those bytes: the read-back of a copy whose
// producer can be run again costs a comparison instead of a second digest. After the first difference
// nothing more is read. Every chunk read is handed to the chunk observer below. Other failures to open or
// read the file are FileError; one thread at a time.
class FileComparison {
public:
    explicit FileComparison(const std::filesystem::path& file);
    ~FileComparison();
    FileComparison(const FileComparison&) = delete;
    FileComparison& operator=(const FileComparison&) = delete;

    // Compares the file's next `expected.size()` bytes with `expected`.
    void compare(ByteView expected);

    // Whether every byte compared matched and the file ends right after them.
    bool matchesToEnd();

    // The operation stamp (FileHashScope::operationStamp) of the file as it is now.
    std::optional<std::string> stamp() const;

private:
    struct Reader;
    std::unique_ptr<Reader> reader_;
    bool matches_ = true;
};

// The digest of `bytes` proven by comparing them with the file `file`, whose digest the running operation's
// FileHashScope remembers: for bytes read from that file earlier, whose own digest would otherwise cost a
// pass of hashing. Absent where no scope is bound, the file has no stamp or no remembered digest, differs
// from `bytes`, or changes while compared. FileError for a file that cannot be opened or read (a link at
// `file` is ELOOP).
std::optional<std::string> digestOfBytesByComparison(ByteView bytes, const std::filesystem::path& file);

// Remembers `digest` in the running operation's FileHashScope as the digest of `file` as it is now (its
// operation stamp), for a file the caller has just written from bytes whose digest it knows: hashing the
// file later in the operation then reads nothing. A caller that must prove what it wrote still reads the
// file back itself. Nothing is remembered without a scope or a stamp.
void rememberWritten(const std::filesystem::path& file, std::string digest);

// Copies `source`, which must lie strictly inside `sourceRoot`, into the staging folder `directory`
// (created when missing; neither `sourceRoot` nor inside it) under the name of its digest. Content
// that is already staged is verified and kept, never replaced. Links in all three paths are resolved
// first. Throws StagingError::destinationOutsideProject for a location outside its folder or a symbolic
// link at the final name, ::sourceChanged when the source changes during the copy, and
// ::copyVerificationFailed when the temporary cannot be created or a re-read digest differs; FileError
// for any other failure of the file system, and tessaro::Cancelled. No temporary survives a failure; the
// staging folder, once created, stays.
StagedFile stage(const std::filesystem::path& source, const std::filesystem::path& sourceRoot,
                 const std::filesystem::path& directory);

// Stores `data` in the staging folder `directory`, which must lie strictly inside the folder of the
// project document `projectURL`, under the name of its digest. Errors and guarantees as for stage(),
// except that a temporary that cannot be created is a FileError.
StagedFile stageData(ByteView data, const std::filesystem::path& directory,
                     const std::filesystem::path& projectURL);

// Copies the regular file `from` (a symbolic link there is FileError ELOOP) into the new file `to` (never
// over an existing file or through a link) with `from`'s permission bits, hashing the bytes as they are read,
// and returns their SHA-256 digest as above. Nothing waits for the disk: the copy's writeback is only
// started, for a caller that fsyncs it later together with its siblings. A copy is no hash of a file: the
// observer below sees none of its chunks, and a caller proves the copy by hashing it. Inside a
// FileHashScope, when `from` kept its stamp while it was read, the digest is remembered for `from`, and the
// first hashFile() of the unchanged copy reads it back by comparing it with the unchanged `from` instead of
// hashing it (hashing it after all where the two differ); a `from` whose digest the scope holds already is
// not hashed while it keeps its stamp (and copied once more, hashed, when it changed meanwhile). Throws
// FileError (about `from` for reading, about `to` for writing; a full volume is ENOSPC or EDQUOT, never a
// silently short copy) and tessaro::Cancelled; a failed copy leaves `to` for the caller to remove.
std::string copyHashing(const std::filesystem::path& from, const std::filesystem::path& to);

// For tests only: a function called after each chunk that hashFile() or stage() reads, with the path the
// chunk came from and its size, so that a test can count reads or change a file mid-copy. Null (the
// default) calls nothing. Returns the previous observer; it may be called from several threads at once.
using ChunkReadObserver = void (*)(const std::filesystem::path& file, std::size_t byteCount);
ChunkReadObserver replaceChunkReadObserver(ChunkReadObserver observer) noexcept;

// Hands one chunk that another streaming reader read to the observer above, so that tests watch every
// streamed copy of the core the same way. Does nothing without an observer.
void reportChunkRead(const std::filesystem::path& file, std::size_t byteCount);

} // namespace FileStager

} // namespace tessaro
