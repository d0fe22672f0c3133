/*
 * Builds KSF sample files on the chunk list and serialiser of the KMP fixture. The constructor
 * lays down four chunks that agree with each other; each setter then changes one part and leaves
 * the rest alone, so a test can make a single field disagree with the others. Setters return the
 * fixture for chaining, and nothing is serialised before bytes or write.
 */
#include "Tests/Support/KSFFixture.h"

#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>

namespace tessaro::test {

namespace {

constexpr std::size_t kDataHeaderBytes = 12;

void putKSFU32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    BigEndian::putU32(bytes, offset, value);
}

} // namespace

KSFFixture::KSFFixture(std::uint32_t number, std::string_view name, const std::vector<std::int16_t>& audio,
                       std::uint32_t rate) {
    Bytes parameters(32);
    // This field takes at most 16 characters, with zeros after a shorter name. The 16 bytes behind
    // it are the loop values, zero until setLoop.
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 16), parameters.begin());
    Bytes numberBytes(4);
    putKSFU32(numberBytes, 0, number);
    const auto nameBytes = nameField(name);
    Bytes data(kDataHeaderBytes);
    putKSFU32(data, kRateOffset, rate);
    data[kChannelsOffset] = 1;
    data[kBitsOffset] = 16;
    // One channel makes a frame one sample, so the element count is the frame count.
    putKSFU32(data, kFrameCountOffset, static_cast<std::uint32_t>(audio.size()));
    for (const std::int16_t sample : audio) {
        const auto value = static_cast<std::uint16_t>(sample);
        // High byte first: the sample -2 becomes 0xFFFE and is stored as FF, FE.
        data.push_back(static_cast<std::uint8_t>(value >> 8));
        data.push_back(static_cast<std::uint8_t>(value & 0xFF));
    }
    chunks = {{"SMP1", parameters, {}},
              {"SNO1", numberBytes, {}},
              {"NAME", Bytes(nameBytes.begin(), nameBytes.end()), {}},
              {"SMD1", data, {}}};
}

std::vector<std::int16_t> KSFFixture::ramp(std::size_t frames, std::int16_t first) {
    std::vector<std::int16_t> audio(frames);
    for (std::size_t index = 0; index < frames; ++index) {
        // Going through the unsigned type makes the sum wrap: a ramp from 32767 continues with
        // -32768.
        audio[index] = static_cast<std::int16_t>(static_cast<std::uint16_t>(first + index));
    }
    return audio;
}

KSFFixture& KSFFixture::shareAudioOf(std::string_view fileName) {
    return setSharedFileField(sampleFileNameField(fileName));
}

KSFFixture& KSFFixture::setSharedFileField(const std::array<std::uint8_t, 12>& field) {
    const auto hasTag = [](std::string_view tag) {
        return [tag](const SampleChunk& chunk) { return chunk.tag == tag; };
    };
    const auto shared = std::find_if(chunks.begin(), chunks.end(), hasTag("SMF1"));
    // When the chunk is already there only its name changes, and "SMD1" is left as it stands.
    if (shared != chunks.end()) {
        shared->payload.assign(field.begin(), field.end());
        return *this;
    }
    // Drops the audio but keeps the 12 header bytes, frame count included. This comes before the
    // insertion, so a fixture without "SMD1" throws with its chunks unchanged.
    findSampleChunk(chunks, "SMD1").payload.resize(kDataHeaderBytes);
    chunks.insert(std::find_if(chunks.begin(), chunks.end(), hasTag("SMD1")),
                  SampleChunk{"SMF1", Bytes(field.begin(), field.end()), {}});
    return *this;
}

KSFFixture& KSFFixture::setSampleNameField(const std::array<std::uint8_t, 16>& field) {
    std::copy(field.begin(), field.end(), chunk("SMP1").payload.begin());
    return *this;
}

KSFFixture& KSFFixture::setLoop(std::uint32_t start, std::uint32_t secondStart, std::uint32_t loopStart,
                                std::uint32_t loopEnd) {
    Bytes& parameters = chunk("SMP1").payload;
    // The four values fill bytes 16 to 31, right behind the 16-byte name.
    putKSFU32(parameters, 16, start);
    putKSFU32(parameters, 20, secondStart);
    putKSFU32(parameters, 24, loopStart);
    putKSFU32(parameters, 28, loopEnd);
    return *this;
}

// Changes "NAME" alone; the name inside "SMP1" stays, so the two can differ.
KSFFixture& KSFFixture::setDisplayName(std::string_view name) {
    const auto field = nameField(name);
    chunk("NAME").payload.assign(field.begin(), field.end());
    return *this;
}

// Offsets from 12 on reach the audio; one past the payload throws std::out_of_range.
KSFFixture& KSFFixture::setDataByte(std::size_t offset, std::uint8_t value) {
    chunk("SMD1").payload.at(offset) = value;
    return *this;
}

KSFFixture& KSFFixture::setDataU32(std::size_t offset, std::uint32_t value) {
    putKSFU32(chunk("SMD1").payload, offset, value);
    return *this;
}

SampleChunk& KSFFixture::chunk(std::string_view tag) {
    return findSampleChunk(chunks, tag);
}

Bytes KSFFixture::bytes() const {
    return serializeSampleChunks(chunks);
}

std::filesystem::path KSFFixture::write(const std::filesystem::path& folder, std::string_view name) const {
    return writeFixtureFile(folder / std::string(name), bytes());
}

} // namespace tessaro::test
