#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tessaro {

class SampleFile;

// The facts of one KSF sample file. The audio is never read; audioOffset and audioBytes locate it.
struct KSFInfo {
    std::filesystem::path fileURL;          // the file read, made absolute
    std::optional<std::string> smfFilename; // the KSF holding this sample's audio; absent: its own audio
    std::uint32_t sampleNumber = 0;         // "SNO1"
    std::string sampleName;                 // "SMP1" bytes 0–15 up to the first NUL, Latin-1, trimmed
    std::string displayName;                // "NAME" up to the first NUL, Latin-1, trimmed
    std::uint32_t startAddress = 0;
    std::uint32_t secondStartAddress = 0;
    std::uint32_t loopStartAddress = 0;
    std::uint32_t loopEndAddress = 0;
    std::uint32_t sampleRate = 0; // Hz, never 0
    std::uint8_t attributes = 0;  // see the flags below; bits 1–4 are always clear
    std::int8_t loopTune = 0;
    int channels = 0;      // always 1
    int bitsPerSample = 0; // always 16
    std::uint32_t frameCount = 0;
    std::uint64_t audioOffset = 0; // file offset of the first audio byte
    std::uint64_t audioBytes = 0;  // 2 × frameCount, or 0 when the audio is shared through smfFilename

    bool hasPlaybackGain12dB() const noexcept { return (attributes & 0x01) != 0; }
    bool secondStartDisabled() const noexcept { return (attributes & 0x20) != 0; }
    bool reversePlayback() const noexcept { return (attributes & 0x40) != 0; }
    bool loopDisabled() const noexcept { return (attributes & 0x80) != 0; }

    bool operator==(const KSFInfo&) const = default;
};

namespace KSFReader {

// The smallest valid KSF: four chunk headers with 32 + 4 + 24 + 12 payload bytes and no audio.
inline constexpr std::size_t kMinimumFileBytes = 104;

// Reads and validates the KSF at `file`: the chunks "SMP1", "SNO1", "NAME", optionally "SMF1", then
// "SMD1", exactly in this order and nothing else. Only the headers and small chunks are read (about
// 100 bytes). Inside a FileHashScope an unchanged trusted file is parsed once per path. Throws
// SampleReadError naming the file (unsupportedLayout for any structural deviation or a file that changes
// while read, invalidReference for an "SMF1" name that is not a bare ".KSF" name), FileError,
// tessaro::Cancelled.
KSFInfo read(const std::filesystem::path& file);

// As read(), on the file opened before as `file`; what the reader took of it stays there for whoever
// reads it next.
KSFInfo read(const SampleFile& file);

// As read(const SampleFile&), for a caller done with `file`'s path: the info's fileURL takes it over
// (SampleFile::releasePath) where read() would copy it, as a bank's thousands of samples each did. Only
// after a successful read; inside a FileHashScope, or for a relative path, the path is copied as read() does.
KSFInfo readTakingPath(SampleFile& file);

} // namespace KSFReader

} // namespace tessaro
