#include "Samples/SampleChunks.h"

#include "Samples/SampleReadError.h"
#include "Services/FileHashEvidence.h"
#include "Services/FileStager.h"
#include "Support/Cancellation.h"
#include "Support/SHA256.h"

#include <algorithm>
#include <optional>
#include <string>

namespace tessaro::SampleChunks {

bool Header::hasTag(std::string_view expected) const noexcept {
    constexpr std::size_t kTagBytes = 4;
    return expected.size() == kTagBytes && std::equal(raw.begin(), raw.begin() + kTagBytes, expected.begin(),
                                                      [](std::uint8_t byte, char character) {
                                                          return byte == static_cast<std::uint8_t>(character);
                                                      });
}

std::array<std::uint8_t, kNumberBytes> numberBytes(std::int64_t number) noexcept {
    const auto low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(number));
    std::array<std::uint8_t, kNumberBytes> bytes{};
    BigEndian::putU32(bytes, 0, low);
    return bytes;
}

Stream::Stream(const SampleFile& file) : file_(file), size_(file.size()) {}

Header Stream::header(std::uint64_t offset) const {
    if (offset > size_ || size_ - offset < kHeaderBytes) {
        throw SampleReadError::unsupportedLayout();
    }
    Header header;
    header.offset = offset;
    read(offset, header.raw);
    header.length = BigEndian::u32(header.raw, 4);
    if (size_ - offset - kHeaderBytes < header.length) {
        throw SampleReadError::unsupportedLayout();
    }
    return header;
}

void Stream::read(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
    if (file_.readAt(offset, buffer) != buffer.size()) {
        throw SampleReadError::unsupportedLayout();
    }
}

void Stream::copy(std::uint64_t offset, std::uint64_t count, const Sink& sink) {
    if (count == 0) {
        return;
    }
    if (!buffer_) {
        // Left uninitialised: every byte handed on was read first.
        buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kPieceBytes);
    }
    while (count > 0) {
        throwIfCancelled();
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, kPieceBytes));
        const std::size_t got = file_.readAt(offset, std::span(buffer_.get(), wanted));
        if (got == 0) {
            throw SampleReadError::unsupportedLayout();
        }
        FileStager::reportChunkRead(file_.path(), got);
        sink(ByteView(buffer_.get(), got));
        offset += got;
        count -= got;
    }
}

namespace {

void streamChunks(Stream& stream, std::string_view tag, const std::array<std::uint8_t, kNumberBytes>& replacement,
                  const Sink& sink, const Sink* original) {
    const Sink both = [&](ByteView piece) {
        sink(piece);
        (*original)(piece);
    };
    const Sink& pieces = original != nullptr ? both : sink;
    int matches = 0;
    std::uint64_t offset = 0;
    while (offset < stream.size()) {
        throwIfCancelled();
        const Header header = stream.header(offset);
        pieces(header.raw);
        if (header.hasTag(tag)) {
            if (header.length != kNumberBytes) {
                throw SampleReadError::unsupportedLayout();
            }
            ++matches;
            // The old number is read to prove the payload is there; only the file's own bytes carry it.
            std::array<std::uint8_t, kNumberBytes> old{};
            stream.read(header.payloadOffset(), old);
            sink(replacement);
            if (original != nullptr) {
                (*original)(old);
            }
        } else {
            stream.copy(header.payloadOffset(), header.length, pieces);
        }
        offset = header.end();
    }
    if (matches != 1) {
        throw SampleReadError::unsupportedLayout();
    }
}

} // namespace

void streamReplacingNumber(Stream& stream, std::string_view tag,
                           const std::array<std::uint8_t, kNumberBytes>& replacement, const Sink& sink) {
    streamChunks(stream, tag, replacement, sink, nullptr);
}

void streamReplacingNumber(Stream& stream, std::string_view tag,
                           const std::array<std::uint8_t, kNumberBytes>& replacement, const Sink& sink,
                           const Sink& original) {
    streamChunks(stream, tag, replacement, sink, &original);
}

namespace {

// A normalised digest remembered for one operation under the file's stamp and the tag it was taken with.
struct RememberedNormalizedDigest {
    std::string value;
};

} // namespace

std::string normalizedHash(const std::filesystem::path& file, std::string_view tag) {
    throwIfCancelled();
    const SampleFile sampleFile(file);
    // A writer proves each copy right after writing it, and its read-back proves the same copy again: inside
    // one operation an unchanged file is read once.
    FileHashEvidence* evidence = FileHashScope::current();
    const auto stampKey = [&]() -> std::optional<std::string> {
        const std::optional<std::string> stamp = FileHashScope::operationStamp(sampleFile.descriptor(), file);
        return stamp ? std::optional(*stamp + "/" + std::string(tag)) : std::nullopt;
    };
    const std::optional<std::string> key = evidence != nullptr ? stampKey() : std::nullopt;
    if (key) {
        std::optional<RememberedNormalizedDigest> remembered =
            evidence->remembered<RememberedNormalizedDigest>(*key);
        if (remembered && stampKey() == key) {
            return std::move(remembered->value);
        }
    }
    Stream stream(sampleFile);
    SHA256 sha;
    // The same read gives the file's own digest, which the operation's file hashes then answer: a copy
    // proved here and listed in its folder's checksums is read once. A digest the operation already holds
    // for this stamp (a source hashed before it is planned) is not taken a second time.
    const std::optional<std::string> before =
        key ? FileHashScope::operationStamp(sampleFile.descriptor(), file) : std::nullopt;
    const bool takesPlain = before && !evidence->hash(*before);
    SHA256 plain;
    namingFile(file, [&] {
        const Sink normalized = [&](ByteView piece) { sha.update(piece); };
        if (takesPlain) {
            streamReplacingNumber(stream, tag, {}, normalized, [&](ByteView piece) { plain.update(piece); });
        } else {
            streamReplacingNumber(stream, tag, {}, normalized);
        }
    });
    std::string digest = hexLower(sha.finish());
    // A digest of bytes that changed while they were read stands for no state of the file.
    if (key && stampKey() == key) {
        evidence->remember(*key, RememberedNormalizedDigest{digest});
        const std::optional<std::string> stamp = FileHashScope::operationStamp(sampleFile.descriptor(), file);
        if (takesPlain && stamp && evidence->hash(*stamp) == std::nullopt) {
            evidence->insertHash(hexLower(plain.finish()), *stamp);
        }
    }
    return digest;
}

} // namespace tessaro::SampleChunks
