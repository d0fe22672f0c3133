#pragma once

#include "Samples/SampleReadError.h"
#include "Services/FileHashEvidence.h"
#include "Support/Bytes.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace tessaro {

// One instrument sample file (KSF or KMP) open for reading. The descriptor is closed on destruction; an
// error while closing is ignored, since nothing was written. Every failure of the file system is a
// FileError naming the file. One reader at a time: readAt() fills a buffer on first use.
class SampleFile {
public:
    // Whether a symbolic link at the path's last piece is followed, or refused with
    // SourceArchiveError::unsafePath as the path resolver refuses one (the atomic form of its last check).
    enum class Link { follow, refuse };

    // Opens a regular file read-only. A FIFO or device in its place is refused (FileError::kNotARegularFile,
    // EISDIR for a folder) before a byte is read, so a planted pipe cannot block the reader.
    explicit SampleFile(std::filesystem::path path, Link link = Link::follow);
    ~SampleFile();
    SampleFile(const SampleFile&) = delete;
    SampleFile& operator=(const SampleFile&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    // Hands the path over to whoever keeps it longer than the file (a reader's result naming it). The file
    // stays open; what it throws afterwards names no file.
    std::filesystem::path releasePath() noexcept { return std::move(path_); }
    int descriptor() const noexcept { return descriptor_; }

    // The size in bytes, taken by seeking to the end.
    std::uint64_t size() const;

    // Reads up to `buffer.size()` bytes at `offset`; fewer only where the file ends. Returns the count.
    // Requests within the first kHeadBytes are served from one read of them: the header chunks of a sample
    // file lie there, and a bank's hundreds of files make every system call count.
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const;

    static constexpr std::size_t kHeadBytes = 256;

private:
    std::size_t readDirectly(std::uint64_t offset, std::span<std::uint8_t> buffer) const;

    std::filesystem::path path_;
    int descriptor_ = -1;
    // The file's first bytes, once a request asked for them: held in place, since a bank's thousands of
    // sample files each allocated them before.
    mutable std::array<std::uint8_t, kHeadBytes> head_;
    mutable std::optional<std::size_t> headSize_;
};

// The file-hash-scope memo shared by the sample readers: inside a scope, an open file that has an
// identity (FileHashScope::identity) is looked up under `keyPrefix()` + identity; a hit is returned after
// the identity is taken again, a miss is parsed and stored after the identity is taken again. An identity
// that vanishes or changes on the second look is SampleReadError::changedWhileRead (an unsupportedLayout)
// and stores nothing.
// Without a scope or an identity, `parse` simply runs, and the prefix is never built.
template <typename KeyPrefix, typename Parse>
auto readThroughScope(const SampleFile& file, const KeyPrefix& keyPrefix, Parse parse) -> decltype(parse()) {
    using Value = decltype(parse());
    FileHashEvidence* evidence = FileHashScope::current();
    if (evidence == nullptr) {
        return parse();
    }
    const std::optional<std::string> identity = FileHashScope::identity(file.descriptor(), file.path());
    if (!identity) {
        return parse();
    }
    const std::string key = keyPrefix() + *identity;
    std::optional<Value> remembered = evidence->remembered<Value>(key);
    if (remembered) {
        if (FileHashScope::identity(file.descriptor(), file.path()) != identity) {
            throw SampleReadError::changedWhileRead();
        }
        return std::move(*remembered);
    }
    auto parsed = parse();
    if (FileHashScope::identity(file.descriptor(), file.path()) != identity) {
        throw SampleReadError::changedWhileRead();
    }
    evidence->remember(key, parsed);
    return parsed;
}

namespace SampleFileName {

// A 12-byte sample file name field read as text: ASCII, with leading and trailing NUL and space characters
// removed. Absent when a byte is not ASCII.
std::optional<std::string> asciiName(std::span<const std::uint8_t, 12> field);
// The same name as a view of the field's own bytes, for a caller that reads thousands of names.
std::optional<std::string_view> asciiNameView(std::span<const std::uint8_t, 12> field);

// A 12-byte sample file name field as both KSF "SMF1" and KMP zone records hold it: ASCII, with leading
// and trailing NUL and space characters removed. Absent unless every byte is ASCII and the trimmed name
// ends in ".KSF" (any letter case) without a folder part or a NUL inside.
std::optional<std::string> bareKSFName(std::span<const std::uint8_t, 12> field);

} // namespace SampleFileName

} // namespace tessaro
