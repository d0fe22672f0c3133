#pragma once

#include "Support/Bytes.h"

#include <cstddef>
#include <optional>

namespace tessaro {

// The mix and range settings of one combi timbre, decoded from its timbre block. The top key and top
// velocity are stored before the bottom ones; no order between low and high is required.
struct PCGTimbreSettings {
    static constexpr std::size_t kBlockBytes = 188;

    int midiChannelCode = 0; // 0–15: MIDI channels 1–16; 16: the global MIDI channel
    bool muted = false;
    int volume = 0;
    int pan = 0;
    int transpose = 0; // semitones, −60…+60
    int keyLow = 0;
    int keyHigh = 0;
    int velocityLow = 0;
    int velocityHigh = 0;

    // Decodes a block of exactly kBlockBytes. A block of another size or with any field outside its range
    // fails with PCGSetListError unsupportedLayout; the status bits beside the channel are not read here.
    static PCGTimbreSettings read(ByteView block);
    // The same decoding without an error: absent for a block that read() refuses. For readers that take
    // an undecodable block as a timbre without settings, which is common in unused timbres.
    static std::optional<PCGTimbreSettings> decode(ByteView block) noexcept;

    bool operator==(const PCGTimbreSettings&) const = default;
};

} // namespace tessaro
