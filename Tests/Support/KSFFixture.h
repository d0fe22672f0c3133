#pragma once

#include "Tests/Support/KMPFixture.h"

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace tessaro::test {

// Builds KSF sample files: "SMP1", "SNO1", "NAME", optionally "SMF1", then "SMD1" with 16-bit mono
// big-endian audio, every size right. Written independently of the reader's constants; `chunks` stays
// public for tests that break the layout.
class KSFFixture {
public:
    // Offsets inside the "SMD1" payload, for tests that change one header field.
    static constexpr std::size_t kRateOffset = 0;
    static constexpr std::size_t kAttributesOffset = 4;
    static constexpr std::size_t kLoopTuneOffset = 5;
    static constexpr std::size_t kChannelsOffset = 6;
    static constexpr std::size_t kBitsOffset = 7;
    static constexpr std::size_t kFrameCountOffset = 8;

    // Sample `number` with the sample name `name` (also its display name) holding `audio` at `rate`.
    explicit KSFFixture(std::uint32_t number = 1, std::string_view name = "Sample",
                        const std::vector<std::int16_t>& audio = {}, std::uint32_t rate = 48'000);

    // The audio of `frames` frames whose frame i is `first` + i (wrapping), for recognisable streams.
    static std::vector<std::int16_t> ramp(std::size_t frames, std::int16_t first = 1);

    // Makes the file share the audio of the KSF `fileName`: an "SMF1" chunk before "SMD1" and no audio
    // of its own; the frame count stays as it was.
    KSFFixture& shareAudioOf(std::string_view fileName);
    // Writes the raw 12 bytes of the "SMF1" payload (adding the chunk as shareAudioOf does).
    KSFFixture& setSharedFileField(const std::array<std::uint8_t, 12>& field);
    // Raw 16-byte sample-name field of "SMP1" and 24-byte "NAME" field.
    KSFFixture& setSampleNameField(const std::array<std::uint8_t, 16>& field);
    KSFFixture& setLoop(std::uint32_t start, std::uint32_t secondStart, std::uint32_t loopStart,
                        std::uint32_t loopEnd);
    KSFFixture& setDisplayName(std::string_view name);
    // Header bytes of "SMD1"; the audio and the chunk size stay as they are.
    KSFFixture& setDataByte(std::size_t offset, std::uint8_t value);
    KSFFixture& setDataU32(std::size_t offset, std::uint32_t value);

    // The chunk with this tag (throws std::out_of_range when none).
    SampleChunk& chunk(std::string_view tag);

    Bytes bytes() const;
    std::filesystem::path write(const std::filesystem::path& folder,
                                std::string_view name = "MS000001.KSF") const;

    std::vector<SampleChunk> chunks;
};

} // namespace tessaro::test
