/*
 * Holds the chunk tools shared by the sample fixtures and the KMP builder that uses them. A
 * fixture keeps its file as a list of tagged chunks; its setters change payloads in that list, and
 * only bytes or write turns the list into a file. Chunk sizes are therefore worked out at the end,
 * from the payloads as they then stand, unless a chunk carries an override. Lookups go by tag and
 * take the first match.
 */
#include "Tests/Support/KMPFixture.h"

#include "Services/FileHashEvidence.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace tessaro::test {

namespace {

constexpr std::size_t kZoneRecordBytes = 18;
constexpr std::size_t kZoneNameOffset = 6;
constexpr std::size_t kZoneCountOffset = 16;

void appendU32(Bytes& bytes, std::uint32_t value) {
    // putU32 writes in place, so the four bytes have to exist first.
    bytes.resize(bytes.size() + 4);
    BigEndian::putU32(bytes, bytes.size() - 4, value);
}

} // namespace

Bytes serializeSampleChunks(const std::vector<SampleChunk>& chunks) {
    Bytes bytes;
    for (const SampleChunk& chunk : chunks) {
        bytes.insert(bytes.end(), chunk.tag.begin(), chunk.tag.end());
        // An override changes only the number written here; the payload still follows in full, so
        // a reader that trusts the size loses its place.
        appendU32(bytes, chunk.sizeOverride.value_or(static_cast<std::uint32_t>(chunk.payload.size())));
        bytes.insert(bytes.end(), chunk.payload.begin(), chunk.payload.end());
    }
    return bytes;
}

SampleChunk& findSampleChunk(std::vector<SampleChunk>& chunks, std::string_view tag) {
    const auto found = std::find_if(chunks.begin(), chunks.end(),
                                    [&](const SampleChunk& chunk) { return chunk.tag == tag; });
    if (found == chunks.end()) {
        throw std::out_of_range("the fixture has no chunk " + std::string(tag));
    }
    return *found;
}

// Steps by true payload sizes, as the serialiser does, and ignores overrides. In a KMPFixture as
// constructed, "MSP1" has its payload at 8 and "MNO1" at 8 + 18 + 8 = 34.
std::size_t samplePayloadOffset(const std::vector<SampleChunk>& chunks, std::string_view tag) {
    std::size_t offset = 0;
    for (const SampleChunk& chunk : chunks) {
        if (chunk.tag == tag) {
            return offset + 8;
        }
        offset += 8 + chunk.payload.size();
    }
    throw std::out_of_range("the fixture has no chunk " + std::string(tag));
}

std::optional<std::string> sampleFileIdentity(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        throw std::runtime_error("cannot open fixture " + path.string());
    }
    // The descriptor is closed on both ways out, so an exception from identity does not leak it.
    try {
        std::optional<std::string> identity = FileHashScope::identity(descriptor, path);
        ::close(descriptor);
        return identity;
    } catch (...) {
        ::close(descriptor);
        throw;
    }
}

// A full 12-character name such as "MS000001.KSF" fills the field and leaves no zero at the end.
std::array<std::uint8_t, 12> sampleFileNameField(std::string_view name) {
    std::array<std::uint8_t, 12> field{};
    std::copy_n(name.begin(), std::min(name.size(), field.size()), field.begin());
    return field;
}

KMPFixture::KMPFixture(std::uint32_t number, std::string_view name,
                       const std::vector<std::string>& zoneFiles) {
    Bytes parameters(18);
    // The count is a single byte, so it holds at most 255 zones.
    parameters[kZoneCountOffset] = static_cast<std::uint8_t>(zoneFiles.size());
    Bytes numberBytes;
    appendU32(numberBytes, number);
    const auto nameBytes = nameField(name);
    Bytes first;
    Bytes second;
    Bytes third;
    for (std::size_t zone = 0; zone < zoneFiles.size(); ++zone) {
        const auto settings = zoneSettings(static_cast<int>(zone));
        // Each zone's 16 settings are split over three chunks. Zone 1 has the values 16 to 31:
        // 16–21 open its "RLP1" record ahead of the file name, 22–25 go to "RLP2" and 26–31 to
        // "RLP3".
        first.insert(first.end(), settings.begin(), settings.begin() + 6);
        const auto field = sampleFileNameField(zoneFiles[zone]);
        first.insert(first.end(), field.begin(), field.end());
        second.insert(second.end(), settings.begin() + 6, settings.begin() + 10);
        third.insert(third.end(), settings.begin() + 10, settings.end());
    }
    chunks = {{"MSP1", parameters, {}},
              {"MNO1", numberBytes, {}},
              {"NAME", Bytes(nameBytes.begin(), nameBytes.end()), {}},
              {"RLP1", first, {}},
              {"RLP2", second, {}},
              {"RLP3", third, {}}};
}

std::array<std::uint8_t, 16> KMPFixture::zoneSettings(int zone) {
    std::array<std::uint8_t, 16> settings{};
    for (std::size_t index = 0; index < settings.size(); ++index) {
        // The cast wraps at 256, so zone 16 gets the same bytes as zone 0.
        settings[index] = static_cast<std::uint8_t>(16 * zone + static_cast<int>(index));
    }
    return settings;
}

SampleChunk& KMPFixture::chunk(std::string_view tag) {
    return findSampleChunk(chunks, tag);
}

KMPFixture& KMPFixture::setZoneCount(std::uint8_t count) {
    chunk("MSP1").payload.at(kZoneCountOffset) = count;
    return *this;
}

KMPFixture& KMPFixture::setZoneNameField(int zone, const std::array<std::uint8_t, 12>& field) {
    Bytes& records = chunk("RLP1").payload;
    // With two zones "RLP1" holds 36 bytes: the name of zone 1 takes bytes 24 to 35, while zone 2
    // would end at 54 and throws.
    const std::size_t offset = static_cast<std::size_t>(zone) * kZoneRecordBytes + kZoneNameOffset;
    if (offset + field.size() > records.size()) {
        throw std::out_of_range("KMPFixture has no such zone");
    }
    std::copy(field.begin(), field.end(), records.begin() + static_cast<std::ptrdiff_t>(offset));
    return *this;
}

Bytes KMPFixture::bytes() const {
    return serializeSampleChunks(chunks);
}

std::filesystem::path KMPFixture::write(const std::filesystem::path& folder, std::string_view name) const {
    return writeFixtureFile(folder / std::string(name), bytes());
}

} // namespace tessaro::test
