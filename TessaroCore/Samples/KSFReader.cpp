#include "Samples/KSFReader.h"

#include "Samples/SampleFile.h"
#include "Samples/SampleReadError.h"
#include "Services/FileHashEvidence.h"
#include "Support/Bytes.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/Latin1.h"
#include "Support/Paths.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <vector>

namespace tessaro {

namespace {

constexpr std::size_t kKSFChunkHeaderBytes = 8;

// The two accepted chunk sequences; a file holds one of them exactly, so the walk stops being worth
// continuing after the longest.
constexpr std::array<std::string_view, 4> kOwnAudioTags = {"SMP1", "SNO1", "NAME", "SMD1"};
constexpr std::array<std::string_view, 5> kSharedAudioTags = {"SMP1", "SNO1", "NAME", "SMF1", "SMD1"};
constexpr std::size_t kMostChunks = kSharedAudioTags.size();

constexpr std::size_t kKSFParameterBytes = 32; // "SMP1"
constexpr std::size_t kSampleNameBytes = 16;
constexpr std::size_t kStartAddressOffset = 16;
constexpr std::size_t kSecondStartAddressOffset = 20;
constexpr std::size_t kLoopStartAddressOffset = 24;
constexpr std::size_t kLoopEndAddressOffset = 28;
constexpr std::size_t kKSFNumberBytes = 4;       // "SNO1"
constexpr std::size_t kKSFNameBytes = 24;        // "NAME"
constexpr std::size_t kSharedFileNameBytes = 12; // "SMF1"

constexpr std::size_t kDataHeaderBytes = 12; // "SMD1", before the audio
constexpr std::size_t kRateOffset = 0;
constexpr std::size_t kAttributesOffset = 4;
constexpr std::size_t kLoopTuneOffset = 5;
constexpr std::size_t kChannelsOffset = 6;
constexpr std::size_t kBitsOffset = 7;
constexpr std::size_t kFrameCountOffset = 8;
constexpr std::uint8_t kReservedAttributeBits = 0x1E;
constexpr std::uint8_t kChannels = 1;
constexpr std::uint8_t kBitsPerSample = 16;

using ChunkTag = std::array<char, 4>;

// The walk holds at most kMostChunks chunks, so their tags and sizes fit in place: a bank's thousands of
// samples each grew two lists before.
struct ChunkWalk {
    std::array<ChunkTag, kMostChunks> tags{};
    std::array<std::uint32_t, kMostChunks> sizes{};
    std::size_t count = 0;
    std::array<std::uint8_t, kKSFParameterBytes> parameters{};
    std::array<std::uint8_t, kKSFNameBytes> name{};
    std::uint32_t sampleNumber = 0;
    std::optional<std::string> sharedFile;
    std::optional<std::uint64_t> dataOffset;
    std::uint32_t dataSize = 0;
};

// Reads exactly `target.size()` bytes at `offset`; a file that ends first departs from its layout.
void readExactly(const SampleFile& file, std::uint64_t offset, std::span<std::uint8_t> target) {
    if (file.readAt(offset, target) != target.size()) {
        throw SampleReadError::unsupportedLayout();
    }
}

void readChunk(const SampleFile& file, std::string_view tag, std::uint64_t payloadOffset, std::uint32_t size,
               ChunkWalk& walk) {
    const auto requireSize = [size](std::size_t expected) {
        if (size != expected) {
            throw SampleReadError::unsupportedLayout();
        }
    };
    if (tag == "SNO1") {
        requireSize(kKSFNumberBytes);
        std::array<std::uint8_t, kKSFNumberBytes> number{};
        readExactly(file, payloadOffset, number);
        walk.sampleNumber = BigEndian::u32(number, 0);
    } else if (tag == "SMF1") {
        requireSize(kSharedFileNameBytes);
        std::array<std::uint8_t, kSharedFileNameBytes> field{};
        readExactly(file, payloadOffset, field);
        walk.sharedFile = SampleFileName::bareKSFName(field);
        if (!walk.sharedFile) {
            throw SampleReadError::invalidReference();
        }
    } else if (tag == "SMP1") {
        requireSize(kKSFParameterBytes);
        readExactly(file, payloadOffset, walk.parameters);
    } else if (tag == "NAME") {
        requireSize(kKSFNameBytes);
        readExactly(file, payloadOffset, walk.name);
    } else if (tag == "SMD1") {
        walk.dataOffset = payloadOffset;
        walk.dataSize = size;
    }
    // Any other tag is skipped here; the sequence check refuses it.
}

ChunkWalk walkChunks(const SampleFile& file, std::uint64_t fileSize) {
    ChunkWalk walk;
    std::uint64_t offset = 0;
    while (offset < fileSize) {
        if (walk.count == kMostChunks || fileSize - offset < kKSFChunkHeaderBytes) {
            throw SampleReadError::unsupportedLayout();
        }
        std::array<std::uint8_t, kKSFChunkHeaderBytes> header{};
        readExactly(file, offset, header);
        if (std::any_of(header.begin(), header.begin() + 4, [](std::uint8_t byte) { return byte > 0x7F; })) {
            throw SampleReadError::unsupportedLayout();
        }
        const std::uint32_t size = BigEndian::u32(header, 4);
        if (size > fileSize - offset - kKSFChunkHeaderBytes) {
            throw SampleReadError::unsupportedLayout();
        }
        ChunkTag& tag = walk.tags[walk.count];
        std::copy_n(header.begin(), tag.size(), tag.begin());
        readChunk(file, std::string_view(tag.data(), tag.size()), offset + kKSFChunkHeaderBytes, size, walk);
        walk.sizes[walk.count] = size;
        ++walk.count;
        offset += kKSFChunkHeaderBytes + size;
    }
    return walk;
}

template <std::size_t N>
bool tagsAre(const ChunkWalk& walk, const std::array<std::string_view, N>& expected) {
    const auto tags = std::span(walk.tags).first(walk.count);
    return std::equal(tags.begin(), tags.end(), expected.begin(), expected.end(),
                      [](const ChunkTag& tag, std::string_view wanted) {
                          return std::string_view(tag.data(), tag.size()) == wanted;
                      });
}

KSFInfo parse(const std::filesystem::path& path, const SampleFile& file) {
    const std::uint64_t fileSize = file.size();
    if (fileSize < KSFReader::kMinimumFileBytes) {
        throw SampleReadError::unsupportedLayout();
    }
    const ChunkWalk walk = walkChunks(file, fileSize);
    const bool sharesAudio = tagsAre(walk, kSharedAudioTags);
    if ((!sharesAudio && !tagsAre(walk, kOwnAudioTags)) || walk.sizes[0] != kKSFParameterBytes ||
        walk.sizes[1] != kKSFNumberBytes || walk.sizes[2] != kKSFNameBytes || !walk.dataOffset ||
        walk.dataSize < kDataHeaderBytes) {
        throw SampleReadError::unsupportedLayout();
    }

    std::array<std::uint8_t, kDataHeaderBytes> data{};
    readExactly(file, *walk.dataOffset, data);
    const std::uint32_t rate = BigEndian::u32(data, kRateOffset);
    const std::uint8_t attributes = data[kAttributesOffset];
    const std::uint32_t frames = BigEndian::u32(data, kFrameCountOffset);
    const std::uint64_t expectedSize =
        sharesAudio ? kDataHeaderBytes : kDataHeaderBytes + 2 * static_cast<std::uint64_t>(frames);
    if (rate == 0 || data[kChannelsOffset] != kChannels || data[kBitsOffset] != kBitsPerSample ||
        (attributes & kReservedAttributeBits) != 0 || walk.dataSize != expectedSize) {
        throw SampleReadError::unsupportedLayout();
    }

    const ByteView parameters(walk.parameters);
    KSFInfo info;
    info.fileURL = path;
    info.smfFilename = walk.sharedFile;
    info.sampleNumber = walk.sampleNumber;
    info.sampleName = Latin1::decodeName(parameters.first(kSampleNameBytes));
    info.displayName = Latin1::decodeName(walk.name);
    info.startAddress = BigEndian::u32(parameters, kStartAddressOffset);
    info.secondStartAddress = BigEndian::u32(parameters, kSecondStartAddressOffset);
    info.loopStartAddress = BigEndian::u32(parameters, kLoopStartAddressOffset);
    info.loopEndAddress = BigEndian::u32(parameters, kLoopEndAddressOffset);
    info.sampleRate = rate;
    info.attributes = attributes;
    info.loopTune = static_cast<std::int8_t>(data[kLoopTuneOffset]);
    info.channels = data[kChannelsOffset];
    info.bitsPerSample = data[kBitsOffset];
    info.frameCount = frames;
    info.audioOffset = *walk.dataOffset + kDataHeaderBytes;
    info.audioBytes = walk.dataSize - kDataHeaderBytes;
    return info;
}

} // namespace

namespace KSFReader {

KSFInfo read(const std::filesystem::path& file) {
    throwIfCancelled();
    const SampleFile sampleFile(Paths::absolute(file));
    return read(sampleFile);
}

KSFInfo read(const SampleFile& file) {
    throwIfCancelled();
    // An absolute path is its own absolute form: a bank's thousands of samples each made a copy of it.
    std::optional<std::filesystem::path> madeAbsolute;
    const std::filesystem::path& path =
        file.path().is_absolute() ? file.path() : madeAbsolute.emplace(Paths::absolute(file.path()));
    // The path is part of the key: the info names its file, and two links to one file are two files
    // to whoever asks for them.
    return namingFile(path, [&] {
        return readThroughScope(
            file, [&] { return path.native() + "/"; }, [&] { return parse(path, file); });
    });
}

KSFInfo readTakingPath(SampleFile& file) {
    // The memo keeps a copy of what it parsed anyway, and a relative path is made absolute as read() does.
    if (FileHashScope::current() != nullptr || !file.path().is_absolute()) {
        return read(file);
    }
    throwIfCancelled();
    // The info's path is the only use parse() makes of the path it is given.
    KSFInfo info = namingFile(file.path(), [&] { return parse(std::filesystem::path(), file); });
    info.fileURL = file.releasePath();
    return info;
}

} // namespace KSFReader

} // namespace tessaro
