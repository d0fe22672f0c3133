#include "PCG/PCGChunkReader.h"

#include "PCG/ValidatedPCGReads.h"
#include "Samples/FingerprintError.h"
#include "Services/FileHashEvidence.h"
#include "Support/FileDescriptor.h"
#include "Support/Files.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaro {

namespace {

constexpr std::array<std::uint8_t, PCGChunkReader::kFileHeaderBytes> kFileHeader = {
    0x4B, 0x4F, 0x52, 0x47, 0x68, 0x00, 0x02, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

struct ContainerRule {
    std::string_view tag;
    std::array<std::string_view, 2> allowed; // empty entries unused; the root allows everything
    bool allowsAny;
};

// Which container may hold which children. A tag not listed is a leaf: its payload is not parsed.
constexpr std::array<ContainerRule, 8> kContainers = {{
    {"PCG1", {}, true},
    {"SLS1", {"SLD1", "STL1"}, false},
    {"SLD1", {"SDB1", ""}, false},
    {"STL1", {"SBK1", ""}, false},
    {"PRG1", {"PBK1", "MBK1"}, false},
    {"CMB1", {"CBK1", ""}, false},
    {"DKT1", {"DBK1", ""}, false},
    {"WSQ1", {"WBK1", ""}, false},
}};

const ContainerRule* containerRule(std::string_view tag) {
    const auto found = std::find_if(kContainers.begin(), kContainers.end(),
                                    [&](const ContainerRule& rule) { return rule.tag == tag; });
    return found == kContainers.end() ? nullptr : &*found;
}

bool allows(const ContainerRule& rule, std::string_view child) {
    return rule.allowsAny || std::find(rule.allowed.begin(), rule.allowed.end(), child) != rule.allowed.end();
}

PCGChunk parse(ByteView data, std::uint64_t offset, std::uint64_t parentEnd, int depth, std::size_t& count) {
    if (depth > PCGChunkReader::kMaximumDepth || count >= PCGChunkReader::kMaximumChunks) {
        throw PCGReadError::tooManyChunks();
    }
    if (offset > parentEnd || parentEnd - offset < PCGChunk::kHeaderBytes) {
        throw PCGReadError::invalidChunk(offset);
    }
    PCGChunk chunk;
    chunk.offset = offset;
    const ByteView tag = slice(data, offset, 4);
    if (std::any_of(tag.begin(), tag.end(), [](std::uint8_t byte) { return byte < 0x20 || byte > 0x7E; })) {
        throw PCGReadError::invalidChunk(offset);
    }
    chunk.tag.assign(tag.begin(), tag.end());
    chunk.payloadBytes = BigEndian::u32(data, offset + 4);
    if (chunk.payloadBytes > parentEnd - offset - PCGChunk::kHeaderBytes) {
        throw PCGReadError::invalidChunk(offset);
    }
    ++count;
    if (const ContainerRule* rule = containerRule(chunk.tag)) {
        const std::uint64_t payloadEnd = chunk.end();
        std::uint64_t position = chunk.payloadOffset();
        while (position < payloadEnd) {
            PCGChunk child = parse(data, position, payloadEnd, depth + 1, count);
            if (!allows(*rule, child.tag)) {
                throw PCGReadError::unexpectedChild(child.tag);
            }
            position = child.end();
            chunk.children.push_back(std::move(child));
        }
    }
    const ByteView kept = slice(data, offset + 8, 4);
    std::copy(kept.begin(), kept.end(), chunk.headerBytes.begin());
    return chunk;
}

} // namespace

namespace PCGChunkReader {

PCGChunk read(ByteView data) {
    if (data.size() < kMinimumFileBytes || data.size() > kMaximumFileBytes) {
        throw PCGReadError::unsupportedSize();
    }
    if (!std::equal(kFileHeader.begin(), kFileHeader.end(), data.begin())) {
        throw PCGReadError::unsupportedHeader();
    }
    std::size_t count = 0;
    PCGChunk root = parse(data, kFileHeaderBytes, data.size(), 0, count);
    if (root.tag != "PCG1" || root.end() != data.size()) {
        throw PCGReadError::invalidChunk(kFileHeaderBytes);
    }
    return root;
}

namespace {

template <typename Read>
PCGFile parsedFile(Read readBytes) {
    PCGFile file;
    try {
        file.data = readBytes();
    } catch (const FileError& error) {
        if (error.errorNumber() == EFBIG) {
            throw PCGReadError::unsupportedSize();
        }
        throw;
    }
    file.root = read(ByteView(file.data));
    return file;
}

} // namespace

PCGFile read(const std::filesystem::path& path) {
    return namingFile(path,
                      [&] { return parsedFile([&] { return readWholeFile(path, kMaximumFileBytes); }); });
}

namespace {

// Whether a file read afresh has its blocks summed as it is read, for a caller that validates it at once.
enum class Sums { make, omit };

// The whole file read through `descriptor` with `sums` made of its blocks. The sums follow the read on a
// thread of their own, a few pieces behind it, so that the read itself only copies: summing each piece on
// the reading thread took a sixth of the read. A small file, or one read without a second thread, has each
// piece summed as it comes: starting a thread costs more than summing a few hundred kilobytes.
Bytes readSummed(int descriptor, const std::filesystem::path& path, PCGBlockSums& sums) {
    constexpr off_t kFollowedBytes = off_t{4} << 20;
    // The bytes read so far, and in the top bit whether the read has ended (or failed).
    constexpr std::uint64_t kEnded = std::uint64_t{1} << 63;
    // Waking the follower costs a call of the system on both sides: once a megabyte, not for every piece.
    constexpr int kWakeShift = 20;
    std::atomic<std::uint64_t> progress{0};
    std::atomic<const std::uint8_t*> buffer{nullptr};
    std::exception_ptr failure; // of the follower, read once it has been joined
    // Held here, outside the read, so that a read that fails cannot free the pieces under the follower.
    Bytes bytes;
    const auto follow = [&] {
        try {
            std::uint64_t summed = 0;
            for (;;) {
                const std::uint64_t now = progress.load(std::memory_order_acquire);
                if ((now & ~kEnded) > summed) {
                    summed = now & ~kEnded;
                    sums.extend(ByteView(buffer.load(std::memory_order_relaxed), summed));
                } else if ((now & kEnded) != 0) {
                    return;
                } else {
                    progress.wait(now, std::memory_order_acquire);
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }
    };
    std::optional<std::jthread> follower;
    const PieceRead show = [&](ByteView readSoFar) {
        if (!follower) {
            sums.extend(readSoFar);
            return;
        }
        buffer.store(readSoFar.data(), std::memory_order_relaxed);
        const std::uint64_t before = progress.exchange(readSoFar.size(), std::memory_order_release);
        if (before >> kWakeShift != readSoFar.size() >> kWakeShift) {
            progress.notify_one();
        }
    };
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && status.st_size >= kFollowedBytes) {
        try {
            follower.emplace(follow);
        } catch (const std::system_error&) {
            // No thread to be had: the pieces are summed where they are read.
        }
    }
    // Nothing between starting the follower and the read may throw: the follower ends only when told.
    const auto end = [&] {
        progress.fetch_or(kEnded, std::memory_order_release);
        progress.notify_one();
        follower.reset(); // joins
    };
    try {
        readWholeFile(descriptor, path, kMaximumFileBytes, show, bytes);
    } catch (...) {
        end();
        throw;
    }
    end();
    if (failure) {
        std::rethrow_exception(failure);
    }
    sums.finish(bytes);
    return bytes;
}

// The file at `path` read afresh through `descriptor` and parsed, its blocks summed as it is read when asked.
PCGFreshFile freshFile(int descriptor, const std::filesystem::path& path, Sums wanted) {
    if (descriptor < 0) {
        throw FileError(FileOperation::reading, path, errno);
    }
    std::shared_ptr<PCGBlockSums> sums = wanted == Sums::make ? std::make_shared<PCGBlockSums>() : nullptr;
    auto file = std::make_shared<const PCGFile>(namingFile(path, [&] {
        return parsedFile([&] {
            return sums ? readSummed(descriptor, path, *sums)
                        : readWholeFile(descriptor, path, kMaximumFileBytes);
        });
    }));
    return {std::move(file), std::move(sums)};
}

PCGFreshFile readFresh(const std::filesystem::path& path, Sums wanted) {
    ValidatedPCGReads* reads = PCGReadScope::current();
    if (reads == nullptr) {
        const FileDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        return freshFile(descriptor.get(), path, wanted);
    }
    // An operation asks for the same files once per slot it analyses: a remembered file is found by a look
    // at its path, without opening it.
    if (const std::optional<std::string> seen = FileHashScope::operationStampAt(path)) {
        if (std::shared_ptr<const PCGFile> remembered = reads->file(*seen)) {
            return {std::move(remembered), nullptr};
        }
    }
    const FileDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (descriptor.get() < 0) {
        throw FileError(FileOperation::reading, path, errno);
    }
    // Any change to the file moves its stamp, so bytes read while the stamp stayed the same are the bytes
    // the file holds as long as it keeps that stamp; a source that may still be written is read once per
    // operation like one that may not.
    const std::optional<std::string> stamp = FileHashScope::operationStamp(descriptor.get(), path);
    if (stamp) {
        if (std::shared_ptr<const PCGFile> remembered = reads->file(*stamp)) {
            return {std::move(remembered), nullptr};
        }
    }
    PCGFreshFile fresh = freshFile(descriptor.get(), path, wanted);
    if (stamp) {
        // Bytes of a file written while they were read stand for a file that never existed.
        if (FileHashScope::operationStamp(descriptor.get(), path) != stamp) {
            throw FingerprintError::sourceChanged();
        }
        reads->insertFile(*stamp, fresh.file);
    }
    return fresh;
}

} // namespace

std::shared_ptr<const PCGFile> readShared(const std::filesystem::path& path) {
    return readFresh(path, Sums::omit).file;
}

PCGFreshFile readSharedWithSums(const std::filesystem::path& path) {
    return readFresh(path, Sums::make);
}

} // namespace PCGChunkReader

namespace PCGByteChecksum {

namespace {

std::uint8_t sumOf(const std::uint8_t* bytes, std::size_t size) {
    std::uint64_t total = 0;
    std::size_t position = 0;
#if defined(__SSE2__)
    // Every inspection sums nearly the whole file, so the sum runs at the speed memory delivers: PSADBW adds
    // 16 bytes into two 64-bit lanes at once, and four accumulators keep the additions from waiting on each
    // other. (Eight bytes at a time in general registers took half as long again.)
    const __m128i zero = _mm_setzero_si128();
    __m128i lane0 = zero;
    __m128i lane1 = zero;
    __m128i lane2 = zero;
    __m128i lane3 = zero;
    for (; size - position >= 64; position += 64) {
        const auto* block = reinterpret_cast<const __m128i*>(bytes + position);
        lane0 = _mm_add_epi64(lane0, _mm_sad_epu8(_mm_loadu_si128(block), zero));
        lane1 = _mm_add_epi64(lane1, _mm_sad_epu8(_mm_loadu_si128(block + 1), zero));
        lane2 = _mm_add_epi64(lane2, _mm_sad_epu8(_mm_loadu_si128(block + 2), zero));
        lane3 = _mm_add_epi64(lane3, _mm_sad_epu8(_mm_loadu_si128(block + 3), zero));
    }
    const __m128i all = _mm_add_epi64(_mm_add_epi64(lane0, lane1), _mm_add_epi64(lane2, lane3));
    total = static_cast<std::uint64_t>(_mm_cvtsi128_si64(all)) +
            static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(all, all)));
#else
    // Eight bytes at a time: the even and the odd bytes of each word go into four 16-bit lanes, which are
    // folded before they can overflow.
    constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FF;
    constexpr std::size_t kWordsPerFold = 128; // 128 words add at most 128 × 2 × 255 = 65,280 to a lane
    const std::size_t words = size / sizeof(std::uint64_t);
    for (std::size_t done = 0; done < words;) {
        const std::size_t block = std::min(kWordsPerFold, words - done);
        std::uint64_t lanes = 0;
        for (std::size_t i = 0; i < block; ++i, position += sizeof(std::uint64_t)) {
            std::uint64_t word;
            std::memcpy(&word, bytes + position, sizeof word);
            lanes += (word & kEvenBytes) + (word >> 8 & kEvenBytes);
        }
        total += (lanes & 0xFFFF) + (lanes >> 16 & 0xFFFF) + (lanes >> 32 & 0xFFFF) + (lanes >> 48);
        done += block;
    }
#endif
    for (; position < size; ++position) {
        total += bytes[position];
    }
    return static_cast<std::uint8_t>(total);
}

} // namespace

std::uint8_t sum(ByteView data, std::uint64_t begin, std::uint64_t end) {
    const ByteView range = slice(data, begin, end - begin);
    return sumOf(range.data(), range.size());
}

bool isChecksummed(std::string_view tag) noexcept {
    static constexpr std::array<std::string_view, 8> kTags = {"SDB1", "SBK1", "PBK1", "MBK1",
                                                              "CBK1", "DBK1", "WBK1", "GLB1"};
    return std::find(kTags.begin(), kTags.end(), tag) != kTags.end();
}

std::uint8_t payloadSum(const PCGChunk& chunk, ByteView data) {
    return sum(data, chunk.payloadOffset(), chunk.end());
}

} // namespace PCGByteChecksum

void PCGBlockSums::extend(ByteView readSoFar) {
    add(readSoFar, readSoFar.size() / kBlockBytes * kBlockBytes);
}

void PCGBlockSums::finish(ByteView data) {
    add(data, data.size());
    finished_ = true;
}

void PCGBlockSums::add(ByteView data, std::size_t end) {
    if (buffer_ != data.data()) {
        // Another buffer than the one summed so far (or none yet): start over, so that the table never
        // mixes sums of two buffers.
        before_.assign(1, 0);
        buffer_ = data.data();
        summed_ = 0;
    }
    for (; summed_ < end;) {
        const std::size_t bytes = std::min(kBlockBytes, end - summed_);
        before_.push_back(
            static_cast<std::uint8_t>(before_.back() + PCGByteChecksum::sumOf(buffer_ + summed_, bytes)));
        summed_ += bytes;
    }
}

bool PCGBlockSums::describes(ByteView data) const noexcept {
    return finished_ && buffer_ == data.data() && summed_ == data.size();
}

std::uint8_t PCGBlockSums::sum(ByteView data, std::uint64_t begin, std::uint64_t end) const {
    const ByteView range = slice(data, begin, end - begin); // the same refusal of a range outside the bytes
    if (!describes(data)) {
        return PCGByteChecksum::sum(data, begin, end);
    }
    // The whole blocks inside the range from the table, the bytes before and after them directly.
    const std::uint64_t first = (begin + kBlockBytes - 1) / kBlockBytes;
    const std::uint64_t last = end / kBlockBytes;
    if (first >= last) {
        return PCGByteChecksum::sumOf(range.data(), range.size());
    }
    const std::size_t head = first * kBlockBytes - begin;
    const std::size_t tail = end - last * kBlockBytes;
    return static_cast<std::uint8_t>(PCGByteChecksum::sumOf(range.data(), head) + before_[last] -
                                     before_[first] +
                                     PCGByteChecksum::sumOf(data.data() + last * kBlockBytes, tail));
}

} // namespace tessaro
