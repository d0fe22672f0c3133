/*
 * Gives read access to one regular file through a descriptor that the object opens, owns and
 * closes, and cleans up the 12-byte name fields found in sample files. Reads name their own offset
 * and so do not depend on a file position; those that fit in the first kHeadBytes are answered
 * from a copy kept after the first such read. The rest go straight to the file.
 */
#include "Samples/SampleFile.h"

#include "Support/Files.h"
#include "Support/SourceArchiveError.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaro {

namespace {

constexpr FileOperation kReading = FileOperation::reading;

} // namespace

SampleFile::SampleFile(std::filesystem::path path, Link link) : path_(std::move(path)) {
    const int noFollow = link == Link::refuse ? O_NOFOLLOW : 0;
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the flag is cleared
    // below once the file has proved to be regular.
    descriptor_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | noFollow);
    if (descriptor_ < 0) {
        // With O_NOFOLLOW this error means the last path component is a link. When links are
        // followed it means too many of them, which stays a FileError.
        if (errno == ELOOP && link == Link::refuse) {
            throw SourceArchiveError::unsafePath();
        }
        throw FileError(kReading, path_, errno);
    }
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0) {
        // The error is saved first because close may overwrite errno. Closing by hand is needed
        // since the destructor does not run for a constructor that throws.
        const int error = errno;
        ::close(descriptor_);
        throw FileError(kReading, path_, error);
    }
    // For anything but a regular file fcntl is not called and errno says nothing, so the error
    // below is chosen from the file type.
    const int flags = S_ISREG(status.st_mode) ? ::fcntl(descriptor_, F_GETFL) : -1;
    if (flags < 0 || ::fcntl(descriptor_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = !S_ISREG(status.st_mode)
                              ? (S_ISDIR(status.st_mode) ? EISDIR : FileError::kNotARegularFile)
                              : errno;
        ::close(descriptor_);
        throw FileError(kReading, path_, error);
    }
}

SampleFile::~SampleFile() {
    ::close(descriptor_);
}

// Measured afresh on each call. Moving the file position is harmless because reading uses pread.
std::uint64_t SampleFile::size() const {
    const off_t end = ::lseek(descriptor_, 0, SEEK_END);
    if (end < 0) {
        throw FileError(kReading, path_, errno);
    }
    return static_cast<std::uint64_t>(end);
}

std::size_t SampleFile::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
    if (!fits(kHeadBytes, offset, buffer.size())) {
        return readDirectly(offset, buffer);
    }
    // Filled once and kept, so later changes to the start of the file do not show through this
    // object.
    if (!headSize_) {
        headSize_ = readDirectly(0, head_);
    }
    if (offset >= *headSize_) {
        return 0;
    }
    // Short files give short counts: with 10 bytes in the file, 8 requested at offset 6 yield
    // min(8, 10 - 6) = 4.
    const std::size_t count = std::min(buffer.size(), *headSize_ - static_cast<std::size_t>(offset));
    std::copy_n(head_.begin() + static_cast<std::ptrdiff_t>(offset), count, buffer.begin());
    return count;
}

std::size_t SampleFile::readDirectly(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const std::uint64_t position = offset + done;
        if (position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
            break; // beyond any file this system can hold: nothing to read there
        }
        const ssize_t count =
            ::pread(descriptor_, buffer.data() + done, buffer.size() - done, static_cast<off_t>(position));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError(kReading, path_, errno);
        }
        if (count == 0) {
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    return done;
}

namespace SampleFileName {

// The view points into the caller's field and is valid only as long as that is. No value means a
// non-ASCII byte; an empty view means only blanks and NULs.
std::optional<std::string_view> asciiNameView(std::span<const std::uint8_t, 12> field) {
    if (std::any_of(field.begin(), field.end(), [](std::uint8_t byte) { return byte > 0x7F; })) {
        return std::nullopt;
    }
    const std::string_view name(reinterpret_cast<const char*>(field.data()), field.size());
    // The length 2 is spelled out because a plain literal would end at its NUL. Two blanks,
    // "KICK.KSF" and two NULs give first 2 and last 9, hence 9 + 1 - 2 = 8 characters.
    const std::size_t first = name.find_first_not_of(std::string_view("\0 ", 2));
    if (first == std::string_view::npos) {
        return std::string_view();
    }
    return name.substr(first, name.find_last_not_of(std::string_view("\0 ", 2)) + 1 - first);
}

std::optional<std::string> asciiName(std::span<const std::uint8_t, 12> field) {
    const std::optional<std::string_view> name = asciiNameView(field);
    if (!name) {
        return std::nullopt;
    }
    return std::string(*name);
}

// The extension is matched in either letter case, but the name is returned as the field spells it.
std::optional<std::string> bareKSFName(std::span<const std::uint8_t, 12> field) {
    std::optional<std::string> trimmed = asciiName(field);
    if (!trimmed) {
        return std::nullopt;
    }
    std::string name = std::move(*trimmed);
    constexpr std::string_view kExtension = ".KSF";
    // A NUL inside the name would end the path the system opens there: "A\0\0\0\0\0\0\0.KSF" would
    // read the file "A".
    if (name.size() < kExtension.size() || std::ranges::find(name, '/') != name.end() ||
        std::ranges::find(name, '\0') != name.end()) {
        return std::nullopt;
    }
    const std::string_view tail = std::string_view(name).substr(name.size() - kExtension.size());
    const bool hasExtension = std::equal(tail.begin(), tail.end(), kExtension.begin(), [](char a, char b) {
        return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
    });
    if (!hasExtension) {
        return std::nullopt;
    }
    return name;
}

} // namespace SampleFileName

} // namespace tessaro
