#include "Samples/KorgSampleNumberWriter.h"

#include "Samples/KMPReader.h"
#include "Samples/KSFReader.h"
#include "Samples/SampleChunks.h"
#include "Samples/SampleFile.h"
#include "Samples/SampleReadError.h"
#include "Support/AtomicFile.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/Paths.h"

#include <array>
#include <cerrno>
#include <limits>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace tessaro::KorgSampleNumberWriter {

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kLargestNumber = std::numeric_limits<std::uint32_t>::max();

// What tells a file rewritten or replaced behind the writer's back from the one it started copying.
struct Signature {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool operator==(const Signature& other) const noexcept {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

Signature signature(const struct stat& status) {
    return {status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

Signature openedSignature(const SampleFile& file) {
    struct stat status {};
    if (::fstat(file.descriptor(), &status) != 0) {
        throw FileError(FileOperation::reading, file.path(), errno);
    }
    return signature(status);
}

Signature currentSignature(const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        throw FileError(FileOperation::reading, path, errno);
    }
    return signature(status);
}

// A target that names nothing cannot be the source, which exists: the one look at the target without
// following it refuses both. (Resolving both paths first cost a failed readlink and a stat for every folder
// of each path, on every one of a bank's hundreds of files.)
void refuseExistingTarget(const fs::path& target) {
    if (Paths::existsWithoutFollowing(target)) {
        throw FileError(FileOperation::writing, target, EEXIST);
    }
}

// The pieces of a copy as they come: a chunk's header of a few bytes, then its payload in large pieces.
// The small pieces wait for the next large one and go with it in one write, so that the copy makes about
// as many writes as a plain copy of the file.
class GatheredWrites {
public:
    explicit GatheredWrites(TemporarySibling& temporary) : temporary_(temporary) {}

    void operator()(ByteView piece) {
        if (piece.size() < kSmallBytes) {
            pending_.insert(pending_.end(), piece.begin(), piece.end());
            return;
        }
        const std::array<ByteView, 2> pieces{ByteView(pending_), piece};
        temporary_.write(pieces);
        pending_.clear();
    }

    void finish() {
        if (!pending_.empty()) {
            temporary_.write(ByteView(pending_));
            pending_.clear();
        }
    }

private:
    static constexpr std::size_t kSmallBytes = 4096;
    TemporarySibling& temporary_;
    std::vector<std::uint8_t> pending_;
};

// The source is opened as `opened` and proven by `check` before the target is looked at. The number written
// by `read` into the complete temporary must be the one asked for before the temporary may become the
// target: a target that exists is always right.
template <typename Check, typename ReadNumber>
void rewrite(const fs::path& source, const fs::path& opened, const fs::path& target, std::string_view tag,
             std::int64_t number, Check check, ReadNumber readNumber) {
    const SampleFile input(opened);
    check(input);
    refuseExistingTarget(target);
    const Signature before = openedSignature(input);
    TemporarySibling temporary(target);
    SampleChunks::Stream stream(input);
    GatheredWrites writes(temporary);
    namingFile(source, [&] {
        SampleChunks::streamReplacingNumber(stream, tag, SampleChunks::numberBytes(number),
                                            [&](ByteView piece) { writes(piece); });
    });
    writes.finish();
    if (currentSignature(source) != before) {
        throw inFile(SampleReadError::changedWhileRead(), source);
    }
    if (readNumber(temporary.path()) != static_cast<std::uint32_t>(number)) {
        throw SampleReadError::unsupportedLayout();
    }
    temporary.commitWithoutReplacing();
}

void checkRange(std::int64_t number) {
    if (number < 0 || number > kLargestNumber) {
        throw SampleReadError::unsupportedLayout();
    }
}

} // namespace

void writeMultisample(const fs::path& source, const fs::path& target, std::int64_t number) {
    checkRange(number);
    KMPReader::read(source);
    rewrite(
        source, source, target, "MNO1", number, [](const SampleFile&) {},
        [](const fs::path& copy) { return KMPReader::read(copy).multisampleNumber; });
}

void writeSample(const fs::path& source, const fs::path& target, std::int64_t number) {
    checkRange(number);
    // The source is proven on the descriptor it is then copied from: opening it twice cost a bank of
    // hundreds of files as many opens again.
    rewrite(
        source, Paths::absolute(source), target, "SNO1", number,
        [](const SampleFile& input) { KSFReader::read(input); },
        [](const fs::path& copy) { return KSFReader::read(copy).sampleNumber; });
}

} // namespace tessaro::KorgSampleNumberWriter
