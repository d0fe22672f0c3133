#pragma once

#include "Support/Bytes.h"
#include "Support/UUID.h"

#include <cstdint>
#include <map>

namespace tessaro {

// One user drum pattern of a PCG file. Every byte is carried as the file holds it; only the event type
// (byte 0 of an event) and the sub-code of a type-11 event (byte 5) are ever read.
struct PCGDrumPattern {
    static constexpr std::size_t kHeaderBytes = 32;
    static constexpr std::size_t kEventBytes = 8;

    Bytes header; // 32 bytes
    Bytes events; // 8 bytes per event, in stored order

    // True when the pattern holds an event that could change which program or bank sounds (type 11 with
    // sub-code 0x00 or 0x20) or an event of a type other than 1, 3, 9, 10, 11, 13 and 14, whose effect is
    // unknown. An empty pattern gives false. A last event cut short is judged on the bytes it has; nothing
    // past the buffer is read.
    bool hasResourceEvents() const noexcept;

    bool operator==(const PCGDrumPattern&) const = default;
};

// The user drum patterns of one PCG file by pattern number (0–999).
using PCGDrumPatternSet = std::map<int, PCGDrumPattern>;

// One user drum pattern carried from a source into the target under a new number. Made by the transfer
// planning, written by the target PCG writer.
struct PCGDrumPatternCopy {
    UUID sourceID;                 // the source version the pattern comes from
    std::int64_t sourceNumber = 0; // its number in the source
    std::int64_t targetNumber = 0; // its number in the target
    PCGDrumPattern sourcePattern;

    bool operator==(const PCGDrumPatternCopy&) const = default;
};

} // namespace tessaro
