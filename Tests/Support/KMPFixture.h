#pragma once

#include "Support/Bytes.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::test {

// One chunk of a KSF or KMP fixture: a four-character tag, its payload and, to break the framing on
// purpose, a size written instead of the payload's true size.
struct SampleChunk {
    std::string tag;
    Bytes payload;
    std::optional<std::uint32_t> sizeOverride;
};

// The chunks one after another, each an 8-byte header (tag, big-endian size) and its payload.
Bytes serializeSampleChunks(const std::vector<SampleChunk>& chunks);

// The first chunk with this tag (throws std::out_of_range when none).
SampleChunk& findSampleChunk(std::vector<SampleChunk>& chunks, std::string_view tag);

// The file offset of the payload of the first chunk tagged `tag` once `chunks` are serialised (throws
// std::out_of_range when none), for tests that look at one field of a written file.
std::size_t samplePayloadOffset(const std::vector<SampleChunk>& chunks, std::string_view tag);

// The file identity (FileHashScope::identity) under which the sample readers remember the file at
// `path`; absent for an untrusted file.
std::optional<std::string> sampleFileIdentity(const std::filesystem::path& path);

// The 12-byte sample file name field of KSF and KMP files: the ASCII text, zero-padded (longer is cut).
std::array<std::uint8_t, 12> sampleFileNameField(std::string_view name);

// Builds KMP multisample files: "MSP1", "MNO1", "NAME", "RLP1", "RLP2", "RLP3" in this order, every
// size right. The layout is written down here on its own so that a wrong constant in the reader cannot
// hide behind the same constant in its fixture. `chunks` stays public for tests that break it.
class KMPFixture {
public:
    static constexpr std::string_view kSkippedSample = "SKIPPEDSAMPL";

    // Multisample `number` named `name`, one zone per entry of `zoneFiles`: a KSF file name or
    // kSkippedSample. Zone z's 16 parameter bytes are 16 × z + 0 … 16 × z + 15 (mod 256), so a test can
    // tell which record each came from.
    explicit KMPFixture(std::uint32_t number = 1, std::string_view name = "Multisample",
                        const std::vector<std::string>& zoneFiles = {"MS000001.KSF"});

    // The parameter bytes zone `zone` was given, in the order RLP1 (6), RLP2 (4), RLP3 (6).
    static std::array<std::uint8_t, 16> zoneSettings(int zone);

    // The chunk with this tag (throws std::out_of_range when none).
    SampleChunk& chunk(std::string_view tag);
    // Writes the zone-count byte of "MSP1" alone; the zone chunks keep their sizes.
    KMPFixture& setZoneCount(std::uint8_t count);
    // Writes the raw 12 name bytes of a zone's "RLP1" record.
    KMPFixture& setZoneNameField(int zone, const std::array<std::uint8_t, 12>& field);

    Bytes bytes() const;
    // Writes the file into `folder` under `name` and returns its path.
    std::filesystem::path write(const std::filesystem::path& folder,
                                std::string_view name = "MS000001.KMP") const;

    std::vector<SampleChunk> chunks;
};

} // namespace tessaro::test
